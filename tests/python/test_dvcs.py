"""dvcs_init and dvcs_clone: each call in a child interpreter of its own
(creation changes the working directory and the file-creation mask), with
HOME and the settings isolated, the stand-in local server program first on
PATH and, for clones, the stand-in peer as the other server."""

import json
import os
import socket
import subprocess
import sys

import pytest

from conftest import MODULE_DIR, PACKAGE_PARENT

SOURCE = os.environ.get("Z9_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))

from z9standin import StandIn  # noqa: E402

Z9D = os.path.join(SOURCE, "tests", "peers", "z9d")

CHILD = r"""
import json, os, sys
import Z9, Z9API

call = json.loads(sys.argv[1])
kwargs = call.get("kwargs", {})
progress = call.get("progress")
if progress == "object":
    class Counting(Z9.Progress):
        pass
    kwargs["progress"] = Counting()
elif progress == "wrong":
    kwargs["progress"] = object()
try:
    out = {"result": getattr(Z9API, call["func"])(*call.get("args", []), **kwargs)}
except Exception as e:
    out = {"error": [type(e).__name__, str(e)]}
out["cwd"] = os.getcwd()
print(json.dumps(out))
"""


class Area:
    """A scratch home, a work directory to start in, and a bin directory
    that holds z9d unless told otherwise."""

    def __init__(self, tmp_path, with_z9d=True):
        self.root = os.path.realpath(str(tmp_path))
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        self.bin = os.path.join(self.root, "bin")
        self.log = os.path.join(self.root, "z9d.log")
        self.script = os.path.join(self.root, "z9d.json")
        for d in (self.home, self.work, self.bin):
            os.makedirs(d)
        if with_z9d:
            os.symlink(Z9D, os.path.join(self.bin, "z9d"))

    def z9d_script(self, script):
        with open(self.script, "w") as f:
            json.dump(script, f)

    def call(self, func, *args, progress=None, enviro=None, **kwargs):
        env = {k: v for k, v in os.environ.items() if not k.startswith("Z9")}
        env.update({
            "HOME": self.home, "Z9ENVIRO": enviro or os.path.join(self.home, ".z9enviro"),
            "PATH": self.bin + ":/usr/bin:/bin", "PWD": self.work, "Z9D_LOG": self.log,
            "PYTHONPATH": os.pathsep.join([MODULE_DIR, PACKAGE_PARENT]),
        })
        if os.path.exists(self.script):
            env["Z9D_SCRIPT"] = self.script
        call = {"func": func, "args": list(args), "kwargs": kwargs, "progress": progress}
        p = subprocess.run([sys.executable, "-c", CHILD, json.dumps(call)], cwd=self.work,
                           env=env, capture_output=True, text=True, timeout=120)
        assert p.returncode == 0, p.stderr
        return json.loads(p.stdout.splitlines()[-1])

    def z9d_log(self, run=None):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            lines = [json.loads(line) for line in f]
        return [j for j in lines if run is None or j["run"] == run]


@pytest.fixture
def area(tmp_path):
    return Area(tmp_path)


def other_server(allow_fetch="2"):
    return StandIn({"scenarios": [
        {"scenario": "info", "record": {"caseHandling": "insensitive",
                                        "allowFetch": allow_fetch}},
        {"scenario": "login", "state": "ok"},
        {"scenario": "remotes", "ids": ["upstream"]},
        {"scenario": "remote", "spec": [["RemoteID", "upstream"],
                                        ["DepotMap0", "//depot/main/... //depot/main/..."]]},
    ]}, "--connections", "1")


def test_init_returns_the_output_of_its_steps(area):
    area.z9d_script({"init": {"print": "Server root made.\n"}})
    out = area.call("dvcs_init", "ann", "ann-ps", "ps", casesensitive=True, unicode=False)
    assert out == {"result": ["Server root made."], "cwd": area.work + "/ps"}
    init = area.z9d_log("init")
    assert len(init) == 1 and init[0]["argv"][-3:] == ["-C0", "-q", "-Joff"]
    assert "-xnn" in init[0]["argv"] and "ann" in init[0]["argv"]

    # unicode and a case-insensitive server, by keyword
    out = area.call("dvcs_init", directory="ps2", user="ann", casesensitive=False, unicode=True)
    assert out["result"] == ["Server root made."]
    assert area.z9d_log("init")[1]["argv"][-3:] == ["-C1", "-q", "-Joff"]

    # a second creation in the same place
    out = area.call("dvcs_init", directory="ps", casesensitive=True, unicode=False)
    assert out["error"] == ["RuntimeError", "Personal Server already exists at path 'ps'"]


def test_init_with_an_environment_file_that_cannot_be_written(area):
    # The warning of the unwritable file does not fail the creation.
    out = area.call("dvcs_init", directory="ps", casesensitive=True, unicode=False,
                    enviro=os.path.join(area.root, "missing", "enviro"))
    assert out.get("result") == [], out
    assert os.path.exists(os.path.join(area.work, "ps", ".z9root", "server.id"))
    assert [j["func"] for j in area.z9d_log("service")
            if j["event"] == "recv" and j["func"] in ("user-server", "user-switch")] == \
        ["user-server", "user-switch"]


def test_init_copies_the_other_servers_configuration(area):
    with other_server() as srv:
        out = area.call("dvcs_init", "ann", directory="ps", port=srv.port)
        assert "error" not in out, out
        assert area.z9d_log("init")[0]["argv"][-3:] == ["-C1", "-q", "-Joff"]
        assert [e["func"] for e in srv.events("recv")
                if e["func"].startswith("user-") and e["func"] != "user-discover"] == \
            ["user-info"]


@pytest.mark.parametrize("func, kwargs, text", [
    ("dvcs_init", {"casesensitive": 1, "unicode": False}, "casesensitive must be a bool"),
    ("dvcs_init", {"casesensitive": True, "unicode": "yes"}, "unicode must be a bool"),
    ("dvcs_clone", {"port": "x:1", "file": "//d/m/...", "noarchive": 0},
     "noarchive must be a bool"),
    ("dvcs_clone", {"port": "x:1", "file": "//d/m/...", "verbose": "on"},
     "verbose must be a bool"),
    ("dvcs_init", {"user": 5}, None),
    ("dvcs_clone", {"depth": "5"}, None),
])
def test_argument_types(area, func, kwargs, text):
    out = area.call(func, directory="ps", **kwargs)
    assert out["error"][0] == "TypeError"
    if text:
        assert out["error"][1] == text
    # Refused before anything was made.
    assert not os.path.exists(os.path.join(area.work, "ps"))


def test_clone_refusals_in_order(area):
    # No port: refused only after the target directory was checked (and made).
    out = area.call("dvcs_clone", directory="c1", file="//depot/main/...")
    assert out["error"] == ["RuntimeError", "Need to specify Z9PORT to clone"]
    assert out["cwd"] == area.work + "/c1"

    out = area.call("dvcs_clone", directory="c2", port="x:1", progress="wrong",
                    file="//depot/main/...")
    assert out["error"] == ["TypeError", "Progress must be an instance of Z9.Progress."]

    out = area.call("dvcs_clone", directory="c3", port="x:1", remote="r", file="//d/m/...")
    assert out["error"] == ["RuntimeError", "Only specify one of (remote | file)"]
    out = area.call("dvcs_clone", directory="c4", port="x:1")
    assert out["error"] == ["RuntimeError", "Need to specify one of (remote | file)"]
    assert area.z9d_log() == []


def test_clone_by_path(area):
    with other_server() as srv:
        out = area.call("dvcs_clone", "ann", "ann-c", "c", 3, port=srv.port,
                        file="//depot/main/...", noarchive=True, progress="object")
    # The login check's own answer, then the clone's messages.
    assert out.get("result") == [
        "User user ticket expires in 12 hours 0 minutes.",
        "Cloning from '%s'..." % srv.port,
        "2 change(s) containing a total of 5 file revision(s) were successfully fetched.",
    ], out
    fetch = [j for j in area.z9d_log("service")
             if j["event"] == "recv" and j["func"] == "user-fetch"]
    assert [f["args"] for f in fetch] == [["-m", "3", "-A"]]


def test_clone_by_remote(area):
    with other_server() as srv:
        out = area.call("dvcs_clone", directory="c", port=srv.port, remote="upstream")
        assert out.get("result", [""])[0] == "Cloning from '%s'..." % srv.port, out
        cmds = [(e["func"], e["args"]) for e in srv.events("recv")
                if e["func"] in ("user-remotes", "user-remote")]
    assert cmds == [("user-remotes", ["-E", "upstream"]), ("user-remote", ["-o", "upstream"])]


def test_clone_refused_by_the_other_server(area):
    with other_server(allow_fetch="1") as srv:
        out = area.call("dvcs_clone", directory="c", port=srv.port, file="//depot/main/...")
    assert out["error"] == [
        "RuntimeError",
        "Remote server '%s' not configured to clone (server.allowfetch).\n" % srv.port]
    assert area.z9d_log() == []


def test_messages_one_per_line(tmp_path):
    area = Area(tmp_path, with_z9d=False)
    out = area.call("dvcs_init", directory="ps", casesensitive=True, unicode=False)
    assert out["error"][0] == "RuntimeError"
    # Newest first: the creation's message, then why the program did not run.
    lines = out["error"][1].split("\n")
    assert lines[:3] == ["", "z9d server failed to initialize.  A 2015.1 or later z9d server",
                         "must be in your path and runable."]
    assert lines[3].endswith("No such file or directory") and lines[4:] == [""]
    assert not os.path.exists(os.path.join(area.work, "ps", ".z9config"))


def test_init_asks_the_default_server(area):
    with socket.socket() as s:
        s.settimeout(2)
        if s.connect_ex(("localhost", 1666)) == 0:
            pytest.skip("something listens on localhost:1666")
    out = area.call("dvcs_init", directory="ps", casesensitive=True)
    assert out["error"][0] == "RuntimeError"
    assert "localhost:1666" in out["error"][1]
    assert area.z9d_log() == []


def test_existing_server_without_a_directory(area):
    os.makedirs(os.path.join(area.work, ".z9root"))
    out = area.call("dvcs_clone", port="x:1", file="//depot/main/...")
    assert out["error"] == ["RuntimeError", "Personal Server already exists at path '.'"]
    assert area.z9d_log() == []
