"""The client object end to end against the stand-in server: connecting,
running commands, results and exceptions by level, the settings that
travel with a command, and the server's facts."""

import logging
import os
import shlex
import socket
import sys
import threading
import time
import warnings

import pytest

import Z9
import Z9API
from z9standin import PEER, StandIn

PROG_SUFFIX = " [PY3.15.2/Z9PY2026.2/API2026.2/3151160]"


def message(code, fmt, **args):
    return {"send": "client-Message", "vars": {"code0": code, "fmt0": fmt, **args}}


def record(**fields):
    return {"send": "client-FstatInfo", "vars": fields}


WARN = message(0x21050c09, "careful with %file%", file="x")
FAIL = message(0x31260c55, "no such change %change%", change="9")
FATAL = message(0x41000001, "server is going down")
HOLD = {"expect": "never-sent"}


def script(*commands, **top):
    return {"commands": [{"name": "user-" + name, "steps": list(steps)}
                         for name, steps in commands], **top}


@pytest.fixture
def caught():
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        yield seen


def connected(peer, **settings):
    z9 = Z9API.Z9Adapter(port=peer.port)
    # Keywords take only ints and texts; objects are assigned.
    for name, value in settings.items():
        setattr(z9, name, value)
    assert z9.connect() is None
    assert z9.connected() is True
    return z9


def test_defaults_travel_with_each_command():
    with StandIn(script(("files", [record(depotFile="//a")]))) as peer:
        z9 = connected(peer)
        assert z9.run("files", "//...") == [{"depotFile": "//a"}]
        z9.disconnect()
        sent = peer.received("user-files")[0]
    assert sent["prog"] == "unnamed z9-python script" + PROG_SUFFIX
    for name in ("tag", "enableStreams", "enableGraph"):
        assert sent[name] == ""
    for name in ("maxResults", "maxScanRows", "maxLockTime", "maxOpenFiles", "maxMemory",
                 "progress"):
        assert name not in sent


@pytest.mark.parametrize("settings, present, absent", [
    ({"maxresults": 100, "maxscanrows": 5, "maxlocktime": 7, "maxopenfiles": 8,
      "maxmemory": 9, "prog": "mine", "version": "1.2"},
     {"maxResults": "100", "maxScanRows": "5", "maxLockTime": "7", "maxOpenFiles": "8",
      "maxMemory": "9", "prog": "mine" + PROG_SUFFIX, "version": "1.2"}, []),
    ({"tagged": 0}, {"enableStreams": "", "enableGraph": ""}, ["tag"]),
    ({"api_level": 69}, {"tag": ""}, ["enableStreams", "enableGraph"]),
    ({"api_level": 70, "graph": 0}, {"enableStreams": ""}, ["enableGraph"]),
    ({"api_level": 81, "streams": 0}, {}, ["enableStreams", "enableGraph"]),
    ({"api_level": 82}, {"enableGraph": ""}, []),
])
def test_settings_become_variables_of_the_command(settings, present, absent):
    with StandIn(script(("info", []))) as peer:
        z9 = connected(peer)
        for name, value in settings.items():
            setattr(z9, name, value)
        z9.run("info")
        z9.disconnect()
        sent = peer.received("user-info")[0]
    for name, value in present.items():
        assert sent[name] == value, name
    for name in absent:
        assert name not in sent, name


def test_progress_object_asks_for_progress():
    with StandIn(script(("sync", []))) as peer:
        z9 = connected(peer)
        z9.progress = Z9.Progress()
        z9.run("sync")
        z9.disconnect()
        assert peer.received("user-sync")[0]["progress"] == "1"


def run_outcome(level, api, steps):
    """Runs one command at that exception and API level: its result or the
    exception, with the adapter."""
    with StandIn(script(("cmd", steps))) as peer:
        z9 = connected(peer, exception_level=level, api_level=api)
        try:
            return z9.run("cmd", "a", 3), z9
        except Z9.Z9Exception as e:
            return e, z9


