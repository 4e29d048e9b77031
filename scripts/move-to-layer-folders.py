#!/usr/bin/env python3
"""Moves the engine's files so that each folder holds one layer.

The layer of every file is read from the layer list in scripts/check-layers.py
(LAYERS: path prefixes, file stems and families ending in "*"). A file moves when
a row of RULES names its folder and its layer: the row's target folder takes the
file, with its path below the row's folder kept (or flattened, for rows marked
so). A file that already lies in its row's target stays, so a second run finds
nothing to do. The bundled libraries (rts/lib) stay, but for a library a row names
(the float library, which is a layer of its own).

Then, in one pass over the tree:
- `git mv` of every moved file (a folder's CMakeLists.txt moves with it only when
  all the folder's files move to one folder);
- every quoted or angle include of a moved file, and every include a moved file
  can no longer resolve from its new folder, is rewritten in rts/, tools/, test/,
  AI/ and bench/ (to the path below rts/ or the other include folders);
- every CMake word naming a moved file or folder is rewritten relative to its
  CMakeLists.txt; a library whose sources leave its CMake folder for one other
  folder moves there whole, with its comment and its target commands, so every
  library keeps its name and its link list (and with the variables of the list
  that only libraries going there read, and the package lookups they need); a
  list left without a library goes;
- test folders follow the engine folder they test, when most of its files go to
  one folder; a test or a benchmark of one file follows that file where the list
  that builds it still covers the new place;
- the layer list is rewritten to folders only, and the moved paths named in
  scripts/, .ci/, docs/, the README and the layer check's test are rewritten (the
  globals list sorted again).

Before it changes anything it checks the plan: every new folder holds one layer,
no two files meet on one path, and the folder-only layer list gives every file the
layer it had. A failed check prints what failed and changes nothing.
Usage: move-to-layer-folders.py [--dry-run] [ROOT]
"""
import collections
import importlib.util
import os
import re
import subprocess
import sys

