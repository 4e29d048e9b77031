#!/usr/bin/env python3
"""Fails when a source file includes, or a library links, something of a higher layer.

The layers, lowest first (LAYERS below), one line each, naming folders only: each
folder holds one layer, so a file's path tells its layer. A file may include
headers of its own layer and of lower ones, and a library may link libraries of
its own layer and of lower ones; a higher layer reaches down, a lower one calls up
only through hooks that the higher layer installs. Every path under rts/ and
tools/ belongs to the layer of its longest listed folder; a new file goes into the
folder of its layer, and a file no folder covers (one put directly in rts/, say)
fails the check until it is moved.

- the deterministic float library (rts/streflop) depends on nothing;
- the system services (rts/System, with the sound system's interface and the GL-free
  vertex layouts) sit on the float library;
- the bundled libraries (rts/lib, and the downloader tools/dovrel, which the
  engine's Lua libraries drive through its C interface) never use the engine;
- the engine, in ordered steps: the records shared by the protocol, the
  simulation and the shell (rts/Records: the start script's setup, the command
  record, the key records); the Lua hosting core with the event bus (rts/LuaHosting);
  the simulation (rts/Sim, with the model readers in rts/Sim/Models, and rts/Map);
  networking (rts/Net, and the saves and replays of rts/Net/Save); the AI interface;
  the composition root that builds the simulated world (rts/World); the synced Lua
  handles and their API (rts/LuaSynced); rendering (rts/Rendering, the terrain's
  drawers in rts/Rendering/Map); sound (rts/Sound); the unsynced Lua handles and
  their API (rts/LuaUnsynced); input and the interface (rts/Interface); the
  program shell (rts/Game);
- the tools (the rest of tools/: the lobby library) build on the engine.

A library's layer is the highest layer of its sources; its sources lie in the
folder of the CMakeLists.txt that declares it, or in subfolders without one.
Libraries are read from every CMakeLists.txt (tarnel_add_library with its
SOURCES and LIBS, target_sources, target_link_libraries).

Today's crossings are listed in ALLOWED with their reasons. The list only
shrinks: a crossing is mended, never added, and an entry that no longer matches
anything fails the check until it is removed.

The simulation (rts/Sim, rts/Map) also never reads the local player's globals
(`gu`, Records/Setup/GlobalUnsynced.h), outside comments and strings: what it
answers for a viewer takes the viewer as an argument.

Quoted includes that name no file of the tree (nor a generated header) are
reported; so are angle includes that start like a folder of rts/ and resolve
to nothing. Other angle includes are outside headers.
Tests and benchmarks sit above all of them and are not checked.
The simulation's files also hold no drawing: no draw flags, no draw calls, no GL or
EGL include and no camera, outside comments and strings. Today's files with such
hits are listed in check-layers-draw-allowed.txt beside this script, which only
shrinks as its stale lines fail; --draw-counts prints the hits per kind.
A solid object's place (its position, heading, footprint, radius, move class, mass,
physical state, ally team, mid offset and collision volume) is written only by its own setters, in
rts/Sim/Objects: the passes that read a copy of it rely on every write going
through them. A write of one of those fields elsewhere under rts/ fails: through a
name that holds a unit, feature or solid object (PLACE_RECEIVERS), or bare inside a
member function of a solid-object class (PLACE_CLASSES).
The other fields a resting ground unit's move passes compare with its rest record (its
directions, velocity, collidable state, push blocking, and the unit's transport, stun,
build, death, control and move-type fields) are written only through the setters of
rts/Sim/Objects and rts/Sim/Units/Unit.h, which wake its rest flag: a write of one of
them through `->` on such a name, or bare in a unit class's member function, fails. A
move type's fields are written only in rts/Sim/MoveTypes, where every member that
changes them from outside the movement systems' passes wakes the owner.
The globals and hook records that remain only go: scripts/check-layers-globals.txt of
the checked tree lists every `extern` object declaration (one line per declared name,
const tables, thread_local objects and pointers to functions included; functions,
`extern template` and what `extern "C"` declares are not counted), every hook record
type (T of `InstalledHooks<T>`, or the record a class's own `InstallHooks(const T&)`
takes) and a ceiling on the calls of InstallHooks, all counted in rts/ and tools/
outside the float library, the bundled libraries (rts/lib, tools/dovrel), comments
and strings; tests and benchmarks are not counted. A global or hook record type the file lacks fails,
a listed one that is gone fails until its line is removed, more calls than the
ceiling fail, and fewer ask for a lower ceiling. Every run prints how many are left.
--no-allowlist checks the layers without ALLOWED's crossings, --no-draw-allowlist the
drawing without that file (trees made by the tests use both).
--draw-counts prints the simulation's drawing hits per kind; -h or --help prints this.
Usage: check-layers.py [--no-allowlist] [--no-draw-allowlist] [--draw-counts] [ROOT]
"""
import os
import re
import sys