@pytest.mark.parametrize("level, steps, raises", [
    (0, [record(n="1"), WARN, FAIL], False),
    (1, [record(n="1"), WARN], False),
    (1, [record(n="1"), WARN, FAIL], True),
    (2, [record(n="1")], False),
    (2, [record(n="1"), WARN], True),
    (2, [record(n="1"), WARN, FAIL], True),
])
def test_exception_levels(level, steps, raises):
    outcome, z9 = run_outcome(level, 101, steps)
    assert isinstance(outcome, Z9.Z9Exception) == raises
    if not raises:
        assert outcome == [{"n": "1"}]
    assert z9.warnings == (["careful with x"] if WARN in steps else [])
    assert z9.errors == (["no such change 9"] if FAIL in steps else [])


def test_exception_text_and_shape_by_api_level():
    e, z9 = run_outcome(2, 101, [WARN, FAIL])
    (args,) = e.args
    assert args[0] == ('[Z9#run] Errors during command execution( "z9 cmd a 3" )\n'
                       "\n\t[Error]: no such change 9\n"
                       "\n\t[Warning]: careful with x\n\n")
    # The live lists, the same objects the attributes give.
    assert args[1] is z9.errors and args[2] is z9.warnings and args[3] is z9.messages
    assert [m.severity for m in args[3]] == [2, 3]

    e, _ = run_outcome(1, 68, [WARN, FAIL])
    assert e.args[0][0] == ('[Z9#run] Errors during command execution( "z9 cmd a 3" )\n'
                            "\n\t[Error]: no such change 9\n\n")
    e, _ = run_outcome(2, 67, [WARN])
    assert e.args == ('[Z9#run] Warnings during command execution( "z9 cmd a 3" )\n'
                      "\n\t[Warning]: careful with x\n\n",)


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return "127.0.0.1:%d" % port


def test_connect_to_a_closed_port():
    z9 = Z9API.Z9Adapter(port=closed_port(), exception_level=0)
    assert z9.connect() is False
    assert z9.connected() is False
    z9.exception_level = 1
    with pytest.raises(Z9.Z9Exception) as raised:
        z9.connect()
    text = raised.value.args[0][0]
    assert text.startswith("[Z9.connect()] ") and "connect" in text
    assert text.endswith("\n")
    z9.exception_level = 0
    assert z9.run("info") is False
    z9.exception_level = 1
    with pytest.raises(Z9.Z9Exception) as raised:
        z9.run("info")
    assert raised.value.args[0][0] == "[Z9.run()] not connected."


def test_misuse_and_harmless_misuse(caught):
    with StandIn(script()) as peer:
        z9 = connected(peer)
        for name, value, text in [
            ("port", "1666", "Can't change port once you've connected."),
            ("track", 1, "Can't change tracking once you've connected."),
        ]:
            with pytest.raises(Z9.Z9Exception) as raised:
                setattr(z9, name, value)
            assert raised.value.args == (text,)
        assert z9.connect() is None
        assert z9.disconnect() is None
        assert z9.disconnect() is None
        # Accepted again once disconnected.
        z9.port = "127.0.0.1:1"
        assert z9.port == "127.0.0.1:1"
    with pytest.raises(Z9.Z9Exception) as raised:
        z9.rpc_retries = -1
    assert raised.value.args == ("rpc_retries can't be negative.",)
    assert [str(w.message) for w in caught] == [
        "Z9.connect() - Tarnwick client already connected!", "Z9.disconnect() - Not connected!"]
    assert all(w.category is UserWarning for w in caught)


def test_a_command_refuses_connect_disconnect_and_a_nested_run(caught):
    seen = []

    class H(Z9.OutputHandler):
        def outputStat(self, stat):
            seen.append(z9.run("info"))
            for call in (z9.connect, z9.disconnect):
                try:
                    call()
                except Z9.Z9Exception as e:
                    seen.append(e.args)
            return 0

    with StandIn(script(("files", [record(depotFile="//a")]))) as peer:
        z9 = connected(peer, handler=H())
        assert z9.run("files") == [{"depotFile": "//a"}]
    assert seen == [False, ("Can't connect while a command is running.",),
                    ("Can't disconnect while a command is running.",)]
    assert [str(w.message) for w in caught] == [
        "Z9.run() - Can't execute nested Tarnwick commands."]


def test_a_raising_handler_wins_over_the_commands_errors():
    class H(Z9.OutputHandler):
        def outputStat(self, stat):
            raise KeyError("from the handler")

    with StandIn(script(("files", [FAIL, record(depotFile="//a"), HOLD]))) as peer:
        z9 = connected(peer, handler=H())
        with pytest.raises(KeyError, match="from the handler"):
            z9.run("files")
        assert z9.errors == ["no such change 9"]
        # The stopped command's connection was replaced by a fresh one.
        assert z9.connected() is True
        assert z9.run("info") == []


