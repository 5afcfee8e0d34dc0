"""The other server of a clone as the peer plays it from named scenarios:
"info", "remotes -E", "remote -o" and "login -s"."""

import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import z9peer as zp  # noqa: E402
from test_z9peer import start_peer  # noqa: E402,F401  (the fixture)

SCENARIOS = {"scenarios": [
    {"scenario": "info", "record": {"serverAddress": "srv:1666", "caseHandling": "hybrid",
                                    "allowFetch": "2", "unicode": "enabled"}},
    {"scenario": "remotes", "ids": ["origin", "other"]},
    {"scenario": "remote", "spec": [["RemoteID", "origin"],
                                    ["DepotMap0", "//depot/main/... //depot/main/..."],
                                    ["DepotMap1", "-//depot/main/tmp/... //depot/main/tmp/..."]]},
    {"scenario": "login", "state": "ok", "user": "ann"},
]}


def records(got):
    return [[(n.decode(), v.decode()) for n, v in m.pairs if n != b"func"] for m in got]


def test_scenarios_answer_each_command_every_time(start_peer):
    peer = start_peer("tcp", SCENARIOS)
    c = peer.client()
    for _ in range(2):
        info = c.run("user-info", args=[])
        assert records(info) == [[("serverAddress", "srv:1666"), ("caseHandling", "hybrid"),
                                  ("allowFetch", "2"), ("unicode", "enabled")]]
    remotes = c.run("user-remotes", args=["-E", "origin"])
    assert [m.func for m in remotes] == ["client-FstatInfo"] * 2
    assert [m.text("RemoteID") for m in remotes] == ["origin", "other"]
    spec = c.run("user-remote", args=["-o", "origin"])
    assert records(spec)[0][1:] == [("DepotMap0", "//depot/main/... //depot/main/..."),
                                    ("DepotMap1", "-//depot/main/tmp/... //depot/main/tmp/...")]
    login = c.run("user-login", args=["-s"])
    assert login[0].func == "client-Message"
    assert int(login[0].text("code0")) >> 28 == 1
    assert login[0].text("fmt0").startswith("User ann ticket expires")
    c.close()
    log = peer.finish()
    cmds = [e["name"] for e in log if e["event"] == "command"]
    assert cmds == ["user-info", "user-info", "user-remotes", "user-remote", "user-login"]


@pytest.mark.parametrize("state, text", [
    ("password", "Tarnwick password"),
    ("expired", "Your session has expired"),
])
def test_login_needed(start_peer, state, text):
    peer = start_peer("tcp", {"scenarios": [{"scenario": "remotes", "ids": ["origin"],
                                             "login": state},
                                            {"scenario": "login", "state": state}]})
    c = peer.client()
    for cmd, args in (("user-remotes", ["-E", "origin"]), ("user-login", ["-s"])):
        got = c.run(cmd, args=args)
        assert [m.func for m in got] == ["client-Message"]
        assert int(got[0].text("code0")) >> 28 == 3
        assert got[0].text("fmt0").startswith(text)
    c.close()
    peer.finish()


def test_script_entries_come_first_and_bad_scenarios_are_refused():
    s = zp.Script({"commands": [{"name": "user-info", "release": "release2"}],
                   "scenarios": [{"scenario": "info", "record": {}}]})
    assert s.take("user-info").get("release") == "release2"
    assert s.take("user-info")["repeat"] is True
    for bad in ({"scenario": "fetch"}, "info", {"scenario": "login", "state": "maybe"}):
        with pytest.raises(ValueError):
            zp.Script({"scenarios": [bad]})
