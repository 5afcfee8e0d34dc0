#!/usr/bin/python3
"""Fails when a source file includes a header of a higher layer.

Layers, lowest first: support, sys, msgs and i18n; net; rpc; map and diff;
client; script, dme and dmec; python. The mapping interface and the ignore
matcher (support/mapapi.*, support/ignore.*) belong to the map layer.
"""
import os
import re
import sys

RANK = {
    "support": 0, "sys": 0, "msgs": 0, "i18n": 0,
    "net": 1,
    "rpc": 2,
    "map": 3, "diff": 3,
    "client": 4,
    "script": 5, "dme": 5, "dmec": 5,
    "python": 6,
}
MAP_LAYER_STEMS = ("support/mapapi.", "support/ignore.")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def rank(path):
    if path.startswith(MAP_LAYER_STEMS):
        return RANK["map"]
    return RANK.get(path.split("/", 1)[0])


def main(root):
    bad = []
    for area in RANK:
        top = os.path.join(root, area)
        for dirpath, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith((".h", ".cc", ".c", ".hpp", ".cpp")):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root)
                mine = rank(rel)
                with open(full, encoding="utf-8", errors="replace") as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        theirs = rank(m.group(1))
                        if theirs is not None and theirs > mine:
                            bad.append(f"{rel}:{n}: includes {m.group(1)} of a higher layer")
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else
                  os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")))
