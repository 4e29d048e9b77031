#!/usr/bin/env python3
"""Two windowed programs play the demo game against each other as
`run.sh --host` and `run.sh --join 127.0.0.1` start it (scripts/play.py), for
the given minutes of game time: both must end 0 after the game over with every
checksum line they both logged equal, and each must have kept its replay.

    play-pair.py --engine PROGRAM --data-dir DIR [--time-limit MINUTES]
    play-pair.py --engine PROGRAM --data-dir DIR --nobody-answers

With --nobody-answers only the guest runs, joining a port where nobody
listens: it must end with an error status and say that the server did not
answer, within its connection time-out (30 s) and a margin.

Run it under a display (xvfb-run).
"""
import time
import argparse
import importlib.util
import os
import shutil
import socket
import subprocess
import sys
import threading

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
_spec = importlib.util.spec_from_file_location("demo_match", os.path.join(SCRIPTS, "demo-match.py"))
demo = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(demo)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def checksums(data_dir):
    found = {}
    with open(os.path.join(data_dir, "infolog.txt"), errors="replace") as f:
        for line in f:
            if m := demo.CHECKSUM.search(line):
                found[int(m.group(1))] = m.group(2)
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--time-limit", type=int, default=1)
    parser.add_argument("--nobody-answers", action="store_true")
    args = parser.parse_args(argv[1:])
    shutil.rmtree(args.data_dir, ignore_errors=True)
    port = str(free_udp_port())
    if args.nobody_answers:
        started = time.monotonic()
        out = subprocess.run([sys.executable, os.path.join(SCRIPTS, "play.py"), "--data-dir", args.data_dir,
                              "--engine", args.engine, "--join", "127.0.0.1", "--port", port],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        took = time.monotonic() - started
        print(out.stdout)
        if out.returncode == 0 or "server connection timeout" not in out.stdout or took > 90:
            print(f"a join nobody answered ended with status {out.returncode} after {took:.0f} s "
                  "without the time-out's message")
            return 1
        print(f"nobody answered: the guest gave up after {took:.0f} s with status {out.returncode}")
        return 0
    common = ["--engine", args.engine, "--port", port]
    # The guest closes first: a host gone first would end the guest's game as a lost connection.
    # The host closes once it has seen the guest leave, however long the guest takes to get
    # there on a busy machine.
    roles = {"host": ["--host", "--time-limit", str(args.time_limit), "--close-when", "Guest left the game"],
             "guest": ["--join", "127.0.0.1", "--close-after", "0"]}
    results = {}

    def play(name, extra):
        data_dir = os.path.join(args.data_dir, name)
        out = subprocess.run([sys.executable, os.path.join(SCRIPTS, "play.py"), "--data-dir", data_dir]
                             + common + extra, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        results[name] = (out.returncode, out.stdout, data_dir)

    threads = [threading.Thread(target=play, args=item) for item in roles.items()]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    failed = False
    for name, (code, output, _) in results.items():
        print(f"--- {name} (exit status {code})\n{output}", flush=True)
        if code != 0:
            failed = True
        if "replay: " not in output:
            print(f"{name}: no replay kept")
            failed = True
        if "game over after" not in output:
            print(f"{name}: no game over")
            failed = True
    if failed:
        return 1
    host, guest = (checksums(results[name][2]) for name in roles)
    common_frames = sorted(set(host) & set(guest))
    differs = [f for f in common_frames if host[f] != guest[f]]
    if differs:
        print(f"the two programs differ at frame {differs[0]}: {host[differs[0]]} against {guest[differs[0]]}")
        return 1
    if not common_frames or common_frames[-1] < args.time_limit * 60 * 30:
        print(f"too few common checksum lines: the last is frame {common_frames[-1] if common_frames else None}")
        return 1
    print(f"host and guest agree on {len(common_frames)} checksum lines, to frame {common_frames[-1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
