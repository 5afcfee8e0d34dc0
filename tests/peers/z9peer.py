#!/usr/bin/python3
"""Stand-in server peer for the client library's tests.

Written from the wire format alone, with nothing taken from the library's
own RPC code, so that a fault shared by both halves of one implementation
still shows up.  Standard library only.

    python3 tests/peers/z9peer.py --mode tcp --script S --log L

The same module carries a small client side (Client) that the peer's own
tests use; the library's tests talk to the peer with the real client.
See README.md in this directory for the script and log formats.
"""

import argparse
import collections
import fcntl
import hashlib
import json
import os
import select
import signal
import socket
import ssl
import stat
import struct
import subprocess
import sys
import threading
import zlib

MIN_MESSAGE = 11
MAX_MESSAGE = 0x1FFFFFFE
MAX_VALUE = 0x7FFFFFFF

# Functions the RPC layer itself answers on both sides.
BUILTINS = frozenset(("compress1", "compress2", "echo", "flush1", "flush2",
                      "protocol", "release", "release2"))

# Fault scenarios a script step or --fault can ask for.
FAULTS = ("bad-check", "short-length", "long-length", "truncated", "close",
          "silence", "corrupt-deflate", "hangup")

# What an older server without "discover" answers to it: the server's
# unknown-command message (MsgServer::BadCommand, E_FAILED), as a
# "client-Message" in the marshalled form of an error.
BAD_COMMAND_CODE = 0x30011c1a
BAD_COMMAND_FMT = "Unknown command.  Try 'z9 help' for info."

# An invalid deflate block header (final block, reserved type 3), so a
# receiver that inflates it must fail rather than wait for more bytes.
CORRUPT_DEFLATE = b"\xff" * 16

F_GETPIPE_SZ = getattr(fcntl, "F_GETPIPE_SZ", 1032)


# --- errors ---------------------------------------------------------------

class WireError(Exception):
    """Anything wrong with the byte stream; str() is the reason."""


class DecodeError(WireError):
    """A frame body that does not decode; .partial holds what did."""

    def __init__(self, reason, partial=None):
        super().__init__(reason)
        self.partial = partial


class FrameError(WireError):
    """A frame header or body the receiver must refuse."""


class TooBig(WireError):
    """A message the sender must not frame."""


class DeflateError(WireError):
    """Compressed input that does not inflate."""


class Closed(WireError):
    """The partner ended the stream where a message was due."""


class Timeout(WireError):
    """The partner said nothing for longer than allowed."""


# --- message encoding -----------------------------------------------------

def to_bytes(v):
    if isinstance(v, bytes):
        return v
    if isinstance(v, (bytearray, memoryview)):
        return bytes(v)
    if isinstance(v, str):
        return v.encode("utf-8")
    if isinstance(v, int) and not isinstance(v, bool):
        return str(v).encode("ascii")
    raise TypeError("not a wire value: %r" % (v,))


def encode_var(name, value):
    name = to_bytes(name)
    value = to_bytes(value)
    if b"\0" in name:
        raise ValueError("variable name holds a NUL byte: %r" % name)
    if len(value) > MAX_VALUE:
        raise TooBig("value of %r too long" % name)
    return name + b"\0" + struct.pack("<I", len(value)) + value + b"\0"


def encode_message(pairs):
    """pairs: iterable of (name, value); an empty name is a positional
    argument.  Order is kept exactly."""
    return b"".join(encode_var(n, v) for n, v in pairs)


class Message:
    """One decoded message: named variables and positional arguments, each
    in arrival order.  Names and values are bytes."""

    def __init__(self, pairs=None, args=None, size=0):
        self.pairs = list(pairs or [])
        self.args = list(args or [])
        self.size = size

    def get(self, name, default=None):
        name = to_bytes(name)
        for n, v in self.pairs:
            if n == name:
                return v
        return default

    @property
    def func(self):
        f = self.get(b"func")
        return None if f is None else f.decode("utf-8", "backslashreplace")

    def text(self, name, default=None):
        v = self.get(name)
        return default if v is None else v.decode("utf-8", "backslashreplace")

    def names(self):
        return [n for n, _ in self.pairs]

    def __repr__(self):
        return "Message(%r, args=%r)" % (self.pairs, self.args)


def decode_message(body):
    """Decode one frame body.  Raises DecodeError naming the first fault;
    the variables before it are in the error's .partial."""
    body = bytes(body)
    msg = Message(size=len(body))
    p, end = 0, len(body)
    while p != end:
        z = body.find(b"\0", p)
        if z < 0:
            raise DecodeError("unterminated variable name", msg)
        if end - z < 5:
            raise DecodeError("truncated length field", msg)
        name = body[p:z]
        (length,) = struct.unpack_from("<I", body, z + 1)
        start = z + 5
        var_end = start + length + 1
        if length & 0x80000000:
            raise DecodeError("value length has the top bit set", msg)
        if var_end > end:
            raise DecodeError("variable %r runs %d bytes past the end"
                              % (json_name(name), var_end - end), msg)
        if body[var_end - 1] != 0:
            raise DecodeError("no 0x00 after the value of %r" % json_name(name), msg)
        value = body[start:var_end - 1]
        if name:
            msg.pairs.append((name, value))
        else:
            msg.args.append(value)
        p = var_end
    return msg


# --- framing --------------------------------------------------------------

def check_byte(length):
    b = struct.pack("<I", length)
    return b[0] ^ b[1] ^ b[2] ^ b[3]


def check_send_length(length):
    if length > MAX_MESSAGE:
        raise TooBig("Rpc buffer too big to send!")


def frame_header(length, check=None):
    """The 5 header bytes for a body of length bytes; check overrides the
    check byte (for faults).  Takes any 32-bit length, in range or not."""
    if check is None:
        check = check_byte(length)
    return bytes([check & 0xFF]) + struct.pack("<I", length & 0xFFFFFFFF)


def frame(body):
    check_send_length(len(body))
    return frame_header(len(body)) + body


def parse_header(hdr):
    """Return the body length a 5-byte header announces, or raise
    FrameError when a receiver must refuse it."""
    if len(hdr) != 5:
        raise FrameError("header is %d bytes, not 5" % len(hdr))
    (length,) = struct.unpack_from("<I", hdr, 1)
    if hdr[0] != hdr[1] ^ hdr[2] ^ hdr[3] ^ hdr[4]:
        raise FrameError("bad check byte")
    if length < MIN_MESSAGE or length > MAX_MESSAGE:
        raise FrameError("length %d out of range" % length)
    return length


# --- JSON forms of values (log and script) --------------------------------

def json_value(b):
    """Text when the bytes are UTF-8, else {"hex": ...}."""
    try:
        return b.decode("utf-8")
    except UnicodeDecodeError:
        return {"hex": b.hex()}


def json_name(b):
    return b.decode("utf-8", "backslashreplace")


# --- chunk maps -----------------------------------------------------------
# Delta transfer: content-defined chunks (a rolling gear hash) listed with
# their sizes and BLAKE3 digests. hashlib has no BLAKE3, so Debian's b3sum
# computes each digest.

CDC_MIN = 128000
CDC_MAX = 1024000
CDC_T = 144114062184745
MASK64 = (1 << 64) - 1

