"""Z9Adapter: defaults, keywords at creation, attribute reads and writes
with their exact errors, methods over the settings, tunables."""

import subprocess
import sys

import pytest

import Z9
import Z9API

INT_ATTRIBUTES = ["tagged", "api_level", "maxresults", "maxscanrows", "maxlocktime",
                  "maxopenfiles", "maxmemory", "exception_level", "debug", "track",
                  "streams", "graph", "case_folding", "rpc_retries"]


@pytest.fixture
def z9():
    return Z9API.Z9Adapter()


def test_defaults(z9):
    assert repr(z9) == "Z9Adapter"
    assert (z9.tagged, z9.streams, z9.graph, z9.track) == (1, 1, 1, 0)
    assert (z9.api_level, z9.exception_level, z9.debug, z9.rpc_retries) == (101, 2, 0, 0)
    assert [z9.maxresults, z9.maxscanrows, z9.maxlocktime, z9.maxopenfiles,
            z9.maxmemory] == [0] * 5
    assert z9.prog == "unnamed z9-python script"
    assert z9.version == ""
    assert (z9.PATCHLEVEL, z9.OS) == ("3176729", "LINUX68X86_64")
    assert z9.logger is None
    assert isinstance(z9.z9config_files, list)


def test_members_lists_the_tables_in_order(z9):
    members = z9.__members__
    assert members[:len(INT_ATTRIBUTES)] == INT_ATTRIBUTES
    assert len(members) == 47
    assert members.index("charset") == len(INT_ATTRIBUTES)
    assert members.index("__members__") > members.index("version")
    assert members[-4:] == ["server_level", "server_case_insensitive", "server_unicode", "logger"]
    for name in members:
        if name.startswith("server_"):
            # The server's facts need a connection.
            with pytest.raises(Z9.Z9Exception) as raised:
                getattr(z9, name)
            assert raised.value.args == ("Not connected to a Tarnwick server",)
        else:
            getattr(z9, name)


def test_keywords():
    z9 = Z9API.Z9Adapter(port="localhost:1777", exception_level=1, resolver=None)
    assert z9.port == "localhost:1777" and z9.exception_level == 1
    z9 = Z9API.Z9Adapter("ignored", 7, prog=b"skipped", tagged=False)
    assert z9.prog == "unnamed z9-python script" and z9.tagged == 0


@pytest.mark.parametrize("kwargs, error, text", [
    ({"nonesuch": 1}, AttributeError, "No integer keyword with name nonesuch"),
    ({"port": 5}, AttributeError, "No integer keyword with name port"),
    ({"tagged": "yes"}, AttributeError, "No string keyword with name tagged"),
    ({"maxresults": 2**31}, OverflowError, "Value out of range for keyword : maxresults"),
    ({"maxresults": -2**31 - 1}, OverflowError, "Value out of range for keyword : maxresults"),
    ({"rpc_retries": -1}, Z9.Z9Exception, "rpc_retries can't be negative."),
])
def test_keyword_errors(kwargs, error, text):
    with pytest.raises(error) as e:
        Z9API.Z9Adapter(**kwargs)
    assert str(e.value) == text


def test_keywords_stop_at_the_first_failure():
    class Keep(Z9API.Z9Adapter):
        def __init__(self, **kw):
            try:
                Z9API.Z9Adapter.__init__(self, **kw)
            except AttributeError:
                pass
    z9 = Keep(maxresults=5, bogus=1, maxscanrows=6)
    assert (z9.maxresults, z9.maxscanrows) == (5, 0)


def test_huge_int_keyword_passes_the_conversion_error():
    with pytest.raises(OverflowError) as e:
        Z9API.Z9Adapter(maxresults=2**70)
    assert "Value out of range" not in str(e.value)


def test_int_writes(z9):
    z9.tagged = True
    assert z9.tagged == 1
    z9.tagged = 0
    assert z9.tagged == 0
    z9.maxresults = 2**31 - 1
    assert z9.maxresults == 2**31 - 1
    z9.exception_level = 7
    assert z9.exception_level == 7
    z9.rpc_retries = 3
    assert z9.rpc_retries == 3


