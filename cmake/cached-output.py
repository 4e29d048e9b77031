#!/usr/bin/env python3
"""Runs a command that writes a folder, or copies the folder a run of the same
command wrote before out of a cache.

    cached-output.py --cache DIR --name NAME --output OUT [--key FILE ...] -- COMMAND ...

The command must write OUT and nothing else, and write the same bytes whenever
it is given the same files: its key is the command (with OUT's path left out,
so that builds in other folders share it), every --key FILE's bytes (the
script and whatever it reads) and this interpreter's and zlib's versions. A
cached folder is kept under DIR/NAME-KEY with a list of its files' hashes,
which a copy checks; a folder that fails it is written afresh. Storing a new
folder drops the older ones of the same NAME, so the cache holds one of each.
Several builds may run it at once: each writes its folder beside the cache's
and renames it into place, and the first to do so keeps it.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import zlib

MANIFEST = "files.sha256"
# Raised when the way a key or a manifest is made changes, so that no older folder is taken.
FORMAT = "1"


def file_hash(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def key_of(args, command):
    digest = hashlib.sha256()
    for part in (FORMAT, sys.version, zlib.ZLIB_RUNTIME_VERSION, *command):
        digest.update(part.encode() + b"\0")
    for path in args.key:
        digest.update(os.path.basename(path).encode() + b"\0")
        digest.update(file_hash(path).encode() + b"\0")
    return digest.hexdigest()[:32]


def listing(folder):
    """Every file under folder, by its path from there, with its hash, sorted."""
    found = []
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(top, name)
            relative = os.path.relpath(path, folder)
            if relative != MANIFEST:
                found.append(f"{file_hash(path)}  {relative}\n")
    return "".join(found)


def intact(folder):
    try:
        with open(os.path.join(folder, MANIFEST)) as f:
            return f.read() == listing(folder)
    except OSError:
        return False


def copy_out(folder, output):
    shutil.rmtree(output, ignore_errors=True)
    shutil.copytree(folder, output, ignore=shutil.ignore_patterns(MANIFEST))


def store(args, key, output):
    """Keeps output as the cache's folder for key; the cache is only an aid, so
    a failure to keep it fails nothing."""
    entry = os.path.join(args.cache, f"{args.name}-{key}")
    part = f"{entry}.part{os.getpid()}"
    try:
        os.makedirs(args.cache, exist_ok=True)
        shutil.rmtree(part, ignore_errors=True)
        shutil.copytree(output, part)
        with open(os.path.join(part, MANIFEST), "w") as f:
            f.write(listing(part))
        if os.path.isdir(entry) and not intact(entry):
            shutil.rmtree(entry, ignore_errors=True)
        try:
            os.rename(part, entry)
        except OSError:
            pass  # another build kept its own first
        for name in os.listdir(args.cache):
            if name.startswith(args.name + "-") and name != os.path.basename(entry) and ".part" not in name:
                shutil.rmtree(os.path.join(args.cache, name), ignore_errors=True)
    except OSError as e:
        print(f"cached-output.py: {args.name} not kept in {args.cache}: {e}", file=sys.stderr)
    finally:
        shutil.rmtree(part, ignore_errors=True)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cache", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--key", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv[1:])
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    output = os.path.abspath(args.output)
    key = key_of(args, [part.replace(output, "<output>") for part in command])
    entry = os.path.join(args.cache, f"{args.name}-{key}")
    if intact(entry):
        try:
            copy_out(entry, output)
            print(f"{args.name}: copied from {entry}")
            return 0
        except OSError as e:
            print(f"cached-output.py: {args.name} not copied from {entry} ({e}): writing it", file=sys.stderr)
    shutil.rmtree(output, ignore_errors=True)
    status = subprocess.run(command).returncode
    if status != 0:
        shutil.rmtree(output, ignore_errors=True)
        return status
    store(args, key, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