GEAR = (
    0x651748F5A15F8222, 0xD6EDA276C877D8EA, 0x66896EF9591B326B, 0xCD97506B21370A12,
    0x8C9C5C9ACBEB2A05, 0xB8B9553EE17665EF, 0x1784A989315B1DE6, 0x947666C9C50DF4BD,
    0xB3F660EA7FF2D6A4, 0xBCD6ADB8D6D70EB5, 0xB0909464F9C63538, 0xE50E3E46A8E1B285,
    0x21ED7B80C0163CE0, 0xF209ACD115F7B43B, 0xB8C9CB07EAF16A58, 0xB60478AA97BA854C,
    0x8FB213A0B5654C3D, 0x42E8E7BD9FB03710, 0x737E3DE60A90B54F, 0x9172885F5AA79C8B,
    0x787FAAE7BE109C36, 0x86AD156F5274CB9F, 0x6AC0A8DAA59EE1AB, 0x5E55BC229D5C618E,
    0xA54FB69A5F181D41, 0xC433D4CF44D8E974, 0xD9EFE85B722E48A3, 0x7A5E64F9EA3D9759,
    0xBA3771E13186015D, 0x5D468C5FAD6EF629, 0x96B1AF02152EBFDE, 0x63706F4AA70E0111,
    0xE7A9169252DE4749, 0xF548D62570BC8329, 0xEE639A9117E8C946, 0xD31B0F46F3FF6847,
    0xFED7938495624FC5, 0x1EF2271C5A28122E, 0x7FD8E0E95EAC73EF, 0x920558E0EE131D4C,
    0xCE2E67CB1034BCD1, 0x6F4B338D34B004AE, 0x92F5E7271CF95C9A, 0x12E1305A9C558342,
    0x1E30D88013AD77AE, 0x09ACC1A57BBB604E, 0xAF187082C6F56192, 0xD2E5D987F04AC6F0,
    0x3B22FCA40423DA70, 0x7DFBA8CE699A9A87, 0xE8B15F90EA96BD2A, 0xCDA1A1089CC2CBE7,
    0x72F70448459DE898, 0x1AB992DBB61CD46E, 0x912AD04BECBB29DA, 0x98C6BB3AA3CE09ED,
    0x6373BD2E7A041F3A, 0x1F98F28BD178C53A, 0xE6ADBC82BA5D9F96, 0x7456DA7D805CBE01,
    0xD673662DCC135EEB, 0xB299E26EAADCB311, 0x2C2582172F8114AF, 0xEDED114D7F623DA6,
    0xB3462A0E623276E4, 0x3AF752BE3D34BFAA, 0x1311CCC0A1855A89, 0x0812BBCECC92B2E4,
    0x9974B5747289F2F5, 0x3A030EFF770F2026, 0x52462B2AA42A847A, 0x2BEAA107D15A012B,
    0x0C0035E0FE073398, 0x4F2F9DE2AC206766, 0x5DD51A617C291DEB, 0x1AC66905652CC03B,
    0x11067B0947FC07A1, 0x02B5FCD96AD06D52, 0x74244EC1AA2821FD, 0xF6089E32060E9439,
    0xD8F076A33BCBF1A7, 0x5162743C755D8D5E, 0x8D34FC683E4E3D06, 0x46EFE9B21A0252A3,
    0x4631E8D0109C6145, 0xFDF7A14BC0223957, 0x750934B3D0B8BB1E, 0x2ECD1B3EFED5DDB9,
    0x2BCBD89A83CCFBCE, 0x3507C79E58DD5886, 0x5476A67ECD4A772F, 0xAA0BE3856DD76405,
    0x22289A358A4DD421, 0xF570433F14503AD1, 0x8A9F440251A722C3, 0x77DD711752B4398C,
    0xBBD9EDF9C6160A31, 0xB94B59220B23F079, 0xFDCA3D75D2F33CCF, 0xB29452C460C9E977,
    0xE89AFE2DD4BF3B02, 0x47EC6F32C91BFEE4, 0x1AAB5EC3445706B8, 0x588BF4FA55334006,
    0xE2290CA1E29ACD96, 0x3C49E189F831C37C, 0x6448C973B5177498, 0x556A6E09BA158DE7,
    0x90B25013A8D9A067, 0xA4F2F7A50C58E1C4, 0x5E765E871008700E, 0x242F5AE7738327AF,
    0xC1E6A2819CC5A219, 0xCB48D801FD6A5449, 0xA208DE2301931383, 0xDE3C143FE44E39B0,
    0x6BB74B09C73E4133, 0xB5B1ED1B63D54C11, 0x587567D454CE7716, 0xF47DDBC987CB0392,
    0x87B19254448F03F1, 0x985FD00EC372FAFA, 0x64B92BA521AA46E4, 0xCE63F4013D587B0F,
    0xA691AE698726030E, 0xEAEFBF690264E9AA, 0x68EDD400523EB152, 0x35D9353AA1957C60,
    0x2E2C2D7A9CB68385, 0xFC7549EDAF43BF9E, 0x48B2ADB23026E2C7, 0x3777CB79A024BCF9,
    0x644128F7C184102D, 0x70189D3CA4390DE9, 0x085FEA7986D4CD34, 0x6DBE7626C8457464,
    0x9FA41CFA9C4265EB, 0xDAA163A641946463, 0x02F5C4BD9EFA2074, 0x783201871822C3C9,
    0xB0DFEC499202BCE0, 0x1F1C9C12D84DCCAB, 0x1596F8819F2ED68E, 0xB0352C3E9FC84468,
    0x24A6673DB9122956, 0x84F5B9E60B274739, 0x7216B28A0B54AC46, 0xC7789DE20E9CDCA4,
    0x903DB5D289DD6563, 0xCE66A947F7033516, 0x3677DBC62307B2CA, 0x8D8E9D5530EB46AC,
    0x79C4BAD281BD93E2, 0x287D942042068C36, 0xDE4B98E5464B6AD5, 0x612534B97D1D21BF,
    0xDF98659772D822A1, 0x93053DF791AA6264, 0x2254A8A2D54528BA, 0x2301164AEB69C43D,
    0xF56863474AC2417F, 0x6136B73E1B75DE42, 0xC7C3BD487E06B532, 0x7232FBED1EB9BE85,
    0x36D60F0BD7909E43, 0xE08CBF774A4CE1F2, 0xF75FBC0D97CB8384, 0xA5097E5AF367637B,
    0x7BCE2DCFA856DBB2, 0xFBFB729DD808C894, 0x3DC8EBA10AD7112E, 0xF2D1854EEDCE4928,
    0xB705F5C1AEBD2104, 0x78FA4D004417D956, 0x9E5162660729F858, 0xDA0BCD5EB9F91F0E,
    0x748D1BE11E06B362, 0xF4C2BE9A04547734, 0x6F2BCD7C88ABDF9A, 0x50865DAFDFD8A404,
    0x9D820665691728F0, 0x59FE7A56AA07118E, 0x4DF1D768C23660EC, 0xAB6310B8EDFB8C5E,
    0x029B47623FC9FFE4, 0x50C2CCA231374860, 0x0561505A8DBBDC69, 0x8D07FE136DE385F3,
    0xC7FB6BB1731B1C1C, 0x2496D1256F1FAC7A, 0x79508CEE90D84273, 0x09F51A2108676501,
    0x2EF72D3DC6A50061, 0xE4AD98F5792DD6D6, 0x69FA05E609AE7D33, 0xF7F30A8B9AE54285,
    0x04A2CB6A0744764B, 0xC4B0762F39679435, 0x60401BC93EF6047B, 0x76F6AA76E23DBE0C,
    0x8A209197811E39DA, 0x4489A9683FA03888, 0x2604AD5741A6F8D8, 0x7FAA9E0C64A94532,
    0x0DBFEE8CDAE8F54E, 0x0A7C5885F0B76D4A, 0x55DFB1AC12E83645, 0xEDC967651C4938CC,
    0x4E006AB71A48B85E, 0x193F621602DE413C, 0xB56458B71D56944F, 0xF2B639509A2FA5DA,
    0xB4A76F284C365450, 0x4D3B65D2D2AE22F7, 0xBCC5F8303EFCA485, 0x8A044F312671AAEA,
    0x688D69E89AF0F57A, 0x229957DC1FACEDE8, 0x2ED75C321073DA13, 0xF199E7ECE5FCEFEF,
    0x50C85B5C837A6C64, 0x71703C6E676BF698, 0xC1B4EB52B1E5A518, 0x0F46A5E6C9CB68CA,
    0xEBB933688D69D7F7, 0x5AB7404B8D1E3EF4, 0x261ACC20C5A64A90, 0xB88788798ADC718A,
    0x3E44E9B6BAD5BC15, 0xF6BB456F086346BC, 0xD66E17E5734CBDE1, 0x392036DAE96E389D,
    0x4A62CEAC9D4202DE, 0x9D55F412F32E5F6E, 0x0E1D841509D9EE9D, 0xC3130BDC638ED9E2,
    0x0CD0E82AF24964D9, 0x3EC4C59463BA9B50, 0x055BC4D8685AB1BC, 0xB9E343C96A3A4253,
    0x8EBA190D8688F7F9, 0xD31DF36C792C629B, 0xDDF82F659B127104, 0x6F12DC8BA930FBB7,
    0xA0AEE6BB7E81A7F0, 0x8C6BA78747AE8777, 0x86F00167EDA1F9BC, 0x3A6F8B8F8A3790C9,
    0x7845BB4A1C3BFBBB, 0xC875AB077F66CF23, 0xA68B83D8D69B97EE, 0xB967199139F9A0A6,
    0x8A3A1A4D3DE036B7, 0xDF3C5C0C017232A4, 0x8E60E63156990620, 0xD31B4B03145F02FA,
)


