#!/usr/bin/env python3
"""Packs a content folder into a zip archive that is byte-identical on every
machine: files in sorted order of their paths, one fixed date and fixed
attributes for every entry, no directory entries, deflated at level 9. Archive
checksums (and so whether peers may play together) depend on the packed bytes
only through the files' names and contents, but identical archives keep the
cache, downloads and bug reports comparable too.

    pack-archive.py SOURCE_DIR [SOURCE_DIR ...] OUTPUT_FILE

Several source folders make one archive (a content folder and the files a
generator wrote for it); a path that two of them hold is an error. The output is written beside its final place and renamed over it, so that an
interrupted build never leaves half an archive behind.
"""
import os
import sys
import tempfile
import zipfile

# The earliest date a zip entry can hold.
FIXED_DATE = (1980, 1, 1, 0, 0, 0)
# A regular file readable by all, as a Unix system writes it.
FIXED_ATTRIBUTES = (0o100644 << 16)


def collect(source):
    """Relative paths ("/"-separated) of every file below source, sorted bytewise."""
    found = []
    for root, dirs, files in os.walk(source):
        dirs.sort()
        for name in files:
            full = os.path.join(root, name)
            if not os.path.isfile(full):
                raise SystemExit(f"pack-archive: {full} is not a regular file")
            found.append(os.path.relpath(full, source).replace(os.sep, "/"))
    return sorted(found, key=lambda p: p.encode("utf-8"))


def pack(sources, output):
    owners = {}
    for source in sources:
        for path in collect(source):
            if path in owners:
                raise SystemExit(f"pack-archive: {path} is in both {owners[path]} and {source}")
            owners[path] = source
    paths = sorted(owners, key=lambda p: p.encode("utf-8"))
    if not paths:
        raise SystemExit(f"pack-archive: {', '.join(sources)} hold no files")
    out_dir = os.path.dirname(os.path.abspath(output))
    os.makedirs(out_dir, exist_ok=True)
    fd, temp = tempfile.mkstemp(dir=out_dir, prefix=".pack-", suffix=".tmp")
    try:
        with os.fdopen(fd, "wb") as raw, zipfile.ZipFile(raw, "w") as archive:
            for path in paths:
                info = zipfile.ZipInfo(path, FIXED_DATE)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.create_system = 3
                info.external_attr = FIXED_ATTRIBUTES
                with open(os.path.join(owners[path], path), "rb") as f:
                    archive.writestr(info, f.read(), compresslevel=9)
        os.chmod(temp, 0o644)
        os.replace(temp, output)
    except BaseException:
        os.unlink(temp)
        raise


def main(argv):
    if len(argv) < 3:
        raise SystemExit("usage: pack-archive.py SOURCE_DIR [SOURCE_DIR ...] OUTPUT_FILE")
    pack(argv[1:-1], argv[-1])


if __name__ == "__main__":
    main(sys.argv)
