"""A small HTTP (or, with --tls, HTTPS) server for the HTTP module's tests.

Listens on 127.0.0.1 on a port the kernel chooses and prints one line,
"<port> <certificate file or ->", then serves until a request for /quit.
With --tls it makes a self-signed certificate for 127.0.0.1 with the
openssl tool in a temporary directory, removed at the end.
"""
import http.server
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body, ctype="text/plain"):
        data = body.encode()
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/hello":
            self.reply(200, "hello from the test server")
        elif self.path == "/headers":
            self.reply(200, "x-test=" + str(self.headers.get("X-Test")))
        elif self.path == "/big":
            self.reply(200, "0123456789" * 100000)
        elif self.path == "/quit":
            self.reply(200, "bye")
            threading.Thread(target=self.server.shutdown).start()
        else:
            self.reply(404, "not here")

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n).decode()
        self.reply(200, "posted:" + body + ";type=" + str(self.headers.get("Content-Type")))


def main():
    tls = "--tls" in sys.argv
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    tmp = None
    cert = "-"
    if tls:
        tmp = tempfile.mkdtemp()
        cert = os.path.join(tmp, "cert.pem")
        key = os.path.join(tmp, "key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
             "-keyout", key, "-out", cert],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], cert, flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()
        if tmp:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