def blake3(data):
    out = subprocess.run(["b3sum", "--no-names", "-"], input=data, stdout=subprocess.PIPE,
                         check=True).stdout
    return bytes.fromhex(out.split()[0].decode("ascii"))


def cdc_cut(data, start, n):
    """The length of the chunk cut from the n bytes at start."""
    if n <= CDC_MIN:
        return n
    a = min(n, CDC_MAX)
    h = MASK64
    for b in data[start + CDC_MIN - 64:start + CDC_MIN]:
        h = ((h << 1) + GEAR[b]) & MASK64
    best, best_bits = None, None
    for i in range(CDC_MIN, a):
        if h <= CDC_T:
            return i
        bits = h.bit_length()
        if best is None or bits <= best_bits:
            best, best_bits = i, bits
        h = ((h << 1) + GEAR[data[start + i]]) & MASK64
    return a if h.bit_length() <= best_bits else best


def cdc_chunks(data):
    """The chunks of a file's bytes, in order."""
    out, pos = [], 0
    while pos < len(data):
        n = cdc_cut(data, pos, len(data) - pos)
        out.append(data[pos:pos + n])
        pos += n
    return out


def chunk_map(chunks):
    """The serialized map of the given chunks: version 0, a record (size,
    digest) per chunk, the digest of all that as the verify hash."""
    body = bytearray(b"\x00")
    for c in chunks:
        body += struct.pack("<I", len(c)) + blake3(c)
    return bytes(body) + blake3(bytes(body))


def chunk_value(v):
    """The chunk-map value forms; None when v is none of them."""
    keys = set(v)
    if keys == {"file"}:
        with open(v["file"], "rb") as f:
            return f.read()
    if keys == {"chunkmap"}:
        return chunk_map(cdc_chunks(script_value(v["chunkmap"])))
    if keys == {"chunkmapof"}:
        return chunk_map([script_value(x) for x in v["chunkmapof"]])
    if keys == {"chunk", "index"}:
        return cdc_chunks(script_value(v["chunk"]))[int(v["index"])]
    if keys == {"chunkhashes", "indices"}:
        chunks = cdc_chunks(script_value(v["chunkhashes"]))
        return b"".join(blake3(chunks[int(i)]).hex().upper().encode("ascii")
                        for i in v["indices"])
    if keys == {"hash"}:
        return blake3(script_value(v["hash"])).hex().upper().encode("ascii")
    return None


def script_value(v):
    if isinstance(v, dict) and set(v) == {"md5"}:
        return md5_hex(script_value(v["md5"]))
    if isinstance(v, dict):
        got = chunk_value(v)
        if got is not None:
            return got
        if set(v) != {"hex"}:
            raise ValueError("a binary value is {\"hex\": \"...\"}: %r" % (v,))
        return bytes.fromhex(v["hex"])
    if isinstance(v, bool) or v is None:
        raise ValueError("not a value: %r" % (v,))
    return to_bytes(v)


def expected_value(v, addr=b""):
    """A value an expect step compares with: a script value, or one the peer
    works out itself: {"md5": [part, ...]} is the MD5 of the parts joined
    (a single value stands for a list of one), as 32 upper-case hexadecimal
    digits; {"addr": "server"} is this end's
    address as the client sees it (host:port); {"repeat": text, "times": n}
    is text n times."""
    if isinstance(v, dict) and set(v) == {"md5"}:
        parts = v["md5"] if isinstance(v["md5"], list) else [v["md5"]]
        data = b"".join(expected_value(p, addr) for p in parts)
        return hashlib.md5(data).hexdigest().upper().encode("ascii")
    if isinstance(v, dict) and set(v) == {"addr"}:
        if v["addr"] != "server":
            raise ValueError("addr is \"server\": %r" % (v,))
        return addr
    if isinstance(v, dict) and set(v) == {"repeat", "times"}:
        return to_bytes(v["repeat"]) * int(v["times"])
    if isinstance(v, dict) and set(v) == {"mergeMd5", "chunks"}:
        return md5_hex(merge_side(v["chunks"], v["mergeMd5"]))
    return script_value(v)


def check_expected(value):
    """Refuses a malformed expected value when the script loads."""
    expected_value(value, b"127.0.0.1:1")


def script_pairs(vars_, args=()):
    """Script variables (an object, or a list of [name, value] where an
    empty name is positional) followed by positional args."""
    pairs = []
    if isinstance(vars_, dict):
        items = vars_.items()
    elif isinstance(vars_, list):
        items = vars_
    elif vars_ is None:
        items = []
    else:
        raise ValueError("vars must be an object or a list of pairs")
    for item in items:
        n, v = item
        pairs.append((to_bytes(n), script_value(v)))
    for a in args or ():
        pairs.append((b"", script_value(a)))
    return pairs


def message_json(msg):
    out = {"func": msg.func, "vars": {}, "args": [json_value(a) for a in msg.args],
           "size": msg.size}
    dups = []
    for n, v in msg.pairs:
        key = json_name(n)
        if key in out["vars"]:
            dups.append([key, json_value(v)])
        else:
            out["vars"][key] = json_value(v)
    if dups:
        out["dups"] = dups
    return out


# --- byte channels --------------------------------------------------------

def wait_readable(fd, timeout):
    if timeout is None:
        return
    r, _, _ = select.select([fd], [], [], timeout)
    if not r:
        raise Timeout("nothing received for %gs" % timeout)


class SocketChannel:
    """A connected stream socket, both directions."""

    def __init__(self, sock):
        self.sock = sock

    def read(self, n, timeout):
        wait_readable(self.sock.fileno(), timeout)
        return self.sock.recv(n)

    def write(self, data):
        self.sock.sendall(data)

    def shutdown_write(self):
        try:
            self.sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()

    def buffer_sizes(self):
        return (self.sock.getsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF),
                self.sock.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF))


class TlsChannel(SocketChannel):
    """A TLS connection over an accepted (or connected) socket.  The
    handshake runs when the session starts, on the session's thread, so a
    client that never finishes it holds up nobody else."""

    def __init__(self, sock, context, server_side=True, server_hostname=None):
        super().__init__(context.wrap_socket(
            sock, server_side=server_side, server_hostname=server_hostname,
            do_handshake_on_connect=False))

    def handshake(self, timeout):
        self.sock.settimeout(timeout)
        try:
            self.sock.do_handshake()
        finally:
            self.sock.settimeout(None)
        return {"version": self.sock.version(), "cipher": self.sock.cipher()[0]}

    def read(self, n, timeout):
        # Bytes already decrypted do not show on the descriptor.
        if not self.sock.pending():
            wait_readable(self.sock.fileno(), timeout)
        return self.sock.recv(n)

    def shutdown_write(self):
        # TLS has no half close: the close alert ends both directions.
        try:
            self.sock = self.sock.unwrap()
        except (OSError, ValueError):
            pass
        super().shutdown_write()


