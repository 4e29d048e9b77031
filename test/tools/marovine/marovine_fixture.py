"""What the lobby library's scenarios share: the library loaded as a lobby
loads it (ctypes, RTLD_LOCAL, every result type declared), and data
directories built from nothing: the four base archives, maps whose map file
and minimap are written here byte by byte, games, option files and AIs.

Each scenario runs in a process of its own (the library keeps one state per
process); the ctest entry names the library in MAROVINE_LIBRARY.
"""
import ctypes
import os
import shutil
import struct
import tempfile
import unittest
import zipfile
from ctypes import POINTER, c_bool, c_char_p, c_float, c_int, c_uint8, c_uint16, c_uint32, c_void_p

LIBRARY = os.environ.get("MAROVINE_LIBRARY", "libmarovine.so")

S, I, F, B, U32, V = c_char_p, c_int, c_float, c_bool, c_uint32, None
# name: (result type, argument types)
SIGNATURES = {
    "Init": (I, [B, I]), "UnInit": (V, []), "GetNextError": (S, []),
    "GetTarnelVersion": (S, []), "GetTarnelVersionPatchset": (S, []), "IsTarnelReleaseVersion": (B, []),
    "GetSysInfoHash": (S, []), "GetMacAddrHash": (S, []),
    "SetTarnelConfigFile": (V, [S]), "GetTarnelConfigFile": (S, []),
    "GetTarnelConfigString": (S, [S, S]), "GetTarnelConfigInt": (I, [S, I]),
    "GetTarnelConfigFloat": (F, [S, F]), "SetTarnelConfigString": (V, [S, S]),
    "SetTarnelConfigInt": (V, [S, I]), "SetTarnelConfigFloat": (V, [S, F]), "DeleteTarnelConfigKey": (V, [S]),
    "GetWritableDataDirectory": (S, []), "GetDataDirectoryCount": (I, []), "GetDataDirectory": (S, [I]),
    "AddArchive": (V, [S]), "AddAllArchives": (V, [S]), "RemoveAllArchives": (V, []),
    "GetArchiveChecksum": (U32, [S]), "GetArchivePath": (S, [S]),
    "InitFindVFS": (I, [S]), "InitDirListVFS": (I, [S, S, S]), "InitSubDirsVFS": (I, [S, S, S]),
    "FindFilesVFS": (I, [I, c_char_p, I]), "OpenFileVFS": (I, [S]),
    "ReadFileVFS": (I, [I, c_void_p, I]), "FileSizeVFS": (I, [I]), "CloseFileVFS": (V, [I]),
    "OpenArchive": (I, [S]), "CloseArchive": (V, [I]),
    "FindFilesArchive": (I, [I, I, c_char_p, POINTER(c_int)]), "OpenArchiveFile": (I, [I, S]),
    "ReadArchiveFile": (I, [I, I, c_void_p, I]), "SizeArchiveFile": (I, [I, I]), "CloseArchiveFile": (V, [I, I]),
    "GetMapCount": (I, []), "GetMapName": (S, [I]), "GetMapFileName": (S, [I]), "GetMapChecksum": (U32, [I]),
    "GetMapChecksumFromName": (U32, [S]), "GetMapArchiveCount": (I, [S]), "GetMapArchiveName": (S, [I]),
    "GetMapInfoCount": (I, [I]), "GetMinimap": (POINTER(c_uint16), [S, I]),
    "GetInfoMapSize": (I, [S, S, POINTER(c_int), POINTER(c_int)]), "GetInfoMap": (I, [S, S, c_void_p, I]),
    "GetMapMinHeight": (F, [S]), "GetMapMaxHeight": (F, [S]),
    "GetPrimaryModCount": (I, []), "GetPrimaryModIndex": (I, [S]), "GetPrimaryModArchive": (S, [I]),
    "GetPrimaryModArchiveCount": (I, [I]), "GetPrimaryModArchiveList": (S, [I]),
    "GetPrimaryModChecksum": (U32, [I]), "GetPrimaryModChecksumFromName": (U32, [S]),
    "GetPrimaryModInfoCount": (I, [I]), "GetModValidMapCount": (I, []), "GetModValidMap": (S, [I]),
    "GetSideCount": (I, []), "GetSideName": (S, [I]), "GetSideStartUnit": (S, [I]),
    "ProcessUnits": (I, []), "GetUnitCount": (I, []), "GetUnitName": (S, [I]), "GetFullUnitName": (S, [I]),
    "GetInfoKey": (S, [I]), "GetInfoType": (S, [I]), "GetInfoValueString": (S, [I]),
    "GetInfoValueInteger": (I, [I]), "GetInfoValueFloat": (F, [I]), "GetInfoValueBool": (B, [I]),
    "GetInfoDescription": (S, [I]),
    "GetModOptionCount": (I, []), "GetMapOptionCount": (I, [S]), "GetCustomOptionCount": (I, [S]),
    "GetSkirmishAIOptionCount": (I, [I]), "GetOptionKey": (S, [I]), "GetOptionScope": (S, [I]),
    "GetOptionName": (S, [I]), "GetOptionSection": (S, [I]), "GetOptionDesc": (S, [I]), "GetOptionType": (I, [I]),
    "GetOptionBoolDef": (I, [I]), "GetOptionNumberDef": (F, [I]), "GetOptionNumberMin": (F, [I]),
    "GetOptionNumberMax": (F, [I]), "GetOptionNumberStep": (F, [I]), "GetOptionStringDef": (S, [I]),
    "GetOptionStringMaxLen": (I, [I]), "GetOptionListCount": (I, [I]), "GetOptionListDef": (S, [I]),
    "GetOptionListItemKey": (S, [I, I]), "GetOptionListItemName": (S, [I, I]), "GetOptionListItemDesc": (S, [I, I]),
    "GetSkirmishAICount": (I, []), "GetSkirmishAIInfoCount": (I, [I]),
    "lpOpenFile": (I, [S, S, S]), "lpOpenSource": (I, [S, S]), "lpExecute": (I, []), "lpClose": (V, []),
    "lpErrorLog": (S, []), "lpAddTableInt": (V, [I, I]), "lpAddTableStr": (V, [S, I]), "lpEndTable": (V, []),
    "lpAddIntKeyIntVal": (V, [I, I]), "lpAddStrKeyIntVal": (V, [S, I]), "lpAddIntKeyBoolVal": (V, [I, I]),
    "lpAddStrKeyBoolVal": (V, [S, I]), "lpAddIntKeyFloatVal": (V, [I, F]), "lpAddStrKeyFloatVal": (V, [S, F]),
    "lpAddIntKeyStrVal": (V, [I, S]), "lpAddStrKeyStrVal": (V, [S, S]),
    "lpRootTable": (I, []), "lpRootTableExpr": (I, [S]), "lpSubTableInt": (I, [I]), "lpSubTableStr": (I, [S]),
    "lpSubTableExpr": (I, [S]), "lpPopTable": (V, []),
    "lpGetKeyExistsInt": (I, [I]), "lpGetKeyExistsStr": (I, [S]), "lpGetIntKeyType": (I, [I]),
    "lpGetStrKeyType": (I, [S]), "lpGetIntKeyListCount": (I, []), "lpGetIntKeyListEntry": (I, [I]),
    "lpGetStrKeyListCount": (I, []), "lpGetStrKeyListEntry": (S, [I]), "lpGetIntKeyIntVal": (I, [I, I]),
    "lpGetStrKeyIntVal": (I, [S, I]), "lpGetIntKeyBoolVal": (I, [I, I]), "lpGetStrKeyBoolVal": (I, [S, I]),
    "lpGetIntKeyFloatVal": (F, [I, F]), "lpGetStrKeyFloatVal": (F, [S, F]),
    "lpGetIntKeyStrVal": (S, [I, S]), "lpGetStrKeyStrVal": (S, [S, S]),
}