@pytest.mark.parametrize("name, value, error, text", [
    ("maxresults", 2**31, OverflowError, "Value out of range for attribute : maxresults"),
    ("port", 5, AttributeError, "No integer attribute with name port"),
    ("tagged", "on", AttributeError, "No string attribute with name tagged"),
    ("PATCHLEVEL", "1", AttributeError, "No string attribute with name PATCHLEVEL"),
    ("PATCHLEVEL", None, AttributeError, "No string attribute with name PATCHLEVEL"),
    ("user", ["a", "b"], AttributeError, "Cannot set attribute : user with value ['a', 'b']"),
    ("user", b"bytes", AttributeError, "Cannot set attribute : user with value b'bytes'"),
    ("rpc_retries", -1, Z9.Z9Exception, "rpc_retries can't be negative."),
    ("__members__", [], AttributeError, "Cannot set attribute : __members__ with value []"),
])
def test_attribute_write_errors(z9, name, value, error, text):
    with pytest.raises(error) as e:
        setattr(z9, name, value)
    assert str(e.value) == text


def test_value_whose_str_fails_is_left_out(z9):
    class Bad:
        def __str__(self):
            raise RuntimeError("no text")
    with pytest.raises(AttributeError) as e:
        z9.user = Bad()
    assert str(e.value) == "Cannot set attribute : user"


def test_delete_is_refused(z9):
    with pytest.raises(AttributeError) as e:
        del z9.port
    assert str(e.value) == "Cannot delete attribute : port"


def test_text_writes(z9):
    z9.prog = "tool"
    z9.version = "1.2"
    z9.host = "builder"
    z9.user = "alice"
    z9.language = "en"
    z9.ticket_file = "/tmp/tickets"
    assert (z9.prog, z9.version, z9.host, z9.user, z9.language, z9.ticket_file) == (
        "tool", "1.2", "builder", "alice", "en", "/tmp/tickets")
    z9.prog = None
    assert z9.prog == ""


def test_cwd(z9, tmp_path):
    z9.cwd = str(tmp_path)
    assert z9.cwd == str(tmp_path)


def test_enviro_file_of_the_adapter_alone(z9, tmp_path):
    enviro = tmp_path / "enviro"
    enviro.write_text("Z9CLIENT=from-file\n")
    z9.z9enviro_file = str(enviro)
    assert z9.z9enviro_file == str(enviro)
    assert z9.env("Z9CLIENT") == "from-file"
    assert Z9API.Z9Adapter().env("Z9CLIENT") != "from-file"
    assert z9.env("Z9NONESUCH") is None


def test_logger_is_any_object(z9):
    log = object()
    z9.logger = log
    assert z9.logger is log
    z9.logger = None
    assert z9.logger is None


def test_debug_level_drives_the_rpc_area(z9):
    z9.debug = 9
    assert z9.get_tunable("rpc") == 5
    z9.debug = 8
    assert (z9.debug, z9.get_tunable("rpc")) == (8, 0)
    z9.debug = 0


def test_debug_lines_go_to_the_logger(z9):
    lines = []

    class Logger:
        def info(self, text):
            lines.append(text)
    z9.logger = Logger()
    z9.__members__
    assert lines == []
    z9.debug = 1
    z9.__members__
    z9.z9config_files
    z9.debug = 0
    assert lines == ["[Z9] GetMembers", "[Z9] GetConfigFiles"]


def test_raising_logger_never_disturbs_the_call(z9):
    class Logger:
        def info(self, text):
            raise RuntimeError("logger broke")
    z9.logger = Logger()
    z9.debug = 1
    hooked = []
    old = sys.unraisablehook
    sys.unraisablehook = lambda u: hooked.append(u.exc_value)
    try:
        assert "port" in z9.__members__
    finally:
        sys.unraisablehook = old
        z9.debug = 0
    assert len(hooked) == 1 and str(hooked[0]) == "logger broke"


def test_case_folding_is_process_wide(z9):
    old = z9.case_folding
    try:
        z9.case_folding = 1
        assert Z9API.Z9Adapter().case_folding == 1
        z9.case_folding = 0
        assert Z9API.Z9Adapter().case_folding == 0
    finally:
        z9.case_folding = old


