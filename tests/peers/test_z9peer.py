"""Tests of the stand-in server peer: its codec, and the peer process
played against the module's own little client over TCP, a socket pair
(rsh) and two pipes (jsh)."""

import hashlib
import json
import os
import re
import socket
import struct
import subprocess
import sys
import zlib

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import z9peer as zp  # noqa: E402

PEER = os.path.join(HERE, "z9peer.py")


# --- codec ----------------------------------------------------------------

@pytest.mark.parametrize("pairs, named, args", [
    ([("func", "echo")], [(b"func", b"echo")], []),
    ([], [], []),
    ([("empty", b"")], [(b"empty", b"")], []),
    ([("data", bytes(range(256)))], [(b"data", bytes(range(256)))], []),
    ([("v", b"\0\0a\0")], [(b"v", b"\0\0a\0")], []),
    ([("", "a"), ("x", "1"), ("", b"\0b\xff"), ("", "")],
     [(b"x", b"1")], [b"a", b"\0b\xff", b""]),
    ([("n", "1"), ("n", "2")], [(b"n", b"1"), (b"n", b"2")], []),
], ids=["func", "empty-message", "empty-value", "all-bytes", "nuls",
        "positional", "duplicate"])
def test_round_trip(pairs, named, args):
    msg = zp.decode_message(zp.encode_message(pairs))
    assert msg.pairs == named
    assert msg.args == args


def test_known_encodings():
    assert zp.encode_message([("", "abc")]) == bytes.fromhex("00 03000000 616263 00")
    body = zp.encode_message([("func", "echo")])
    assert body == bytes.fromhex("66756e63 00 04000000 6563686f 00")
    assert len(body) == 14
    assert zp.frame(body)[:5] == bytes.fromhex("0e 0e000000")
    msg = zp.decode_message(bytes.fromhex("00 03000000 616263 00"))
    assert msg.args == [b"abc"] and msg.pairs == []


def test_encode_refuses_nul_in_name():
    with pytest.raises(ValueError):
        zp.encode_message([(b"a\0b", b"x")])


GOOD_VAR = b"ok\0" + struct.pack("<I", 1) + b"1\0"


@pytest.mark.parametrize("body, reason", [
    (b"abc", "unterminated variable name"),
    (b"ab\0\x01\0\0", "truncated length field"),
    (b"x\0" + struct.pack("<I", 0x80000001) + b"a\0", "top bit"),
    (b"x\0" + struct.pack("<I", 5) + b"ab\0", "past the end"),
    (b"x\0" + struct.pack("<I", 1) + b"aZ", "no 0x00 after"),
], ids=["no-nul", "short-length-field", "top-bit",
        "past-end", "no-trailing-nul"])
def test_decode_failures(body, reason):
    with pytest.raises(zp.DecodeError, match=reason):
        zp.decode_message(body)
    # what came before the fault stays decoded
    try:
        zp.decode_message(GOOD_VAR + body)
    except zp.DecodeError as e:
        assert e.partial.pairs == [(b"ok", b"1")]
    else:
        pytest.fail("decoded %r" % body)


def test_check_byte_is_xor_of_length_bytes():
    assert zp.check_byte(0x12345678) == 0x12 ^ 0x34 ^ 0x56 ^ 0x78
    assert zp.frame_header(0x12345678) == bytes([0x12 ^ 0x34 ^ 0x56 ^ 0x78,
                                                   0x78, 0x56, 0x34, 0x12])


@pytest.mark.parametrize("header, want", [
    (zp.frame_header(11), 11),
    (zp.frame_header(300), 300),
    (zp.frame_header(0x1FFFFFFE), 0x1FFFFFFE),
    (zp.frame_header(10), "length 10 out of range"),
    (zp.frame_header(0), "length 0 out of range"),
    (zp.frame_header(0x1FFFFFFF), "out of range"),
    (zp.frame_header(0xFFFFFFFF), "out of range"),
    (zp.frame_header(300, zp.check_byte(300) ^ 1), "bad check byte"),
    (zp.frame_header(11, 0), "bad check byte"),
])
def test_header_check_and_bounds(header, want):
    if isinstance(want, int):
        assert zp.parse_header(header) == want
    else:
        with pytest.raises(zp.FrameError, match=want):
            zp.parse_header(header)


def test_sender_bound():
    zp.check_send_length(0x1FFFFFFE)
    with pytest.raises(zp.TooBig):
        zp.check_send_length(0x1FFFFFFF)


# --- running the peer -------------------------------------------------------

