#!/usr/bin/env python3
"""Plays a replay again and again with one bit of it flipped each time, and
checks that every playback ends by itself within a few seconds of its last
frame, with a verdict in its log.

    replay-bit-flips.py --engine PROGRAM --replay FILE --work-dir DIR
                        [--flips N] [--seed S] [--jobs J] [--deadline SECONDS]
                        [--content DIR] [--timeout SECONDS]

The bits are drawn evenly from the replay's inflated stream (header, setup
script, records, statistics; a replay cut off mid-game as far as it got) with a fixed seed; each flipped stream is written
compressed as the recorder writes it. The engine plays it headless with
--only-local, as fast as it runs (this script is each playback's autohost and
asks it for the speed). With --content the engine runs isolated in a copy of
that directory (its games, maps and base content), else it writes into a
directory of its own and finds the content beside itself. Jobs run side by
side, each in a directory of its own.

A verdict is the first of these that the log holds: "the replay is damaged at
frame N", "the replay is truncated at frame N", a header refused ("corrupt or
created by a different Tarnel version"), a fatal report (errorMsg="..."), the
game over, the end of the replay ("the replay ended at frame N"). A playback
fails when it is still running after --timeout, ends through a signal, ends
without a verdict, or ends more than --deadline seconds after its last frame
line (after its start, when it ran none). The summary counts the verdicts and
the fields the flips hit, and gives the longest wait after a last frame and
the flip that made it; the exit status is 0 only when no playback failed.
"""
import argparse
import collections
import concurrent.futures
import gzip
import importlib.util
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FRAME_LINE = re.compile(r"\[Game::SimFrame\] frame=(-?\d+)")
VERDICTS = [
    ("damaged", re.compile(r"the replay is damaged at frame (\d+)")),
    ("truncated", re.compile(r"the replay is truncated at frame (\d+)")),
    ("game over", re.compile(r"\[Game::GameEnd\] game over at frame (\d+)")),
    ("replay ended", re.compile(r"the replay ended at frame (\d+)")),
    ("header refused", re.compile(r"corrupt or created by a different Tarnel version")),
    ("fatal report", re.compile(r'errorMsg="')),
]
HEADER_BYTES = 352