LAYERS = [
    ("float library", ["rts/streflop"]),
    ("system services", ["rts/System"]),
    ("bundled libraries", ["rts/lib", "tools/dovrel"]),
    # the start script's setup, the command record, and the key names, sets and chains
    # that the protocol's action record carries
    ("shared records", ["rts/Records"]),
    # memory pools, helpers, restricted libraries, constant tables, the game-data parser
    # and its readers (the map parser among them), the option reads and the event bus
    ("Lua hosting core", ["rts/LuaHosting"]),
    ("simulation", ["rts/Map", "rts/Sim"]),
    ("networking", ["rts/Net"]),
    ("AI interface", ["rts/ExternalAI"]),
    # builds every synced service, the AI event handler among them
    ("world's composition root", ["rts/World"]),
    # below drawing, so that no synced script can reach a drawer
    ("synced Lua handles and API", ["rts/LuaSynced"]),
    ("rendering", ["rts/Rendering"]),
    ("sound", ["rts/Sound"]),
    # above drawing: the unsynced halves, the user interface's handle and the unsynced API
    ("unsynced Lua handles and API", ["rts/LuaUnsynced"]),
    # the interface, the selection and groups, input, menus, documents, the saved-game
    # handlers (they reach the local selection) and the Lua handles' input receiver
    ("input and interface", ["rts/Interface"]),
    # the shell, with the unsynced API's functions that reach the game, the camera and the
    # window, and the synced state dumps, which read every subsystem and the game's identity
    ("program shell", ["rts/Game"]),
    ("tools", ["tools"]),
]

# Today's crossings: (file or library, what it includes or links, why). Mend them, never add to them.
ALLOWED = []

# Headers the build generates, with the folder whose layer they belong to.
GENERATED = {
    "Rendering/GL/GLFunctionTable.h": "rts/Rendering/GL",
    "Rendering/GL/GLFunctionMacros.h": "rts/Rendering/GL",
}
# Include folders that libraries add beyond rts/ (target_include_directories ... PUBLIC).
INCLUDE_DIRS = ["rts", "tools/dovrel/src", "."]

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
COMMAND = re.compile(r"\b(tarnel_add_library|target_link_libraries|target_sources|set)\s*\(([^()]*)\)", re.S)
LINK_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"}


def layer_of(path):
    """Index and name of the layer of a path relative to the root, or None."""
    best = None
    stem = os.path.splitext(path)[0]
    for index, (name, prefixes) in enumerate(LAYERS):
        for prefix in prefixes:
            if prefix.endswith("*"):
                # a family of files in one folder: "rts/Lua/LuaSynced*" is every LuaSynced... file
                hit = os.path.dirname(path) == os.path.dirname(prefix) and stem.startswith(prefix[:-1])
            else:
                hit = path == prefix or path.startswith(prefix + "/") or stem == prefix
            if hit:
                if best is None or len(prefix) > best[2]:
                    best = (index, name, len(prefix))
    return None if best is None else best[:2]


def resolve(root, source, include):
    """The included file relative to the root, or None when the tree has no such file."""
    for base in [os.path.dirname(source)] + INCLUDE_DIRS:
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    if include in GENERATED:
        return os.path.join(GENERATED[include], os.path.basename(include))
    return None


def project_folders(root):
    """The top folders under rts/, which an angle include must not start with unresolved."""
    top = os.path.join(root, "rts")
    return {d for d in os.listdir(top) if os.path.isdir(os.path.join(top, d))} if os.path.isdir(top) else set()


def check_includes(root, allowed, used, errors):
    folders = project_folders(root)
    for top in ("rts", "tools"):
        for dirpath, _, files in sorted(os.walk(os.path.join(root, top))):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                source = os.path.relpath(os.path.join(dirpath, file), root)
                own = layer_of(source)
                if own is None:
                    errors.append(f"{source}: no layer covers this file; move it into its layer's folder (LAYERS in {__file__})")
                    continue
                with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if match:
                            check_include(root, source, number, own, match, folders, allowed, used, errors)


def check_include(root, source, number, own, match, folders, allowed, used, errors):
    quote, include = match.group(1), match.group(2)
    target = resolve(root, source, include)
    if target is None:
        if quote == '"' or include.split("/")[0] in folders:
            errors.append(f"{source}:{number}: cannot resolve the include {include}")
        return
    theirs = layer_of(target)
    if theirs is None or theirs[0] <= own[0]:
        return
    if (source, target) in allowed:
        used.add((source, target))
        return
    errors.append(f"{source}:{number}: the {own[1]} include {target} of the {theirs[1]}")