class PeerRun:
    """One peer process and its client end."""

    def __init__(self, tmp_path, kind="tcp", script=None, flags=(),
                 connections=1):
        self.kind = kind
        self.log_path = str(tmp_path / "peer.log")
        cmd = [sys.executable, PEER, "--mode", kind, "--log", self.log_path]
        if script is not None:
            path = tmp_path / "script.json"
            path.write_text(json.dumps(script))
            cmd += ["--script", str(path)]
        cmd += list(flags)
        self.stdio_client = None
        if kind in ("tcp", "ssl"):
            cmd += ["--connections", str(connections)]
            self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True)
            line = self.proc.stdout.readline()
            m = re.fullmatch(r"port (\d+)\n", line)
            assert m, "first line %r, stderr %r" % (line, self.proc.stderr.read())
            self.port = int(m.group(1))
            assert self.port > 0
        elif kind == "rsh":
            ours, theirs = socket.socketpair()
            self.proc = subprocess.Popen(cmd, stdin=theirs, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, text=True)
            theirs.close()
            self.channel = zp.SocketChannel(ours)
        else:
            to_peer_r, to_peer_w = os.pipe()
            from_peer_r, from_peer_w = os.pipe()
            self.proc = subprocess.Popen(cmd, stdin=to_peer_r, stdout=from_peer_w,
                                         stderr=subprocess.PIPE, text=True)
            os.close(to_peer_r)
            os.close(from_peer_w)
            self.channel = zp.FdChannel(from_peer_r, to_peer_w)

    def client(self, tap=False, **kw):
        if self.kind == "tcp":
            return zp.Client.tcp(self.port, tap=tap, **kw)
        if self.kind == "ssl":
            return zp.Client.tls(self.port, **kw)
        assert self.stdio_client is None, "stdio peers serve one connection"
        ch = zp.TapChannel(self.channel) if tap else self.channel
        self.stdio_client = zp.Client(ch, **kw)
        return self.stdio_client

    def finish(self):
        """Wait for the peer to end; return its log."""
        self.proc.wait(timeout=20)
        return read_log(self.log_path)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=20)
        for f in (self.proc.stdout, self.proc.stderr):
            if f:
                f.close()


def read_log(path):
    with open(path, encoding="ascii") as f:
        return [json.loads(line) for line in f]


def events(log, kind):
    return [e for e in log if e["event"] == kind]


def funcs(log, kind="recv"):
    return [e["func"] for e in events(log, kind)]


@pytest.fixture
def start_peer(tmp_path):
    runs = []

    def start(*a, **kw):
        run = PeerRun(tmp_path, *a, **kw)
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.stop()


# --- a scripted command over every transport -------------------------------

INFO_SCRIPT = {
    "protocol": {"server2": "60", "xfiles": "7"},
    "commands": [{"name": "user-info", "steps": [
        {"send": "client-Message", "vars": {"fmt0": "hello", "confirm": "dm-Ack"},
         "args": ["p1"]},
        {"expect": "dm-Ack", "vars": {"fmt0": "hello", "handle": None}},
        {"send": "client-WriteFile", "vars": {"data": {"hex": "00ff0001"}}},
        {"expect": "client-Done", "vars": {"blob": {"hex": "fe00"}}, "args": ["z"]},
    ]}],
}

INFO_HANDLERS = {
    "client-Message": lambda c, m: c.invoke(m.text("confirm"),
                                            {"fmt0": m.get("fmt0"), "handle": "h"}),
    "client-WriteFile": lambda c, m: c.invoke("client-Done", {"blob": b"\xfe\x00"},
                                              args=["z"]),
}


@pytest.mark.parametrize("kind", ["tcp", "rsh", "jsh"])
def test_scripted_command(start_peer, kind):
    peer = start_peer(kind, INFO_SCRIPT)
    c = peer.client()
    got = c.run("user-info", [("arg", "x"), ("arg", "y")], args=["a1"],
                handlers=INFO_HANDLERS)
    assert [m.func for m in got] == ["client-Message", "client-WriteFile"]
    assert got[0].args == [b"p1"]
    assert got[1].get("data") == b"\x00\xff\x00\x01"
    proto = c.conn.peer_protocol
    assert proto.names() == [b"server2", b"xfiles", b"sndbuf", b"rcvbuf", b"func"]
    assert proto.text("server2") == "60" and int(proto.text("sndbuf")) > 0
    c.close()

    log = peer.finish()
    assert funcs(log) == ["protocol", "user-info", "dm-Ack", "client-Done"]
    assert events(log, "mismatch") == []
    recv = events(log, "recv")
    assert list(recv[0]["vars"]) == ["client", "sndbuf", "rcvbuf", "func"]
    assert recv[1]["vars"] == {"arg": "x", "func": "user-info"}
    assert recv[1]["dups"] == [["arg", "y"]]
    assert recv[1]["args"] == ["a1"]
    assert recv[2]["vars"]["handle"] == "h"
    assert recv[3]["vars"]["blob"] == {"hex": "fe00"}
    assert recv[3]["size"] == len(zp.encode_message(
        [("blob", b"\xfe\x00"), ("", "z"), ("func", "client-Done")]))
    assert funcs(log, "send") == ["protocol", "client-Message", "client-WriteFile",
                                  "release"]
    assert [e["event"] for e in log][0] == "accept"
    assert [e["event"] for e in log][-2:] == ["eof", "close"]
    assert [e["seq"] for e in log] == list(range(1, len(log) + 1))


