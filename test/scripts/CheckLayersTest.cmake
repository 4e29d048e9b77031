# The layer check on small trees made here (without the real tree's allowed
# crossings): downward includes and links pass; each planted fault fails and is
# named with its file, line or library and both layers.
#   cmake -DPYTHON=python3 -DSCRIPT=scripts/check-layers.py -DWORK=dir -P CheckLayersTest.cmake
function(make_tree root)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/rts/System/Base.h" "#pragma once\n")
  file(WRITE "${root}/rts/streflop/FloatBits.h" "#pragma once\n")
  file(WRITE "${root}/rts/Game/Shell.h" "#pragma once\n#include \"System/Base.h\"\n#include <vector>\n")
  file(WRITE "${root}/rts/System/Log/Log.cpp" "#include \"System/Base.h\"\n#include \"streflop/FloatBits.h\"\n")
  file(WRITE "${root}/rts/LuaHosting/LuaParser.h" "#pragma once\n#include \"System/Base.h\"\n")
  file(WRITE "${root}/rts/Sim/Thing.cpp" "#include \"LuaHosting/LuaParser.h\"\n")
  file(WRITE "${root}/rts/Rendering/Window.cpp" "#include \"Sim/Thing.h\"\n")
  file(WRITE "${root}/rts/Rendering/Window.h" "#pragma once\n")
  file(WRITE "${root}/rts/Sim/Thing.h" "#pragma once\n")
  file(WRITE "${root}/rts/Net/Protocol/Message.cpp" "#include \"Sim/Thing.h\"\n")
  file(WRITE "${root}/rts/Sim/CMakeLists.txt" "tarnel_add_library(tarnel_thing SOURCES\n  Thing.cpp # (a comment)\n  LIBS tarnel_core)\n")
  file(WRITE "${root}/rts/LuaHosting/CMakeLists.txt" "tarnel_add_library(tarnel_core SOURCES LuaParser.h)\n")
  file(WRITE "${root}/rts/Rendering/CMakeLists.txt"
       "set(window_sources Window.cpp)\ntarnel_add_library(tarnel_window SOURCES \${window_sources} LIBS tarnel_thing)\n")
  # the Lua handles on both sides of drawing: the user interface's may draw
  file(WRITE "${root}/rts/LuaUnsynced/LuaUI.h" "#pragma once\n#include \"Rendering/Window.h\"\n")
  file(WRITE "${root}/rts/LuaSynced/LuaSyncedRead.h" "#pragma once\n#include \"Sim/Thing.h\"\n")
  file(WRITE "${root}/rts/Rendering/Textures/CMakeLists.txt"
       "tarnel_add_library(tarnel_textures SOURCES ColorMap.cpp LIBS tarnel_thing)\n")
endfunction()