def without_comments(text):
    """CMake text with its comments dropped ("#" outside double quotes to the line's end)."""
    lines = []
    for line in text.splitlines():
        quoted = False
        for index, char in enumerate(line):
            if char == '"':
                quoted = not quoted
            elif char == "#" and not quoted:
                line = line[:index]
                break
        lines.append(line)
    return "\n".join(lines)


def cmake_words(body, variables):
    """The arguments of one CMake command with its variables expanded."""
    words = []
    for word in body.split():
        word = word.replace("${CMAKE_CURRENT_SOURCE_DIR}/", "")
        reference = re.fullmatch(r"\$\{(\w+)\}", word)
        if reference:
            words.extend(variables.get(reference.group(1), []))
        else:
            words.append(word)
    return words


def read_libraries(root):
    """{library: (folder, [source paths], [linked names])} from every CMakeLists.txt."""
    libraries = {}
    for top in ("rts", "tools"):
        for dirpath, _, files in sorted(os.walk(os.path.join(root, top))):
            if "CMakeLists.txt" not in files:
                continue
            folder = os.path.relpath(dirpath, root)
            with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as text:
                content = without_comments(text.read())
            variables = {}
            for command, body in COMMAND.findall(content):
                words = cmake_words(body, variables)
                if not words:
                    continue
                if command == "set":
                    variables[words[0]] = words[1:]
                elif command == "tarnel_add_library":
                    part, sources, links = None, [], []
                    for word in words[1:]:
                        if word in ("SOURCES", "LIBS", "REGISTRATIONS"):
                            part = word
                        elif part == "SOURCES":
                            sources.append(word)
                        elif part == "LIBS":
                            links.append(word)
                    libraries[words[0]] = (folder, [os.path.normpath(os.path.join(folder, s)) for s in sources], links)
                elif words[0] in libraries:
                    entry = libraries[words[0]]
                    rest = [w for w in words[1:] if w not in LINK_SCOPES]
                    if command == "target_sources":
                        entry[1].extend(os.path.normpath(os.path.join(folder, s)) for s in rest)
                    else:
                        entry[2].extend(rest)
    return libraries


def check_libraries(root, allowed, used, errors):
    libraries = read_libraries(root)
    folders_with_cmake = {folder for folder, _, _ in libraries.values()}
    layers = {}
    for name, (folder, sources, _) in libraries.items():
        best = None
        for source in sources:
            if "$" in source:
                continue  # generated in the build folder
            inside = os.path.relpath(source, folder)
            owner = os.path.dirname(source)
            while owner != folder and owner not in folders_with_cmake and owner:
                owner = os.path.dirname(owner)
            if inside.startswith("..") or owner != folder:
                errors.append(f"{folder}/CMakeLists.txt: {name} builds {source}, which another folder's "
                              "library should hold")
            layer = layer_of(source)
            if layer is not None and (best is None or layer[0] > best[0]):
                best = layer
        layers[name] = best
    for name, (folder, _, links) in sorted(libraries.items()):
        own = layers[name]
        for link in links:
            theirs = layers.get(link)
            if own is None or theirs is None or theirs[0] <= own[0]:
                continue
            if (name, link) in allowed:
                used.add((name, link))
                continue
            errors.append(f"{folder}/CMakeLists.txt: {name} of the {own[1]} links {link} of the {theirs[1]}")


# The simulation never asks who the local player is: what an unsynced question needs
# of the viewer (its ally team, a full view, the player's number) comes as an argument
# from the caller above, or the question moves there.
BLIND_FOLDERS = ["rts/Sim", "rts/Map"]
LOCAL_PLAYER_HEADER = "Records/Setup/GlobalUnsynced.h"
LOCAL_PLAYER_NAME = re.compile(r"\bgu\b")
RAW_STRING = re.compile(r'R"([^()\\ ]{0,16})\(')


def code_lines(text, keep_strings=False):
    """The lines of C++ text with comments and string and character literals blanked
    (keep_strings: the language names of `extern "C"` kept, other literals emptied)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = RAW_STRING.match(text, i) if c == "R" and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) else None
        if raw:
            end = text.find(")" + raw.group(1) + '"', raw.end())
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if keep_strings:
                # a language name stays (`extern "C"`); other literals keep their quotes only
                out.append(text[i:j + 1] if text[i + 1:j] in ("C", "C++") else c + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out).split("\n")


def check_local_player_reads(root, errors):
    """Refuses every read of the local player's globals (`gu`) in the simulation."""
    for folder in BLIND_FOLDERS:
        for dirpath, _, files in sorted(os.walk(os.path.join(root, folder))):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                source = os.path.relpath(os.path.join(dirpath, file), root)
                with open(os.path.join(root, source), encoding="utf-8", errors="replace") as handle:
                    text = handle.read()
                for number, line in enumerate(text.splitlines(), 1):
                    match = INCLUDE.match(line)
                    if match and match.group(2) == LOCAL_PLAYER_HEADER:
                        errors.append(f"{source}:{number}: the simulation includes {LOCAL_PLAYER_HEADER}, "
                                      "the local player's globals")
                for number, line in enumerate(code_lines(text), 1):
                    if LOCAL_PLAYER_NAME.search(line):
                        errors.append(f"{source}:{number}: the simulation reads the local player's globals (gu); "
                                      "pass the viewer in as an argument or read it in the unsynced caller")