def test_commands_taken_in_order(start_peer):
    script = {"commands": [
        {"name": "user-a", "steps": [{"send": "client-One"}]},
        {"name": "user-a", "steps": [{"send": "client-Two"}], "release": "release2"},
        {"name": "user-b", "repeat": True, "steps": [{"send": "client-B"}]},
        {"name": "user-c", "steps": [{"raw": zp.frame(zp.encode_message(
            [("func", "client-Raw")])).hex()}]},
    ]}
    peer = start_peer("tcp", script)
    c = peer.client()
    runs = [("user-a", ["client-One"]), ("user-a", ["client-Two"]), ("user-a", []),
            ("user-b", ["client-B"]), ("user-b", ["client-B"]), ("user-c", ["client-Raw"]),
            ("user-c", [])]
    for command, want in runs:
        assert [m.func for m in c.run(command)] == want, command
    c.close()
    log = peer.finish()
    assert [e["scripted"] for e in events(log, "command")] == [
        True, True, False, True, True, True, False]
    assert funcs(log, "send").count("release2") == 1


def test_unscripted_close(start_peer):
    peer = start_peer("tcp", {"unscripted": "close"})
    c = peer.client()
    with pytest.raises(zp.Closed):
        c.run("user-none")
    c.close()
    assert events(peer.finish(), "fault")[0]["fault"] == "close"


@pytest.mark.parametrize("discover, want", [
    (None, []),
    ("release", []),
    ("unknown", [("805379098", "Unknown command.  Try 'z9 help' for info.")]),
], ids=["default", "release", "old-server"])
def test_discover_answer(start_peer, discover, want):
    script = {"unscripted": "close"}
    if discover:
        script["discover"] = discover
    peer = start_peer("tcp", script)
    c = peer.client()
    got = c.run("user-discover")
    assert [(m.text("code0"), m.text("fmt0")) for m in got] == want
    assert all(m.func == "client-Message" for m in got)
    c.close()
    log = peer.finish()
    assert funcs(log, "send")[-1] == "release"
    assert events(log, "fault") == []


@pytest.mark.parametrize("answer, detail", [
    (("client-Other", {"handle": "h1"}), "unexpected function"),
    (("client-Ack", {"handle": "h2"}), "handle is 'h2'"),
    (("client-Ack", {}), "handle missing"),
], ids=["wrong-function", "wrong-value", "missing-var"])
def test_expect_mismatch_is_logged_and_released(start_peer, answer, detail):
    script = {"commands": [{"name": "user-x", "steps": [
        {"send": "client-Ask"},
        {"expect": "client-Ack", "vars": {"handle": "h1"}},
        {"send": "client-NotReached"},
    ]}]}
    peer = start_peer("tcp", script)
    c = peer.client()
    got = c.run("user-x", handlers={"client-Ask": lambda c, m: c.invoke(*answer)})
    assert [m.func for m in got] == ["client-Ask"]
    c.close()
    log = peer.finish()
    (mismatch,) = events(log, "mismatch")
    assert mismatch["want"] == "client-Ack" and mismatch["got"] == answer[0]
    assert detail in mismatch["detail"]
    assert funcs(log, "send")[-1] == "release"


def test_expect_matching_ok(start_peer):
    script = {"commands": [{"name": "user-x", "steps": [
        {"send": "client-Ask"},
        {"expect": "*"},
        {"expect": "client-Ack", "vars": {"handle": "h1", "any": None}, "args": ["p"]},
    ]}]}
    peer = start_peer("tcp", script)
    c = peer.client()

    def ask(c, m):
        c.invoke("client-Whatever")
        c.invoke("flush1", {"fseq": "9"})        # answered on the way
        c.invoke("client-Ack", {"any": "", "handle": "h1"}, args=["p"])

    c.run("user-x", handlers={"client-Ask": ask})
    c.close()
    log = peer.finish()
    assert events(log, "mismatch") == []
    assert funcs(log, "send") == ["protocol", "client-Ask", "flush2", "release"]


