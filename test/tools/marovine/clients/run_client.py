"""Runs one of the C clients on a data directory built here: the client's
program, its arguments and, where the build has no sanitizer, valgrind around
it. Usage: run_client.py [--valgrind] PROGRAM [ARG...]"""
import os
import shutil
import subprocess
import sys
import tempfile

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


def main():
    args = sys.argv[1:]
    command = []
    if args[0] == "--valgrind":
        args = args[1:]
        command = [shutil.which("valgrind") or "valgrind", "--error-exitcode=1", "--leak-check=full",
                   "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite", "-q"]
    root = tempfile.mkdtemp(prefix="marovine-client-")
    try:
        data = os.path.join(root, "data")
        os.makedirs(data)
        build(data)
        env = dict(os.environ, TARNEL_ISOLATED=data, HOME=root)
        # a sanitizer build's library needs its runtime first in the client
        if os.environ.get("MAROVINE_CLIENT_PRELOAD"):
            env["LD_PRELOAD"] = os.environ["MAROVINE_CLIENT_PRELOAD"]
        return subprocess.run(command + args, env=env, cwd=root).returncode
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