# The simulation holds no drawing: no draw flags on its objects, no draw calls, no GL
# and no camera. What a drawer needs of an object lives in the drawer's own record.
# Today's hits are listed per file, with their kinds, in DRAW_ALLOWED_FILE; the list only
# shrinks, and a line whose file or kind no longer hits fails until it is removed.
DRAW_ALLOWED_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers-draw-allowed.txt")
DRAW_STATE_CODE = [
    ("draw flag", re.compile(r"\b(drawFlag|previousDrawFlag|noDraw|luaDraw|engineDrawMask)\b")),
    ("draw call", re.compile(r"\bDraw\w*\s*\(")),
    ("camera", re.compile(r"\bCCamera\b|\bcamera\s*(\.|->)")),
]
DRAW_STATE_INCLUDES = [
    ("GL include", re.compile(r"^(Rendering/GL/|GL/|EGL/|SDL_opengl)")),
    ("camera", re.compile(r"(^|/)Camera(\.h|/)")),
]
INCLUDE_DIRECTIVE = re.compile(r"^\s*#\s*include\b")


def read_draw_allowed(path, errors):
    """{file: {kind}} from the allow-list: one sorted line per file, "path: kind, kind"."""
    allowed = {}
    if not os.path.isfile(path):
        return allowed
    previous = ""
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            source, _, kinds = line.partition(":")
            source = source.strip()
            if source <= previous:
                errors.append(f"{path}:{number}: {source} is out of order or listed twice; one sorted line per file")
            previous = max(previous, source)
            allowed[source] = {k.strip() for k in kinds.split(",") if k.strip()}
    return allowed


def draw_state_hits(text):
    """(line number, kind, matched text) for each draw-state hit in C++ text."""
    hits = []
    raw = text.splitlines()
    for number, line in enumerate(code_lines(text), 1):
        if INCLUDE_DIRECTIVE.match(line) and number <= len(raw):
            # the include's name is a string, blanked in the code line: read it from the raw line
            match = INCLUDE.match(raw[number - 1])
            if match:
                for kind, pattern in DRAW_STATE_INCLUDES:
                    if pattern.search(match.group(2)):
                        hits.append((number, kind, match.group(2)))
                        break
            continue
        for kind, pattern in DRAW_STATE_CODE:
            match = pattern.search(line)
            if match:
                hits.append((number, kind, match.group(0).rstrip("(.-> \t")))
    return hits


def check_draw_state(root, allowed, errors, counts):
    """Refuses draw state, draw calls, GL and the camera in the simulation layer's files."""
    used = {}
    for folder in BLIND_FOLDERS:
        for dirpath, _, files in sorted(os.walk(os.path.join(root, folder))):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                source = os.path.relpath(os.path.join(dirpath, file), root)
                layer = layer_of(source)
                if layer is None or layer[1] != "simulation":
                    continue
                with open(os.path.join(root, source), encoding="utf-8", errors="replace") as handle:
                    hits = draw_state_hits(handle.read())
                for number, kind, what in hits:
                    counts.setdefault(kind, [0, set()])
                    counts[kind][0] += 1
                    counts[kind][1].add(source)
                    if kind in allowed.get(source, ()):
                        used.setdefault(source, set()).add(kind)
                        continue
                    errors.append(f"{source}:{number}: the simulation holds drawing ({kind}: {what}); "
                                  "keep it in the drawer's own record or the rendering layer")
    for source in sorted(allowed):
        for kind in sorted(allowed[source] - used.get(source, set())):
            errors.append(f"{DRAW_ALLOWED_FILE}: {source} no longer has a {kind}; remove it from the list")


# What the simulation's passes read of a solid object's place; only the setters of
# PLACE_WRITERS write it. Writes through other names (a load record's `params.pos`, a
# definition's `fd->mass`) are other records' and pass; so do the simulation's tests.
PLACE_FIELDS = ("pos", "heading", "xsize", "zsize", "footprint", "radius", "sqRadius", "moveDef", "mass",
                "physicalState", "allyteam", "relMidPos", "collisionVolume")
