#!/usr/bin/python3
"""The Python client end to end: starts the bundled stand-in server with a
short demonstration scenario, connects, runs its commands and prints what
came back (tagged records as dicts, a form, a warning, and a failing
command raised as an exception).

    PYTHONPATH=build/main/python:tools /usr/bin/python3 examples/z9demo.py
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

import Z9  # noqa: E402
import Z9API  # noqa: E402
import z9standin  # noqa: E402

USER_SPEC = ("User;code:651;rq;len:32;;Email;code:652;rq;len:64;;"
             "FullName;code:653;rq;len:64;;")


def message(code, fmt, **args):
    return {"send": "client-Message", "vars": {"code0": code, "fmt0": fmt, **args}}


def record(**fields):
    return {"send": "client-FstatInfo", "vars": fields}


SCENARIO = {
    "protocol": {"server2": "57", "unicode": "1"},
    "commands": [
        {"name": "user-info", "steps": [
            record(userName="ann", clientName="ann-ws", serverVersion="stand-in/1"),
        ]},
        {"name": "user-files", "steps": [
            record(depotFile="//depot/main/README", rev="3", action="edit"),
            record(depotFile="//depot/main/setup.py", rev="1", action="add"),
            message(0x21050c09, "%path% - no such file(s).", path="//depot/old/..."),
        ]},
        {"name": "user-user", "steps": [
            record(specdef=USER_SPEC, specFormatted="", User="ann",
                   Email="ann@example.com", FullName="Ann Example"),
        ]},
        {"name": "user-describe", "steps": [
            message(0x31260c55, "Change %change% unknown.", change="999"),
        ]},
    ],
}


def main():
    with z9standin.StandIn(SCENARIO) as server:
        z9 = Z9API.Z9Adapter(port=server.port, prog="z9demo", exception_level=1)
        z9.connect()
        print("connected to", z9.port, "- server level", z9.server_level)

        for f in z9.run("files", "//depot/main/..."):
            print("  %-28s #%s %s" % (f["depotFile"], f["rev"], f["action"]))
        # At exception level 1 a warning does not raise; it is kept.
        print("warnings:", z9.warnings)

        form = z9.run("user", "-o")[0]
        print("form (%s):" % type(form).__name__, dict(form))
        print(z9.format_spec("user", form), end="")

        try:
            z9.run("describe", "999")
        except Z9.Z9Exception as e:
            text = e.args[0][0]
            print("exception:", text.splitlines()[0])
            print("  errors:", z9.errors)
        z9.disconnect()
        print("connected:", z9.connected())


if __name__ == "__main__":
    main()