def test_subclass_attributes_fall_through(z9):
    class Client(Z9API.Z9Adapter):
        greeting = "hello"

        def method(self):
            return self.port
    c = Client(port="example:1")
    assert c.greeting == "hello" and c.method() == "example:1"
    with pytest.raises(AttributeError):
        c.nonesuch
    with pytest.raises(AttributeError) as e:
        c.mine = [1]
    assert str(e.value) == "Cannot set attribute : mine with value [1]"


def test_set_var_and_protocol(z9):
    assert z9.set_var("limitMap0", "//depot/...") is None
    assert z9.protocol("tag", "") is None
    assert z9.protocol("nonesuch") is None
    with pytest.raises(TypeError):
        z9.set_var("only-one")


def test_tunables(z9):
    old = z9.get_tunable("net.tcpsize")
    assert z9.set_tunable("net.tcpsize", "2k") == old
    assert z9.get_tunable("net.tcpsize") == 2048
    assert z9.set_tunable("net.tcpsize", str(old)) == 2048
    assert Z9API.Z9Adapter().get_tunable("net.tcpsize") == old


def test_tunable_debug_level_takes_the_higher_thread_level(z9):
    z9.set_tunable("map", "0")
    assert z9.get_tunable("map") == 0
    assert z9.set_tunable("map", "3") == 0
    assert z9.get_tunable("map") == 3
    z9.set_tunable("map", "0")


def test_string_tunable_is_set_and_reads_0(z9):
    assert z9.set_tunable("ssl.keylog.file", "/tmp/keys") == 0
    assert z9.get_tunable("ssl.keylog.file") == 0


@pytest.mark.parametrize("call", [
    lambda z9: z9.get_tunable("no.such.tunable"),
    lambda z9: z9.set_tunable("no.such.tunable", "1"),
])
def test_unknown_tunable(z9, call):
    with pytest.raises(TypeError) as e:
        call(z9)
    assert str(e.value) == "Unknown tunable 'no.such.tunable'"


# --- safety ---------------------------------------------------------------

def test_nul_in_a_text_is_refused(z9):
    z9.user = "before"
    with pytest.raises(ValueError):
        z9.user = "a\0b"
    assert z9.user == "before"
    with pytest.raises(ValueError):
        Z9API.Z9Adapter(port="host:1\0x")
    for call in (lambda: z9.set_tunable("net.tcpsize", "1\0"),
                 lambda: z9.set_var("name", "a\0b"),
                 lambda: z9.protocol("a\0b")):
        with pytest.raises(ValueError):
            call()


@pytest.mark.parametrize("name", ["Z9CLIENT\0x", b"Z9CLIENT\0x"])
def test_nul_in_str_or_bytes_is_refused(z9, name):
    with pytest.raises(ValueError) as e:
        z9.env(name)
    assert "embedded null" in str(e.value)


def test_nul_in_an_attribute_name_is_refused(z9):
    with pytest.raises(ValueError):
        setattr(z9, "port\0x", "a")
    with pytest.raises(ValueError):
        getattr(z9, "port\0x")


@pytest.mark.parametrize("name", ["password", "access_token", "_password2", "my_secret"])
def test_secrets_never_shown(z9, name):
    secret = "hunter2-XYZZY"
    for value in ([secret], b"b-" + secret.encode(), {"k": secret}):
        with pytest.raises(AttributeError) as e:
            setattr(z9, name, value)
        assert str(e.value) == f"Cannot set attribute : {name}"
        assert secret not in repr(e.value)
    z9.password = secret
    assert secret not in repr(z9)
    assert z9.password == secret


def test_creation_reads_the_settings_found_from_the_working_directory(tmp_path, child_env):
    top = tmp_path / "ws"
    (top / "sub").mkdir(parents=True)
    (top / ".z9cfg").write_text("Z9CLIENT=from-config\nZ9TICKETS=/elsewhere/tickets\n")
    env = dict(child_env, Z9CONFIG=".z9cfg", HOME=str(tmp_path), PWD=str(top / "sub"))
    env.pop("Z9TICKETS", None)
    probe = ("import Z9API; z9 = Z9API.Z9Adapter(); "
             "print(z9.env('Z9CLIENT')); print(z9.ticket_file)")
    r = subprocess.run([sys.executable, "-c", probe], cwd=top / "sub", env=env,
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == ["from-config", "/elsewhere/tickets"]