def tls_server_context(cert, key, max_version=None):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    if max_version:
        ctx.maximum_version = {"1.2": ssl.TLSVersion.TLSv1_2,
                               "1.3": ssl.TLSVersion.TLSv1_3}[max_version]
    return ctx


class FdChannel:
    """One descriptor to read and another to write (pipes)."""

    def __init__(self, rfd, wfd):
        self.rfd, self.wfd = rfd, wfd

    def read(self, n, timeout):
        wait_readable(self.rfd, timeout)
        return os.read(self.rfd, n)

    def write(self, data):
        view = memoryview(data)
        while view:
            view = view[os.write(self.wfd, view):]

    def shutdown_write(self):
        if self.wfd is not None:
            os.close(self.wfd)
            self.wfd = None

    def close(self):
        self.shutdown_write()
        if self.rfd is not None:
            os.close(self.rfd)
            self.rfd = None

    @staticmethod
    def _pipe_size(fd):
        try:
            return fcntl.fcntl(fd, F_GETPIPE_SZ)
        except (OSError, TypeError):
            return 65536

    def buffer_sizes(self):
        return self._pipe_size(self.wfd), self._pipe_size(self.rfd)


class TapChannel:
    """Wraps a channel and keeps every raw byte that crossed it, so a test
    can see what really went over the wire (compressed or not)."""

    def __init__(self, inner):
        self.inner = inner
        self.sent = bytearray()
        self.received = bytearray()

    def read(self, n, timeout):
        data = self.inner.read(n, timeout)
        self.received += data
        return data

    def write(self, data):
        self.sent += data
        self.inner.write(data)

    def shutdown_write(self):
        self.inner.shutdown_write()

    def close(self):
        self.inner.close()

    def buffer_sizes(self):
        return self.inner.buffer_sizes()


# --- one RPC connection ---------------------------------------------------

class Connection:
    """Frames, optional deflate per direction, the lazy "protocol" message
    and the RPC layer's own functions.  Shared by peer and test client."""

    def __init__(self, channel, timeout=None, protocol=(), observer=None,
                 level=zlib.Z_DEFAULT_COMPRESSION, log_bodies=False):
        self.channel = channel
        # The observer also gets each message's body bytes as "hex".
        self.log_bodies = log_bodies
        self.timeout = timeout
        # Variables of our own "protocol" message; None sends none.
        self.protocol = None if protocol is None else list(protocol)
        self.protocol_sent = False
        self.peer_protocol = None
        self.observer = observer
        self.level = level
        self._in = bytearray()
        self._pos = 0
        self._pending = b""
        self._eof = False
        self._inflater = None
        self._inflate_error = None
        self._deflater = None

    # observer(event, **fields) sees sends, receives and switches
    def _note(self, event, **fields):
        if self.observer:
            self.observer(event, **fields)

    # -- receiving

    def _fill(self):
        if self._inflate_error:
            raise self._inflate_error
        if self._pending:
            data, self._pending = self._pending, b""
        else:
            data = self.channel.read(65536, self.timeout)
            if not data:
                self._eof = True
                return False
        if self._inflater is not None:
            data = self._inflate(data)
        self._in += data
        return True

    def _inflate(self, data):
        saved = self._inflater.copy()
        try:
            return self._inflater.decompress(data)
        except zlib.error:
            pass
        # Keep what inflates before the bad spot, as a streaming reader
        # would, and fail on the next read.
        self._inflater = saved
        out = bytearray()
        for i in range(len(data)):
            try:
                out += self._inflater.decompress(data[i:i + 1])
            except zlib.error as e:
                self._inflate_error = DeflateError("inflate failed: %s" % e)
                break
        if not out and self._inflate_error:
            raise self._inflate_error
        return bytes(out)

    def _read_exact(self, n):
        while len(self._in) - self._pos < n:
            if self._eof or not self._fill():
                break
        take = min(n, len(self._in) - self._pos)
        out = bytes(self._in[self._pos:self._pos + take])
        self._pos += take
        if self._pos > 65536 and self._pos * 2 > len(self._in):
            del self._in[:self._pos]
            self._pos = 0
        return out

    def recv_message(self):
        """Next message, or None when the stream ends before a whole header.
        Raises FrameError, DecodeError, DeflateError or Timeout."""
        hdr = self._read_exact(5)
        if len(hdr) < 5:
            return None
        length = parse_header(hdr)
        body = self._read_exact(length)
        if len(body) < length:
            raise FrameError("partial message read (%d of %d bytes)"
                             % (len(body), length))
        msg = decode_message(body)
        if msg.func is None:
            raise DecodeError("message without func", msg)
        self._note("recv", msg=msg, **self._body_fields(body))
        return msg

    def _body_fields(self, body):
        return {"hex": bytes(body).hex()} if self.log_bodies else {}

    def start_recv_decompression(self):
        # Bytes already read past this message belong to the compressed
        # stream: hand them to the inflater first.
        rest = bytes(self._in[self._pos:]) + self._pending
        self._in = bytearray()
        self._pos = 0
        self._pending = rest
        self._inflater = zlib.decompressobj(-15)
        self._note("compress", dir="recv")

    # -- sending

    def write(self, data):
        """Bytes into the send stream, compressed when that is on; each
        call is a flush point."""
        if self._deflater is not None:
            data = (self._deflater.compress(data)
                    + self._deflater.flush(zlib.Z_FULL_FLUSH))
        self.channel.write(data)

    def write_raw(self, data):
        """Bytes straight to the channel, past any compressor."""
        self.channel.write(data)

    def start_send_compression(self):
        self._deflater = zlib.compressobj(self.level, zlib.DEFLATED, -15, 8)
        self._note("compress", dir="send")

    @property
    def send_compressed(self):
        return self._deflater is not None

    @property
    def recv_compressed(self):
        return self._inflater is not None

    def send_pairs(self, pairs):
        body = encode_message(pairs)
        self.write(frame(body))
        msg = decode_message(body)
        self._note("send", msg=msg, **self._body_fields(body))
        return len(body) + 5

    def invoke(self, func, pairs=()):
        """Send func with the given variables, "func" last; the first
        function on the connection is preceded by our "protocol"."""
        if not self.protocol_sent and func != "protocol" and self.protocol is not None:
            self.send_pairs(self._protocol_pairs())
        self.protocol_sent = True
        if func == "protocol" and self.protocol is not None and not pairs:
            return self.send_pairs(self._protocol_pairs())
        return self.send_pairs(list(pairs) + [(b"func", to_bytes(func))])

    def _protocol_pairs(self):
        pairs = list(self.protocol)
        names = {n for n, _ in pairs}
        snd, rcv = self.channel.buffer_sizes()
        if b"sndbuf" not in names:
            pairs.append((b"sndbuf", to_bytes(snd)))
        if b"rcvbuf" not in names:
            pairs.append((b"rcvbuf", to_bytes(rcv)))
        pairs.append((b"func", b"protocol"))
        return pairs

    # -- the RPC layer's own functions

    def handle_builtin(self, msg):
        """Run msg when it is one of the RPC layer's own functions; return
        whether it was.  "release" is reported, not acted on."""
        f = msg.func
        if f not in BUILTINS:
            return False
        if f == "protocol":
            self.peer_protocol = msg
        elif f == "flush1":
            self.invoke("flush2", copy_vars(msg))
        elif f == "compress1":
            self.start_recv_decompression()
            self.invoke("compress2")
            self.start_send_compression()
        elif f == "compress2":
            self.start_recv_decompression()
        return True

    def start_compression(self):
        """Initiator's half: "compress1" goes out plain, then everything
        sent is compressed; the receive side switches on "compress2"."""
        self.invoke("compress1")
        self.start_send_compression()

    def shutdown_write(self):
        self.channel.shutdown_write()

    def close(self):
        self.channel.close()