# --- the RPC layer's own functions ---------------------------------------------

def test_flush1_answered_with_flush2(start_peer):
    script = {"commands": [{"name": "user-f", "steps": [
        {"send": "flush1", "vars": {"fseq": "5", "himark": "0", "flushHard": ""}},
        {"expect": "flush2", "vars": {"fseq": "5", "flushHard": ""}},
    ]}]}
    peer = start_peer("tcp", script)
    c = peer.client()
    c.invoke("flush1", [("himark", "2000"), ("data", "dropped"), ("fseq", "860"),
                        ("rseq", "2")], args=["pos"])
    assert c.receive().func == "protocol"
    flush2 = c.receive()
    assert flush2.pairs == [(b"himark", b"2000"), (b"fseq", b"860"), (b"rseq", b"2"),
                            (b"func", b"flush2")]
    assert flush2.args == []
    assert c.run("user-f") == []          # the client's own flush1 handler answered
    c.close()
    log = peer.finish()
    assert events(log, "mismatch") == []
    assert funcs(log) == ["protocol", "flush1", "user-f", "flush2"]


def split_stream(raw, switch):
    """Plain frames up to and including the one named switch, then the rest
    inflated and split into frames."""
    plain, pos = [], 0
    while True:
        n = zp.parse_header(raw[pos:pos + 5])
        msg = zp.decode_message(raw[pos + 5:pos + 5 + n])
        plain.append(msg.func)
        pos += 5 + n
        if msg.func == switch:
            break
    rest = bytes(raw[pos:])
    data = zlib.decompressobj(-15).decompress(rest)
    assert rest and data != rest
    inflated, p = [], 0
    while p < len(data):
        n = zp.parse_header(data[p:p + 5])
        inflated.append(zp.decode_message(data[p + 5:p + 5 + n]).func)
        p += 5 + n
    return plain, inflated


def test_compression_peer_initiates(start_peer):
    script = {"commands": [{"name": "user-zip", "steps": [
        {"compress": True},
        {"send": "client-Message", "vars": {"text": "after " * 50}},
        {"expect": "client-Reply", "vars": {"r": "ok " * 50}},
    ]}]}
    peer = start_peer("tcp", script)
    c = peer.client(tap=True)
    got = c.run("user-zip", handlers={
        "client-Message": lambda c, m: c.invoke("client-Reply", {"r": "ok " * 50})})
    assert [m.func for m in got] == ["client-Message"]
    assert got[0].text("text") == "after " * 50
    tap = c.channel
    c.close()
    assert split_stream(tap.received, "compress1") == (
        ["protocol", "compress1"], ["client-Message", "release"])
    assert split_stream(tap.sent, "compress2") == (
        ["protocol", "user-zip", "compress2"], ["client-Reply"])
    log = peer.finish()
    assert events(log, "mismatch") == []
    assert [e["dir"] for e in events(log, "compress")] == ["send", "recv"]
    assert funcs(log) == ["protocol", "user-zip", "compress2", "client-Reply"]


def test_compression_client_initiates(start_peer):
    script = {"commands": [{"name": "user-after", "steps": [
        {"send": "client-Message", "vars": {"text": "x" * 300}},
        {"expect": "client-Reply"},
    ]}]}
    peer = start_peer("tcp", script)
    c = peer.client(tap=True)
    c.start_compression()
    got = c.run("user-after", handlers={
        "client-Message": lambda c, m: c.invoke("client-Reply")})
    assert [m.text("text") for m in got] == ["x" * 300]
    tap = c.channel
    c.close()
    assert split_stream(tap.sent, "compress1") == (
        ["protocol", "compress1"], ["user-after", "client-Reply"])
    assert split_stream(tap.received, "compress2") == (
        ["protocol", "compress2"], ["client-Message", "release"])
    log = peer.finish()
    assert [e["dir"] for e in events(log, "compress")] == ["recv", "send"]
    assert events(log, "mismatch") == []


# --- faults -------------------------------------------------------------------

def drive_until_error(c):
    """Play received functions (the layer's own included) until the stream
    fails; return the functions seen and the exception."""
    seen = []
    try:
        while True:
            msg = c.receive()
            seen.append(msg.func)
            c.conn.handle_builtin(msg)
    except zp.WireError as e:
        return seen, e


