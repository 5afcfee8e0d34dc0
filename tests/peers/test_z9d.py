"""The stand-in local server program (z9d) driven by z9peer's own client."""

import json
import os
import socket
import stat
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import z9peer  # noqa: E402

Z9D = os.path.join(HERE, "z9d")


def read_log(path):
    with open(path, encoding="ascii") as f:
        return [json.loads(line) for line in f]


@pytest.fixture
def area(tmp_path):
    root = tmp_path / "root"
    root.mkdir()
    env = dict(os.environ, Z9D_LOG=str(tmp_path / "z9d.log"))
    return tmp_path, root, env


def script(tmp_path, env, data):
    path = tmp_path / "script.json"
    path.write_text(json.dumps(data))
    env["Z9D_SCRIPT"] = str(path)


def serve(root, env):
    """A service run on one end of a socket pair; the client on the other."""
    ours, theirs = socket.socketpair()
    proc = subprocess.Popen([Z9D, "-i", "-J", "off", "-r", str(root)], stdin=theirs,
                            stdout=theirs, env=env)
    theirs.close()
    return proc, z9peer.Client(z9peer.SocketChannel(ours))


def answer_form(text):
    def handler(client, msg):
        client.invoke(msg.text("confirm"), {"data": text})
    return handler


def test_init_run_logs_and_exits_as_scripted(area):
    tmp_path, root, env = area
    (root / "server.id").write_text("ws\n")
    script(tmp_path, env, {"init": {"exit": 4, "print": "busy"}})
    old = os.umask(0o027)
    try:
        done = subprocess.run([Z9D, "-r", str(root), "-xn", "-u", "ann", "-C1", "-q", "-Joff"],
                              env=env, cwd=str(tmp_path), capture_output=True, text=True)
    finally:
        os.umask(old)
    assert done.returncode == 4
    assert done.stdout == "busy"
    [rec] = read_log(env["Z9D_LOG"])
    assert rec == {"run": "init", "argv": ["-r", str(root), "-xn", "-u", "ann", "-C1", "-q",
                                           "-Joff"],
                   "cwd": str(tmp_path), "umask": 0o027, "serverid": "ws\n"}


def test_init_run_marks_unicode_roots(area):
    tmp_path, root, env = area
    assert subprocess.run([Z9D, "-r", str(root), "-xne", "-u", "a%2Eb"], env=env).returncode == 0
    proc, client = serve(root, env)
    client.run("user-info")
    assert client.conn.peer_protocol.get("unicode") == b""
    client.close()
    assert proc.wait(timeout=30) == 0


def test_service_forms_records_and_refusals(area):
    tmp_path, root, env = area
    script(tmp_path, env, {"refuse": ["switch"], "fetch": {"changeCount": "9",
                                                          "totalFileCount": "12"},
                           "counter": 41})
    proc, client = serve(root, env)
    form = ("\nRemoteID: origin\nAddress: 127.0.0.1:1\nOwner: ann\nOptions: unlocked\n"
            "Description: two\n\tlines\nDepotMap:\n\t//stream/main/... //depot/main/...\n"
            "\t-//stream/main/x/... //depot/main/x/...\n")
    got = client.run("user-remote", args=["-i"], handlers={"client-InputData": answer_form(form)})
    assert [m.func for m in got] == ["client-InputData"]

    [origin] = client.run("user-remote", args=["-o", "origin"])
    assert origin.func == "client-FstatInfo"
    assert [(n.decode(), v.decode()) for n, v in origin.pairs if n != b"func"] == [
        ("RemoteID", "origin"), ("Address", "127.0.0.1:1"), ("Owner", "ann"),
        ("Options", "unlocked"), ("Description", "two\nlines"),
        ("DepotMap0", "//stream/main/... //depot/main/..."),
        ("DepotMap1", "-//stream/main/x/... //depot/main/x/..."), ("specFormatted", "")]

    [fetch] = client.run("user-fetch", args=["-m", "5"])
    assert (fetch.text("changeCount"), fetch.text("totalFileCount")) == ("9", "12")
    [counter] = client.run("user-counter", args=["maxCommitChange"])
    assert (counter.text("counter"), counter.text("value")) == ("maxCommitChange", "41")

    [refused] = client.run("user-switch", args=["-i"])
    assert refused.func == "client-Message"
    assert refused.text("fmt0") == "switch refused by the stand-in server."
    assert int(refused.text("code0")) >> 28 == 3

    client.invoke("release2")
    assert proc.wait(timeout=30) == 0
    log = read_log(env["Z9D_LOG"])
    recv = [r for r in log if r["event"] == "recv"]
    assert [r["func"] for r in recv if r["func"].startswith(("user-", "dm-"))] == [
        "user-remote", "dm-InputData", "user-remote", "user-fetch", "user-counter",
        "user-switch"]
    assert log[0]["event"] == "start" and log[-1]["event"] == "close"


def test_service_drops_the_connection(area):
    tmp_path, root, env = area
    script(tmp_path, env, {"drop": ["server"]})
    proc, client = serve(root, env)
    with pytest.raises(z9peer.Closed):
        client.run("user-server", args=["-i"])
    assert proc.wait(timeout=30) == 0


def test_link_on_path_finds_the_message_layer(area, tmp_path):
    _, root, env = area
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "z9d").symlink_to(Z9D)
    env["PATH"] = str(bin_dir) + os.pathsep + env.get("PATH", "")
    assert os.stat(Z9D).st_mode & stat.S_IXUSR
    done = subprocess.run(["z9d", "-r", str(root), "-xnn", "-u", "ann"], env=env, cwd=str(root))
    assert done.returncode == 0