PLACE_WRITERS = ("rts/Sim/Objects/SolidObject.h", "rts/Sim/Objects/SolidObject.cpp",
                 "rts/Sim/Objects/WorldObject.h", "rts/Sim/Objects/WorldObject.cpp")
# The names code gives the units, features and solid objects it changes.
PLACE_RECEIVERS = ("this", "owner", "unit", "u", "object", "obj", "feature", "f", "so", "solid", "transportee",
                   "transporter", "passenger", "builder", "target", "attacker", "victim", "collider", "collidee",
                   "pusher", "pushee", "wreck")
# Classes whose member functions write their own place bare.
PLACE_CLASSES = ("CSolidObject", "CUnit", "CFeature", "CBuilding", "CFactory", "CBuilder", "CExtractorBuilding")
_PLACE_NAME = r"\b(" + "|".join(PLACE_FIELDS) + r")\b(\s*\.\s*[xyz]\b)?"
_PLACE_ASSIGN = r"\s*(?:[-+*/|&^]|<<|>>)?=(?!=)"
PLACE_RECEIVED_WRITE = re.compile(r"(?<![\w.>])(" + "|".join(PLACE_RECEIVERS) + r")\s*(?:->|\.)\s*" + _PLACE_NAME +
                                  r"(?:" + _PLACE_ASSIGN + r"|\s*(?:\+\+|--))")
PLACE_RECEIVED_STEP = re.compile(r"(?:\+\+|--)\s*(" + "|".join(PLACE_RECEIVERS) + r")\s*(?:->|\.)\s*" + _PLACE_NAME)
PLACE_BARE_WRITE = re.compile(r"(?<![\w.>:])" + _PLACE_NAME + _PLACE_ASSIGN)
# A declaration of a local or member of that name: a type (or a comma of a declarator list) before it.
PLACE_DECLARATION = re.compile(r"(\b(float3|float|int|int2|short|bool|auto|unsigned|uint32_t|size_t|std::size_t|"
                               r"int16_t|double|MoveDef)\b[\s*&]*|[&*]\s*|,\s*|\(\s*)$")
# A writable alias of a field: a reference bound to it, or its address in a pointer to non-const.
PLACE_RECEIVED_ALIAS = re.compile(r"(?<!const )(?<![\w:])(?:[A-Za-z_][\w:<>]*)\s*(?:&\s*\w+\s*=\s*|\*\s*\w+\s*=\s*&\s*)(" +
                                  "|".join(PLACE_RECEIVERS) + r")\s*(?:->|\.)\s*\b(" + "|".join(PLACE_FIELDS) +
                                  r")\b(?!\s*(?:\.|->|\(|\[))")
PLACE_MEMBER_START = re.compile(r"^[A-Za-z_][\w:<>,\s*&]*?\b(C\w+)::~?\w+\s*\(")


# What a resting ground unit's passes compare besides the place; their setters wake the unit.
REST_FIELDS = ("frontdir", "rightdir", "updir", "speed", "collidableState", "blockEnemyPushing", "stunned",
               "beingBuilt", "upright", "isDead", "requestRemoveUnloadTransportId", "unloadingTransportId",
               "loadingTransportId", "transporter", "fpsControlPlayer", "moveType", "prevMoveType", "unitDef")
REST_WRITERS = PLACE_WRITERS + ("rts/Sim/Units/Unit.h",)
# Features keep their own velocity and collidable-state writers: no ground unit rests on them.
REST_RECEIVERS = tuple(r for r in PLACE_RECEIVERS if r not in ("feature", "f", "wreck"))
REST_CLASSES = tuple(c for c in PLACE_CLASSES if c != "CFeature")
_REST_NAME = r"\b(" + "|".join(REST_FIELDS) + r")\b(\s*\.\s*[xyzw]\b)?"
REST_RECEIVED_WRITE = re.compile(r"(?<![\w.>])(" + "|".join(REST_RECEIVERS) + r")\s*->\s*" + _REST_NAME +
                                 r"(?:" + _PLACE_ASSIGN + r"|\s*(?:\+\+|--))")