@pytest.mark.parametrize("fault, error, match", [
    ({"fault": "bad-check"}, zp.FrameError, "bad check byte"),
    ({"fault": "short-length"}, zp.FrameError, "length 10 out of range"),
    ({"fault": "short-length", "length": 0}, zp.FrameError, "length 0 out of range"),
    ({"fault": "long-length"}, zp.FrameError, "length 536870911 out of range"),
    ({"fault": "truncated"}, zp.FrameError, "partial message read"),
    ({"fault": "truncated", "keep": 0}, zp.FrameError, r"partial message read \(0 of"),
    ({"fault": "close"}, zp.Closed, "Partner exited"),
    ({"fault": "corrupt-deflate"}, zp.DeflateError, "inflate failed"),
], ids=["bad-check", "short-length", "zero-length", "long-length", "truncated",
        "truncated-at-header", "close", "corrupt-deflate"])
@pytest.mark.parametrize("compressed", [False, True], ids=["plain", "deflated"])
def test_fault_scenarios(start_peer, fault, error, match, compressed):
    steps = [{"compress": True}] if compressed else []
    steps += [{"send": "client-Message", "vars": {"n": "1"}}, fault]
    peer = start_peer("tcp", {"commands": [{"name": "user-f", "steps": steps}]})
    c = peer.client()
    c.invoke("user-f")
    seen, e = drive_until_error(c)
    assert isinstance(e, error) and re.search(match, str(e)), repr(e)
    want = ["protocol"] + (["compress1"] if compressed else []) + ["client-Message"]
    if fault["fault"] == "corrupt-deflate" and not compressed:
        want.append("compress1")
    assert seen == want
    c.close()
    log = peer.finish()
    assert [e["fault"] for e in events(log, "fault")] == [fault["fault"]]
    assert "release" not in funcs(log, "send")


def test_silence_answers_nothing(start_peer):
    peer = start_peer("tcp", {"commands": [{"name": "user-s", "steps": [
        {"send": "client-Message"}, {"fault": "silence"}]}]})
    c = peer.client()
    c.invoke("user-s")
    assert [c.receive().func, c.receive().func] == ["protocol", "client-Message"]
    c.invoke("flush1", {"fseq": "1"})         # would be answered if not silent
    c.conn.shutdown_write()
    with pytest.raises(zp.Closed):
        c.receive()
    c.close()
    log = peer.finish()
    assert funcs(log) == ["protocol", "user-s", "flush1"]
    assert funcs(log, "send") == ["protocol", "client-Message"]


def test_fault_flag_fires_once(start_peer):
    peer = start_peer("tcp", None, ["--fault", "close"], connections=2)
    first = peer.client()
    with pytest.raises(zp.Closed):
        first.run("user-a")
    first.close()
    second = peer.client()
    assert second.run("user-a") == []
    second.close()
    log = peer.finish()
    assert [(e["conn"], e["fault"]) for e in events(log, "fault")] == [(1, "close")]
    assert [e["conn"] for e in events(log, "send")] == [2, 2]


@pytest.mark.parametrize("kind", ["tcp", "jsh"])
def test_fault_flag_silence_sends_nothing(start_peer, kind):
    peer = start_peer(kind, INFO_SCRIPT, ["--fault", "silence"])
    c = peer.client(tap=True)
    c.invoke("user-info")
    c.conn.shutdown_write()
    with pytest.raises(zp.Closed):
        c.receive()
    assert c.channel.received == b""
    c.close()
    log = peer.finish()
    assert funcs(log) == ["protocol", "user-info"]
    assert events(log, "send") == []


BAD_BODY = b"xyz\0" + struct.pack("<I", 9) + b"abcd\0"


@pytest.mark.parametrize("raw, reason", [
    (zp.frame_header(14, 0) + zp.encode_message([("func", "echo")]), "bad check byte"),
    (zp.frame_header(10) + b"\0" * 10, "length 10 out of range"),
    (zp.frame_header(0x1FFFFFFF), "length 536870911 out of range"),
    (zp.frame_header(len(BAD_BODY)) + BAD_BODY, "past the end"),
    (zp.frame(zp.encode_message([("x", "no function")])), "message without func"),
], ids=["check", "short", "long", "body", "no-func"])
def test_peer_refuses_bad_frames(start_peer, raw, reason):
    peer = start_peer("tcp")
    c = peer.client()
    c.invoke("protocol")
    c.conn.write(raw)
    with pytest.raises((zp.Closed, ConnectionResetError)):
        c.receive()
    c.close()
    log = peer.finish()
    (err,) = events(log, "error")
    assert reason in err["error"]
    assert funcs(log) == ["protocol"]


