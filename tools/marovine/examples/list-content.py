#!/usr/bin/env python3
"""Lists the installed maps and games through libmarovine, as a lobby would.

    list-content.py [LIBRARY]

LIBRARY is the library's file (default: libmarovine.so from the loader's
search path); the content is that of the data directories the library finds
(TARNEL_DATADIR adds one)."""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libmarovine.so")
for name in ["GetNextError", "GetMapName", "GetMapFileName", "GetPrimaryModArchive", "GetInfoKey",
             "GetInfoType", "GetInfoValueString"]:
    getattr(lib, name).restype = ctypes.c_char_p
lib.GetMapChecksum.restype = lib.GetPrimaryModChecksum.restype = ctypes.c_uint32
lib.Init.argtypes = [ctypes.c_bool, ctypes.c_int]

if lib.Init(False, 0) != 1:
    sys.exit("Init failed: " + lib.GetNextError().decode())
for i in range(lib.GetMapCount()):
    print(f"map  {lib.GetMapName(i).decode()}  ({lib.GetMapFileName(i).decode()}, checksum {lib.GetMapChecksum(i):08x})")
for i in range(lib.GetPrimaryModCount()):
    # a game's name is one of its info items
    items = {lib.GetInfoKey(k): k for k in range(lib.GetPrimaryModInfoCount(i))}
    name = lib.GetInfoValueString(items[b"name"]).decode()
    print(f"game {name}  ({lib.GetPrimaryModArchive(i).decode()}, checksum {lib.GetPrimaryModChecksum(i):08x})")
lib.UnInit()
