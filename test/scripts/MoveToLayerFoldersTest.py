#!/usr/bin/env python3
"""The folder move on small trees made here, each a git repository with its own layer list.

A tree whose folders mix layers the rules split is moved: files, includes, CMake lists,
test folders and the layer list, which then names folders only and passes the layer
check; a second run changes nothing, and so does --dry-run. A tree whose plan leaves a
folder with two layers is refused and left as it was.
  python3 MoveToLayerFoldersTest.py SCRIPTS_DIR WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys

SCRIPTS, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

LAYERS = '''LAYERS = [
    ("float library", ["rts/lib/streflop"]),
    ("system services", ["rts/System"]),
    ("bundled libraries", ["rts/lib", "tools/dovrel"]),
    ("shared records", ["rts/Game/Setup"]),
    ("Lua hosting core", ["rts/Lua/LuaUtils"]),
    ("simulation", ["rts/Sim", "rts/Map"]),
    ("networking", ["rts/Net"%s]),
    ("AI interface", ["rts/ExternalAI"]),
    ("world's composition root", ["rts/Sim/SimWorld"]),
    ("synced Lua handles and API", ["rts/Lua/LuaSynced*"]),
    ("rendering", ["rts/Rendering", "rts/Map/BaseGroundDrawer"%s]),
    ("sound", ["rts/Sound"]),
    ("unsynced Lua handles and API", ["rts/Lua"]),
    ("input and interface", ["rts/Game/UI"]),
    ("program shell", ["rts/Game"]),
    ("tools", ["tools"]),
]
'''

FILES = {
    "CMakeLists.txt": "add_subdirectory(rts/lib/streflop)\nadd_subdirectory(rts/Game/Setup)\nadd_subdirectory(rts/Lua)\n"
                      "add_subdirectory(rts/Sim)\nadd_subdirectory(rts/Map)\nadd_subdirectory(test)\nadd_subdirectory(bench)\n",
    # the float library leaves the bundled libraries for a folder of its own
    "rts/lib/streflop/Float.h": "#pragma once\n",
    "rts/lib/streflop/Float.cpp": '#include "Float.h"\n',
    "rts/lib/streflop/CMakeLists.txt": "tarnel_add_library(t_float SOURCES Float.cpp)\n",
    "rts/lib/lua/Lua.h": "#pragma once\n",
    "rts/System/Log.h": '#pragma once\n#include "lib/streflop/Float.h"\n',
    "rts/Game/Setup/GameSetup.h": '#pragma once\n#include "System/Log.h"\n',
    "rts/Game/Setup/GameSetup.cpp": '#include "GameSetup.h"\n',
    "rts/Game/Setup/CMakeLists.txt": "tarnel_add_library(t_setup SOURCES GameSetup.cpp LIBS t_log)\n",
    "rts/Lua/LuaUtils.h": '#pragma once\n#include "Game/Setup/GameSetup.h"\n',
    "rts/Lua/LuaUtils.cpp": '#include "LuaUtils.h"\n',
    "rts/Lua/LuaSyncedRead.h": '#pragma once\n#include "LuaUtils.h"\n',
    "rts/Lua/LuaSyncedRead.cpp": '#include "LuaSyncedRead.h"\n#include "Sim/Unit.h"\n',
    "rts/Lua/LuaUI.cpp": '#include "LuaSyncedRead.h"\n#include <Lua/LuaUtils.h>\n#include "Map/BaseGroundDrawer.h"\n',
    # one library per layer; a variable goes with the one library that reads it
    "rts/Lua/CMakeLists.txt": "# the hosting\nset(T_HOST_SOURCES\n  LuaUtils.cpp\n)\ntarnel_add_library(t_luahost SOURCES "
                              "${T_HOST_SOURCES} LIBS t_setup)\n\n# the synced reads\ntarnel_add_library(t_luasynced "
                              "SOURCES LuaSyncedRead.cpp LIBS t_luahost)\n\n# the user interface\ntarnel_add_library("
                              "t_luaui SOURCES\n  ${CMAKE_CURRENT_SOURCE_DIR}/LuaUI.cpp\n  LIBS t_luasynced t_terrain)\n"
                              "tarnel_fuzz_coverage(t_luahost t_luasynced)\n",
    "rts/Sim/Unit.h": '#pragma once\n#include "Lua/LuaUtils.h"\n',
    "rts/Sim/Unit.cpp": '#include "Unit.h"\n#include "lib/lua/Lua.h"\n',
    "rts/Sim/SimWorld.h": '#pragma once\n#include "Unit.h"\n',
    "rts/Sim/SimWorld.cpp": '#include "SimWorld.h"\n',
    "rts/Sim/CMakeLists.txt": "tarnel_add_library(t_sim SOURCES Unit.cpp LIBS t_setup)\n\n"
                              "# the world's root (of Unit.cpp). Prose is no path\n"
                              "tarnel_add_library(t_root SOURCES SimWorld.cpp LIBS t_sim)\n"
                              "tarnel_fuzz_coverage(t_sim t_root)\n",
    "rts/Map/ReadMap.h": "#pragma once\n",
    "rts/Map/BaseGroundDrawer.h": '#pragma once\n#include "ReadMap.h"\n',
    "rts/Map/BaseGroundDrawer.cpp": '#include "BaseGroundDrawer.h"\n',
    "rts/Map/CMakeLists.txt": "tarnel_add_library(t_terrain SOURCES BaseGroundDrawer.cpp LIBS t_sim)\n",
    "test/CMakeLists.txt": "add_subdirectory(Game/Setup)\n",
    "test/Game/Setup/CMakeLists.txt": "tarnel_add_test(test_setup SOURCES GameSetupTest.cpp)\n",
    "test/Game/Setup/GameSetupTest.cpp": '#include "Game/Setup/GameSetup.h"\n',
    # tests of single files in a folder the move splits, built by one list there
    "test/Lua/CMakeLists.txt": "tarnel_add_test(test_lua SOURCES LuaUtilsTest.cpp LuaHelpersTest.cpp)\n",
    "test/Lua/LuaTestHelpers.h": "#pragma once\n",
    "test/Lua/LuaUtilsTest.cpp": '#include "Lua/LuaUtils.h"\n#include "LuaTestHelpers.h"\n',
    "test/Lua/LuaHelpersTest.cpp": '#include "LuaTestHelpers.h"\n',
    # a benchmark of one file follows it within the one list of the benchmarks
    "bench/CMakeLists.txt": "tarnel_add_benchmark(b_lua SOURCES Lua/LuaUtilsBench.cpp Lua/LuaLoopBench.cpp)\n",
    "bench/Lua/LuaUtilsBench.cpp": '#include "Lua/LuaUtils.h"\n',
    "bench/Lua/LuaLoopBench.cpp": "\n",
}

# path: (must exist, text it must hold)
EXPECTED = {
    "rts/Records/Setup/GameSetup.h": '#include "System/Log.h"',
    "rts/Records/Setup/CMakeLists.txt": "SOURCES GameSetup.cpp",
    "rts/streflop/Float.cpp": '#include "Float.h"',
    "rts/streflop/CMakeLists.txt": "tarnel_add_library(t_float SOURCES Float.cpp)",
    "rts/System/Log.h": '#include "streflop/Float.h"',
    "rts/Sim/Unit.cpp": '#include "lib/lua/Lua.h"',
    "rts/LuaHosting/LuaUtils.h": '#include "Records/Setup/GameSetup.h"',
    "rts/LuaHosting/LuaUtils.cpp": '#include "LuaUtils.h"',
    "rts/LuaHosting/CMakeLists.txt": "# the hosting\nset(T_HOST_SOURCES\n  LuaUtils.cpp\n)\n"
                                     "tarnel_add_library(t_luahost SOURCES ${T_HOST_SOURCES} LIBS t_setup)\n"
                                     "tarnel_fuzz_coverage(t_luahost)\n",
    "rts/LuaSynced/LuaSyncedRead.h": '#include "LuaHosting/LuaUtils.h"',
    "rts/LuaSynced/CMakeLists.txt": "tarnel_add_library(t_luasynced SOURCES LuaSyncedRead.cpp LIBS t_luahost)\n"
                                    "tarnel_fuzz_coverage(t_luasynced)\n",
    "rts/LuaUnsynced/LuaUI.cpp": '#include "LuaSynced/LuaSyncedRead.h"\n#include <LuaHosting/LuaUtils.h>\n'
                                 '#include "Rendering/Map/BaseGroundDrawer.h"',
    "rts/LuaUnsynced/CMakeLists.txt": "  ${CMAKE_CURRENT_SOURCE_DIR}/LuaUI.cpp\n  LIBS t_luasynced t_terrain)\n",
    "rts/Sim/Unit.h": '#include "LuaHosting/LuaUtils.h"',
    "rts/Sim/CMakeLists.txt": "tarnel_fuzz_coverage(t_sim)\n",
    "rts/World/SimWorld.h": '#include "Sim/Unit.h"',
    "rts/World/CMakeLists.txt": "# the world's root (of Unit.cpp). Prose is no path\n"
                                "tarnel_add_library(t_root SOURCES SimWorld.cpp LIBS t_sim)\n"
                                "tarnel_fuzz_coverage(t_root)",
    "rts/Rendering/Map/BaseGroundDrawer.h": '#include "Map/ReadMap.h"',
    "rts/Rendering/Map/CMakeLists.txt": "SOURCES BaseGroundDrawer.cpp",
    # the lists left without a library go; the new lists take their places, in order
    "CMakeLists.txt": "add_subdirectory(rts/streflop)\nadd_subdirectory(rts/Records/Setup)\n"
                      "add_subdirectory(rts/LuaHosting)\nadd_subdirectory(rts/LuaSynced)\nadd_subdirectory(rts/LuaUnsynced)\n"
                      "add_subdirectory(rts/Sim)\nadd_subdirectory(rts/World)\nadd_subdirectory(rts/Rendering/Map)\n"
                      "add_subdirectory(test)\nadd_subdirectory(bench)\n",
    "test/CMakeLists.txt": "add_subdirectory(Records/Setup)",
    "test/Records/Setup/GameSetupTest.cpp": '#include "Records/Setup/GameSetup.h"',
    # a test stays in the list that builds it when the file it tests leaves for another
    # top folder; a test of no moved file stays
    "test/Lua/LuaUtilsTest.cpp": '#include "LuaHosting/LuaUtils.h"\n#include "LuaTestHelpers.h"\n',
    "test/Lua/CMakeLists.txt": "SOURCES LuaUtilsTest.cpp LuaHelpersTest.cpp)",
    "test/Lua/LuaHelpersTest.cpp": '#include "LuaTestHelpers.h"',
    "bench/LuaHosting/LuaUtilsBench.cpp": '#include "LuaHosting/LuaUtils.h"',
    "bench/CMakeLists.txt": "SOURCES LuaHosting/LuaUtilsBench.cpp Lua/LuaLoopBench.cpp)",
    "scripts/check-layers.py": '("Lua hosting core", ["rts/LuaHosting"])',
}
GONE = ["rts/Game/Setup", "rts/Lua", "rts/lib/streflop", "rts/Sim/SimWorld.cpp", "rts/Map/BaseGroundDrawer.cpp",
        "rts/Map/CMakeLists.txt", "test/Game/Setup", "bench/Lua/LuaUtilsBench.cpp"]

failures = []


def run(*command, cwd):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True)


def git(root, *args):
    result = run("git", "-c", "user.name=test", "-c", "user.email=test@localhost", *args, cwd=root)
    if result.returncode != 0:
        raise SystemExit(f"git {' '.join(args)} failed in {root}:\n{result.stderr}")
    return result.stdout


def make_tree(name, extra_networking="", extra_rendering="", files=()):
    root = os.path.join(WORK, name)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "scripts"))
    with open(os.path.join(SCRIPTS, "check-layers.py"), encoding="utf-8") as handle:
        checker = handle.read()
    start = checker.index("LAYERS = [")
    end = checker.index("\n]\n", start) + 3
    with open(os.path.join(root, "scripts", "check-layers.py"), "w", encoding="utf-8") as handle:
        handle.write(checker[:start] + LAYERS % (extra_networking, extra_rendering) + checker[end:])
    for path, text in list(FILES.items()) + list(files):
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as handle:
            handle.write(text)
    git(root, "init", "-q")
    git(root, "add", "-A")
    git(root, "commit", "-q", "-m", "tree")
    return root


def move(root, *flags):
    return run(sys.executable, os.path.join(SCRIPTS, "move-to-layer-folders.py"), *flags, root, cwd=root)


def expect(condition, message):
    if not condition:
        failures.append(message)


# the split tree: a dry run changes nothing, the run moves, a second run finds nothing
root = make_tree("split")
dry = move(root, "--dry-run")
expect(dry.returncode == 0, f"the dry run failed:\n{dry.stderr}")
expect("rts/Lua/LuaUtils.cpp -> rts/LuaHosting/LuaUtils.cpp" in dry.stdout, f"the dry run's plan lacks a move:\n{dry.stdout}")
expect(git(root, "status", "--porcelain") == "", "the dry run changed the tree")
first = move(root)
expect(first.returncode == 0, f"the run failed:\n{first.stderr}")
for path, text in EXPECTED.items():
    full = os.path.join(root, path)
    body = open(full, encoding="utf-8").read() if os.path.isfile(full) else None
    expect(body is not None and text in body, f"{path} should hold {text!r}, holds:\n{body}")
for path in GONE:
    expect(not os.path.exists(os.path.join(root, path)), f"{path} should have moved away")
layers = open(os.path.join(root, "scripts", "check-layers.py"), encoding="utf-8").read()
listed = re.search(r"LAYERS = \[(.*?)\n\]", layers, re.S).group(1)
expect(not re.search(r'"rts/[^"]*(\*|Lua/Lua\w+|/\w+Drawer)"', listed), f"the list still names files:\n{listed}")
check = run(sys.executable, os.path.join(root, "scripts", "check-layers.py"), "--no-allowlist", "--no-draw-allowlist", root, cwd=root)
expect(check.returncode == 0, f"the layer check fails the moved tree:\n{check.stderr}")
git(root, "add", "-A")
git(root, "commit", "-q", "-m", "moved")
second = move(root)
expect(second.returncode == 0 and "moves: 0" in second.stdout, f"the second run planned moves:\n{second.stdout}")
expect(git(root, "status", "--porcelain") == "", "the second run changed the tree:\n" + git(root, "status", "--porcelain"))

# a folder the rules leave with two layers: refused, nothing changed
root = make_tree("mixed", extra_rendering=', "rts/Net/NetDraw"',
                 files=[("rts/Net/NetDraw.cpp", "\n"), ("rts/Net/Packet.cpp", "\n")])
refused = move(root)
expect(refused.returncode != 0 and "rts/Net (networking, rendering)" in refused.stderr,
       f"a folder of two layers was not named:\n{refused.stdout}{refused.stderr}")
expect(git(root, "status", "--porcelain") == "", "the refused run changed the tree")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