REST_BARE_WRITE = re.compile(r"(?<![\w.>:])" + _REST_NAME + _PLACE_ASSIGN)
# A move type's fields (the base class's and the ground move type's), written through the
# names code gives move types.
MOVE_FIELDS = ("goalPos", "oldPos", "oldSlowUpdatePos", "progressState", "maxSpeed", "maxSpeedDef", "maxWantedSpeed",
               "maneuverLeash", "waterline", "useHeading", "useWantedSpeed", "currWayPoint", "nextWayPoint",
               "earlyCurrWayPoint", "earlyNextWayPoint", "waypointDir", "flatFrontDir", "lastAvoidanceDir",
               "mainHeadingPos", "skidRotVector", "turnRate", "turnSpeed", "turnAccel", "accRate", "decRate",
               "myGravity", "maxReverseDist", "minReverseAngle", "maxReverseSpeed", "sqSkidSpeedMult",
               "wantedSpeed", "currentSpeed", "deltaSpeed", "currWayPointDist", "prevWayPointDist", "goalRadius",
               "ownerRadius", "extraRadius", "skidRotSpeed", "skidRotAccel", "resultantForces",
               "forceFromMovingCollidees", "forceFromStaticCollidees", "pathID", "nextPathId", "deletePathId",
               "numIdlingUpdates", "numIdlingSlowUpdates", "wantedHeading", "minScriptChangeHeading",
               "wantRepathFrame", "lastRepathFrame", "bestLastWaypointDist", "bestReattemptedLastWaypointDist",
               "setHeading", "setHeadingDir", "limitSpeedForTurning", "oldSpeed", "newSpeed", "atGoal",
               "atEndOfPath", "wantRepath", "lastWaypoint", "reversing", "idling", "pushResistant",
               "pushResistanceBlockActive", "canReverse", "useMainHeading", "useRawMovement", "pathingFailed",
               "pathingArrived", "positionStuck", "forceStaticObjectCheck", "avoidingUnits")
MOVE_RECEIVED_WRITE = re.compile(r"(?<![\w.])(moveType|prevMoveType|mt|gmt|amt|groundMoveType)\s*->\s*\b(" +
                                 "|".join(MOVE_FIELDS) + r")\b(?:\s*\.\s*[xyz]\b|\s*\[[^]]*\])?(?:" +
                                 _PLACE_ASSIGN + r"|\s*(?:\+\+|--))")


def lines_with_owner(text):
    """(line number, line, class) for each code line, the class being the one whose member
    function the line stands in at file level (None outside one)."""
    owner = None
    for number, line in enumerate(code_lines(text), 1):
        start = PLACE_MEMBER_START.match(line)
        if start:
            owner = start.group(1)
        elif line.startswith("}"):
            owner = None
        yield number, line, owner


def bare_write_hits(line, number, pattern):
    """Writes of a member by its bare name in a member function, leaving out declarations."""
    return [(number, match.group(1)) for match in pattern.finditer(line)
            if not PLACE_DECLARATION.search(line[:match.start()])]


def rest_write_hits(text):
    """(line number, field) for each write of a field a resting ground unit's passes compare."""
    hits = []
    for number, line, owner in lines_with_owner(text):
        for match in REST_RECEIVED_WRITE.finditer(line):
            hits.append((number, match.group(2)))
        if owner in REST_CLASSES:
            hits += bare_write_hits(line, number, REST_BARE_WRITE)
    return hits


def move_write_hits(text):
    """(line number, field) for each write of a move type's field through a move type's name."""
    return [(number, match.group(2)) for number, line in enumerate(code_lines(text), 1)
            for match in MOVE_RECEIVED_WRITE.finditer(line)]


def place_write_hits(text):
    """(line number, field) for each write of a solid object's place in C++ text."""
    hits = []
    for number, line, owner in lines_with_owner(text):
        for pattern in (PLACE_RECEIVED_WRITE, PLACE_RECEIVED_STEP, PLACE_RECEIVED_ALIAS):
            for match in pattern.finditer(line):
                hits.append((number, match.group(2)))
        if owner in PLACE_CLASSES:
            hits += bare_write_hits(line, number, PLACE_BARE_WRITE)
    return hits


def check_place_writes(root, errors):
    """Refuses writes of a solid object's place outside its setters."""
    for dirpath, dirs, files in os.walk(os.path.join(root, "rts")):
        dirs[:] = sorted(d for d in dirs if os.path.relpath(os.path.join(dirpath, d), root) != "rts/lib")
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            source = os.path.relpath(os.path.join(dirpath, file), root).replace(os.sep, "/")
            if source in PLACE_WRITERS:
                continue
            with open(os.path.join(root, source), encoding="utf-8", errors="replace") as handle:
                text = handle.read()
            for number, field in place_write_hits(text):
                errors.append(f"{source}:{number}: writes a solid object's {field} directly; "
                              "go through its setter, which keeps every copy of the place in step")
            if source not in REST_WRITERS:
                for number, field in rest_write_hits(text):
                    errors.append(f"{source}:{number}: writes a unit's {field} directly; go through its "
                                  "setter, which wakes a resting unit's move passes")
                if not source.startswith("rts/Sim/MoveTypes/"):
                    for number, field in move_write_hits(text):
                        errors.append(f"{source}:{number}: writes a move type's {field} outside the move "
                                      "types; go through its member, which wakes a resting unit's move passes")


