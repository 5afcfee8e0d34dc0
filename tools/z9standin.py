"""Starts the bundled stand-in server on 127.0.0.1 with a script, for the
examples and the tests of the Python module."""

import json
import os
import subprocess
import sys
import tempfile

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "peers", "z9peer.py")


class StandIn:
    """The peer as a child process; a context manager that stops it."""

    def __init__(self, script, *extra):
        self.dir = tempfile.TemporaryDirectory(prefix="z9standin-")
        self.script = os.path.join(self.dir.name, "script.json")
        self.log = os.path.join(self.dir.name, "log.jsonl")
        with open(self.script, "w") as f:
            json.dump(script, f)
        self.proc = subprocess.Popen(
            [sys.executable, PEER, "--mode", "tcp", "--script", self.script, "--log", self.log,
             "--timeout", "30", *extra],
            stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().split()
        if len(line) != 2 or line[0] != "port":
            self.stop()
            raise RuntimeError("the stand-in server did not start")
        self.port = "127.0.0.1:" + line[1]

    def events(self, event=None):
        """The log so far, or the lines of one event."""
        with open(self.log) as f:
            lines = [json.loads(l) for l in f if l.strip()]
        return [l for l in lines if event is None or l["event"] == event]

    def received(self, func):
        """The variables of each message of that function the client sent."""
        return [l["vars"] for l in self.events("recv") if l["func"] == func]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
