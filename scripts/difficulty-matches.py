#!/usr/bin/env python3
"""Plays the scripted opponent's levels against each other, headless: "normal"
against "easy" and "hard" against "normal", each on several seeds and on both
sides of the map for each seed (the map is mirrored: a side's luck shows as a
loss). Every match must go to the
stronger level, and a team at "easy" must have kept to its own half until its
first wave (the rules say so in the log). Prints each match's winner, how it
ended and its game time.

    difficulty-matches.py --engine PROGRAM --data-dir DIR [--seeds S,S,...]
                          [--pairs STRONG:WEAK,...] [--jobs N] [--time-limit MINUTES]

Each match plays in its own folder below DIR with scripts/demo-match.py (two
worker threads, no replay check); --jobs plays that many at once.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO_MATCH = os.path.join(HERE, "demo-match.py")
SIDES = ["Verdant", "Crimson"]
WINNER = re.compile(r"^winner: ally team (\d+) \((\w+)\) after (\d+:\d\d) of game time", re.M)
REASON = re.compile(r"^  at frame \d+: (.*?)(?:; winning ally teams.*)?$", re.M)
KEPT = re.compile(r"\[Demo\] team (\d+) \(easy\) kept to its own half until frame (\d+)")
# an easy team holds back until 6:00 of game time
HOLD_SECONDS = 6 * 60
CROSSED = re.compile(r"\[Demo\] team (\d+) \(easy\): unit \d+ \(\w+\) in the enemy's half at frame \d+.*")


def play(args, strong, weak, seed, stronger_team):
    """One match; returns (line to print, what went wrong or None)."""
    levels = [weak, weak]
    levels[stronger_team] = strong
    name = f"{strong}-{weak}-{seed}-{SIDES[stronger_team]}"
    data = os.path.join(args.data_dir, name)
    command = [sys.executable, DEMO_MATCH, "--engine", args.engine, "--data-dir", data, "--seed", str(seed),
               "--levels", ",".join(levels), "--time-limit", str(args.time_limit), "--no-replay"]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    what = f"{levels[0]} Verdant against {levels[1]} Crimson, seed {seed}"
    won = WINNER.search(run.stdout)
    if run.returncode != 0 or won is None:
        return what, f"{what}: the match failed (exit status {run.returncode}):\n{run.stdout[-2000:]}"
    winner = int(won.group(1))
    reason = REASON.search(run.stdout)
    line = (f"{what}: {levels[winner]} {won.group(2)} won after {won.group(3)}"
            f" ({reason.group(1) if reason else 'no reason given'})")
    trouble = None
    if winner != stronger_team:
        trouble = f"{what}: {levels[winner]} won, not {strong}"
    if "easy" in levels:
        with open(os.path.join(data, "infolog.txt"), errors="replace") as f:
            log = f.read()
        minutes, seconds = (int(v) for v in won.group(3).split(":"))
        for team in (t for t, level in enumerate(levels) if level == "easy"):
            crossed = [m.group(0) for m in CROSSED.finditer(log) if int(m.group(1)) == team]
            kept = [int(m.group(2)) for m in KEPT.finditer(log) if int(m.group(1)) == team]
            if crossed:
                trouble = f"{what}: {crossed[0]}"
            elif kept:
                line += f"; easy {SIDES[team]} kept to its half until {kept[0] // 1800}:00"
            elif minutes * 60 + seconds > HOLD_SECONDS:
                trouble = f"{what}: the log does not say that easy team {team} kept to its half"
            else:
                line += f"; easy {SIDES[team]} lost before its first wave"
    return line, trouble


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--seeds", default="20261219,1,2")
    parser.add_argument("--pairs", default="normal:easy,hard:normal")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--sides", default="Verdant,Crimson", help="the stronger level's sides, comma-separated")
    parser.add_argument("--time-limit", type=int, default=20)
    args = parser.parse_args(argv[1:])
    args.data_dir = os.path.abspath(args.data_dir)
    args.engine = os.path.abspath(args.engine)
    os.makedirs(args.data_dir, exist_ok=True)
    seeds = [int(s) for s in args.seeds.split(",")]
    pairs = [tuple(p.split(":")) for p in args.pairs.split(",")]
    matches = [(strong, weak, seed, side) for strong, weak in pairs for seed in seeds
               for side in (SIDES.index(name) for name in args.sides.split(","))]
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for line, trouble in pool.map(lambda m: play(args, *m), matches):
            print(line, flush=True)
            if trouble:
                failures.append(trouble)
    for trouble in failures:
        print("FAILED: " + trouble)
    if not failures:
        print(f"every one of {len(matches)} matches went to the stronger level")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