def copy_vars(msg):
    return [(n, v) for n, v in msg.pairs if n not in (b"func", b"data")]


# --- the peer's log and script --------------------------------------------

class EventLog:
    """One JSON object per line, written and flushed as it happens."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.seq = 0
        self.f = open(path, "w", encoding="ascii") if path else None

    def write(self, conn, event, **fields):
        if self.f is None:
            return
        with self.lock:
            self.seq += 1
            rec = {"seq": self.seq, "conn": conn, "event": event}
            msg = fields.pop("msg", None)
            if msg is not None:
                rec.update(message_json(msg))
            rec.update(fields)
            self.f.write(json.dumps(rec) + "\n")
            self.f.flush()


STEP_KINDS = ("send", "expect", "compress", "raw", "fault", "download", "merge", "resolve")

# Reconcile replies come in batches of indexed "file" entries: a step reads
# them until the short one that ends the reply.
STEP_KINDS += ("batches",)

# Connections served at once can meet: a step waits until as many
# connections as it names have reached a gather step of the same name.
STEP_KINDS += ("gather",)


def batch_entries(msg):
    """How many indexed entries a batch holds: "file0", "file1", ... up to
    the first missing one."""
    n = 0
    while msg.get("file%d" % n) is not None:
        n += 1
    return n


def check_batches_step(b):
    if not isinstance(b, dict) or not isinstance(b.get("func"), str):
        raise ValueError("batches needs a \"func\": %r" % (b,))
    unknown = set(b) - {"func", "full", "counts"}
    if unknown:
        raise ValueError("unknown batches keys: %s" % ", ".join(sorted(unknown)))
    if not isinstance(b.get("full", 1000), int) or b.get("full", 1000) < 1:
        raise ValueError("batches: full is a positive number: %r" % (b,))
    counts = b.get("counts")
    if counts is not None and (not isinstance(counts, list)
                               or not all(isinstance(c, int) for c in counts)):
        raise ValueError("batches: counts is a list of numbers: %r" % (b,))


# --- downloads ------------------------------------------------------------

def md5_hex(data):
    """The digest as the server states it: 32 upper-case hexadecimal digits."""
    return hashlib.md5(data).hexdigest().upper().encode("ascii")


def download_messages(d):
    """A file sent to the client: the open, the content in pieces and the
    close, as (func, pairs). Keys: "path", "content" (a script value),
    "handle" ("sync"), "kind" ("File", or "Diff"/"Match"), "type",
    "pieces" (1), "digest" (true: the MD5 of the content, computed here;
    a string: sent as it is; false: none), "commit" (true), "open" and
    "close" (further variables of the open and the close)."""
    if not isinstance(d, dict) or "path" not in d or "content" not in d:
        raise ValueError("a download needs \"path\" and \"content\": %r" % (d,))
    unknown = set(d) - {"path", "content", "handle", "kind", "type", "pieces", "digest",
                        "commit", "open", "close"}
    if unknown:
        raise ValueError("unknown download keys: %s" % ", ".join(sorted(unknown)))
    content = script_value(d["content"])
    handle = to_bytes(d.get("handle", "sync"))
    kind = d.get("kind", "File")
    if kind not in ("File", "Diff", "Match"):
        raise ValueError("a download's kind is File, Diff or Match")
    pieces = max(1, int(d.get("pieces", 1)))
    opened = [(b"path", script_value(d["path"])), (b"handle", handle)]
    if "type" in d:
        opened.append((b"type", to_bytes(d["type"])))
    digest = d.get("digest", True)
    if digest is True:
        opened.append((b"digest", md5_hex(content)))
    elif isinstance(digest, str):
        opened.append((b"digest", to_bytes(digest)))
    opened += script_pairs(d.get("open"))
    msgs = [("client-Open" + kind, opened)]
    step = -(-len(content) // pieces) if content else 0
    for i in range(pieces):
        part = content[i * step:(i + 1) * step] if step else b""
        if part or i == 0:
            msgs.append(("client-Write" + kind, [(b"handle", handle), (b"data", part)]))
    closed = [(b"handle", handle)]
    if d.get("commit", True):
        closed.append((b"commit", b""))
    closed += script_pairs(d.get("close"))
    msgs.append(("client-Close" + kind, closed))
    return msgs


# --- move detection during a reconcile --------------------------------------

STEP_KINDS += ("exactmatch", "contentmatch")


def candidate_pairs(candidates):
    """Indexed "toFile" and "index" from [path, index] pairs; an index of
    null leaves that candidate's "index" out."""
    if not isinstance(candidates, list):
        raise ValueError("candidates are a list of [path, index] pairs")
    pairs = []
    for i, c in enumerate(candidates):
        if not isinstance(c, list) or len(c) != 2:
            raise ValueError("a candidate is [path, index]: %r" % (c,))
        path, index = c
        pairs.append((b"toFile%d" % i, script_value(path)))
        if index is not None:
            pairs.append((b"index%d" % i, to_bytes(str(int(index)))))
    return pairs


def exact_match_pairs(m):
    """The variables of a "client-ExactMatch". Keys: "candidates",
    "digest" (a value; {"md5": ...} works it out; absent: none sent),
    "confirm" ("dm-ExactMatch"), "count", "vars" (further variables)."""
    if not isinstance(m, dict):
        raise ValueError("an exact match is an object: %r" % (m,))
    unknown = set(m) - {"candidates", "digest", "confirm", "count", "vars"}
    if unknown:
        raise ValueError("unknown exactmatch keys: %s" % ", ".join(sorted(unknown)))
    pairs = [(b"confirm", to_bytes(m.get("confirm", "dm-ExactMatch")))]
    if "digest" in m:
        pairs.append((b"digest", script_value(m["digest"])))
    if "count" in m:
        pairs.append((b"count", to_bytes(str(int(m["count"])))))
    pairs += candidate_pairs(m.get("candidates", []))
    return pairs + script_pairs(m.get("vars"))


def content_match_messages(m):
    """A content match: the missing file's content sent as a "Match"
    download that carries the candidates, then "client-AckMatch" for its
    handle. Keys: "path" and "content" (required), "candidates",
    "fromFile" and "key" (absent: not sent), "handle" ("match"),
    "matchlines", "threads", "count", "diffFlags", "type", "pieces",
    "confirm" ("dm-AckMatch"), "ack" (true; false: no "client-AckMatch"),
    "open" (further variables of the open)."""
    if not isinstance(m, dict) or "path" not in m or "content" not in m:
        raise ValueError("a content match needs \"path\" and \"content\": %r" % (m,))
    unknown = set(m) - {"path", "content", "candidates", "fromFile", "key", "handle",
                        "matchlines", "threads", "count", "diffFlags", "type", "pieces",
                        "confirm", "ack", "open"}
    if unknown:
        raise ValueError("unknown contentmatch keys: %s" % ", ".join(sorted(unknown)))
    handle = m.get("handle", "match")
    opened = []
    for name in ("fromFile", "key", "matchlines", "threads", "count", "diffFlags"):
        if name in m:
            opened.append([name, m[name] if isinstance(m[name], (str, dict)) else str(m[name])])
    download = {"path": m["path"], "content": m["content"], "handle": handle,
                "kind": "Match", "digest": False, "commit": False,
                "pieces": m.get("pieces", 1), "open": opened}
    if "type" in m:
        download["type"] = m["type"]
    msgs = download_messages(download)
    func, pairs = msgs[0]
    msgs[0] = (func, pairs + candidate_pairs(m.get("candidates", []))
               + script_pairs(m.get("open")))
    if m.get("ack", True):
        msgs.append(("client-AckMatch", [(b"handle", to_bytes(handle)),
                                         (b"confirm", to_bytes(m.get("confirm", "dm-AckMatch")))]))
    return msgs


