#!/usr/bin/env python3
"""Byte-level peer for the network transport tests (standard library only).

    echo_peer.py --mode tcp|rsh|jsh BEHAVIOUR [ARG]

tcp: listens on 127.0.0.1 with a port the kernel chooses, prints "port N"
on the first line of standard output, serves one connection and exits.
rsh: one connection over the socket on fd 0 (both directions).
jsh: reads fd 0 and writes fd 1.

Behaviours:
  echo          every byte received is sent back, until end of stream
  zecho         raw deflate both ways (window bits -15): what is inflated
                is deflated back with a full flush after every piece
  blast N       writes N pattern bytes in one blocking write, and only then
                reads N bytes; exits 3 when they are not the pattern
  count N       reads N bytes, then answers with their number and a newline
  sendclose S   sends the text S, then ends the stream at once
  silent        reads and discards until end of stream, never sends
"""

import argparse
import os
import socket
import sys
import zlib


def pattern(n):
    block = bytes(i % 251 for i in range(251))
    reps = n // len(block) + 1
    return (block * reps)[:n]


class Channel:
    def __init__(self, rfd, wfd, sock=None):
        self.rfd = rfd
        self.wfd = wfd
        self.sock = sock

    def read(self, n=65536):
        return os.read(self.rfd, n)

    def write(self, data):
        view = memoryview(data)
        while view:
            done = os.write(self.wfd, view)
            view = view[done:]

    def read_exact(self, n):
        parts = []
        while n > 0:
            b = self.read(min(n, 65536))
            if not b:
                break
            parts.append(b)
            n -= len(b)
        return b"".join(parts)

    def end(self):
        if self.sock is not None:
            try:
                self.sock.shutdown(socket.SHUT_WR)
            except OSError:
                pass
        elif self.wfd != self.rfd:
            os.close(self.wfd)
        else:
            try:
                socket.socket(fileno=os.dup(self.wfd)).shutdown(socket.SHUT_WR)
            except OSError:
                pass


def serve(ch, behaviour, arg):
    if behaviour == "echo":
        while True:
            b = ch.read()
            if not b:
                break
            ch.write(b)
    elif behaviour == "zecho":
        inf = zlib.decompressobj(-15)
        dfl = zlib.compressobj(-1, zlib.DEFLATED, -15, 8)
        while True:
            b = ch.read()
            if not b:
                break
            plain = inf.decompress(b)
            if plain:
                ch.write(dfl.compress(plain) + dfl.flush(zlib.Z_FULL_FLUSH))
    elif behaviour == "blast":
        n = int(arg)
        ch.write(pattern(n))
        got = ch.read_exact(n)
        if got != pattern(n):
            return 3
    elif behaviour == "count":
        n = int(arg)
        got = ch.read_exact(n)
        ch.write(b"%d\n" % len(got))
    elif behaviour == "sendclose":
        ch.write(arg.encode())
        ch.end()
        return 0
    elif behaviour == "silent":
        while ch.read():
            pass
    else:
        print("unknown behaviour " + behaviour, file=sys.stderr)
        return 2
    ch.end()
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=["tcp", "rsh", "jsh"], required=True)
    ap.add_argument("behaviour")
    ap.add_argument("arg", nargs="?", default="")
    a = ap.parse_args()

    if a.mode == "tcp":
        ls = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        ls.bind(("127.0.0.1", 0))
        ls.listen(1)
        sys.stdout.write("port %d\n" % ls.getsockname()[1])
        sys.stdout.flush()
        conn, _ = ls.accept()
        ls.close()
        rc = serve(Channel(conn.fileno(), conn.fileno(), conn), a.behaviour, a.arg)
        conn.close()
        return rc
    if a.mode == "rsh":
        return serve(Channel(0, 0), a.behaviour, a.arg)
    return serve(Channel(0, 1), a.behaviour, a.arg)


if __name__ == "__main__":
    sys.exit(main())
