"""Tests of the stand-in server peer's TLS mode, with certificates made by
the openssl command-line tool: a self-signed one, and one signed by a test
authority."""

import os
import socket
import ssl
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import z9peer as zp  # noqa: E402
from test_z9peer import (INFO_HANDLERS, INFO_SCRIPT, PEER, events,  # noqa: E402
                         funcs, start_peer)

assert start_peer  # the fixture, used by name below


def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@pytest.fixture(scope="module")
def certs(tmp_path_factory):
    d = tmp_path_factory.mktemp("certs")
    p = lambda n: str(d / n)  # noqa: E731
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", p("self.key"), "-out", p("self.pem"),
            "-days", "30", "-subj", "/CN=self.test")
    openssl("req", "-x509", *ec, "-keyout", p("ca.key"), "-out", p("ca.pem"),
            "-days", "30", "-subj", "/CN=Peer Test Authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign")
    openssl("req", "-new", *ec, "-keyout", p("srv.key"), "-out", p("srv.csr"),
            "-subj", "/CN=srv.test")
    with open(p("srv.ext"), "w") as f:
        f.write("subjectAltName=DNS:srv.test,IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", p("srv.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
            "-CAcreateserial", "-days", "30", "-extfile", p("srv.ext"), "-out", p("srv.pem"))
    return p


def tls_flags(certs, name="self", *more):
    return ["--cert", certs(name + ".pem"), "--key", certs(name + ".key")] + list(more)


def test_scripted_command_over_tls(start_peer, certs):
    peer = start_peer("ssl", INFO_SCRIPT, flags=tls_flags(certs))
    c = peer.client()
    assert c.channel.sock.version() == "TLSv1.3"
    der = c.channel.sock.getpeercert(binary_form=True)
    with open(certs("self.pem")) as f:
        assert der == ssl.PEM_cert_to_DER_cert(f.read())
    got = c.run("user-info", [("arg", "x")], handlers=INFO_HANDLERS)
    assert [m.func for m in got] == ["client-Message", "client-WriteFile"]
    assert got[1].get("data") == b"\x00\xff\x00\x01"
    c.close()
    log = peer.finish()
    assert [e["event"] for e in log][:2] == ["accept", "handshake"]
    hs = events(log, "handshake")[0]
    assert hs["version"] == "TLSv1.3" and hs["cipher"]
    assert log[0]["mode"] == "ssl"
    assert funcs(log) == ["protocol", "user-info", "dm-Ack", "client-Done"]
    assert events(log, "mismatch") == []


def test_version_limit(start_peer, certs):
    peer = start_peer("ssl", flags=tls_flags(certs, "self", "--tls-max", "1.2"))
    c = peer.client()
    assert c.channel.sock.version() == "TLSv1.2"
    assert c.run("user-any") == []
    c.close()
    assert events(peer.finish(), "handshake")[0]["version"] == "TLSv1.2"


def test_chain_signed_by_test_authority(start_peer, certs):
    peer = start_peer("ssl", flags=tls_flags(certs, "srv"), connections=2)
    c = peer.client(cafile=certs("ca.pem"), server_hostname="srv.test")
    assert c.run("user-any") == []
    c.close()
    with pytest.raises(ssl.SSLCertVerificationError):
        peer.client(cafile=certs("ca.pem"), server_hostname="other.test")
    log = peer.finish()
    assert len(events(log, "handshake")) == 1
    assert len(events(log, "error")) == 1


def test_cleartext_and_silent_clients_do_not_stop_the_peer(start_peer, certs):
    peer = start_peer("ssl", flags=tls_flags(certs, "self", "--timeout", "3"),
                      connections=3)
    silent = socket.create_connection(("127.0.0.1", peer.port))
    clear = zp.Client.tcp(peer.port)
    clear.invoke("user-info")
    # The clear-text client gets no RPC answer: the peer drops it.
    with pytest.raises((zp.WireError, OSError)):
        clear.receive()
    c = peer.client()
    assert c.run("user-any") == []
    c.close()
    clear.close()
    log = peer.finish()
    silent.close()
    by_conn = {}
    for e in log:
        by_conn.setdefault(e["conn"], []).append(e["event"])
    assert by_conn[1] == ["accept", "error", "close"]
    assert by_conn[2] == ["accept", "error", "close"]
    assert "handshake" in by_conn[3] and "command" in by_conn[3]


def test_bad_certificate_refused(tmp_path):
    bogus = tmp_path / "bogus.pem"
    bogus.write_text("not a certificate\n")
    r = subprocess.run([sys.executable, PEER, "--mode", "ssl", "--cert", str(bogus),
                        "--key", str(bogus)], capture_output=True, text=True, timeout=20)
    assert r.returncode == 2
    assert "bad certificate or key" in r.stderr
