#!/usr/bin/env python3
"""The content cache (cmake/cached-output.py) with a writer script made here that
counts its runs: a second build copies the first's folder; a changed script, a
damaged cached file or a lost file list writes it afresh; a failing writer leaves
neither a folder nor a cache entry; the cache keeps one folder of each name.
  python3 CachedOutputTest.py CACHED_OUTPUT WORK_DIR
"""
import os
import shutil
import subprocess
import sys

TOOL, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
WRITER = '''import os, sys
out = sys.argv[1]
os.makedirs(os.path.join(out, "maps"))
with open(os.path.join(out, "maps", "ground.bin"), "wb") as f:
    f.write(bytes(range(256)) * 4 + b"%s")
with open(os.path.join(out, "mapinfo.lua"), "w") as f:
    f.write("return {}\\n")
with open(sys.argv[2], "a") as f:
    f.write("run\\n")
sys.exit(int(sys.argv[3]))
'''
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)
        print(f"FAILED: {what}")


def write_script(tag):
    with open(os.path.join(WORK, "writer.py"), "w") as f:
        f.write(WRITER % tag)


def build(name, status=0):
    """One build's step: the folder out-NAME, by the writer or from the cache."""
    out = os.path.join(WORK, f"out-{name}")
    script = os.path.join(WORK, "writer.py")
    return out, subprocess.run([sys.executable, TOOL, "--cache", os.path.join(WORK, "cache"), "--name", "ground",
                                "--output", out, "--key", script, "--", sys.executable, script, out,
                                os.path.join(WORK, "runs.txt"), str(status)],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def runs():
    try:
        with open(os.path.join(WORK, "runs.txt")) as f:
            return len(f.readlines())
    except OSError:
        return 0


def files(folder):
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(top, name), "rb") as f:
                found[os.path.relpath(os.path.join(top, name), folder)] = f.read()
    return found


def entries():
    return sorted(os.listdir(os.path.join(WORK, "cache")))


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
write_script("one")
first, result = build("first")
check(f"the first build writes the folder: {result.stdout}", result.returncode == 0 and runs() == 1)
written = files(first)
check(f"the folder holds the writer's two files: {sorted(written)}",
      sorted(written) == sorted([os.path.join("maps", "ground.bin"), "mapinfo.lua"]))

# a later build in another folder, even over a stale folder of its own
os.makedirs(os.path.join(WORK, "out-second", "stale"))
second, result = build("second")
check(f"a later build copies it: {result.stdout}", result.returncode == 0 and runs() == 1 and "copied" in result.stdout)
check("the copy is the written folder, without the file list and the stale file", files(second) == written)

# a cached file damaged on disk is not copied
[entry] = entries()
with open(os.path.join(WORK, "cache", entry, "maps", "ground.bin"), "r+b") as f:
    f.write(b"\xff")
third, result = build("third")
check(f"a damaged cache entry is written afresh: {result.stdout}", runs() == 2 and files(third) == written)
check("and the rewritten entry is copied next time", build("fourth")[1].returncode == 0 and runs() == 2)

# an entry whose file list is lost is not trusted either
os.remove(os.path.join(WORK, "cache", entries()[0], "files.sha256"))
build("fifth")
check("an entry without its file list is written afresh", runs() == 3)

# the writer changes: a new key, and the old entry goes
write_script("two")
changed, result = build("changed")
check(f"a changed writer runs again: {result.stdout}", runs() == 4 and files(changed) != written)
check(f"the cache keeps one folder of the name: {entries()}", len(entries()) == 1 and entries()[0] != entry)

# a failing writer: its status, no folder, and nothing kept
write_script("three")
failed, result = build("failed", status=3)
check(f"a failing writer's status is the step's: {result.returncode}", result.returncode == 3)
check("a failing writer leaves no folder", not os.path.exists(failed))
check(f"a failing writer's folder is not cached: {entries()}", len(entries()) == 1)

if failures:
    sys.exit(f"{len(failures)} checks failed")
print("the content cache copies, refuses damaged entries and keeps one folder a name")