def test_peer_truncated_body_from_client(start_peer):
    peer = start_peer("tcp")
    c = peer.client()
    body = zp.encode_message([("func", "user-x")])
    c.conn.write(zp.frame_header(len(body)) + body[:5])
    c.conn.shutdown_write()
    with pytest.raises(zp.Closed):
        c.receive()
    c.close()
    (err,) = events(peer.finish(), "error")
    assert "partial message read (5 of %d bytes)" % len(body) in err["error"]


def test_peer_hangs_up_after_timeout(start_peer):
    peer = start_peer("tcp", None, ["--timeout", "0.2"])
    c = peer.client()
    with pytest.raises(zp.Closed):
        c.receive()
    c.close()
    log = peer.finish()
    assert [e["event"] for e in log] == ["accept", "timeout", "close"]


@pytest.mark.parametrize("script, complaint", [
    ({"commands": [{"name": "user-a", "steps": [{"dance": 1}]}]}, "exactly one of"),
    ({"commands": [{"name": "user-a", "steps": [{"fault": "nope"}]}]}, "unknown fault"),
    ({"commands": [{"steps": []}]}, "needs a \"name\""),
    ({"commands": [{"name": "user-a", "release": "yes"}]}, "release must be"),
    ({"commands": [{"name": "user-a", "steps": [{"send": "f", "vars": {"v": True}}]}]},
     "not a value"),
    ({"protcol": {}}, "unknown script keys"),
    ({"commands": [{"name": "user-a", "steps": [
        {"expect": "f", "vars": {"v": {"md5": [True]}}}]}]}, "not a value"),
    ({"commands": [{"name": "user-a", "steps": [
        {"expect": "f", "vars": {"v": {"addr": "client"}}}]}]}, "addr is"),
    ({"commands": [{"name": "user-a", "steps": [
        {"expect": "f", "absent": "v"}]}]}, "absent is a list"),
    ({"discover": "maybe"}, "discover must be"),
])
def test_bad_script_rejected(tmp_path, script, complaint):
    path = tmp_path / "bad.json"
    path.write_text(json.dumps(script))
    r = subprocess.run([sys.executable, PEER, "--script", str(path)],
                       capture_output=True, text=True, timeout=20)
    assert r.returncode == 2
    assert complaint in r.stderr
    assert r.stdout == ""


@pytest.mark.parametrize("flag", [False, True], ids=["plain-log", "log-bodies"])
def test_log_bodies(start_peer, flag):
    script = {"commands": [{"name": "user-b", "steps": [
        {"send": "client-Bin", "vars": [["v", {"hex": "00ff"}], ["", "p"]]},
        {"expect": "client-Done"},
    ]}]}
    peer = start_peer("tcp", script, flags=["--log-bodies"] if flag else [])
    c = peer.client()
    c.run("user-b", [("k", b"\x01\x00")],
          handlers={"client-Bin": lambda cl, m: cl.invoke("client-Done")})
    c.close()
    log = peer.finish()
    msgs = events(log, "recv") + events(log, "send")
    assert len(msgs) == 6      # protocol, user-b, client-Done; protocol, client-Bin, release
    if not flag:
        assert all("hex" not in e for e in msgs)
        return
    want_user = zp.encode_message([("k", b"\x01\x00"), ("func", "user-b")])
    assert [e["hex"] for e in events(log, "recv") if e["func"] == "user-b"] == [want_user.hex()]
    want_bin = zp.encode_message([("v", b"\x00\xff"), ("", "p"), ("func", "client-Bin")])
    assert [e["hex"] for e in events(log, "send") if e["func"] == "client-Bin"] == [want_bin.hex()]
    for e in msgs:
        assert len(bytes.fromhex(e["hex"])) == e["size"]


# --- values the peer works out itself ------------------------------------------

def test_expected_values_computed_by_the_peer(start_peer):
    script = {"commands": [{"name": "user-x", "steps": [
        {"send": "client-Ask"},
        {"expect": "client-Ack", "vars": {
            "d": {"md5": ["ab", {"md5": ["c"]}]},
            "a": {"addr": "server"},
            "r": {"repeat": "b", "times": 3},
        }, "absent": ["gone"]},
        {"send": "client-Ask"},
        {"expect": "client-Ack", "absent": ["gone"]},
    ]}]}
    peer = start_peer("tcp", script)
    c = peer.client()
    inner = hashlib.md5(b"c").hexdigest().upper().encode()
    digest = hashlib.md5(b"ab" + inner).hexdigest().upper().encode()
    host, port = c.channel.sock.getpeername()[:2]
    answers = iter([
        {"d": digest, "a": ("%s:%d" % (host, port)).encode(), "r": b"bbb"},
        {"gone": b""},
    ])
    c.run("user-x", handlers={"client-Ask": lambda c, m: c.invoke("client-Ack", next(answers))})
    c.close()
    log = peer.finish()
    (mismatch,) = events(log, "mismatch")
    assert mismatch["detail"] == "gone present"


