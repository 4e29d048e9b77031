#!/usr/bin/env python3
"""Fails when the arguments of one call hold two or more random draws.

C++ leaves the order in which a call's arguments are evaluated unspecified, and
the compilers differ: one evaluates them right to left, the other left to right.
`Spawn(gsRNG.NextFloat(), gsRNG.NextFloat())` therefore places the unit at
(a, b) in one client and at (b, a) in another: a desync, though every build
agrees with itself. Each such draw goes into a statement of its own.

A draw (DRAW_PATTERNS below) is
- a call on a generator, an object whose name ends in rng or RNG, other than its
  Get... members: `gsRNG.NextInt(8)`, `rng.Next(4)`, `rng()`;
- a call that is handed a generator: a distribution or a shuffle, `coord(rng)`;
- a call of a function that changes other synced state in the order of its calls
  (SIDE_EFFECTS: the synced tag counters, the object id pool).

The arguments of a call are the parentheses after a name, a closing bracket or
a template's closing angle, other than those of the statements (if, while, for,
switch...). Draws within braces there do not count: a braced list is evaluated
in order, a lambda's body runs as statements of its own. A draw nested in
another draw's arguments runs before it and counts once. The check is
conservative: two draws on either side of && or ?: are sequenced, yet still
reported; write them as statements of their own.

Checks rts/ (the engine), and test/ and bench/, whose determinism tests and
benchmarks must give the same values under every compiler too.
Usage: check-sequenced-draws.py [ROOT]
"""
import os
import re
import sys

FOLDERS = ["rts", "test", "bench"]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inl")

GENERATOR = r"\b[A-Za-z_]*(?:rng|RNG|Rng)\b"
# Functions that change synced state each time they are called.
SIDE_EFFECTS = ["NextTempNum", "NextMtTempNum", "ExtractID", "AssignID"]
DRAW_PATTERNS = [
    re.compile(GENERATOR + r"\s*(?:\.|->)\s*(?!Get)[A-Za-z_]\w*\s*\("),
    re.compile(GENERATOR + r"\s*\("),
    re.compile(r"\b(?:" + "|".join(SIDE_EFFECTS) + r")\s*\("),
]
GENERATOR_ARGUMENT = re.compile(r"^[*&\s]*" + GENERATOR + r"\s*$")
CALLEE = re.compile(r"([A-Za-z_]\w*|[)\]>])\s*$")
NOT_CALLS = {"if", "while", "for", "switch", "return", "sizeof", "alignof", "decltype", "catch", "case",
             "throw", "co_return", "co_await", "co_yield", "new", "delete", "static_assert", "noexcept",
             "typeid", "alignas", "requires", "and", "or", "not"}


def blank_code(text):
    """The text with comments, string and character literals and preprocessor lines
    replaced by spaces; newlines stay, so offsets keep their line numbers."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#" or text.startswith("//", i):
            end = i
            while end < n and text[end] != "\n":
                # a preprocessor line continues past a trailing backslash
                end += 2 if text[end] == "\\" and c == "#" else 1
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20]) if c == "R" else None
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if c in "\"'":
            # a digit separator (1'000) is no character literal
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            end = i + 1
            while end < n and text[end] != c and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, n)
            out.append(c + " " * (end - i - 2) + c if end - i >= 2 else " ")
            i = end
            continue
        if c == "\n":
            line_start = True
        elif not c.isspace():
            line_start = False
        out.append(c)
        i += 1
    return "".join(out)


class Brackets:
    """The brackets of a text: where each opening one closes, and the innermost
    opening bracket around each offset (-1 at the top)."""

    def __init__(self, code):
        self.close = {}
        self.around = [-1] * (len(code) + 1)
        stack = []
        for i, c in enumerate(code):
            self.around[i] = stack[-1] if stack else -1
            if c in "([{":
                stack.append(i)
            elif c in ")]}" and stack:
                self.close[stack.pop()] = i
        self.around[len(code)] = -1


def split_arguments(code, start, end):
    """The top-level arguments between start and end, as (start, end) spans."""
    spans, depth, begin = [], 0, start
    for i in range(start, end):
        if code[i] in "([{":
            depth += 1
        elif code[i] in ")]}":
            depth -= 1
        elif code[i] == "," and depth == 0:
            spans.append((begin, i))
            begin = i + 1
    spans.append((begin, end))
    return spans


def is_call(code, open_pos):
    match = CALLEE.search(code[max(0, open_pos - 64):open_pos])
    return bool(match) and match.group(1) not in NOT_CALLS


def find_draws(code, brackets):
    """Every draw as (start, end, opening parenthesis of its arguments)."""
    draws = set()

    def add(start, open_pos):
        if open_pos in brackets.close:
            draws.add((start, brackets.close[open_pos] + 1, open_pos))

    for pattern in DRAW_PATTERNS:
        for m in pattern.finditer(code):
            add(m.start(), m.end() - 1)
    # calls handed a generator as a whole argument: coord(rng), shuffle(a, b, gsRNG)
    for m in re.finditer(GENERATOR, code):
        open_pos = brackets.around[m.start()]
        if open_pos < 0 or code[open_pos] != "(" or open_pos not in brackets.close:
            continue
        for a, b in split_arguments(code, open_pos + 1, brackets.close[open_pos]):
            if a <= m.start() < b and GENERATOR_ARGUMENT.match(code[a:b]) and is_call(code, open_pos):
                name = CALLEE.search(code[max(0, open_pos - 64):open_pos])
                add(open_pos - len(name.group(0)), open_pos)
    return sorted(draws)


def check_file(path, rel, errors):
    with open(path, encoding="utf-8", errors="replace") as f:
        code = blank_code(f.read())
    brackets = Brackets(code)
    draws = find_draws(code, brackets)
    if len(draws) < 2:
        return
    # Each draw belongs to the argument lists of the calls around it, up to the
    # first brace (a braced list or a lambda's body) or the draw's own arguments.
    held = {}
    for draw in draws:
        pos = brackets.around[draw[0]]
        while pos >= 0 and code[pos] != "{":
            if code[pos] == "(" and is_call(code, pos):
                held.setdefault(pos, []).append(draw)
            pos = brackets.around[pos]
    found, reported = [], set()
    # innermost calls first: the calls around them hold the same draws, reported once
    for open_pos in sorted(held, reverse=True):
        inside = held[open_pos]
        # the outermost draws only: one nested in another's arguments runs first
        outer = [d for d in inside if not any(o != d and o[0] <= d[0] and d[1] <= o[1] for o in inside)]
        if len(outer) < 2 or frozenset(outer) in reported:
            continue
        reported.add(frozenset(outer))
        line = code.count("\n", 0, open_pos) + 1
        names = ", ".join(re.sub(r"\s+", "", code[d[0]:d[1]]) for d in outer)
        found.append((line, f"{rel}:{line}: one call's arguments hold {len(outer)} draws ({names}), whose order "
                            "differs between compilers: give each its own statement"))
    errors.extend(text for _, text in sorted(found))


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    errors = []
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(dirpath, name)
                    check_file(path, os.path.relpath(path, root).replace(os.sep, "/"), errors)
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
