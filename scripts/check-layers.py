#!/usr/bin/python3
"""Fails when a source file includes a header of a layer above its own.

The layers, lowest first: model, platform, engine/devices (the PDF
library's headers and our devices), engine, analysis, writers, batch, ui,
update, app. A file may include headers of its
own layer and of the layers below it; nothing below ui includes a Qt header.
State shared through thread-locals belongs to the devices: a thread-local
declared `extern` anywhere else fails too.
Prints one line per offence and exits 1 when there is any, 0 when there is
none.  Usage: scripts/check-layers.py [PROJECT_ROOT]
"""
import os
import re
import sys

LAYERS = ["model", "platform", "engine/devices", "engine", "analysis", "writers", "batch",
          "ui", "update", "app"]
FIRST_QT_LAYER = LAYERS.index("ui")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*)$")
EXTERN_THREAD_LOCAL = re.compile(r"^\s*extern\s+thread_local\b")
THREAD_LOCAL_LAYER = "engine/devices"


def layer_of(path):
    """The rank of the layer a project path lies in, or None outside them."""
    for rank in sorted(range(len(LAYERS)), key=lambda r: -len(LAYERS[r])):
        prefix = LAYERS[rank]
        if path == prefix or path.startswith(prefix + "/"):
            return rank
    return None


def offences(root):
    for top in ("model", "engine", "platform", "analysis", "writers", "batch", "ui", "update", "app"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                rank = layer_of(path)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if EXTERN_THREAD_LOCAL.match(line) and LAYERS[rank] != THREAD_LOCAL_LAYER:
                            yield f"{path}:{number}: extern thread_local outside {THREAD_LOCAL_LAYER}/"
                            continue
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        header = match.group(1)
                        if rank < FIRST_QT_LAYER and QT_HEADER.match(header):
                            yield f"{path}:{number}: Qt header <{header}> below ui/"
                            continue
                        included = layer_of(header)
                        if included is not None and included > rank:
                            yield f"{path}:{number}: {LAYERS[rank]} includes {header}"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = list(offences(os.path.abspath(root)))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} offences against the layer order "
              f"({' -> '.join(LAYERS)})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