# (source folder, layer name, target folder, flatten): files of that layer whose
# longest matching source folder is this one move to the target. The layer names are
# those of the layer list; a row whose layer the list no longer has fails the run.
RULES = [
    ("rts/Game/Setup", "shared records", "rts/Records/Setup", False),
    ("rts/Game/Setup", "program shell", "rts/Game", True),
    ("rts/Sim", "shared records", "rts/Records", True),
    ("rts/Game/UI", "shared records", "rts/Records/Keys", True),
    ("rts/lib/streflop", "float library", "rts/streflop", False),
    ("rts/Lua", "Lua hosting core", "rts/LuaHosting", True),
    ("rts/Lua/Core", "Lua hosting core", "rts/LuaHosting", False),
    ("rts/Map", "Lua hosting core", "rts/LuaHosting", True),
    ("rts/System/LoadSave", "networking", "rts/Net/Save", False),
    # the replays and the saves' bytes are networking's: they go where its folder is
    ("rts/Save", "networking", "rts/Net/Save", False),
    ("rts/Sim", "world's composition root", "rts/World", True),
    ("rts/Rendering/Models", "simulation", "rts/Sim/Models", False),
    ("rts/Lua", "synced Lua handles and API", "rts/LuaSynced", True),
    ("rts/Lua/Synced", "synced Lua handles and API", "rts/LuaSynced", False),
    ("rts/System", "rendering", "rts/Rendering/Window", True),
    ("rts/Map", "rendering", "rts/Rendering/Map", False),
    ("rts/Rendering", "system services", "rts/System/GL", True),
    ("rts/System/Sound", "sound", "rts/Sound", False),
    ("rts/Lua", "unsynced Lua handles and API", "rts/LuaUnsynced", True),
    ("rts/Lua/Unsynced", "unsynced Lua handles and API", "rts/LuaUnsynced", False),
    ("rts/Game/UI", "input and interface", "rts/Interface/UI", False),
    ("rts/Game", "input and interface", "rts/Interface", False),
    ("rts/Rendering", "input and interface", "rts/Interface", True),
    ("rts/Input", "input and interface", "rts/Interface/Input", False),
    ("rts/Menu", "input and interface", "rts/Interface/Menu", False),
    ("rts/UIDocs", "input and interface", "rts/Interface/UIDocs", False),
    ("rts/Lua", "input and interface", "rts/Interface/Lua", False),
    ("rts/System/LoadSave", "input and interface", "rts/Interface/Save", False),
    ("rts/Lua", "program shell", "rts/Game/Lua", False),
    ("rts/System/Sync", "program shell", "rts/Game/Sync", True),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inl")
INCLUDE = re.compile(r'^(\s*#\s*include\s*)([<"])([^>"]+)([>"])', re.M)
INCLUDE_TOPS = ("rts", "tools", "test", "AI", "bench")
TEXT_TOPS = ("scripts", ".ci", "docs")
# texts outside those folders that name engine paths: the README, and the layer check's test,
# whose planted trees use the real layer list
TEXT_FILES = ("README.md", "test/scripts/CheckLayersTest.cmake")
CMAKE_PREFIXES = ("${CMAKE_CURRENT_SOURCE_DIR}/", "${PROJECT_SOURCE_DIR}/", "${CMAKE_SOURCE_DIR}/")
CMAKE_WORD = re.compile(r'[^\s()"#]+')
LIBRARY_CALL = re.compile(r"^tarnel_add_library\(\s*(\w+)", re.M)


class PlanError(Exception):
    pass


def load_layers(root):
    path = os.path.join(root, "scripts", "check-layers.py")
    spec = importlib.util.spec_from_file_location("check_layers", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def tracked_files(root):
    out = subprocess.run(["git", "ls-files", "-z"], cwd=root, check=True, capture_output=True).stdout
    return sorted(p for p in out.decode().split("\0") if p and os.path.isfile(os.path.join(root, p)))


def under(path, folder):
    return not folder or path == folder or path.startswith(folder + "/")


def rule_for(path, layer, rules):
    """The row of the longest source folder holding the path with the path's layer."""
    best = None
    for row in rules:
        if row[1] == layer and under(path, row[0]) and (best is None or len(row[0]) > len(best[0])):
            best = row
    return best


def target_of(path, layer, rules):
    row = rule_for(path, layer, rules)
    if row is None:
        return path
    source, _, target, flat = row
    if under(os.path.dirname(path), target) if not flat else os.path.dirname(path) == target:
        return path
    rest = os.path.basename(path) if flat else os.path.relpath(path, source)
    return os.path.join(target, rest)


def moved_library(path, rules):
    """Whether a row moves the bundled library holding the path (the float library leaves rts/lib)."""
    return any(row[0].startswith("rts/lib/") and under(path, row[0]) for row in rules)


def plan_engine_moves(files, checker, rules):
    names = [name for name, _ in checker.LAYERS]
    for row in rules:
        if row[1] not in names:
            raise PlanError(f"the rule {row[0]} -> {row[2]} names the layer '{row[1]}', which the layer list lacks")
    layers, moves = {}, {}
    for path in files:
        if not path.startswith(("rts/", "tools/")) or (path.startswith("rts/lib/") and not moved_library(path, rules)):
            continue
        if os.path.basename(path) == "CMakeLists.txt":
            continue
        layer = checker.layer_of(path)
        if layer is None:
            continue
        layers[path] = layer[1]
        new = target_of(path, layer[1], rules)
        if new != path:
            moves[path] = new
    # a folder's CMake list goes with its files when they all go to one folder
    by_folder = collections.defaultdict(set)
    for path in files:
        if path.startswith("rts/") and (not path.startswith("rts/lib/") or moved_library(path, rules)) and \
                os.path.basename(path) != "CMakeLists.txt":
            by_folder[os.path.dirname(path)].add(os.path.dirname(moves.get(path, path)))
    for path in files:
        folder = os.path.dirname(path)
        if os.path.basename(path) == "CMakeLists.txt" and folder in by_folder:
            targets = by_folder[folder]
            if len(targets) == 1 and targets != {folder}:
                moves[path] = os.path.join(targets.pop(), "CMakeLists.txt")
    return layers, moves


def plan_test_moves(files, moves):
    """Test folders follow the engine folder they mirror, when most of its direct files go to one folder."""
    destinations = collections.defaultdict(collections.Counter)
    for path in files:
        if path.startswith("rts/") and path.endswith(SOURCE_SUFFIXES):
            destinations[os.path.dirname(path)][os.path.dirname(moves.get(path, path))] += 1
    folder_moves = {}
    test_folders = sorted({os.path.dirname(p) for p in files if p.startswith("test/")})
    for folder in test_folders:
        engine = "rts" + folder[len("test"):]
        counts = destinations.get(engine)
        if not counts:
            continue
        target, count = counts.most_common(1)[0]
        if target != engine and count * 2 > sum(counts.values()):
            folder_moves[folder] = "test" + target[len("rts"):]
    test_moves = {}
    for path in files:
        if not path.startswith("test/"):
            continue
        # the deepest moved folder above the file carries it, subfolders with it
        folder = os.path.dirname(path)
        while folder and folder not in folder_moves:
            folder = os.path.dirname(folder)
        if folder:
            new = os.path.join(folder_moves[folder], os.path.relpath(path, folder))
            if new != path:
                test_moves[path] = new
    # a test (or a benchmark) of one file follows that file, found in the folder it mirrors or
    # below, into a folder that the CMake list building it still covers (rts/Lua/LuaUtils.cpp
    # went to rts/Lua/Core: test/Lua/LuaUtilsTest.cpp goes to test/Lua/Core); across lists it
    # stays, so no list names another folder's file
    test_lists = {os.path.dirname(p) for p in files if p.startswith(("test/", "bench/"))
                  and os.path.basename(p) == "CMakeLists.txt"}
    moved_stems = collections.defaultdict(set)
    for old, new in moves.items():
        if old.startswith("rts/") and old.endswith(SOURCE_SUFFIXES):
            stem = os.path.splitext(os.path.basename(old))[0]
            moved_stems[stem].add((os.path.dirname(old), os.path.dirname(new)))
    for path in files:
        name = os.path.basename(path)
        top = path.split("/")[0]
        suffix = {"test": "Test.cpp", "bench": "Bench.cpp"}.get(top)
        if suffix is None or path in test_moves or not name.endswith(suffix) or "/fuzz/" in path:
            continue
        folder = os.path.dirname(path)
        mirrored = "rts" + folder[len(top):]
        targets = {new for old, new in moved_stems.get(name[:-len(suffix)], ()) if under(old, mirrored)}
        if len(targets) != 1:
            continue
        new = os.path.join(top + next(iter(targets))[len("rts"):], name)
        owner = folder
        while owner and owner not in test_lists:
            owner = os.path.dirname(owner)
        if owner and under(new, owner) and new != path:
            test_moves[path] = new
    return test_moves


def folder_only_layers(new_layers, names, kept=None):
    """The fewest folder prefixes that give every file its layer by the longest prefix.
    kept: {folder: layer} of today's folder entries that keep their layer over their
    subfolders (a folder that only holds folders, like tools/)."""
    kept = kept or {}
    tree = collections.defaultdict(set)       # folder -> layers of the files below it
    direct = collections.defaultdict(set)     # folder -> layers of its own files
    counts = collections.defaultdict(collections.Counter)
    children = collections.defaultdict(set)
    for path, layer in new_layers.items():
        folder = os.path.dirname(path)
        direct[folder].add(layer)
        parts = folder.split("/")
        for i in range(1, len(parts) + 1):
            sub = "/".join(parts[:i])
            tree[sub].add(layer)
            counts[sub][layer] += 1
            if i > 1:
                children["/".join(parts[:i - 1])].add(sub)
    mixed = sorted(f for f, layers in direct.items() if len(layers) > 1)
    if mixed:
        raise PlanError("these folders would hold more than one layer: " +
                        "; ".join(f"{f} ({', '.join(sorted(direct[f]))})" for f in mixed))
    entries = collections.defaultdict(list)

    def walk(folder, inherited):
        layers = tree[folder]
        if len(layers) == 1:
            (own,) = layers
        elif direct.get(folder):
            (own,) = direct[folder]
        elif kept.get(folder) in layers:
            own = kept[folder]
        elif inherited in layers or "/" not in folder:
            own = inherited
        else:
            # a folder of subfolders only takes the layer most of them share when that saves entries
            plurality = collections.Counter(next(iter(tree[c])) if len(tree[c]) == 1 else None
                                            for c in children[folder])
            common, shared = plurality.most_common(1)[0]
            own = common if common is not None and shared >= 3 else inherited
        if own != inherited:
            entries[own].append(folder)
        if len(layers) > 1:
            for child in sorted(children[folder]):
                walk(child, own)

    for top in sorted(f for f in tree if "/" not in f):
        walk(top, None)
    return [(name, sorted(entries.get(name, []))) for name in names]


def prefix_layer(path, layer_list):
    best = None
    for name, prefixes in layer_list:
        for prefix in prefixes:
            if under(path, prefix) and (best is None or len(prefix) > best[1]):
                best = (name, len(prefix))
    return None if best is None else best[0]


def include_bases(source):
    bases = [os.path.dirname(source), "rts", "tools/dovrel/src", "."]
    if source.startswith(("test/", "bench/")):
        bases += ["test", "bench"]
    return bases


def resolve(include, source, exists):
    for base in include_bases(source):
        candidate = os.path.normpath(os.path.join(base, include))
        if candidate in exists:
            return candidate
    return None


def include_text(target, source, exists):
    """How the source names the target in the new tree: below an include folder, else relative."""
    for base in ["rts", "tools/dovrel/src", "test", "bench"]:
        if under(target, base):
            text = os.path.relpath(target, base)
            if resolve(text, source, exists) == target:
                return text
    return os.path.relpath(target, os.path.dirname(source))


def plan_includes(root, files, moves, old_exists, new_exists):
    """{new path of the file: [(old include, new include)]} and the rewritten texts."""
    edits, texts = {}, {}
    for path in files:
        if not path.startswith(tuple(t + "/" for t in INCLUDE_TOPS)) or not path.endswith(SOURCE_SUFFIXES):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="surrogateescape") as handle:
            text = handle.read()
        new_path = moves.get(path, path)
        changes = []

        def mend(match):
            include = match.group(3)
            target = resolve(include, path, old_exists)
            if target is None:
                return match.group(0)
            new_target = moves.get(target, target)
            if resolve(include, new_path, new_exists) == new_target:
                return match.group(0)
            replacement = include_text(new_target, new_path, new_exists)
            changes.append((include, replacement))
            return match.group(1) + match.group(2) + replacement + match.group(4)

        mended = INCLUDE.sub(mend, text)
        if changes:
            edits[new_path] = changes
            texts[path] = mended
    return edits, texts


def cmake_target(word, folder):
    """The repository path a CMake word names, read from the CMake list in the folder."""
    for prefix in CMAKE_PREFIXES:
        if word.startswith(prefix):
            rest = word[len(prefix):]
            base = folder if prefix == CMAKE_PREFIXES[0] else ""
            return os.path.normpath(os.path.join(base, rest)), prefix
    if "$" in word:
        return None, ""
    return os.path.normpath(os.path.join(folder, word)), ""


def call_end(text, start):
    """The index just past the closing parenthesis of the CMake command starting at start."""
    depth, end = 0, text.index("(", start)
    while end < len(text):
        depth += {"(": 1, ")": -1}.get(text[end], 0)
        end += 1
        if depth == 0:
            break
    return end


def library_blocks(text):
    """[(name, start, end)] of each tarnel_add_library call with the comment lines above it."""
    blocks = []
    for match in LIBRARY_CALL.finditer(text):
        end = call_end(text, match.start())
        end = text.find("\n", end) + 1 or len(text)
        start = match.start()
        while start > 0:
            previous = text.rfind("\n", 0, start - 1) + 1
            if text[previous:start].lstrip().startswith("#"):
                start = previous
            else:
                break
        blocks.append((match.group(1), start, end))
    return blocks


def variable_spans(text):
    """{variable: (start, end)} of each set() command of a CMake list, with the comment lines above it."""
    spans = {}
    for match in re.finditer(r"^set\(\s*(\w+)", text, re.M):
        end = call_end(text, match.start())
        end = text.find("\n", end) + 1 or len(text)
        start = match.start()
        while start > 0:
            previous = text.rfind("\n", 0, start - 1) + 1
            if text[previous:start].lstrip().startswith("#"):
                start = previous
            else:
                break
        spans[match.group(1)] = (start, end)
    return spans


def split_shared_commands(text, names, leaving):
    """Each command whose arguments are all libraries of this list, some of them leaving it,
    written once per library so that each can follow its library."""
    known = set(names)
    out, cursor = [], 0
    for match in re.finditer(r"^(\w+)\(", text, re.M):
        if match.start() < cursor or match.group(1) in ("tarnel_add_library", "set", "add_subdirectory"):
            continue
        end = call_end(text, match.start())
        words = text[match.end():end - 1].split()
        if len(words) > 1 and all(w in known for w in words) and any(w in leaving for w in words):
            out.append(text[cursor:match.start()])
            out.append("".join(f"{match.group(1)}({w})\n" for w in words).rstrip("\n"))
            cursor = end
    out.append(text[cursor:])
    return "".join(out)


def library_commands(text, name):
    """Spans of the later commands whose first argument is the library (its properties, tests)."""
    spans = []
    for match in re.finditer(r"^\w+\(\s*" + re.escape(name) + r"\b(?!\s*SOURCES)", text, re.M):
        if text.startswith("tarnel_add_library", match.start()):
            continue
        end = call_end(text, match.start())
        spans.append((match.start(), text.find("\n", end) + 1 or len(text)))
    return spans


def plan_cmake(root, files, moves, folder_moves, cmake_folders_new):
    """The rewritten CMake lists: {new path: text}, new lists to create, and the report."""
    report, results, relocations = [], {}, collections.defaultdict(list)
    created, removed = set(), set()
    new_cmake_dirs = {os.path.dirname(moves.get(p, p)) for p in files if os.path.basename(p) == "CMakeLists.txt"}
    cmake_lists = [p for p in files if os.path.basename(p) == "CMakeLists.txt"
                   and (p == "CMakeLists.txt" or p.startswith(tuple(t + "/" for t in INCLUDE_TOPS)))
                   and not p.startswith("rts/lib/")]
    for path in cmake_lists:
        folder = os.path.dirname(path)
        new_path = moves.get(path, path)
        new_folder = os.path.dirname(new_path)
        with open(os.path.join(root, path), encoding="utf-8") as handle:
            text = handle.read()

        # folders named by a variable of this list: set(name ${PROJECT_SOURCE_DIR}/path)
        folder_vars = {}
        for name, value in re.findall(r"^\s*set\(\s*(\w+)\s+([^\s()]+)\s*\)", text, re.M):
            base, _ = cmake_target(value, folder)
            if base is not None and base in old_dirs:
                folder_vars[name] = base

        def rewrite(word_match, into=None):
            word = word_match.group(0)
            variable = re.match(r"\$\{(\w+)\}/(.+)", word)
            if variable and variable.group(1) in folder_vars:
                base = folder_vars[variable.group(1)]
                target = os.path.normpath(os.path.join(base, variable.group(2)))
                if target not in moves:
                    return word
                if under(moves[target], base):
                    return f"${{{variable.group(1)}}}/{os.path.relpath(moves[target], base)}"
                return "${PROJECT_SOURCE_DIR}/" + moves[target]
            target, prefix = cmake_target(word, folder)
            if target is None:
                return word
            if target in moves:
                new = moves[target]
            elif target in folder_moves:
                new = folder_moves[target]
            elif (into is not None or new_folder != folder) and (target in old_all or target in old_dirs):
                new = target
            else:
                return word
            home = into if into is not None else new_folder
            if prefix and prefix != CMAKE_PREFIXES[0]:
                return prefix + new
            relative = os.path.relpath(new, home) if home else new
            if relative.startswith("..") and new in new_cmake_dirs and \
                    re.search(r"add_subdirectory\(\s*$", word_match.string[:word_match.start()]):
                # a folder outside this one needs its own binary folder
                return f"{prefix}{relative} ${{PROJECT_BINARY_DIR}}/{new}"
            return prefix + relative

        # libraries whose sources all leave this folder for another one move there whole;
        # a command naming several libraries is first split, one command per library
        def placement(block):
            sources = []
            for word in CMAKE_WORD.findall(without_comments(block)):
                target, _ = cmake_target(word, folder)
                if target and target in old_all and target.endswith(SOURCE_SUFFIXES):
                    sources.append(moves.get(target, target))
            homes = {owning_folder(s, cmake_folders_new) for s in sources}
            home = os.path.commonpath([os.path.dirname(s) for s in sources]) if sources else new_folder
            # the library moves to the folder its sources share, when no other CMake list lies between
            leaves = bool(sources) and homes != {new_folder} and not under(home, new_folder) and \
                all(under(home, h) for h in homes)
            return sources, homes, home, leaves

        def with_variables(block):
            """The block with the set() commands of this list whose variables it reads in front."""
            spans = variable_spans(text)
            used = [v for v in dict.fromkeys(re.findall(r"\$\{(\w+)\}", block)) if v in spans]
            return "".join(text[spans[v][0]:spans[v][1]] for v in used) + block, used

        leaving = [name for name, start, end in library_blocks(text)
                   if placement(with_variables(text[start:end])[0])[3]]
        if leaving:
            text = split_shared_commands(text, [name for name, _, _ in library_blocks(text)], leaving)
        # a variable of this list moves with the libraries that read it when they all go to one folder
        readers = collections.defaultdict(set)
        for name, start, end in library_blocks(text):
            block, used = with_variables(text[start:end])
            for variable in used:
                readers[variable].add(placement(block)[2] if placement(block)[3] else None)
        carried = set()
        drops = []
        for name, start, end in library_blocks(text):
            block, used = with_variables(text[start:end])
            sources, homes, home, leaves = placement(block)
            if leaves:
                rest = block
                for variable in used:
                    rest = rest.replace("${" + variable + "}", "")
                if any(readers[v] != {home} for v in used) or \
                        "$" in re.sub(r"\$\{(CMAKE_CURRENT_SOURCE_DIR|\w+_LIBRARY|\w+_DIR)\}", "", rest):
                    report.append(f"{path}: {name} builds its sources in {home} but reads this list's variables; "
                                  "left in place with relative paths")
                    continue
                spans = variable_spans(text)
                own = [spans[v] for v in used if v not in carried]
                carried.update(used)
                commands = library_commands(text, name)
                moved = "".join(code_sub(lambda m: rewrite(m, home), text[s:e])
                                for s, e in own + [(start, end)] + commands)
                drops += own
                # imported package targets are seen only in the folder that looked them up
                lookups = ""
                for package in sorted(set(re.findall(r"PkgConfig::(\w+)", moved))):
                    found = re.search(r"^pkg_check_modules\(" + package + r"\b[^)]*\)\n", text, re.M)
                    if found:
                        lookups += found.group(0)
                relocations[os.path.join(home, "CMakeLists.txt")].append((name, path, lookups + moved))
                cmake_folders_new.add(home)
                drops += [(start, end)] + commands
            elif sources and homes != {new_folder}:
                report.append(f"{path}: {name} builds sources under {', '.join(sorted(homes))}; "
                              "left in place with relative paths")
        if drops:
            pieces, cursor = [], 0
            for start, end in sorted(drops):
                pieces.append(text[cursor:start])
                cursor = end
            pieces.append(text[cursor:])
            text = re.sub(r"\n{3,}", "\n\n", "".join(pieces))
        mended = code_sub(rewrite, text)
        # a package lookup that only the libraries that left read goes with them
        rest = without_comments(mended)
        for package in re.findall(r"^pkg_check_modules\((\w+)\b", rest, re.M):
            if drops and "PkgConfig::" + package not in rest:
                rest = re.sub(r"^pkg_check_modules\(" + package + r"\b[^)]*\)\n?", "", rest, flags=re.M)
        if drops and not rest.strip():
            # every library left and nothing else is declared here: the list goes
            removed.add(path)
        elif mended != text or new_path != path or drops:
            results[new_path] = mended
    for list_path, entries in sorted(relocations.items()):
        existing = results.get(list_path)
        if existing is None:
            old = next((o for o, n in moves.items() if n == list_path), list_path)
            if os.path.isfile(os.path.join(root, old)) and old in files:
                with open(os.path.join(root, old), encoding="utf-8") as handle:
                    existing = handle.read()
            else:
                existing = ""
                created.add(list_path)
        for name, origin, block in entries:
            existing = existing.rstrip("\n") + ("\n\n" if existing.strip() else "") + block.rstrip("\n") + "\n"
            report.append(f"{origin}: {name} moves whole to {list_path}")
        results[list_path] = existing
    # a new CMake list is added beside the folder its first library came from
    top = results.get("CMakeLists.txt")
    if top is None and created:
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as handle:
            top = handle.read()
    beside = collections.defaultdict(list)
    for list_path in sorted(created):
        origins = [os.path.dirname(moves.get(o, o)) for _, o, _ in relocations[list_path]]
        beside[origins[0]].append(os.path.dirname(list_path))
    for origin, folders in sorted(beside.items()):
        anchor = re.search(r"^add_subdirectory\(" + re.escape(origin) + r"\)\n", top, re.M)
        if anchor is None:
            raise PlanError(f"no add_subdirectory({origin}) in CMakeLists.txt to add {folders[0]} beside")
        # the new lists follow their origin in the order of their names
        top = top[:anchor.end()] + "".join(f"add_subdirectory({f})\n" for f in folders) + top[anchor.end():]
    for list_path in sorted(removed):
        if top is None:
            with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as handle:
                top = handle.read()
        line = re.compile(r"^add_subdirectory\(" + re.escape(os.path.dirname(list_path)) + r"\)\n", re.M)
        if not line.search(top):
            raise PlanError(f"no add_subdirectory({os.path.dirname(list_path)}) in CMakeLists.txt to remove")
        top = line.sub("", top)
        report.append(f"{list_path}: no library left; removed")
    if created or removed:
        results["CMakeLists.txt"] = top
    return results, created, removed, report


def without_comments(text):
    return checker.without_comments(text)


def code_sub(replace, text):
    """CMake words rewritten outside comments only: a comment's words are prose, and a
    full stop there reads like the folder "."."""
    out = []
    for line in text.splitlines(keepends=True):
        cut = len(checker.without_comments(line.rstrip("\r\n")))
        out.append(CMAKE_WORD.sub(replace, line[:cut]) + line[cut:])
    return "".join(out)


def owning_folder(path, cmake_folders):
    folder = os.path.dirname(path)
    while folder and folder not in cmake_folders:
        folder = os.path.dirname(folder)
    return folder


def rewrite_layer_list(text, layer_list):
    start = text.index("LAYERS = [")
    end = text.index("\n]\n", start) + 3
    block = text[start:end]
    entry = re.compile(r'\(\s*"([^"]+)",\s*\[(.*?)\]\s*\)', re.S)
    wanted = dict(layer_list)

    def mend(match):
        name = match.group(1)
        prefixes = wanted.get(name, [])
        return f'("{match.group(1)}", [' + ", ".join(f'"{p}"' for p in prefixes) + "])"

    return text[:start] + entry.sub(mend, block) + text[end:]


def mend_draw_allowed(root, text, moves, include_texts, checker):
    """The draw-state allow-list with its paths moved, sorted again, and without the kinds a
    file no longer holds: an include of a moved GL-free record stops reading as a GL include."""
    back = {new: old for old, new in moves.items()}
    head, lines = [], []
    for line in text.splitlines():
        if not line.strip() or line.startswith("#"):
            if not lines:
                head.append(line)  # the header; blank lines among the entries go with the sort
            continue
        source, _, kinds = line.partition(":")
        source = source.strip()
        old = back.get(source, source)
        body = include_texts.get(old)
        if body is None and os.path.isfile(os.path.join(root, old)):
            with open(os.path.join(root, old), encoding="utf-8", errors="replace") as handle:
                body = handle.read()
        held = {kind for _, kind, _ in checker.draw_state_hits(body)} if body is not None else None
        listed = [k.strip() for k in kinds.split(",") if k.strip()]
        kept = [k for k in listed if held is None or k in held]
        if kept:
            lines.append(f"{source}: {', '.join(kept)}")
    return "\n".join(head + sorted(lines)) + "\n"


GLOBALS_PATH = "scripts/check-layers-globals.txt"


def mend_globals_list(text):
    """The list of globals and hook records with its moved paths sorted again: the layer check
    wants each kind's lines in order."""
    head, kinds = [], collections.defaultdict(list)
    for line in text.splitlines():
        kind = line.split(" ", 1)[0]
        if kind in ("global", "hooks"):
            kinds[kind].append(line)
        else:
            head.append(line)

    def key(line):
        source, _, name = line.split("#", 1)[0].partition(" ")[2].partition(":")
        return source.strip(), name.strip()

    return "\n".join(head + sorted(kinds["global"], key=key) + sorted(kinds["hooks"], key=key)) + "\n"


def rewrite_paths(text, moves, folders=None):
    """Moved paths named in scripts: repository paths, the paths below rts/ that includes use,
    and the folders that moved whole (a build folder mirrors the test folders)."""
    if folders:
        # a folder may follow a build folder's path: "$BUILD/test/System/LoadSave/demo-save.qsf"
        pattern = re.compile(r"(?<![\w.])(" + "|".join(re.escape(f) for f in sorted(folders, key=len, reverse=True)) +
                             r")(?=/|[^\w/.]|$)", re.M)
        text = pattern.sub(lambda m: folders[m.group(1)], text)
        # and a folder below rts/ as includes name it: "Lua/Synced/LuaSyncedRead*" (two levels at least:
        # "Save/" alone is also a word)
        short = {old[4:]: new[4:] for old, new in folders.items()
                 if old.startswith("rts/") and new.startswith("rts/") and "/" in old[4:]}
        if short:
            pattern = re.compile(r"(?<![\w./])(" + "|".join(re.escape(f) for f in sorted(short, key=len, reverse=True)) +
                                 r")(?=/[\w*])", re.M)
            text = pattern.sub(lambda m: short[m.group(1)], text)
    names = {}
    for old, new in moves.items():
        names[old] = new
        if old.startswith("rts/") and new.startswith("rts/"):
            names[old[4:]] = new[4:]
    if not names:
        return text
    pattern = re.compile(r"(?<![\w/.])(" + "|".join(re.escape(n) for n in sorted(names, key=len, reverse=True)) +
                         r")(?![\w/])")
    return pattern.sub(lambda m: names[m.group(1)], text)


def main():
    args = sys.argv[1:]
    dry = "--dry-run" in args
    args = [a for a in args if a != "--dry-run"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    # the layer check's own reader of CMake comments serves the CMake rewrites too
    global checker
    checker = load_layers(root)
    files = tracked_files(root)
    global old_all, old_dirs
    old_all = set(files)
    old_dirs = set()
    for path in files:
        folder = os.path.dirname(path)
        while folder and folder not in old_dirs:
            old_dirs.add(folder)
            folder = os.path.dirname(folder)
    generated = {os.path.join(folder, os.path.basename(h)) for h, folder in checker.GENERATED.items()}
    try:
        layers, moves = plan_engine_moves(files, checker, RULES)
        moves.update(plan_test_moves(files, moves))
        new_paths = {moves.get(p, p) for p in files}
        clashes = collections.Counter(moves.get(p, p) for p in files)
        clashing = sorted(p for p, n in clashes.items() if n > 1)
        if clashing:
            raise PlanError("two files would meet on " + ", ".join(clashing))
        new_layers = {moves.get(p, p): layer for p, layer in layers.items() if p.endswith(SOURCE_SUFFIXES)}
        for path in generated:
            new_layers.setdefault(path, checker.layer_of(path)[1])
        # the bundled libraries keep their own entries: nothing of rts/lib moves but what a row names
        for path in files:
            if path.startswith("rts/lib/") and path.endswith(SOURCE_SUFFIXES) and not moved_library(path, RULES):
                new_layers[path] = checker.layer_of(path)[1]
        # a folder entry of today's list stays where the folder held no files of its own;
        # a folder the move empties (rts/Lua) loses it, so a new file there is placed by hand
        had_files = {os.path.dirname(p) for p in files if p.endswith(SOURCE_SUFFIXES)}
        kept = {prefix: name for name, prefixes in checker.LAYERS for prefix in prefixes
                if prefix in old_dirs and prefix not in had_files}
        layer_list = folder_only_layers(new_layers, [n for n, _ in checker.LAYERS], kept)
        wrong = [p for p, layer in sorted(new_layers.items()) if prefix_layer(p, layer_list) != layer]
        if wrong:
            raise PlanError("the folder-only list misplaces " + ", ".join(wrong[:20]))
        folder_moves = {}
        for old, new in moves.items():
            if os.path.basename(old) == "CMakeLists.txt":
                folder_moves[os.path.dirname(old)] = os.path.dirname(new)
        # test folders that move carry their own CMake lists, named by add_subdirectory
        test_dirs = collections.defaultdict(set)
        for old, new in moves.items():
            if old.startswith("test/"):
                test_dirs[os.path.dirname(old)].add(os.path.dirname(new))
        for old, news in test_dirs.items():
            if len(news) == 1:
                folder_moves.setdefault(old, news.pop())
        cmake_folders_new = {os.path.dirname(moves.get(p, p)) for p in files if os.path.basename(p) == "CMakeLists.txt"}
        include_edits, include_texts = plan_includes(root, files, moves, old_all | generated, new_paths | generated)
        cmake_texts, created, removed, cmake_report = plan_cmake(root, files, moves, folder_moves, cmake_folders_new)
    except PlanError as error:
        print(f"move-to-layer-folders: {error}", file=sys.stderr)
        return 1

    # folders whose every file went to one folder, the deepest first
    spread = collections.defaultdict(set)
    for path in files:
        folder = os.path.dirname(path)
        new_folder = os.path.dirname(moves.get(path, path))
        while folder:
            # the folder this one became, as this file tells it, or None when the file left it
            rest = os.path.relpath(os.path.dirname(path), folder)
            if rest == ".":
                spread[folder].add(new_folder)
            elif new_folder.endswith("/" + rest):
                spread[folder].add(new_folder[:-len(rest) - 1])
            else:
                spread[folder].add(None)
            folder = os.path.dirname(folder)
    whole_folders = {}
    for folder, targets in spread.items():
        if len(targets) == 1 and None not in targets:
            (target,) = targets
            if target != folder and folder.startswith(("test/", "rts/")):
                whole_folders[folder] = target
    layers_path = "scripts/check-layers.py"
    script_texts = {}
    with open(os.path.join(root, layers_path), encoding="utf-8") as handle:
        original = handle.read()
    mended = rewrite_paths(rewrite_layer_list(original, layer_list), moves, whole_folders)
    if mended != original:
        script_texts[layers_path] = mended
    allowed_path = os.path.relpath(checker.DRAW_ALLOWED_FILE, os.path.realpath(root)) \
        if os.path.isabs(checker.DRAW_ALLOWED_FILE) else checker.DRAW_ALLOWED_FILE
    if allowed_path in files:
        with open(os.path.join(root, allowed_path), encoding="utf-8") as handle:
            original = handle.read()
        mended = mend_draw_allowed(root, rewrite_paths(original, moves), moves, include_texts, checker)
        if mended != original:
            script_texts[allowed_path] = mended
    for path in files:
        if path == allowed_path or path in script_texts:
            continue
        if (path.startswith(tuple(t + "/" for t in TEXT_TOPS)) or path in TEXT_FILES) and path != layers_path and \
                path != "scripts/move-to-layer-folders.py":
            with open(os.path.join(root, path), encoding="utf-8", errors="surrogateescape") as handle:
                text = handle.read()
            mended_text = rewrite_paths(text, moves, whole_folders)
            if path == GLOBALS_PATH:
                mended_text = mend_globals_list(mended_text)
            if mended_text != text:
                script_texts[path] = mended_text

    before = sum(len(p) for _, p in checker.LAYERS)
    after = sum(len(p) for _, p in layer_list)
    print(f"moves: {len(moves)}")
    for old, new in sorted(moves.items()):
        print(f"  {old} -> {new}")
    print(f"include rewrites: {sum(len(c) for c in include_edits.values())} in {len(include_edits)} file(s)")
    for path, changes in sorted(include_edits.items()):
        for old, new in changes:
            print(f"  {path}: {old} -> {new}")
    print(f"CMake lists rewritten: {len(cmake_texts)} (new: {', '.join(sorted(created)) or 'none'}; "
          f"removed: {', '.join(sorted(removed)) or 'none'})")
    for path in sorted(cmake_texts):
        print(f"  {path}")
    for line in cmake_report:
        print(f"  {line}")
    print(f"scripts rewritten: {', '.join(sorted(script_texts)) or 'none'}")
    print(f"layer list: {before} entries before, {after} after")
    for name, prefixes in layer_list:
        print(f"  {name}: {', '.join(prefixes)}")
    if dry or not (moves or include_texts or cmake_texts or script_texts or removed):
        return 0

    for old, new in sorted(moves.items()):
        os.makedirs(os.path.join(root, os.path.dirname(new)), exist_ok=True)
        subprocess.run(["git", "mv", old, new], cwd=root, check=True)
    # git leaves the folders it emptied
    for folder in sorted({os.path.dirname(old) for old in moves} | {os.path.dirname(p) for p in removed},
                         key=len, reverse=True):
        full = os.path.join(root, folder)
        while folder and os.path.isdir(full) and not os.listdir(full):
            os.rmdir(full)
            folder = os.path.dirname(folder)
            full = os.path.join(root, folder)
    for old, text in include_texts.items():
        write(root, moves.get(old, old), text)
    for path, text in list(cmake_texts.items()) + list(script_texts.items()):
        write(root, path, text)
    for path in sorted(removed):
        subprocess.run(["git", "rm", "-q", path], cwd=root, check=True)
    if created:
        subprocess.run(["git", "add"] + sorted(created), cwd=root, check=True)
    return 0


def write(root, path, text):
    with open(os.path.join(root, path), "w", encoding="utf-8", errors="surrogateescape") as handle:
        handle.write(text)


if __name__ == "__main__":
    sys.exit(main())