class Library:
    """The library's functions with text in and out as Python str (None stays None)."""

    def __init__(self, path=LIBRARY):
        self.dll = ctypes.CDLL(path, mode=os.RTLD_LOCAL | os.RTLD_NOW)
        for name, (restype, argtypes) in SIGNATURES.items():
            function = getattr(self.dll, name)
            function.restype = restype
            function.argtypes = argtypes

    def __getattr__(self, name):
        function = getattr(self.dll, name)
        restype = SIGNATURES[name][0]

        def call(*args):
            converted = [a.encode() if isinstance(a, str) else a for a in args]
            result = function(*converted)
            if restype is c_char_p and result is not None:
                return result.decode("utf-8", "replace")
            return result
        return call

    def error(self):
        return self.GetNextError()

    def infos(self, count):
        """The info-item list as (key, type, value) triples."""
        readers = {"string": self.GetInfoValueString, "integer": self.GetInfoValueInteger,
                   "float": self.GetInfoValueFloat, "bool": self.GetInfoValueBool}
        items = []
        for i in range(count):
            kind = self.GetInfoType(i)
            items.append((self.GetInfoKey(i), kind, readers[kind](i)))
        return items


def lua_quote(text):
    return "[[" + text + "]]"


def write_zip(path, files):
    """files: {name: str or bytes}; stored in the order given."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in files.items():
            archive.writestr(name, content.encode() if isinstance(content, str) else content)


def modinfo(name, modtype, version=None, depend=(), extra=""):
    fields = [f"name = {lua_quote(name)}", f"modtype = {modtype}"]
    if version is not None:
        fields.append(f"version = {lua_quote(version)}")
    if depend:
        fields.append("depend = {" + ", ".join(lua_quote(d) for d in depend) + "}")
    return "return {" + ", ".join(fields) + (", " + extra if extra else "") + "}\n"


MAPHELPER_MAPINFO = "return {description = 'from the map helper'}\n"


def write_base(root, skip=()):
    """The four base archives Init requires."""
    archives = {
        "base/tarnelcontent.qdz": {"modinfo.lua": modinfo("Tarnel content", 4, "v1"),
                                   "gamedata/sidedata.lua": "return {}\n"},
        "base/maphelper.qdz": {"modinfo.lua": modinfo("Map Helper", 4, "v1"),
                               "maphelper/mapinfo.lua": MAPHELPER_MAPINFO},
        "base/tarnel/bitmaps.qdz": {"modinfo.lua": modinfo("Tarnel Bitmaps", 4)},
        "base/cursors.qdz": {"modinfo.lua": modinfo("Tarnel Cursors", 4)},
    }
    for path, files in archives.items():
        if path not in skip:
            write_zip(os.path.join(root, path), files)


MINIMAP_BYTES = 699048


def minimap_level_offset(level):
    offset, edge = 0, 1024
    for _ in range(level):
        offset += ((edge + 3) // 4) ** 2 * 8
        edge //= 2
    return offset


def dxt1_block(color0, color1, codes):
    """codes: 16 two-bit codes, pixel (0,0) first along the rows."""
    bits = 0
    for i, code in enumerate(codes):
        bits |= code << (2 * i)
    return struct.pack("<HHI", color0, color1, bits)


def qmf_bytes(mapx=128, mapy=128, min_height=-10.0, max_height=250.0, heights=None, metal=None, types=None,
              minimap=None, grass=None, mapx_field=None):
    """A map file: header, optional grass extra header, height, type, metal, tile and feature
    sections, then the minimap (bytes, possibly short, or None for none)."""
    extra = b"" if grass is None else struct.pack("<iii", 12, 1, 0)
    offset = 80 + len(extra)
    height_count = (mapx + 1) * (mapy + 1)
    heights = heights if heights is not None else [i % 65536 for i in range(height_count)]
    height_bytes = struct.pack(f"<{height_count}H", *heights)
    layer = (mapx // 2) * (mapy // 2)
    type_bytes = bytes(types) if types is not None else bytes((i * 7) % 256 for i in range(layer))
    metal_bytes = bytes(metal) if metal is not None else bytes((i * 3) % 256 for i in range(layer))
    grass_bytes = bytes(grass) if grass is not None else b""
    sections = {}
    body = b""
    for name, data in (("height", height_bytes), ("type", type_bytes), ("metal", metal_bytes),
                       ("tiles", struct.pack("<ii", 0, 0)), ("features", struct.pack("<ii", 0, 0)),
                       ("grass", grass_bytes)):
        sections[name] = offset + len(body)
        body += data
    sections["minimap"] = offset + len(body)
    body += minimap if minimap is not None else b""
    if grass is not None:
        extra = struct.pack("<iii", 12, 1, sections["grass"])
    header = struct.pack("<16s7i2f7i", b"tarnel map file\0", 1, 0,
                         mapx if mapx_field is None else mapx_field, mapy, 8, 8, 32, min_height, max_height,
                         sections["height"], sections["type"], sections["tiles"], sections["minimap"],
                         sections["metal"], sections["features"], 0 if grass is None else 1)
    assert len(header) == 80
    return header + extra + body


def mapinfo(name, mapfile, start_positions=(), extra="", version=None):
    teams = ", ".join(f"[{team}] = {{startPos = {{x = {x}, z = {z}}}}}" for team, (x, z) in start_positions)
    fields = [f"name = {lua_quote(name)}", "modtype = 3", f"mapfile = {lua_quote(mapfile)}",
              "teams = {" + teams + "}"]
    if version is not None:
        fields.append(f"version = {lua_quote(version)}")
    return "return {" + ", ".join(fields) + (", " + extra if extra else "") + "}\n"


def write_map(root, name, archive=None, start_positions=(), extra_info="", qmf=None, files=None, depend=None):
    """A map archive in maps/; its map file is maps/<archive stem>.qmf."""
    archive = archive or name.replace(" ", "_") + ".qdz"
    stem = os.path.splitext(archive)[0]
    mapfile = f"maps/{stem}.qmf"
    info = mapinfo(name, mapfile, start_positions, extra_info)
    if depend is not None:
        info = info.replace("modtype = 3", "modtype = 3, depend = {" + ", ".join(lua_quote(d) for d in depend) + "}")
    content = {"mapinfo.lua": info, mapfile: qmf if qmf is not None else qmf_bytes()}
    content.update(files or {})
    write_zip(os.path.join(root, "maps", archive), content)
    return archive


def write_game(root, name, version="1", files=None, archive=None, depend=()):
    archive = archive or name.replace(" ", "_") + ".qdz"
    content = {"modinfo.lua": modinfo(name, 1, version, depend)}
    content.update(files or {})
    write_zip(os.path.join(root, "games", archive), content)
    return archive


def write_native_ai(root, short_name, version, info_entries, options=None):
    directory = os.path.join(root, "AI", "Skirmish", short_name, version)
    os.makedirs(directory, exist_ok=True)
    lines = ",\n".join("{key = %s, value = %s, desc = %s}" % (lua_quote(k), lua_quote(v), lua_quote(d))
                       for k, v, d in info_entries)
    with open(os.path.join(directory, "AIInfo.lua"), "w") as f:
        f.write("return {\n" + lines + "\n}\n")
    if options is not None:
        with open(os.path.join(directory, "AIOptions.lua"), "w") as f:
            f.write(options)
    return directory


class LibraryCase(unittest.TestCase):
    """A data directory of its own (isolated, writable), with the base archives unless told
    otherwise, and the library loaded once per process."""

    lib = None
    with_base = True

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="marovine-")
        cls.data = os.path.join(cls.root, "data")
        os.makedirs(cls.data)
        os.environ["TARNEL_ISOLATED"] = cls.data
        os.environ["HOME"] = cls.root
        if cls.with_base:
            write_base(cls.data)
        if LibraryCase.lib is None:
            LibraryCase.lib = Library()
        cls.lib = LibraryCase.lib

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def init(self):
        result = self.lib.Init(False, 0)
        self.assertEqual(result, 1, self.lib.error())
        self.assertIsNone(self.lib.error())


def main():
    unittest.main(verbosity=2)


def archive_checksum(files):
    """The archive checksum as the engine defines it, from the archive's files ({name: bytes}):
    the XOR over files not starting with a dot of SHA-512(lower-case name) and SHA-512(content),
    an empty file adding its name alone."""
    import hashlib
    acc = bytes(64)
    for name, content in files.items():
        if name.startswith("."):
            continue
        content = content.encode() if isinstance(content, str) else content
        digests = [hashlib.sha512(name.lower().encode()).digest()]
        if content:
            digests.append(hashlib.sha512(content).digest())
        for digest in digests:
            acc = bytes(a ^ b for a, b in zip(acc, digest))
    return acc


def zip_files(path):
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist() if not info.is_dir()}


def complete_checksum_word(paths):
    """The first four bytes, little-endian, of the XOR of the archives' checksums."""
    acc = bytes(64)
    for path in paths:
        acc = bytes(a ^ b for a, b in zip(acc, archive_checksum(zip_files(path))))
    return struct.unpack("<I", acc[:4])[0]