MERGE_BITS = {"base": 0x01, "theirs": 0x02, "yours": 0x04, "result": 0x08}


def merge_side(chunks, side):
    """The text of one side of a streamed merge: the chunks whose bits
    carry that side's bit, in order."""
    bit = MERGE_BITS[side]
    return b"".join(script_value(text) for bits, text in chunks if int(bits) & bit)


def merge_messages(m):
    """A merge streamed to the client: "client-OpenMerge3" (or 2 with
    "binary": true), one "client-WriteMerge" per chunk with its bits, then
    "client-CloseMerge". Keys: "path", "chunks" ([bits, text] pairs),
    "handle" ("merge"), "binary", "open" and "close" (further variables)."""
    if not isinstance(m, dict) or "path" not in m or "chunks" not in m:
        raise ValueError("a merge needs \"path\" and \"chunks\": %r" % (m,))
    unknown = set(m) - {"path", "chunks", "handle", "binary", "open", "close"}
    if unknown:
        raise ValueError("unknown merge keys: %s" % ", ".join(sorted(unknown)))
    handle = to_bytes(m.get("handle", "merge"))
    opened = [(b"path", script_value(m["path"])), (b"handle", handle)]
    opened += script_pairs(m.get("open"))
    kind = "client-OpenMerge2" if m.get("binary") else "client-OpenMerge3"
    msgs = [(kind, opened)]
    for bits, text in m["chunks"]:
        pairs = [(b"handle", handle), (b"data", script_value(text))]
        if bits is not None:
            pairs.append((b"bits", to_bytes(str(int(bits)))))
        msgs.append(("client-WriteMerge", pairs))
    msgs.append(("client-CloseMerge", [(b"handle", handle)] + script_pairs(m.get("close"))))
    return msgs


def packed_error(e):
    """An error in the packed binary form: 4-byte little-endian integers,
    strings as a 4-byte length and the bytes. e: {"severity", "generic",
    "messages": [[code, text], ...], "args": {name: value}}; an empty
    object is the empty error (severity 0 alone)."""
    def num(n):
        return struct.pack("<i", int(n))

    def text(b):
        return num(len(b)) + b

    sev = int(e.get("severity", 0))
    if not sev:
        return num(0)
    msgs = e.get("messages", [])
    out = num(sev) + num(e.get("generic", 0)) + num(len(msgs))
    for code, fmt in msgs:
        out += num(code) + text(script_value(fmt)) + b"\0"
    for name, value in (e.get("args") or {}).items():
        out += text(to_bytes(name)) + text(script_value(value))
    return out


def resolve_pairs(r):
    """The variables of a "client-ActionResolve": each entry of "texts" is
    packed (packed_error), "vars" are sent as they are."""
    unknown = set(r) - {"texts", "vars"}
    if unknown:
        raise ValueError("unknown resolve keys: %s" % ", ".join(sorted(unknown)))
    pairs = [(to_bytes(n), packed_error(e)) for n, e in (r.get("texts") or {}).items()]
    return pairs + script_pairs(r.get("vars"))


# --- the other server of a clone ---------------------------------------------
# Named scenarios that expand into command entries, so a clone test states
# what the other server knows rather than the messages that carry it.

# The texts a server gives a user who must log in first (failed severity).
LOGIN_TEXTS = {
    "password": "Tarnwick password (Z9PASSWD) invalid or unset.",
    "expired": "Your session has expired, please login again.",
}
LOGIN_NEEDED_CODE = 0x30071c25
LOGGED_IN_CODE = 0x10071c26


def _tagged(record):
    return {"send": "client-FstatInfo", "vars": record}


def _message(code, text):
    return {"send": "client-Message", "vars": [["code0", code], ["fmt0", text]]}


def _login_steps(state, user):
    if state in LOGIN_TEXTS:
        return [_message(LOGIN_NEEDED_CODE, LOGIN_TEXTS[state])]
    if state != "ok":
        raise ValueError("login is \"ok\", \"password\" or \"expired\"")
    return [_message(LOGGED_IN_CODE, "User %s ticket expires in 12 hours 0 minutes." % user)]


def scenario_commands(entries):
    """Command entries for the "scenarios" of a script:

    {"scenario": "info", "record": {...}}        "info": one tagged record
    {"scenario": "remotes", "ids": [...], "login": "ok"}
                                                 "remotes -E": a record with
                                                 "RemoteID" per id, or the
                                                 login-needed text
    {"scenario": "remote", "spec": {...} or [[name, value], ...]}
                                                 "remote -o": the spec record
    {"scenario": "login", "state": "ok", "user": "u"}
                                                 "login -s"

    Each answers every command of its name (repeat)."""
    out = []
    for e in entries:
        kind = e.get("scenario") if isinstance(e, dict) else None
        if kind == "info":
            steps = [_tagged(e.get("record", {}))]
        elif kind == "remotes":
            login = e.get("login", "ok")
            steps = (_login_steps(login, "") if login != "ok" else
                     [_tagged({"RemoteID": i, "Options": "unlocked"}) for i in e.get("ids", [])])
        elif kind == "remote":
            steps = [_tagged(e.get("spec", {}))]
        elif kind == "login":
            steps = _login_steps(e.get("state", "ok"), e.get("user", "user"))
        else:
            raise ValueError("unknown scenario: %r" % (e,))
        out.append({"name": "user-" + kind, "repeat": True, "steps": steps})
    return out


class Script:
    """The parsed --script file; commands are taken under a lock so that
    concurrent connections share one play order."""

    def __init__(self, data=None):
        data = data or {}
        if not isinstance(data, dict):
            raise ValueError("a script is a JSON object")
        unknown = set(data) - {"protocol", "commands", "unscripted", "discover", "scenarios"}
        if unknown:
            raise ValueError("unknown script keys: %s" % ", ".join(sorted(unknown)))
        proto = data.get("protocol", {})
        self.protocol = None if proto is False else script_pairs(proto)
        self.unscripted = data.get("unscripted", "release")
        if self.unscripted not in ("release", "close"):
            raise ValueError("unscripted must be \"release\" or \"close\"")
        self.discover = data.get("discover", "release")
        if self.discover not in ("release", "unknown"):
            raise ValueError("discover must be \"release\" or \"unknown\"")
        self.commands = list(data.get("commands", []))
        self.commands += scenario_commands(data.get("scenarios", []))
        for c in self.commands:
            self._check_command(c)
        self.used = [False] * len(self.commands)
        self.lock = threading.Lock()
        self.gathered = collections.Counter()
        self.gathering = threading.Condition(self.lock)

    @classmethod
    def load(cls, path):
        if not path:
            return cls()
        with open(path, encoding="utf-8") as f:
            return cls(json.load(f))

    @staticmethod
    def _check_command(c):
        if not isinstance(c, dict) or not isinstance(c.get("name"), str):
            raise ValueError("each command needs a \"name\": %r" % (c,))
        unknown = set(c) - {"name", "steps", "release", "repeat"}
        if unknown:
            raise ValueError("unknown command keys: %s" % ", ".join(sorted(unknown)))
        if c.get("release", "release") not in ("release", "release2", False):
            raise ValueError("release must be \"release\", \"release2\" or false")
        for s in c.get("steps", []):
            kinds = [k for k in STEP_KINDS if k in s]
            if len(kinds) != 1:
                raise ValueError("a step has exactly one of %s: %r"
                                 % ("/".join(STEP_KINDS), s))
            if kinds[0] == "fault" and s["fault"] not in FAULTS:
                raise ValueError("unknown fault %r" % s["fault"])
            if kinds[0] == "send":
                script_pairs(s.get("vars"), s.get("args"))
            if kinds[0] == "expect":
                for v in (s.get("vars") or {}).values():
                    if v is not None:
                        check_expected(v)
                if not isinstance(s.get("absent", []), list):
                    raise ValueError("absent is a list of names: %r" % (s,))
            if kinds[0] == "exactmatch":
                exact_match_pairs(s["exactmatch"])
            if kinds[0] == "contentmatch":
                content_match_messages(s["contentmatch"])

            if kinds[0] == "download":
                download_messages(s["download"])
            if kinds[0] == "raw":
                bytes.fromhex(s["raw"])
            if kinds[0] == "merge":
                merge_messages(s["merge"])
            if kinds[0] == "resolve":
                resolve_pairs(s["resolve"])
            if kinds[0] == "batches":
                check_batches_step(s["batches"])
            if kinds[0] == "gather" and (not isinstance(s["gather"], str)
                                         or not isinstance(s.get("count"), int)):
                raise ValueError("gather needs a name and a count: %r" % (s,))

    def take(self, name):
        with self.lock:
            for i, c in enumerate(self.commands):
                if self.used[i] or c["name"] not in (name, "*"):
                    continue
                if not c.get("repeat"):
                    self.used[i] = True
                return c
        return None


