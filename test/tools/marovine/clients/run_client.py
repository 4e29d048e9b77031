"""Runs one of the C clients on a data directory built here: the client's
program, its arguments and, where the build has no sanitizer, valgrind around
it. Usage: run_client.py [--valgrind] [--demo SHARE_DIR] PROGRAM [ARG...]

With --demo the data directory holds links to the archives of the build's
share directory instead, and the client gets what it checks them against: the
number of options in the engine's, the game's and the map's option files
(counted by lua5.1, the engine's keys first, a game key repeating one of them
left out), and the map's picture reduced to 64 x 64 RGB bytes, or "-" when the
map file carries no minimap."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import marovine_fixture as mf  # noqa: E402

OPTIONS = "return {{key = 'speed', name = 'Speed', type = 'number', def = 2}}"
ENGINE_OPTIONS = "return {{key = 'limit', name = 'Limit', type = 'number', def = 5}}"


def build(data):
    mf.write_base(data)
    red = bytearray(mf.MINIMAP_BYTES)
    start = mf.minimap_level_offset(8)
    red[start:start + 8] = mf.dxt1_block(0xF800, 0xF800, [0] * 16)
    mf.write_map(data, "Client Map", start_positions=[(0, (100, 200))], qmf=mf.qmf_bytes(minimap=bytes(red)))
    mf.write_map(data, "Second Map")
    mf.write_game(data, "Client Game", archive="client_game.qdz", files={
        "EngineOptions.lua": ENGINE_OPTIONS, "ModOptions.lua": OPTIONS, "LuaAI.lua": "return {'Scripted'}",
        "ValidMaps.lua": "return {'Client Map'}",
        "gamedata/sidedata.lua": "return {{name = 'Makers', startUnit = 'Builder'}}"})


REDUCED = 64
QMF_HEADER_BYTES = 80


def link_share(share, data):
    """Every archive of the share directory, linked at the same place in data."""
    archives = []
    for top, _, files in os.walk(share):
        for name in files:
            if name.endswith((".qdz", ".qd7")):
                path = os.path.join(top, name)
                target = os.path.join(data, os.path.relpath(path, share))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                os.symlink(path, target)
                archives.append(path)
    return archives


def option_keys(text, scratch):
    """The keys of an option file in file order, as the option parser takes them."""
    script = os.path.join(scratch, "options.lua")
    with open(script, "wb") as out:
        out.write(text)
    lua = shutil.which("lua5.1")
    if lua is None:
        raise SystemExit("lua5.1 is needed to count the option files' entries")
    listing = subprocess.run([lua, "-e", f"for _, o in ipairs(dofile([[{script}]])) do print(o.key) end"],
                             check=True, capture_output=True, text=True).stdout
    return [key.lower() for key in listing.split()]


def png_rgb(data):
    """An 8-bit, non-interlaced RGB or RGBA PNG as rows of RGB triples."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            assert depth == 8 and colour in (2, 6) and interlace == 0
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def reduced_picture(rows):
    height, width = len(rows), len(rows[0])
    out = bytearray()
    for by in range(REDUCED):
        for bx in range(REDUCED):
            ys = range(by * height // REDUCED, (by + 1) * height // REDUCED)
            xs = range(bx * width // REDUCED, (bx + 1) * width // REDUCED)
            pixels = [rows[y][x] for y in ys for x in xs]
            out += bytes(sum(p[k] for p in pixels) // len(pixels) for k in range(3))
    return bytes(out)


def demo_arguments(archives, scratch):
    """The client's four arguments from the demo's game, base and map archives."""
    by_name = {os.path.basename(path): path for path in archives}

    def read(archive, name):
        with zipfile.ZipFile(by_name[archive]) as opened:
            return opened.read({n.lower(): n for n in opened.namelist()}[name])

    engine = option_keys(read("tarnelcontent.qdz", "engineoptions.lua"), scratch)
    game = [k for k in option_keys(read("tarneldemo.qdz", "modoptions.lua"), scratch) if k not in engine]
    maps = option_keys(read("demohighlands.qdz", "mapoptions.lua"), scratch)
    qmf = read("demohighlands.qdz", "maps/demohighlands.qmf")
    reference = "-"
    # the header's minimap offset: magic text, seven integers, two floats, three offsets
    if struct.unpack_from("<i", qmf, 16 + 4 * 12)[0] >= QMF_HEADER_BYTES:
        picture = read("demohighlands.qdz", "maps/demohighlands_minimap.png")
        reference = os.path.join(scratch, "minimap.rgb")
        with open(reference, "wb") as out:
            out.write(reduced_picture(png_rgb(picture)))
    return [str(len(engine)), str(len(game)), str(len(maps)), reference]


def main():
    args = sys.argv[1:]
    command = []
    if args[0] == "--valgrind":
        args = args[1:]
        command = [shutil.which("valgrind") or "valgrind", "--error-exitcode=1", "--leak-check=full",
                   "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite", "-q"]
    share = None
    if args[0] == "--demo":
        share, args = args[1], args[2:]
    root = tempfile.mkdtemp(prefix="marovine-client-")
    try:
        data = os.path.join(root, "data")
        os.makedirs(data)
        if share is None:
            build(data)
        else:
            args = args + demo_arguments(link_share(share, data), root)
        env = dict(os.environ, TARNEL_ISOLATED=data, HOME=root)
        # a sanitizer build's library needs its runtime first in the client
        if os.environ.get("MAROVINE_CLIENT_PRELOAD"):
            env["LD_PRELOAD"] = os.environ["MAROVINE_CLIENT_PRELOAD"]
        return subprocess.run(command + args, env=env, cwd=root).returncode
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