function(check name expectFailure expectText)
  execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --no-allowlist --no-draw-allowlist "${WORK}/${name}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expectFailure AND rc EQUAL 0)
    message(FATAL_ERROR "the check passed the tree '${name}', which has a planted fault")
  elseif(NOT expectFailure AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the check failed the tree '${name}', which has none:\n${err}")
  endif()
  if(NOT err MATCHES "${expectText}")
    message(FATAL_ERROR "${name}: expected '${expectText}' in:\n${err}")
  endif()
endfunction()

make_tree("${WORK}/down")
check(down FALSE "")

# tree | file written into it | its text | the failure the check must report
set(cases
  "up|rts/System/Log/Log.cpp|#include \"Game/Shell.h\"|rts/System/Log/Log.cpp:1: the system services include rts/Game/Shell.h of the program shell"
  "float|rts/streflop/Float.cpp|#include \"System/Base.h\"|rts/streflop/Float.cpp:1: the float library include rts/System/Base.h"
  "simdraws|rts/Sim/Thing.cpp|#include \"Rendering/Window.h\"|rts/Sim/Thing.cpp:1: the simulation include rts/Rendering/Window.h of the rendering"
  "protocolshell|rts/Net/Protocol/Message.cpp|#include \"Game/Shell.h\"|rts/Net/Protocol/Message.cpp:1: the networking include rts/Game/Shell.h of the program shell"
  "luacore|rts/LuaHosting/LuaParser.h|#include \"Sim/Thing.h\"|rts/LuaHosting/LuaParser.h:1: the Lua hosting core include rts/Sim/Thing.h of the simulation"
  "missing|rts/Sim/Thing.cpp|#include \"Sim/Gone.h\"|rts/Sim/Thing.cpp:1: cannot resolve the include Sim/Gone.h"
  "missingangle|rts/Sim/Thing.cpp|#include <Sim/Gone.h>|rts/Sim/Thing.cpp:1: cannot resolve the include Sim/Gone.h"
  "simlinks|rts/Sim/CMakeLists.txt|tarnel_add_library(tarnel_thing SOURCES Thing.cpp LIBS tarnel_window)|tarnel_thing of the simulation links tarnel_window of the rendering"
  "latelink|rts/LuaHosting/CMakeLists.txt|tarnel_add_library(tarnel_core SOURCES LuaParser.h)\ntarget_link_libraries(tarnel_core PUBLIC tarnel_thing)|tarnel_core of the Lua hosting core links tarnel_thing of the simulation"
  "unplaced|rts/Lua/LuaStray.cpp|#include \"System/Base.h\"|rts/Lua/LuaStray.cpp: no layer covers this file"
  "borrowed|rts/Sim/CMakeLists.txt|tarnel_add_library(tarnel_thing SOURCES Thing.cpp ../Rendering/Window.cpp)|tarnel_thing builds rts/Rendering/Window.cpp, which another folder's library should hold"
)
# The synced Lua API sits below drawing, the unsynced handles above it; colour maps
# are drawing's.
list(APPEND cases
  "syncedluadraws|rts/LuaSynced/LuaSyncedCtrlTerrain.cpp|#include \"Rendering/Window.h\"|rts/LuaSynced/LuaSyncedCtrlTerrain.cpp:1: the synced Lua handles and API include rts/Rendering/Window.h of the rendering"
  "syncedluaui|rts/LuaSynced/LuaSyncedPlayers.cpp|#include \"LuaUnsynced/LuaUI.h\"|rts/LuaSynced/LuaSyncedPlayers.cpp:1: the synced Lua handles and API include rts/LuaUnsynced/LuaUI.h of the unsynced Lua handles and API"
  "simtextures|rts/Sim/CMakeLists.txt|tarnel_add_library(tarnel_sim SOURCES Thing.cpp LIBS tarnel_textures)|tarnel_sim of the simulation links tarnel_textures of the rendering"
)
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  set(name ${CMAKE_MATCH_1})
  set(expected "${CMAKE_MATCH_4}")
  make_tree("${WORK}/${name}")
  file(WRITE "${WORK}/${name}/${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}\n")
  string(REPLACE "." "\\." expected "${expected}")
  check(${name} TRUE "${expected}")
endforeach()

# The simulation never reads the local player's globals: a read or the include fails in
# any of its folders; the name in a comment, in a string or inside a longer name passes,
# and so does a read in the shell.
# tree | file written into it | its text | whether it fails | the failure the check must report
set(local_player_cases
  "simgu|rts/Sim/Thing.cpp|#define ALLY (gu->myAllyTeam)|TRUE|rts/Sim/Thing.cpp:1: the simulation reads the local player's globals (gu)"
  "modelsgu|rts/Sim/Models/Piece.h|#pragma once\n#define FULL (gu -> spectatingFullView)|TRUE|rts/Sim/Models/Piece.h:2: the simulation reads the local player's globals (gu)"
  "mapgu|rts/Map/Height.cpp|#include \"Records/Setup/GlobalUnsynced.h\"|TRUE|rts/Map/Height.cpp:1: the simulation includes Records/Setup/GlobalUnsynced.h"
  "gunamed|rts/Sim/Thing.cpp|// gu->myAllyTeam\n/* gu\n gu */ #define NAME \"gu->myAllyTeam\"\n#define GUIDE guide(guRNG)|FALSE|"
  "shellgu|rts/Game/Shell.cpp|#define ALLY (gu->myAllyTeam)|FALSE|"
)
foreach(case IN LISTS local_player_cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  set(name ${CMAKE_MATCH_1})
  set(fails ${CMAKE_MATCH_4})
  set(expected "${CMAKE_MATCH_5}")
  make_tree("${WORK}/${name}")
  file(WRITE "${WORK}/${name}/rts/Records/Setup/GlobalUnsynced.h" "#pragma once\n")
  file(WRITE "${WORK}/${name}/${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}\n")
  string(REPLACE "." "\\." expected "${expected}")
  string(REPLACE "(" "\\(" expected "${expected}")
  string(REPLACE ")" "\\)" expected "${expected}")
  check(${name} ${fails} "${expected}")
endforeach()

# The simulation holds no drawing: a draw flag, a draw call, a GL include or the camera
# fails in any of its folders with its line; the same text in a comment or a string
# passes, and so does the terrain's drawer in the rendering layer's map folder.
# (A semicolon is written @SEMI@: the cases are a CMake list.)
# tree | file written into it | its text | whether it fails | the failure the check must report
set(draw_state_cases
  "drawflag|rts/Sim/Planted.h|#pragma once\nstruct S { uint8_t drawFlag@SEMI@ }@SEMI@|TRUE|rts/Sim/Planted.h:2: the simulation holds drawing (draw flag: drawFlag)"
  "drawcall|rts/Sim/Planted.h|#pragma once\nstruct S {\n  void Draw(const float3&)@SEMI@\n}@SEMI@|TRUE|rts/Sim/Planted.h:3: the simulation holds drawing (draw call: Draw)"
  "drawcallnamed|rts/Map/Planted.cpp|void f() { s.DrawOnMinimap (1)@SEMI@ }|TRUE|rts/Map/Planted.cpp:1: the simulation holds drawing (draw call: DrawOnMinimap)"
  "glinclude|rts/Sim/Planted.h|#pragma once\n#include \"Rendering/GL/myGL.h\"|TRUE|rts/Sim/Planted.h:2: the simulation holds drawing (GL include: Rendering/GL/myGL.h)"
  "eglinclude|rts/Sim/Models/Planted.cpp|#include <EGL/egl.h>|TRUE|rts/Sim/Models/Planted.cpp:1: the simulation holds drawing (GL include: EGL/egl.h)"
  "camera|rts/Sim/Planted.h|#pragma once\nclass CCamera@SEMI@|TRUE|rts/Sim/Planted.h:2: the simulation holds drawing (camera: CCamera)"
  "cameraread|rts/Sim/Planted.cpp|float f() { return camera->fov@SEMI@ }|TRUE|rts/Sim/Planted.cpp:1: the simulation holds drawing (camera: camera)"
  "drawcommented|rts/Sim/Planted.h|#pragma once\n// uint8_t drawFlag@SEMI@ void Draw(const float3&)\n// #include \"Rendering/GL/myGL.h\"\n/* class CCamera@SEMI@\n   camera->fov */ const char* name = \"Draw(noDraw)\"@SEMI@\nint DrawerCount@SEMI@ bool Drawn@SEMI@|FALSE|"
  "mapdrawer|rts/Rendering/Map/BaseGroundDrawer.cpp|void CBaseGroundDrawer::Draw(const CCamera* camera) {}|FALSE|"
)
foreach(case IN LISTS draw_state_cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  set(name ${CMAKE_MATCH_1})
  set(fails ${CMAKE_MATCH_4})
  set(expected "${CMAKE_MATCH_5}")
  string(REPLACE "@SEMI@" ";" text "${CMAKE_MATCH_3}")
  make_tree("${WORK}/${name}")
  file(WRITE "${WORK}/${name}/rts/Rendering/GL/myGL.h" "#pragma once\n")
  file(WRITE "${WORK}/${name}/${CMAKE_MATCH_2}" "${text}\n")
  string(REPLACE "." "\\." expected "${expected}")
  string(REPLACE "(" "\\(" expected "${expected}")
  string(REPLACE ")" "\\)" expected "${expected}")
  check(${name} ${fails} "${expected}")
endforeach()

# A solid object's place is written by its own setters only: a write through a name that
# holds a unit, a writable alias of it or a bare write inside a unit's member function
# fails with its line, in any folder of rts/; another record's field of the same name, a
# local of that name, a const alias, the setters' own files and a write in a comment pass.
# (A bar is written @BAR@.)
# tree | file written into it | its text | whether it fails | the failure the check must report
set(place_cases
  "placereceived|rts/Sim/Thing.cpp|void f(CUnit* unit) {\n  unit->heading = 5@SEMI@\n}|TRUE|rts/Sim/Thing.cpp:2: writes a solid object's heading directly"
  "placecomponent|rts/LuaSynced/LuaThing.cpp|void f(CUnit* u) { u->pos.y += 1.0f@SEMI@ }|TRUE|rts/LuaSynced/LuaThing.cpp:1: writes a solid object's pos directly"
  "placebits|rts/Sim/Thing.cpp|void f(CUnit* owner) { owner->physicalState @BAR@= 4@SEMI@ }|TRUE|rts/Sim/Thing.cpp:1: writes a solid object's physicalState directly"
  "placealias|rts/Sim/MoveTypes/Thing.cpp|void f(CUnit* owner) {\n  uint32_t& bits = owner->physicalState@SEMI@\n}|TRUE|rts/Sim/MoveTypes/Thing.cpp:2: writes a solid object's physicalState directly"
  "placemid|rts/LuaSynced/LuaThing.cpp|void f(CSolidObject* object) { object->relMidPos = mid@SEMI@ }|TRUE|rts/LuaSynced/LuaThing.cpp:1: writes a solid object's relMidPos directly"
  "placevolume|rts/Sim/Features/Thing.cpp|void CFeature::Reshape()\n{\n  collisionVolume = def->collisionVolume@SEMI@\n}|TRUE|rts/Sim/Features/Thing.cpp:3: writes a solid object's collisionVolume directly"
  "placebare|rts/Sim/Units/Thing.cpp|void CUnit::Grow(float m)\n{\n  float3 pos = GetPos()@SEMI@\n  mass = m@SEMI@\n}|TRUE|rts/Sim/Units/Thing.cpp:4: writes a solid object's mass directly"
  "placeother|rts/Sim/Thing.cpp|void CProjectile::Fly() {\n  pos = next@SEMI@ radius = 2.0f@SEMI@\n}\nvoid f(P& params, D* fd) { params.heading = 1@SEMI@ fd->mass = 2.0f@SEMI@ unit->heading == 3@SEMI@ const uint32_t& b = unit->physicalState@SEMI@ }\n// unit->mass = 1@SEMI@|FALSE|"
  "placesetter|rts/Sim/Objects/SolidObject.cpp|void CSolidObject::SetHeading(short h) { heading = h@SEMI@ }|FALSE|"
  "restreceived|rts/Sim/MoveTypes/Thing.cpp|void f(CUnit* owner) { owner->speed.w = 1.0f@SEMI@ }|TRUE|rts/Sim/MoveTypes/Thing.cpp:1: writes a unit's speed directly"
  "restdirection|rts/Sim/Weapons/Thing.cpp|void f(CUnit* owner) {\n  owner->frontdir = d@SEMI@\n}|TRUE|rts/Sim/Weapons/Thing.cpp:2: writes a unit's frontdir directly"
  "restbare|rts/Sim/Units/Thing.cpp|void CUnit::Freeze()\n{\n  stunned = true@SEMI@\n}|TRUE|rts/Sim/Units/Thing.cpp:3: writes a unit's stunned directly"
  "restmovetype|rts/Sim/Units/Thing.cpp|void f(CUnit* passenger) { passenger->moveType->useHeading = false@SEMI@ }|TRUE|rts/Sim/Units/Thing.cpp:1: writes a move type's useHeading outside the move types"
  "restother|rts/Sim/Features/Thing.cpp|void CFeature::Drift() {\n  speed.x = 1.0f@SEMI@\n}\nvoid f(D& u, CUnit* unit, CGroundMoveType* mt) { u.speed = unit->speed@SEMI@ }|FALSE|"
  "restmovetypeinside|rts/Sim/MoveTypes/Thing.cpp|void f(CGroundMoveType* mt) { mt->turnRate = 1.0f@SEMI@ }|FALSE|"
)
foreach(case IN LISTS place_cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  set(name ${CMAKE_MATCH_1})
  set(fails ${CMAKE_MATCH_4})
  set(expected "${CMAKE_MATCH_5}")
  string(REPLACE "@SEMI@" ";" text "${CMAKE_MATCH_3}")
  string(REPLACE "@BAR@" "|" text "${text}")
  make_tree("${WORK}/${name}")
  file(WRITE "${WORK}/${name}/${CMAKE_MATCH_2}" "${text}\n")
  string(REPLACE "." "\\." expected "${expected}")
  string(REPLACE "(" "\\(" expected "${expected}")
  string(REPLACE ")" "\\)" expected "${expected}")
  check(${name} ${fails} "${expected}")
endforeach()
# The globals and hook records left are listed in the checked tree's
# scripts/check-layers-globals.txt, which only shrinks: a new extern object (one per
# name of a declaration, const tables and pointers to functions too) or hook record
# type fails with its line, a listed one that is gone fails, and the install calls
# may not pass their ceiling (under it the check passes and asks for a lower one).
# Functions, `extern "C"`, `extern template`, comments, strings and the bundled
# libraries are not counted. (A semicolon is written @SEMI@.)
function(check_globals name expectFailure expectText)
  execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --no-allowlist --no-draw-allowlist "${WORK}/${name}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expectFailure AND rc EQUAL 0)
    message(FATAL_ERROR "the check passed the tree '${name}', which has a planted fault:\n${out}")
  elseif(NOT expectFailure AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the check failed the tree '${name}', which has none:\n${out}")
  endif()
  if(NOT out MATCHES "${expectText}")
    message(FATAL_ERROR "${name}: expected '${expectText}' in:\n${out}")
  endif()
endfunction()

# tree | file written into it | its text | whether it fails | what the check must print
set(globals_cases
  "globalslisted|rts/Sim/Thing.cpp|#include \"Sim/Thing.h\"|FALSE|left: 1 extern global(s), 1 hook record type(s), 1 install call(s)"
  "globalnew|rts/Sim/Thing.h|#pragma once\nextern int count@SEMI@|TRUE|rts/Sim/Thing.h:2: a new global count"
  "globalnewtable|rts/Map/Table.h|#pragma once\nnamespace t {\n  extern const std::array<float, 4> a, b[2]@SEMI@\n}|TRUE|rts/Map/Table.h:3: a new global a.*rts/Map/Table.h:3: a new global b"
  "globalnewpointer|rts/Game/Shell.h|#pragma once\nextern thread_local void (*onQuit)(int)@SEMI@|TRUE|rts/Game/Shell.h:2: a new global onQuit"
  "globalnotcounted|rts/Sim/Thing.h|#pragma once\nextern \"C\" {\nextern int cCount@SEMI@\n}\nextern \"C\" int cOther@SEMI@\nextern int Count(int a)@SEMI@\nextern template class V<int>@SEMI@\n// extern int commented@SEMI@\nconst char* s = \"extern int quoted@SEMI@\"@SEMI@|FALSE|left: 1 extern global"
  "globalbundled|rts/lib/zlib/zutil.h|extern int zcount@SEMI@|FALSE|left: 1 extern global"
  "globalstale|rts/Sim/World.h|#pragma once|TRUE|check-layers-globals.txt:2: the global world of rts/Sim/World.h is gone@SEMI@ remove its line"
  "hooknew|rts/Sim/Thing.cpp|void f() { InstalledHooks<SNewHooks>().run()@SEMI@ }|TRUE|rts/Sim/Thing.cpp:1: a new hook record type SNewHooks"
  "hookmember|rts/Sim/Thing.h|#pragma once\nstruct W {\n  static void InstallHooks(const SWeaponHooks& h)@SEMI@\n}@SEMI@|TRUE|rts/Sim/Thing.h:3: a new hook record type SWeaponHooks"
  "hookstale|rts/System/Hooks.h|#pragma once|TRUE|check-layers-globals.txt:3: the hook record type SViewHooks is gone"
  "installmore|rts/Game/Menu.cpp|void g() { InstallHooks(SViewHooks{})@SEMI@ }|TRUE|2 install call(s) of hooks, more than the ceiling of 1"
  "installfewer|rts/Game/Install.cpp|void InstallHooks()\n{\n  // InstallHooks(SViewHooks{})@SEMI@\n}|FALSE|0 install call(s) of hooks, under the ceiling of 1: lower the ceiling"
  "globalsnoted|scripts/check-layers-globals.txt|install calls: 1\nglobal rts/Sim/World.h: world  # the interfaces fix it\nhooks SViewHooks|FALSE|left: 1 extern global"
  "globalstwice|scripts/check-layers-globals.txt|install calls: 1\nglobal rts/Sim/World.h: world\nglobal rts/Sim/World.h: world\nhooks SViewHooks|TRUE|check-layers-globals.txt:3: global rts/Sim/World.h: world is out of order or listed twice"
  "globalsunknown|scripts/check-layers-globals.txt|install calls: 1\nglobal rts/Sim/World.h world\nhooks SViewHooks|TRUE|check-layers-globals.txt:2: 'global rts/Sim/World.h world' is neither"
)
foreach(case IN LISTS globals_cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  set(name ${CMAKE_MATCH_1})
  set(fails ${CMAKE_MATCH_4})
  set(expected "${CMAKE_MATCH_5}")
  string(REPLACE "@SEMI@" ";" text "${CMAKE_MATCH_3}")
  string(REPLACE "@SEMI@" ";" expected "${expected}")
  make_tree("${WORK}/${name}")
  file(WRITE "${WORK}/${name}/rts/Sim/World.h" "#pragma once\nclass CWorld;\nextern CWorld* world;\n")
  file(WRITE "${WORK}/${name}/rts/System/Hooks.h" "#pragma once\ninline void Ask() { InstalledHooks<SViewHooks>().ask(); }\n")
  file(WRITE "${WORK}/${name}/rts/Game/Install.cpp" "void InstallView()\n{\n  InstallHooks(SViewHooks{});\n}\n")
  file(WRITE "${WORK}/${name}/scripts/check-layers-globals.txt"
       "install calls: 1\nglobal rts/Sim/World.h: world\nhooks SViewHooks\n")
  file(WRITE "${WORK}/${name}/${CMAKE_MATCH_2}" "${text}\n")
  string(REPLACE "." "\\." expected "${expected}")
  string(REPLACE "\\.*" ".*" expected "${expected}")
  string(REPLACE "(" "\\(" expected "${expected}")
  string(REPLACE ")" "\\)" expected "${expected}")
  check_globals(${name} ${fails} "${expected}")
endforeach()

# --help and -h print the usage and pass; an unknown option or a second folder fails
# with it, instead of being taken for the folder to check.
# arguments (comma-separated) | whether it fails | what the script must print
set(usage_cases
  "--help|FALSE|Usage: check-layers\\.py \\[--no-allowlist\\]"
  "-h|FALSE|--no-allowlist checks the layers"
  "--no-allowlist,--bogus|TRUE|unknown option --bogus.*Usage: check-layers\\.py"
  "one,two|TRUE|one folder to check, not 2.*Usage: check-layers\\.py"
)
foreach(case IN LISTS usage_cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  string(REPLACE "," ";" arguments "${CMAKE_MATCH_1}")
  set(fails ${CMAKE_MATCH_2})
  set(expected "${CMAKE_MATCH_3}")
  execute_process(COMMAND "${PYTHON}" "${SCRIPT}" ${arguments} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(fails AND rc EQUAL 0)
    message(FATAL_ERROR "check-layers.py ${arguments} passed:\n${out}")
  elseif(NOT fails AND NOT rc EQUAL 0)
    message(FATAL_ERROR "check-layers.py ${arguments} failed:\n${out}")
  endif()
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "check-layers.py ${arguments}: expected '${expected}' in:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