def test_break_callable_cancels_and_reconnects():
    calls = []

    def stop():
        calls.append(1)
        return False

    with StandIn(script(("files", [record(depotFile="//a"), HOLD]))) as peer:
        z9 = connected(peer, exception_level=1)
        z9.setbreak(stop)
        with pytest.raises(Z9.Z9Exception) as raised:
            z9.run("files")
        assert z9.errors[-1] == "Command cancelled."
        assert raised.value.args[0][0].startswith("[Z9#run] Errors during command execution")
        assert calls
        assert z9.connected() is True
        z9.setbreak(None)
        assert z9.run("info") == []
        z9.disconnect()
        assert len(peer.events("accept")) == 2


def test_a_fatal_error_disconnects():
    with StandIn(script(("files", [FATAL]))) as peer:
        z9 = connected(peer, exception_level=1)
        with pytest.raises(Z9.Z9Exception):
            z9.run("files")
        assert z9.errors == ["server is going down"]
        assert z9.connected() is False
        # Connecting again works; the next command has fresh lists.
        z9.connect()
        assert z9.run("info") == [] and z9.errors == []


def test_connected_after_the_server_closed():
    with StandIn(script(("files", [{"fault": "close"}]))) as peer:
        z9 = connected(peer, exception_level=0)
        z9.run("files")
        assert z9.connected() is False
        assert z9.connected() is False


def test_server_facts_learnt_once_per_connection():
    facts = {"protocol": {"server2": "57", "nocase": "", "unicode": "1"}}
    with StandIn({"commands": [], **facts}) as peer:
        z9 = connected(peer)
        assert z9.server_level == 57
        assert z9.server_case_insensitive is True
        assert z9.server_unicode is True
        assert z9.server_level == 57
        assert len(peer.received("user-info")) == 1
        z9.run("files")
        assert len(peer.received("user-info")) == 1
        z9.disconnect()
        with pytest.raises(Z9.Z9Exception, match="Not connected to a Tarnwick server"):
            z9.server_level
        z9.connect()
        assert z9.server_unicode is True
        assert len(peer.received("user-info")) == 2
    with StandIn({"commands": [], "protocol": {"server2": "40"}}) as peer:
        z9 = connected(peer)
        z9.run("files")
        assert (z9.server_level, z9.server_case_insensitive, z9.server_unicode) == \
            (40, False, False)
        assert peer.received("user-info") == []


def test_forms_from_a_command():
    spec = "User;code:651;rq;len:32;;Email;code:652;len:64;;"
    form = record(specdef=spec, specFormatted="", User="ann", Email="a@x")
    with StandIn(script(("user", [form]))) as peer:
        z9 = connected(peer)
        (got,) = z9.run("user", "-o")
        assert isinstance(got, Z9.Spec) and dict(got) == {"User": "ann", "Email": "a@x"}
        assert z9.format_spec("user", got) == "User:\tann\n\nEmail:\ta@x\n"
        # Forgotten with the connection: back to the built-in definition.
        z9.define_spec("widget", "Name;code:1;len:8;;")
        z9.disconnect()
        z9.exception_level = 0
        assert z9.format_spec("widget", {"Name": "n"}) is False


def test_charset_and_convert():
    z9 = Z9API.Z9Adapter()
    z9.charset = "iso8859-1"
    assert z9.charset == "iso8859-1"
    z9.exception_level = 0
    z9.charset = "no-such-set"
    assert z9.charset == "iso8859-1"
    z9.exception_level = 1
    with pytest.raises(Z9.Z9Exception) as raised:
        z9.charset = "no-such-set"
    assert raised.value.args[0][0] == "[Z9.charset] Unknown or unsupported charset: no-such-set"
    assert z9.charset == "iso8859-1"
    for name in ("none", ""):
        z9.charset = name
        assert z9.charset == name

    convert = getattr(z9, "__convert")
    assert convert("utf8", "h\u00e9") == b"h\xc3\xa9"
    assert convert("iso8859-1", "h\u00e9") == b"h\xe9"
    for charset, text, message in [
        ("no-such-set", "x", "Unknown or unsupported charset: no-such-set"),
        ("iso8859-1", "\u4e2d", "Translation of file content failed"),
    ]:
        with pytest.raises(Z9.Z9Exception) as raised:
            convert(charset, text)
        assert raised.value.args[0][0] == "[Z9.__convert] " + message
    z9.exception_level = 0
    assert convert("no-such-set", "x") is None