# --- downloads ------------------------------------------------------------

def test_md5_value_is_upper_case_hex_of_the_bytes():
    assert zp.script_value({"md5": "abc"}) == b"900150983CD24FB0D6963F7D28E17F72"
    assert zp.script_value({"md5": {"hex": ""}}) == b"D41D8CD98F00B204E9800998ECF8427E"


def test_download_in_pieces_carries_the_digest_of_the_whole():
    content = b"0123456789"
    msgs = zp.download_messages({"path": "/w/f", "content": {"hex": content.hex()},
                                 "pieces": 3, "open": {"perms": "rw"}})
    funcs = [f for f, _ in msgs]
    assert funcs == ["client-OpenFile"] + ["client-WriteFile"] * 3 + ["client-CloseFile"]
    opened = dict(msgs[0][1])
    assert opened[b"path"] == b"/w/f" and opened[b"handle"] == b"sync"
    assert opened[b"perms"] == b"rw"
    assert opened[b"digest"] == b"781E5E245D69B566979B86E28D23F2C7"
    assert b"".join(dict(p)[b"data"] for _, p in msgs[1:4]) == content
    assert dict(msgs[-1][1]) == {b"handle": b"sync", b"commit": b""}


@pytest.mark.parametrize("spec, digest, commit", [
    ({"digest": False, "commit": False}, None, False),
    ({"digest": "00"}, b"00", True),
])
def test_download_digest_and_commit_choices(spec, digest, commit):
    msgs = zp.download_messages(dict(spec, path="p", content="", kind="Diff"))
    assert [f for f, _ in msgs] == ["client-OpenDiff", "client-WriteDiff", "client-CloseDiff"]
    assert dict(msgs[0][1]).get(b"digest") == digest
    assert (b"commit" in dict(msgs[-1][1])) == commit


@pytest.mark.parametrize("bad", [{"path": "p"}, {"path": "p", "content": "", "kind": "X"},
                                 {"path": "p", "content": "", "extra": 1}])
def test_download_refuses_bad_steps(bad):
    with pytest.raises(ValueError):
        zp.Script({"commands": [{"name": "user-sync", "steps": [{"download": bad}]}]})


# --- move detection -------------------------------------------------------------

def test_exact_match_numbers_its_candidates():
    pairs = zp.exact_match_pairs({"digest": {"md5": "abc"}, "count": 2,
                                  "candidates": [["/w/a", 4], ["/w/b", None]]})
    assert pairs == [(b"confirm", b"dm-ExactMatch"),
                     (b"digest", b"900150983CD24FB0D6963F7D28E17F72"), (b"count", b"2"),
                     (b"toFile0", b"/w/a"), (b"index0", b"4"), (b"toFile1", b"/w/b")]


def test_content_match_is_a_download_with_candidates_then_the_ack():
    msgs = zp.content_match_messages({"path": "/w/gone", "content": "a\nb\n", "pieces": 2,
                                      "fromFile": "//d/gone", "key": "k1", "threads": 4,
                                      "candidates": [["/w/new", 7]]})
    assert [f for f, _ in msgs] == ["client-OpenMatch", "client-WriteMatch", "client-WriteMatch",
                                    "client-CloseMatch", "client-AckMatch"]
    opened = dict(msgs[0][1])
    assert opened[b"fromFile"] == b"//d/gone" and opened[b"threads"] == b"4"
    assert opened[b"toFile0"] == b"/w/new" and opened[b"index0"] == b"7"
    assert b"digest" not in opened
    assert b"commit" not in dict(msgs[3][1])
    assert dict(msgs[-1][1]) == {b"handle": b"match", b"confirm": b"dm-AckMatch"}
    assert len(zp.content_match_messages({"path": "p", "content": "", "ack": False})) == 3


@pytest.mark.parametrize("step", [{"exactmatch": {"candidates": [["a"]]}},
                                  {"exactmatch": {"extra": 1}},
                                  {"contentmatch": {"path": "p"}},
                                  {"contentmatch": {"path": "p", "content": "", "extra": 1}}])
def test_match_steps_refused_when_malformed(step):
    with pytest.raises(ValueError):
        zp.Script({"commands": [{"name": "user-reconcile", "steps": [step]}]})


