#!/usr/bin/env python3
"""Checks that the Windows program carries its interface: the asset table's URL
paths of the built interface (index.html and each file under assets/) are in
the .exe, so the one portable file shows the page and not a blank window.

usage: check_embedded_ui.py UI_DIST PROGRAM.exe
"""
import os
import sys


def main():
    dist, program = sys.argv[1], sys.argv[2]
    with open(program, "rb") as f:
        image = f.read()
    paths = ["/index.html"]
    assets = os.path.join(dist, "assets")
    paths += sorted("/assets/" + name for name in os.listdir(assets))
    missing = [p for p in paths if p.encode() not in image]
    print("%d interface paths checked in %s" % (len(paths), program))
    if missing:
        print("not embedded: " + ", ".join(missing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