# The globals and hook records left (see the doc above), read from the checked tree. Text
# after "#" on a line of the file is a note: which globals the interfaces fix, and so stay.
GLOBALS_FILE = os.path.join("scripts", "check-layers-globals.txt")
# the float library and the bundled libraries are others' code, wherever their folders lie
GLOBALS_SKIPPED_LAYERS = ("float library", "bundled libraries")
HOOKS_HEADER = "rts/System/InstalledHooks.h"
EXTERN = re.compile(r"\bextern\b")
EXTERN_LANGUAGE = re.compile(r'\bextern\s*"[^"]*"\s*(\{)?')
HOOK_READ = re.compile(r"\bInstalledHooks\s*<\s*([\w:]+)\s*>")
HOOK_MEMBER_INSTALL = re.compile(r"\bInstallHooks\s*\(\s*const\s+([\w:]+)\s*&")
INSTALL_CALL = re.compile(r"(\bvoid\s+(?:[\w:]+::)?)?\bInstallHooks\s*\(")


def matching_close(text, start, open_char, close_char):
    """The index just past the bracket closing the one at start (the end of the text if none)."""
    depth = 0
    for index in range(start, len(text)):
        if text[index] == open_char:
            depth += 1
        elif text[index] == close_char:
            depth -= 1
            if depth == 0:
                return index + 1
    return len(text)


def split_top_level(text):
    """The parts of a declaration between its commas outside brackets and template arguments."""
    parts, depth, start = [], 0, 0
    for index, char in enumerate(text):
        if char in "([{<":
            depth += 1
        elif char in ")]}>":
            depth -= 1
        elif char == "," and depth == 0:
            parts.append(text[start:index])
            start = index + 1
    parts.append(text[start:])
    return parts


def declared_object(declarator):
    """The object a declarator names, or None for a function: `T name[4] = ...`, `T (*name)(int)`."""
    declarator = declarator.split("=")[0]
    pointer = re.search(r"\(\s*[*&]+\s*(\w+)\s*\)", declarator)
    if pointer:
        return pointer.group(1)
    head = declarator.split("[")[0]
    if "(" in head:
        return None
    names = re.findall(r"[A-Za-z_]\w*", head)
    return names[-1] if names else None


def extern_objects(text):
    """(line number, name) of each object an `extern` declaration names in C++ text."""
    code = "\n".join(code_lines(text, keep_strings=True))
    skipped = []
    for match in EXTERN_LANGUAGE.finditer(code):
        if match.group(1):
            skipped.append((match.start(), matching_close(code, match.start(1), "{", "}")))
        else:
            skipped.append((match.start(), code.find(";", match.end()) + 1 or len(code)))
    found = []
    for match in EXTERN.finditer(code):
        if any(start <= match.start() < end for start, end in skipped):
            continue
        end = code.find(";", match.end())
        declaration = code[match.end():len(code) if end < 0 else end]
        if re.match(r"\s*template\b", declaration):
            continue
        number = code.count("\n", 0, match.start()) + 1
        for declarator in split_top_level(declaration):
            name = declared_object(declarator)
            if name is not None:
                found.append((number, name))
    return found


def hook_uses(text):
    """(line number, type) of each hook record type a file reads or a class installs, and its
    number of install calls."""
    types, calls = [], 0
    for number, line in enumerate(code_lines(text), 1):
        types += [(number, m.group(1)) for m in HOOK_READ.finditer(line)]
        types += [(number, m.group(1)) for m in HOOK_MEMBER_INSTALL.finditer(line)]
        calls += sum(1 for m in INSTALL_CALL.finditer(line) if not m.group(1))
    return types, calls


def count_globals(root):
    """{(path, name): line}, {type: (path, line)} and the install calls of the tree."""
    globals_found, hooks, calls = {}, {}, 0
    for top in ("rts", "tools"):
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                source = os.path.relpath(os.path.join(dirpath, file), root).replace(os.sep, "/")
                layer = layer_of(source)
                if source == HOOKS_HEADER or (layer is not None and layer[1] in GLOBALS_SKIPPED_LAYERS):
                    continue
                with open(os.path.join(root, source), encoding="utf-8", errors="replace") as handle:
                    text = handle.read()
                # most files hold neither: skip their second read
                for number, name in extern_objects(text) if "extern" in text else ():
                    globals_found.setdefault((source, name), number)
                types, file_calls = hook_uses(text) if "InstallHooks" in text or "InstalledHooks" in text else ([], 0)
                for number, name in types:
                    hooks.setdefault(name, (source, number))
                calls += file_calls
    return globals_found, hooks, calls