def load_demo_match():
    spec = importlib.util.spec_from_file_location("demo_match", os.path.join(HERE, "demo-match.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def field_of(stream, at):
    """The part of the replay stream that holds byte `at`."""
    if at < HEADER_BYTES:
        return "header"
    script, records = struct.unpack_from("<ii", stream, 304)
    pos = HEADER_BYTES + script
    if at < pos:
        return "setup script"
    # An unfinished replay (0) has records to its end and no statistics.
    end = pos + records if records != 0 else len(stream)
    while pos + 8 <= end:
        length = struct.unpack_from("<I", stream, pos + 4)[0]
        if at < pos + 4:
            return "record time"
        if at < pos + 8:
            return "record length"
        if at == pos + 8:
            return "message kind"
        if at < pos + 8 + length:
            kind = stream[pos + 8]
            return "key frame number" if kind == 1 else "message body"
        pos += 8 + length
    return "statistics"


class Playback:
    def __init__(self):
        self.verdict = None
        self.verdict_line = ""
        self.last_frame = None
        self.exit_code = None
        self.signal = None
        self.timed_out = False
        self.wait_after_last_frame = 0.0


def inflate_as_far_as_it_goes(path):
    """The replay's inflated stream, member after member; a replay whose recording
    was cut off (its process killed) ends within its last member, and gives what
    that member holds up to there."""
    with open(path, "rb") as f:
        data = f.read()
    out = bytearray()
    while data[:2] == b"\x1f\x8b":
        inflater = zlib.decompressobj(15 + 16)
        out += inflater.decompress(data)
        if not inflater.eof:
            break
        data = inflater.unused_data
    return bytes(out)


def play(args, demo_match, worker_dir, path):
    """Runs the engine on the replay `path` and reads its log as it comes."""
    autohost = demo_match.SpeedingAutohost()
    result = Playback()
    try:
        settings = demo_match.write_settings(worker_dir, "flip-settings.cfg", {
            "AutohostIP": "127.0.0.1", "AutohostPort": autohost.port, "WorkerThreadCount": 2})
        where = ["--isolation-dir", worker_dir] if args.content else ["--write-dir", worker_dir]
        command = [args.engine] + where + ["--config", settings, "--only-local", path]
        started = time.monotonic()
        last_frame_at = started
        verdict_rank = len(VERDICTS)
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                   errors="replace")
        timed_out = threading.Event()

        def kill():
            timed_out.set()
            process.kill()

        killer = threading.Timer(args.timeout, kill)
        killer.start()
        for line in process.stdout:
            if m := FRAME_LINE.search(line):
                result.last_frame = int(m.group(1))
                last_frame_at = time.monotonic()
            for rank, (name, pattern) in enumerate(VERDICTS):
                if rank < verdict_rank and pattern.search(line):
                    verdict_rank = rank
                    result.verdict = name
                    result.verdict_line = line.strip()[-200:]
        code = process.wait()
        ended = time.monotonic()
        killer.cancel()
        result.timed_out = timed_out.is_set()
        result.wait_after_last_frame = ended - last_frame_at
        if code < 0:
            result.signal = -code
        else:
            result.exit_code = code
    finally:
        autohost.close()
    return result


def failure_of(args, result):
    if result.timed_out:
        return f"still running after {args.timeout:.0f} s"
    if result.signal is not None:
        return f"ended by signal {result.signal}"
    if result.verdict is None:
        return f"no verdict (exit status {result.exit_code})"
    if result.wait_after_last_frame > args.deadline:
        return f"ended {result.wait_after_last_frame:.1f} s after its last frame"
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--flips", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--deadline", type=float, default=10.0, help="seconds a playback may run on after its last frame")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds after which a playback counts as hung")
    parser.add_argument("--content", help="a data directory to copy for each job and run the engine isolated in")
    args = parser.parse_args(argv[1:])

    stream = inflate_as_far_as_it_goes(args.replay)
    rng = random.Random(args.seed)
    bits = [rng.randrange(len(stream) * 8) for _ in range(args.flips)]
    demo_match = load_demo_match()
    work = os.path.abspath(args.work_dir)
    os.makedirs(work, exist_ok=True)

    free_dirs = []
    for job in range(args.jobs):
        worker_dir = os.path.join(work, f"job{job}")
        if args.content and not os.path.isdir(worker_dir):
            shutil.copytree(args.content, worker_dir, symlinks=True)
        os.makedirs(worker_dir, exist_ok=True)
        free_dirs.append(worker_dir + "/")
    lock = threading.Lock()

    def run(index):
        with lock:
            worker_dir = free_dirs.pop()
        try:
            flipped = bytearray(stream)
            flipped[bits[index] // 8] ^= 1 << (bits[index] % 8)
            path = os.path.join(worker_dir, "flipped.qdfz")
            with gzip.open(path, "wb", compresslevel=9) as f:
                f.write(flipped)
            return index, play(args, demo_match, worker_dir, path)
        finally:
            with lock:
                free_dirs.append(worker_dir)

    verdicts = collections.Counter()
    fields = collections.Counter()
    failures = []
    longest = 0.0
    longest_flip = "none"
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for index, result in pool.map(run, range(args.flips)):
            field = field_of(stream, bits[index] // 8)
            fields[field] += 1
            status = f"signal {result.signal}" if result.signal is not None else f"exit {result.exit_code}"
            verdicts[f"{result.verdict or 'none'} ({status})"] += 1
            flip = f"flip {index} (byte {bits[index] // 8} bit {bits[index] % 8}, {field})"
            if result.wait_after_last_frame >= longest:
                longest = result.wait_after_last_frame
                longest_flip = f"{flip}, last frame {result.last_frame}, {result.verdict or 'no verdict'}"
            if reason := failure_of(args, result):
                failures.append(f"{flip}: {reason}; last frame {result.last_frame}; {result.verdict_line}")
    print(f"{args.flips} single-bit flips of {os.path.basename(args.replay)} ({len(stream)} bytes inflated), "
          f"{time.monotonic() - started:.0f} s on {args.jobs} jobs")
    print("  fields hit: " + ", ".join(f"{name} {count}" for name, count in fields.most_common()))
    print("  verdicts: " + ", ".join(f"{name} {count}" for name, count in verdicts.most_common()))
    print(f"  longest run after the last frame: {longest:.1f} s (allowed {args.deadline:.0f} s), {longest_flip}")
    for line in failures:
        print("  FAILED " + line)
    print("every playback ended with a verdict" if not failures else f"{len(failures)} playbacks failed")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