def test_charset_from_the_environment(child_env):
    import subprocess
    code = "import Z9, Z9API\ntry:\n    Z9API.Z9Adapter()\nexcept Z9.Z9Exception as e:\n" \
           "    print(e.args[0][0])\n"
    child_env["Z9CHARSET"] = "bogus"
    out = subprocess.run([sys.executable, "-c", code], env=child_env, capture_output=True,
                         text=True, check=True).stdout
    assert out == "[Z9.charset] Unknown or unsupported charset: bogus\n"


def test_debug_masks_secrets_and_sets_the_rpc_level():
    lines = []

    class Logger:
        def info(self, text):
            lines.append(text)

        debug = warning = error = critical = info

    with StandIn(script()) as peer:
        z9 = connected(peer, logger=Logger())
        z9.debug = 1
        z9.run("login", "-P", "hunter2", "ticket=tk", "-Pword", "plain")
        z9.debug = 0
        z9.run("files", "-P", "quiet")
    executing = [l for l in lines if l.startswith("[Z9] Executing")]
    assert executing == [
        '[Z9] Executing "z9 login -P ****** ticket=****** -P****** plain"']
    assert not any("hunter2" in l or "tk" in l or "word" in l for l in lines)

    z9.debug = 9
    assert z9.get_tunable("rpc") == 5
    z9.debug = 8
    assert z9.get_tunable("rpc") == 0


def test_set_env_and_is_ignored(tmp_path):
    z9 = Z9API.Z9Adapter()
    z9.z9enviro_file = str(tmp_path / "enviro")
    assert z9.set_env("Z9DEMO", "v") is True
    assert z9.env("Z9DEMO") == "v"
    assert z9.set_env("Z9DEMO") is True
    assert z9.env("Z9DEMO") is None
    (tmp_path / ".ignore").write_text("*.o\n")
    z9.cwd = str(tmp_path)
    z9.ignore_file = ".ignore"
    assert z9.is_ignored(str(tmp_path / "a.o")) is True
    assert z9.is_ignored(str(tmp_path / "a.c")) is False
    assert z9.disable_tmp_cleanup() is None


def test_destructor_lets_other_threads_run_while_it_closes():
    # A child that stays a second after the connection ends makes the
    # close slow.
    port = "rsh:/bin/sh -c %s" % shlex.quote(
        "%s %s --mode rsh; sleep 1" % (shlex.quote(sys.executable), shlex.quote(PEER)))
    z9 = Z9API.Z9Adapter(port=port)
    z9.connect()
    assert z9.run("info") == []
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.01)

    t = threading.Thread(target=tick)
    t.start()
    start = time.monotonic()
    del z9
    end = time.monotonic()
    done.set()
    t.join()
    assert end - start > 0.5
    assert any(start < tick < end for tick in ticks)


def test_a_stopping_handler_reconnects_without_a_cancel_message():
    class H(Z9.OutputHandler):
        def outputStat(self, stat):
            return 2

    with StandIn(script(("files", [record(depotFile="//a"), HOLD]))) as peer:
        z9 = connected(peer, handler=H())
        assert z9.run("files") == [{"depotFile": "//a"}]
        assert z9.errors == []
        assert z9.connected() is True
        # Served by the peer, so its log shows the second connection.
        assert z9.run("info") == []
        z9.disconnect()
        assert len(peer.events("accept")) == 2


def test_run_arguments():
    with StandIn(script(("files", []))) as peer:
        z9 = connected(peer)
        assert z9.run(b"files", 3, None, "x") == []
        for bad in (5, None, ["files"]):
            with pytest.raises(TypeError, match="Command must be a string"):
                z9.run(bad)
        z9.disconnect()
        (sent,) = [l for l in peer.events("recv") if l["func"] == "user-files"]
    # Anything but a text goes as its str().
    assert sent["args"] == ["3", "None", "x"]