def read_globals_file(path, errors):
    """{(path, name): line}, {type: line}, and the ceiling on install calls (None when unset)."""
    listed_globals, listed_hooks, ceiling = {}, {}, None
    if not os.path.isfile(path):
        return listed_globals, listed_hooks, ceiling
    previous = {}
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            kind, _, rest = line.partition(" ")
            rest = rest.strip()
            if kind == "global" and ":" in rest:
                source, _, name = rest.partition(":")
                key = (source.strip(), name.strip())
                table = listed_globals
            elif kind == "hooks" and rest:
                key = rest
                table = listed_hooks
            elif line.startswith("install calls:") and line[len("install calls:"):].strip().isdigit():
                if ceiling is not None:
                    errors.append(f"{path}:{number}: a second install-call ceiling")
                ceiling = int(line[len("install calls:"):].strip())
                continue
            else:
                errors.append(f"{path}:{number}: '{line}' is neither 'global PATH: NAME', 'hooks TYPE' "
                              "nor 'install calls: N'")
                continue
            if key in table or key < previous.get(kind, key):
                errors.append(f"{path}:{number}: {line} is out of order or listed twice; one sorted line each")
            previous[kind] = key
            table[key] = number
    return listed_globals, listed_hooks, ceiling


def check_globals(root, errors):
    """Refuses a global or hook record type the globals file lacks, and the file's stale lines;
    returns the counts left."""
    path = os.path.join(root, GLOBALS_FILE)
    listed_globals, listed_hooks, ceiling = read_globals_file(path, errors)
    found_globals, found_hooks, calls = count_globals(root)
    for (source, name), number in sorted(found_globals.items()):
        if (source, name) not in listed_globals:
            errors.append(f"{source}:{number}: a new global {name}; hand it to its users as a reference from "
                          f"the root that builds them (or, moved, rename its line in {GLOBALS_FILE})")
    for name, (source, number) in sorted(found_hooks.items()):
        if name not in listed_hooks:
            errors.append(f"{source}:{number}: a new hook record type {name}; hand the lower layer a reference "
                          f"from the root that builds it (or, renamed, rename its line in {GLOBALS_FILE})")
    for (source, name), number in sorted(listed_globals.items(), key=lambda item: item[1]):
        if (source, name) not in found_globals:
            errors.append(f"{path}:{number}: the global {name} of {source} is gone; remove its line")
    for name, number in sorted(listed_hooks.items(), key=lambda item: item[1]):
        if name not in found_hooks:
            errors.append(f"{path}:{number}: the hook record type {name} is gone; remove its line")
    limit = ceiling or 0
    if calls > limit:
        errors.append(f"{path}: {calls} install call(s) of hooks, more than the ceiling of {limit}")
    elif calls < limit:
        print(f"{calls} install call(s) of hooks, under the ceiling of {limit}: lower the ceiling in {GLOBALS_FILE}")
    return len(found_globals), len(found_hooks), calls


OPTIONS = ("--no-allowlist", "--no-draw-allowlist", "--draw-counts")


def usage():
    """The usage line and the options, from this file's doc."""
    doc = __doc__.strip().splitlines()
    start = next(i for i, line in enumerate(doc) if line.startswith("--no-allowlist"))
    return "\n".join(doc[start:])


def main():
    args = sys.argv[1:]
    if "-h" in args or "--help" in args:
        print(__doc__.strip())
        return 0
    unknown = [a for a in args if a.startswith("-") and a not in OPTIONS]
    folders = [a for a in args if not a.startswith("-")]
    if unknown or len(folders) > 1:
        what = f"unknown option {unknown[0]}" if unknown else f"one folder to check, not {len(folders)}"
        print(f"check-layers.py: {what}\n{usage()}", file=sys.stderr)
        return 2
    use_allowlist = "--no-allowlist" not in args
    use_draw_allowlist = "--no-draw-allowlist" not in args
    root = os.path.abspath(folders[0] if folders else os.path.join(os.path.dirname(__file__), ".."))
    allowed = {(a, b) for a, b, _ in ALLOWED} if use_allowlist else set()
    used = set()
    errors = []
    check_includes(root, allowed, used, errors)
    check_libraries(root, allowed, used, errors)
    check_local_player_reads(root, errors)
    check_place_writes(root, errors)
    draw_counts = {}
    check_draw_state(root, read_draw_allowed(DRAW_ALLOWED_FILE, errors) if use_draw_allowlist else {}, errors, draw_counts)
    if "--draw-counts" in args:
        for kind, (lines, files) in sorted(draw_counts.items()):
            print(f"{kind}: {lines} line(s) in {len(files)} file(s)")
    externs, hooks, calls = check_globals(root, errors)
    print(f"left: {externs} extern global(s), {hooks} hook record type(s), {calls} install call(s)")
    for stale in sorted(allowed - used):
        errors.append(f"{__file__}: the allowed crossing {stale[0]} -> {stale[1]} no longer happens; remove it")
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        print(f"{len(errors)} layer fault(s); call up through a hook the higher layer installs", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
