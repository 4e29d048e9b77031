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
    "CMakeLists.txt": "add_subdirectory(rts/Game/Setup)\nadd_subdirectory(rts/Lua)\nadd_subdirectory(rts/Sim)\n"
                      "add_subdirectory(rts/Map)\nadd_subdirectory(test)\n",
    "rts/System/Log.h": "#pragma once\n",
    "rts/Game/Setup/GameSetup.h": '#pragma once\n#include "System/Log.h"\n',
    "rts/Game/Setup/GameSetup.cpp": '#include "GameSetup.h"\n',
    "rts/Game/Setup/CMakeLists.txt": "tarnel_add_library(t_setup SOURCES GameSetup.cpp LIBS t_log)\n",
    "rts/Lua/LuaUtils.h": '#pragma once\n#include "Game/Setup/GameSetup.h"\n',
    "rts/Lua/LuaUtils.cpp": '#include "LuaUtils.h"\n',
    "rts/Lua/LuaSyncedRead.h": '#pragma once\n#include "LuaUtils.h"\n',
    "rts/Lua/LuaSyncedRead.cpp": '#include "LuaSyncedRead.h"\n#include "Sim/Unit.h"\n',
    "rts/Lua/LuaUI.cpp": '#include "LuaSyncedRead.h"\n#include <Lua/LuaUtils.h>\n#include "Map/BaseGroundDrawer.h"\n',
    "rts/Lua/CMakeLists.txt": "# the Lua states\ntarnel_add_library(t_lua SOURCES\n  LuaUtils.cpp\n  LuaSyncedRead.cpp\n"
                              "  ${CMAKE_CURRENT_SOURCE_DIR}/LuaUI.cpp\n  LIBS t_setup t_terrain)\n",
    "rts/Sim/Unit.h": '#pragma once\n#include "Lua/LuaUtils.h"\n',
    "rts/Sim/Unit.cpp": '#include "Unit.h"\n',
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
}

# path: (must exist, text it must hold)
EXPECTED = {
    "rts/Records/Setup/GameSetup.h": '#include "System/Log.h"',
    "rts/Records/Setup/CMakeLists.txt": "SOURCES GameSetup.cpp",
    "rts/Lua/Core/LuaUtils.h": '#include "Records/Setup/GameSetup.h"',
    "rts/Lua/Core/LuaUtils.cpp": '#include "LuaUtils.h"',
    "rts/Lua/Synced/LuaSyncedRead.h": '#include "Lua/Core/LuaUtils.h"',
    "rts/Lua/Unsynced/LuaUI.cpp": '#include "Lua/Synced/LuaSyncedRead.h"\n#include <Lua/Core/LuaUtils.h>\n'
                                  '#include "Rendering/Map/BaseGroundDrawer.h"',
    "rts/Lua/CMakeLists.txt": "  Core/LuaUtils.cpp\n  Synced/LuaSyncedRead.cpp\n"
                              "  ${CMAKE_CURRENT_SOURCE_DIR}/Unsynced/LuaUI.cpp\n",
    "rts/Sim/Unit.h": '#include "Lua/Core/LuaUtils.h"',
    "rts/Sim/CMakeLists.txt": "tarnel_fuzz_coverage(t_sim)\n",
    "rts/World/SimWorld.h": '#include "Sim/Unit.h"',
    "rts/World/CMakeLists.txt": "# the world's root (of Unit.cpp). Prose is no path\n"
                                "tarnel_add_library(t_root SOURCES SimWorld.cpp LIBS t_sim)\n"
                                "tarnel_fuzz_coverage(t_root)",
    "rts/Rendering/Map/BaseGroundDrawer.h": '#include "Map/ReadMap.h"',
    "rts/Rendering/Map/CMakeLists.txt": "SOURCES BaseGroundDrawer.cpp",
    # the map's list, left without a library, goes; the terrain's list takes its place
    "CMakeLists.txt": "add_subdirectory(rts/Records/Setup)\nadd_subdirectory(rts/Lua)\nadd_subdirectory(rts/Sim)\n"
                      "add_subdirectory(rts/World)\nadd_subdirectory(rts/Rendering/Map)\nadd_subdirectory(test)\n",
    "test/CMakeLists.txt": "add_subdirectory(Records/Setup)",
    "test/Records/Setup/GameSetupTest.cpp": '#include "Records/Setup/GameSetup.h"',
    # the test follows the file it tests below its list; a test of no moved file stays
    "test/Lua/Core/LuaUtilsTest.cpp": '#include "Lua/Core/LuaUtils.h"\n#include "Lua/LuaTestHelpers.h"\n',
    "test/Lua/CMakeLists.txt": "SOURCES Core/LuaUtilsTest.cpp LuaHelpersTest.cpp)",
    "test/Lua/LuaHelpersTest.cpp": '#include "LuaTestHelpers.h"',
    "scripts/check-layers.py": '("Lua hosting core", ["rts/Lua/Core"])',
}
GONE = ["rts/Game/Setup", "rts/Lua/LuaUtils.h", "rts/Sim/SimWorld.cpp", "rts/Map/BaseGroundDrawer.cpp",
        "rts/Map/CMakeLists.txt", "test/Game/Setup", "test/Lua/LuaUtilsTest.cpp"]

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
expect("rts/Lua/LuaUtils.cpp -> rts/Lua/Core/LuaUtils.cpp" in dry.stdout, f"the dry run's plan lacks a move:\n{dry.stdout}")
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