class EndConnection(Exception):
    pass


class OneShot:
    """A --fault that fires once per run, whichever connection gets it."""

    def __init__(self, fault):
        self.fault = fault
        self.lock = threading.Lock()

    def take(self):
        with self.lock:
            f, self.fault = self.fault, None
            return f


# --- the peer's side of one connection ------------------------------------

class Session:
    def __init__(self, channel, script, log, conn_id, timeout, oneshot,
                 log_bodies=False):
        self.script = script
        self.log = log
        self.id = conn_id
        self.oneshot = oneshot
        self.conn = Connection(channel, timeout=timeout, protocol=script.protocol,
                               observer=self._observe, log_bodies=log_bodies)

    def _observe(self, event, **fields):
        self.log.write(self.id, event, **fields)

    def note(self, event, **fields):
        self.log.write(self.id, event, **fields)

    def run(self, mode):
        self.note("accept", mode=mode)
        try:
            handshake = getattr(self.conn.channel, "handshake", None)
            if handshake:
                self.note("handshake", **handshake(self.conn.timeout))
            while True:
                self.dispatch(self.next_message())
        except EndConnection:
            pass
        except (OSError, WireError) as e:
            # ssl errors are OSErrors too: a failed handshake lands here.
            self.note("error", error=str(e))
        finally:
            try:
                self.conn.close()
            except OSError:
                pass
            self.note("close")

    def next_message(self):
        try:
            msg = self.conn.recv_message()
        except Timeout as e:
            self.note("timeout", error=str(e))
            raise EndConnection()
        except DecodeError as e:
            partial = {}
            if e.partial is not None:
                partial = message_json(e.partial)
            self.note("error", error=str(e), partial=partial)
            raise EndConnection()
        except (FrameError, DeflateError, OSError) as e:
            self.note("error", error=str(e))
            raise EndConnection()
        if msg is None:
            self.note("eof")
            raise EndConnection()
        return msg

    def dispatch(self, msg):
        if self.conn.handle_builtin(msg):
            return
        if msg.func.startswith("user-"):
            self.command(msg)
            return
        self.note("unexpected", func=msg.func)

    def command(self, msg):
        fault = self.oneshot.take()
        if fault:
            self.note("command", name=msg.func, scripted=False)
            self.fault({"fault": fault})
        entry = self.script.take(msg.func)
        self.note("command", name=msg.func, scripted=entry is not None)
        if entry is None and msg.func == "user-discover":
            if self.script.discover == "unknown":
                self.conn.invoke("client-Message", [
                    (b"code0", to_bytes(BAD_COMMAND_CODE)),
                    (b"fmt0", to_bytes(BAD_COMMAND_FMT))])
            self.conn.invoke("release")
            return
        if entry is None:
            if self.script.unscripted == "close":
                self.fault({"fault": "close"})
            self.conn.invoke("release")
            return
        for step in entry.get("steps", []):
            if not self.step(step):
                break
        release = entry.get("release", "release")
        if release:
            self.conn.invoke(release)

    def step(self, s):
        if "send" in s:
            self.conn.invoke(s["send"], script_pairs(s.get("vars"), s.get("args")))
        elif "expect" in s:
            return self.expect(s)
        elif "compress" in s:
            self.conn.start_compression()
        elif "raw" in s:
            data = bytes.fromhex(s["raw"])
            self.note("raw", hex=data.hex())
            self.conn.write(data)
        elif "fault" in s:
            self.fault(s)
        elif "exactmatch" in s:
            self.conn.invoke("client-ExactMatch", exact_match_pairs(s["exactmatch"]))
        elif "contentmatch" in s:
            for func, pairs in content_match_messages(s["contentmatch"]):
                self.conn.invoke(func, pairs)
        elif "download" in s:
            for func, pairs in download_messages(s["download"]):
                self.conn.invoke(func, pairs)
        elif "merge" in s:
            for func, pairs in merge_messages(s["merge"]):
                self.conn.invoke(func, pairs)
        elif "resolve" in s:
            self.conn.invoke("client-ActionResolve", resolve_pairs(s["resolve"]))
        elif "batches" in s:
            return self.batches(s["batches"])
        elif "gather" in s:
            return self.gather(s["gather"], s["count"])
        return True

    def gather(self, name, count):
        """Waits (up to the timeout) until `count` connections have
        reached a gather step named `name`."""
        script = self.script
        with script.gathering:
            script.gathered[name] += 1
            script.gathering.notify_all()
            met = script.gathering.wait_for(lambda: script.gathered[name] >= count,
                                            self.conn.timeout)
        self.note("gather", name=name, count=count)
        if not met:
            self.note("mismatch", want=name, got=name, detail="fewer than %d gathered" % count)
        return met

    def batches(self, b):
        """Reads batches of b["func"] until one holds fewer than b["full"]
        entries, logging each as a `batch` event with its count; with
        b["counts"] the counts must be exactly those."""
        want, full = b["func"], b.get("full", 1000)
        counts = []
        while True:
            msg = self.next_message()
            if self.conn.handle_builtin(msg):
                continue
            if msg.func != want:
                self.note("mismatch", want=want, got=msg.func, detail="unexpected function")
                return False
            n = batch_entries(msg)
            counts.append(n)
            self.note("batch", func=want, entries=n, index=len(counts) - 1)
            if n < full:
                break
        if "counts" in b and counts != b["counts"]:
            self.note("mismatch", want=want, got=want, detail="batch counts are %r" % counts)
            return False
        return True

    def server_addr(self):
        sock = getattr(self.conn.channel, "sock", None)
        if sock is None:
            return b""
        try:
            host, port = sock.getsockname()[:2]
        except (OSError, ValueError):
            return b""
        return ("%s:%d" % (host, port)).encode("ascii")

    def expect(self, s):
        want = s["expect"]
        while True:
            msg = self.next_message()
            f = msg.func
            if f == want or (want == "*" and f not in BUILTINS):
                self.conn.handle_builtin(msg)
                break
            if self.conn.handle_builtin(msg):
                continue
            self.note("mismatch", want=want, got=f, detail="unexpected function")
            return False
        for name, value in (s.get("vars") or {}).items():
            got = msg.get(name)
            if got is None:
                self.note("mismatch", want=want, got=f, detail="%s missing" % name)
                return False
            if value is not None and got != expected_value(value, self.server_addr()):
                self.note("mismatch", want=want, got=f,
                          detail="%s is %r" % (name, json_value(got)))
                return False
        for name in s.get("absent", []):
            if msg.get(name) is not None:
                self.note("mismatch", want=want, got=f, detail="%s present" % name)
                return False
        if "args" in s:
            want_args = [script_value(a) for a in s["args"]]
            if msg.args != want_args:
                self.note("mismatch", want=want, got=f,
                          detail="args are %r" % [json_value(a) for a in msg.args])
                return False
        return True

    # -- faults: each one ends the conversation

    def fault(self, s):
        name = s["fault"]
        self.note("fault", fault=name)
        body = encode_message([(b"func", b"release")])
        conn = self.conn
        if name == "bad-check":
            conn.write(frame_header(len(body), check_byte(len(body)) ^ 0xFF) + body)
        elif name == "short-length":
            n = s.get("length", MIN_MESSAGE - 1)
            conn.write(frame_header(n) + b"\0" * n)
        elif name == "long-length":
            conn.write(frame_header(s.get("length", MAX_MESSAGE + 1)))
        elif name == "truncated":
            keep = s.get("keep", len(body) // 2)
            conn.write(frame_header(len(body)) + body[:keep])
            conn.shutdown_write()
        elif name == "close":
            conn.shutdown_write()
        elif name == "hangup":
            # A reset, so the client's next sends fail.
            sock = getattr(conn.channel, "sock", None)
            if sock is not None:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.channel.close()
            raise EndConnection()
        elif name == "corrupt-deflate":
            if not conn.send_compressed:
                conn.start_compression()
            conn.write_raw(CORRUPT_DEFLATE)
        self.drain()
        raise EndConnection()

    def drain(self):
        """Read and log whatever the client still sends, answering nothing,
        until it hangs up (the compression switch is kept so the log stays
        readable)."""
        while True:
            msg = self.next_message()
            if msg.func == "compress2":
                self.conn.start_recv_decompression()


# --- serving ----------------------------------------------------------------

class TcpListener:
    """127.0.0.1, port chosen by the kernel."""

    mode = "tcp"

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]

    def accept(self):
        # Woken now and then: a stop signal whose handler ran on another
        # thread takes effect only once this thread runs Python code again.
        self.sock.settimeout(0.2)
        while True:
            try:
                s, _ = self.sock.accept()
                break
            except socket.timeout:
                continue
        s.settimeout(None)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return self.wrap(s)

    def wrap(self, sock):
        return SocketChannel(sock)