# --- chunk maps ---------------------------------------------------------------

CUT_WINDOW = bytes(range(61)) + bytes.fromhex("8df404")


def test_blake3_known_vector():
    assert zp.blake3(b"").hex() == \
        "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"


@pytest.mark.parametrize("data,sizes", [
    (b"", []),
    (b"x" * 128000, [128000]),
    # The window's hash passes the test right at the minimum.
    ((b"\1" * 127936 + CUT_WINDOW) * 2 + b"end", [128000, 128000, 3]),
    # Nothing passes in a run of one byte: the best candidate, at the maximum.
    (b"\0" * 2500000, [1024000, 1024000, 452000]),
])
def test_cut_points(data, sizes):
    assert [len(c) for c in zp.cdc_chunks(data)] == sizes


def test_map_format():
    m = zp.chunk_map([b"abc", b"de"])
    assert len(m) == 33 + 2 * 36
    assert m[0] == 0
    assert struct.unpack("<I", m[1:5])[0] == 3
    assert m[5:37] == zp.blake3(b"abc")
    assert m[-32:] == zp.blake3(m[:-32])
    assert zp.script_value({"chunkmapof": ["abc", "de"]}) == m
    assert zp.script_value({"hash": "abc"}) == zp.blake3(b"abc").hex().upper().encode()


# --- reconcile batches ----------------------------------------------------------

def batch(n, start=0):
    return {"file%d" % i: "f%d" % (start + i) for i in range(n)}


@pytest.mark.parametrize("sizes, step, mismatch", [
    ([3, 3, 1], {"full": 3}, False),
    ([3, 0], {"full": 3, "counts": [3, 0]}, False),
    ([2], {"full": 3, "counts": [3, 0]}, True),
])
def test_batches_counted_until_the_short_one(start_peer, sizes, step, mismatch):
    script = {"commands": [{"name": "user-add", "steps": [
        {"send": "client-ReconcileAdd", "vars": {"dir": "/w", "confirm": "dm-Add"}},
        {"batches": dict(step, func="dm-Add")},
    ]}]}
    peer = start_peer("tcp", script)
    c = peer.client()

    def answer(client, msg):
        for n in sizes:
            client.invoke("dm-Add", batch(n))

    c.run("user-add", [], handlers={"client-ReconcileAdd": answer})
    c.close()
    log = peer.finish()
    assert [e["entries"] for e in events(log, "batch")] == sizes
    assert bool(events(log, "mismatch")) == mismatch


def test_batches_step_refuses_bad_keys():
    for bad in [{"full": 3}, {"func": "f", "full": 0}, {"func": "f", "limit": 3},
                {"func": "f", "counts": "3"}]:
        with pytest.raises(ValueError):
            zp.Script({"commands": [{"name": "user-x", "steps": [{"batches": bad}]}]})


def test_gather_holds_each_connection_until_all_have_come(start_peer):
    script = {"commands": [{"name": "user-t", "repeat": True, "steps": [
        {"gather": "g", "count": 2},
        {"send": "client-Message", "vars": {"fmt0": "through"}},
    ]}]}
    peer = start_peer("tcp", script, connections=2)
    first = peer.client()
    first.invoke("user-t")
    second = peer.client()
    # Nothing reaches the first connection before the second has come.
    assert [m.text("fmt0") for m in second.run("user-t")] == ["through"]
    assert [m.text("fmt0") for m in first.dispatch()] == ["through"]
    first.close()
    second.close()
    log = peer.finish()
    gathered = [e["seq"] for e in events(log, "gather")]
    sends = [e["seq"] for e in events(log, "send") if e["func"] == "client-Message"]
    assert len(gathered) == 2 and len(sends) == 2
    assert max(e["seq"] for e in events(log, "recv") if e["func"] == "user-t") < min(sends)
    assert events(log, "mismatch") == []


def test_gather_not_met_is_a_mismatch(start_peer):
    script = {"commands": [{"name": "user-t", "steps": [{"gather": "g", "count": 2}]}]}
    peer = start_peer("tcp", script, ["--timeout", "1"])
    c = peer.client()
    assert c.run("user-t") == []
    c.close()
    log = peer.finish()
    assert [e["detail"] for e in events(log, "mismatch")] == ["fewer than 2 gathered"]


@pytest.mark.parametrize("step", [{"gather": "g"}, {"gather": 3, "count": 2}])
def test_gather_needs_a_name_and_a_count(step):
    with pytest.raises(ValueError, match="gather"):
        zp.Script({"commands": [{"name": "user-t", "steps": [step]}]})
