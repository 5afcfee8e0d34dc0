#!/usr/bin/python3
"""Stand-in alt-sync agent for the client library's tests.

    altsyncagent.py --log L.jsonl [--script S.json] [--pty]

Reads one request per line and answers each from the script, in order.
The log gets one JSON line per event: {"argv": [hex, ...]} first (its own
argument vector, each argument as hexadecimal bytes), then {"recv": hex}
for every line received, newline excluded, byte for byte.

Script: a JSON list, one entry per request line received:
  "text"              written as the answer line (a newline is added);
  {"exit": N}         exit with status N without answering;
  {"partial": "text"} write the text without a newline and exit 0;
  {"last": "text"}    write the text as the answer line and exit 0.
Entries used are counted in S.json.pos, so an agent started again goes
on with the next entry. The quit line {"altSync":"quit"} is logged and ends the agent with
status 0 without using up an entry. Once the script is used up, a batch
request ("altSync" "syncBatch") gets every index done and anything else
{"result":"success"}.

--pty: instead of standard input and output, open a pseudo-terminal, put
its slave side in raw mode, print "pty PATH" (flushed) and speak on the
master side; the client opens PATH for both directions.
"""

import argparse
import json
import os
import sys
import tty


def default_answer(line):
    try:
        req = json.loads(line.decode("utf-8", "surrogateescape"))
    except ValueError:
        return b'{"result":"error","error":"unreadable"}'
    if isinstance(req, dict) and req.get("altSync") == "syncBatch":
        files = req.get("files", [])
        results = [{"index": i, "result": True} for i in range(len(files))]
        return json.dumps({"result": True, "results": results},
                          separators=(",", ":")).encode()
    return b'{"result":"success"}'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--script")
    ap.add_argument("--pty", action="store_true")
    args, _ = ap.parse_known_args()

    script = []
    pos_path = None
    if args.script:
        with open(args.script) as f:
            script = json.load(f) or []
        total = len(script)
        # An agent started again goes on where the last one stopped.
        pos_path = args.script + ".pos"
        try:
            with open(pos_path) as f:
                script = script[int(f.read() or 0):]
        except OSError:
            pass

    def take():
        entry = script.pop(0)
        with open(pos_path, "w") as f:
            f.write(str(total - len(script)))
        return entry

    log = open(args.log, "a")

    def note(**rec):
        log.write(json.dumps(rec) + "\n")
        log.flush()

    note(argv=[os.fsencode(a).hex() for a in sys.argv])

    if args.pty:
        master, slave = os.openpty()
        tty.setraw(slave)
        sys.stdout.write("pty %s\n" % os.ttyname(slave))
        sys.stdout.flush()
        rfd = wfd = master
    else:
        rfd, wfd = 0, 1

    def write(data):
        while data:
            n = os.write(wfd, data)
            data = data[n:]

    pending = b""
    while True:
        while b"\n" not in pending:
            try:
                chunk = os.read(rfd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                return 0
            pending += chunk
        line, pending = pending.split(b"\n", 1)
        note(recv=line.hex())
        if line == b'{"altSync":"quit"}':
            return 0
        if script:
            entry = take()
        else:
            entry = None
        if entry is None:
            write(default_answer(line) + b"\n")
        elif isinstance(entry, str):
            write(entry.encode("utf-8") + b"\n")
        elif "exit" in entry:
            return int(entry["exit"])
        elif "last" in entry:
            write(entry["last"].encode("utf-8") + b"\n")
            return 0
        elif "partial" in entry:
            write(entry["partial"].encode("utf-8"))
            return 0


if __name__ == "__main__":
    sys.exit(main())
