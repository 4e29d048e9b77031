#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer.

The layers, lowest first. A file may include headers of its own layer and of
lower ones; a higher layer reaches down, a lower one calls up only through
hooks that the higher layer installs. Every directory under rts/ and tools/
belongs to the layer of its longest listed prefix, so new directories fall
into place without an edit here; a directory no prefix covers fails the
check until it is placed.

- the deterministic float library (rts/lib/streflop) depends on nothing;
- the system services (rts/System and everything below it: log, settings,
  platform, threads, files and archives, serialization, sync, version texts)
  sit on the float library only;
- the bundled libraries (rts/lib: the Lua interpreter, the socket library;
  tools/dovrel: the content downloader, which the engine's Lua libraries
  drive through its C interface) use the system services and never the
  engine that hosts them;
- the engine (everything else under rts/: Lua hosting, simulation, map,
  network, rendering, game and user interface) is one layer: its parts call
  each other through the event bus, the handlers and the globals;
- the tools (the rest of tools/: the lobby library) build on the engine.

Tests and benchmarks sit above all of them and are not checked.
Usage: check-layers.py [ROOT]
"""
import os
import re
import sys

LAYERS = [
    ("float library", ["rts/lib/streflop"]),
    ("system services", ["rts/System"]),
    ("bundled libraries", ["rts/lib", "tools/dovrel"]),
    ("engine", ["rts"]),
    ("tools", ["tools"]),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def layer_of(path):
    """Index and name of the layer of a path relative to the root, or None."""
    best = None
    for index, (name, prefixes) in enumerate(LAYERS):
        for prefix in prefixes:
            if path == prefix or path.startswith(prefix + "/"):
                if best is None or len(prefix) > best[2]:
                    best = (index, name, len(prefix))
    return None if best is None else best[:2]


def resolve(root, source, include):
    """The included file relative to the root, or None for outside headers."""
    here = os.path.dirname(source)
    for base in (here, "rts", "."):
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    errors = []
    for top in ("rts", "tools"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                source = os.path.relpath(os.path.join(dirpath, file), root)
                own = layer_of(source)
                if own is None:
                    errors.append(f"{source}: no layer covers this directory; add it to {__file__}")
                    continue
                with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, source, match.group(1))
                        if target is None:
                            continue
                        theirs = layer_of(target)
                        if theirs is not None and theirs[0] > own[0]:
                            errors.append(f"{source}:{number}: the {own[1]} include {target} of the {theirs[1]}")
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        print(f"{len(errors)} include(s) reach a higher layer; call up through a hook the higher layer installs",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