class TlsListener(TcpListener):
    """The same, each connection wrapped in TLS with the given
    certificate."""

    mode = "ssl"

    def __init__(self, context):
        super().__init__()
        self.context = context

    def wrap(self, sock):
        return TlsChannel(sock, self.context)


def serve_tcp(listener, script, log, args, oneshot):
    print("port %d" % listener.port, flush=True)
    threads = []
    n = 0
    while not args.connections or n < args.connections:
        channel = listener.accept()
        n += 1
        s = Session(channel, script, log, n, args.timeout, oneshot, args.log_bodies)
        t = threading.Thread(target=s.run, args=(listener.mode,), daemon=True)
        # A signal the kernel hands to a session thread would never interrupt
        # the main thread's accept, and only the main thread runs handlers:
        # sessions start with SIGTERM blocked, so the stop always lands here.
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
        try:
            t.start()
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM})
        threads.append(t)
    for t in threads:
        t.join()


def stdio_channel(mode):
    if mode == "jsh":
        return FdChannel(0, 1)
    if not stat.S_ISSOCK(os.fstat(0).st_mode):
        raise SystemExit("z9peer: rsh mode needs a socket on fd 0")
    return SocketChannel(socket.socket(fileno=0))


def main(argv=None):
    ap = argparse.ArgumentParser(description="Stand-in server peer for tests.")
    ap.add_argument("--mode", choices=("tcp", "ssl", "rsh", "jsh"), default="tcp")
    ap.add_argument("--cert", help="ssl: the certificate file (PEM, chain after it)")
    ap.add_argument("--key", help="ssl: the private key file (PEM)")
    ap.add_argument("--tls-max", choices=("1.2", "1.3"),
                    help="ssl: the highest protocol version offered")
    ap.add_argument("--script", help="JSON script file (README.md)")
    ap.add_argument("--log", help="JSON-lines log of every message and event")
    ap.add_argument("--fault", choices=FAULTS,
                    help="play this fault at the first user- command of the run")
    ap.add_argument("--timeout", type=float, default=60.0,
                    help="seconds to wait for the client before hanging up")
    ap.add_argument("--connections", type=int, default=0,
                    help="tcp: exit after serving this many (0: never)")
    ap.add_argument("--log-bodies", action="store_true",
                    help="log each message's body bytes as hex")
    args = ap.parse_args(argv)
    try:
        script = Script.load(args.script)
    except (OSError, ValueError) as e:
        print("z9peer: bad script: %s" % e, file=sys.stderr)
        return 2
    log = EventLog(args.log)
    oneshot = OneShot(args.fault)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    if args.mode == "tcp":
        serve_tcp(TcpListener(), script, log, args, oneshot)
    elif args.mode == "ssl":
        try:
            ctx = tls_server_context(args.cert, args.key, args.tls_max)
        except (OSError, ValueError, TypeError, ssl.SSLError) as e:
            print("z9peer: bad certificate or key: %s" % e, file=sys.stderr)
            return 2
        serve_tcp(TlsListener(ctx), script, log, args, oneshot)
    else:
        Session(stdio_channel(args.mode), script, log, 1, args.timeout,
                oneshot, args.log_bodies).run(args.mode)
    return 0


# --- a tiny client, for the peer's own tests ----------------------------------

class Client:
    """Just enough of a client to play scripts against the peer."""

    def __init__(self, channel, protocol=((b"client", b"1"),), timeout=10.0):
        self.conn = Connection(channel, timeout=timeout, protocol=protocol)

    @classmethod
    def tcp(cls, port, host="127.0.0.1", tap=False, **kw):
        sock = socket.create_connection((host, port))
        ch = SocketChannel(sock)
        return cls(TapChannel(ch) if tap else ch, **kw)

    @classmethod
    def tls(cls, port, cafile=None, server_hostname="localhost", host="127.0.0.1", **kw):
        """TLS to the peer; without cafile the certificate is not checked."""
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        if cafile:
            ctx.load_verify_locations(cafile)
        else:
            ctx.check_hostname = False
            ctx.verify_mode = ssl.CERT_NONE
        ch = TlsChannel(socket.create_connection((host, port)), ctx, server_side=False,
                        server_hostname=server_hostname)
        ch.sock.do_handshake()
        return cls(ch, **kw)

    @property
    def channel(self):
        return self.conn.channel

    def invoke(self, func, vars=(), args=()):
        pairs = [(to_bytes(n), to_bytes(v)) for n, v in
                 (vars.items() if isinstance(vars, dict) else vars)]
        pairs += [(b"", to_bytes(a)) for a in args]
        return self.conn.invoke(func, pairs)

    def receive(self):
        msg = self.conn.recv_message()
        if msg is None:
            raise Closed("Partner exited unexpectedly.")
        return msg

    def dispatch(self, handlers=None):
        """Run received functions until "release"; returns the messages
        that were not the RPC layer's own.  handlers: func -> f(client, msg)."""
        got = []
        while True:
            msg = self.receive()
            if msg.func in ("release", "release2"):
                return got
            if self.conn.handle_builtin(msg):
                continue
            got.append(msg)
            h = (handlers or {}).get(msg.func)
            if h:
                h(self, msg)

    def run(self, command, vars=(), args=(), handlers=None):
        self.invoke(command, vars, args)
        return self.dispatch(handlers)

    def start_compression(self):
        self.conn.start_compression()

    def close(self):
        self.conn.close()


if __name__ == "__main__":
    sys.exit(main())
