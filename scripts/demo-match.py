#!/usr/bin/env python3
"""Plays the demo match with the engine, then plays its replay and checks that
the replay reproduces it.

    demo-match.py --engine PROGRAM --data-dir DIR [--threads N[,N...]]
                  [--time-limit MINUTES] [--queue-multiplier K] [--seed S]
                  [--path-finder 0|1]
                  [--no-replay] [--engine-arg ARG ...] [--replay-engine PROGRAM] [--replay-arg ARG ...]
                  [--replay-threads N[,N...]] [--short-replays-until F]
                  [--window] [--speed S] [--screenshots DIR]
                  [--close-after SECONDS] [--require-window] [--window-size WxH]
                  [--audio-driver dummy|disk|...] [--require-sound]
                  [--game NAME --game-archive DIR]
                  [--stop-at-frame F | --stop-on TEXT] [--stop-signal INT|TERM|KILL]
                  [--expect-exit STATUS] [--replay-min-frame F] [--ai NAME] [--levels L0,L1]
                  [--expect-log REGEX ...] [--keep-runs FILE] [--runs-from FILE]

The start script (two teams without players, each played by the rules'
scripted opponent, or with --ai the second by the installed skirmish AI of that
short name, hosted by the watching player, Verdant against Crimson on "Demo Highlands v1", a fixed
seed; --levels gives each team's scripted opponent its level, the team's key Difficulty; a match whose log says that AI was not found or did not load fails,
whatever its end) and the settings files go into DIR, the engine's writable data
directory; the engine writes its log, its archive cache and the replay there
too. While the match plays, a progress line every 30 seconds of game time
shows the game time, the frame, each team's units and metal, the frames per
second of wall time and the sync checksum; at the end come the winner, the
game time, the wall time and the replay's path. With several thread counts the
match is played once with each and their checksum lines must be identical.
Then the replay is played back by the same program (or --replay-engine), as fast as it runs (this
script is the replay server's autohost and asks it for the speed), and every
checksum line it logs must equal the match's: "replay verified: N frames", or
the first frame that differs. The exit status is 0 only when everything agreed.
--replay-arg gives the replay's program an argument: with --replay-arg=--window
the windowed program draws the replay (its drawing must leave every checksum
line as the match logged it) and is closed at the game over.
--expect-log REGEX (repeatable): each match must log a line matching it, and
the lines that match (printed after the first match) must be the same in
every match, frame tags included.
--replay-threads plays the replay once with each of its worker counts (by
default once, with the match's first); with --short-replays-until the
playbacks after the first stop once they have logged that frame's checksum
line, and every line up to there must agree.

A windowed match is the windowed program given --engine-arg=--window (--window
gives that and takes the headless program beside it, "tarnel-headless", for
the replay; otherwise the replay is drawn in a window too, unless
--replay-engine names another program): it plays at game speed 1, as a
person watches a game, unless --speed asks for more (a headless match runs as
fast as the engine does); its game goes on behind the end-game box, so the
window stays open for --close-after seconds after the game over, or until
somebody closes it, and then this script asks the engine to quit. A windowed
run must have presented frames ("window: N frames presented"); one that found no
window to open is played again headless, by the replay engine or the headless
program beside it (with --require-window it fails instead). A window fills the
display unless --window-size asks for another size (the windowed replay's too):
a run that compares no picture draws the same things in fewer pixels.

With --screenshots DIR a windowed match takes a screenshot through the
engine's screenshot function every 30 seconds of game time (the demo game's
LuaUI does when the settings ask for it) and they are moved into DIR, each
named by the game time it shows ("03-00.png" for 3:00). A screenshot is taken
at the first frame drawn after its time: with the match as fast as the machine
runs, a few frames later.

The engine's log names the sounds played when the sound system ends ("sound: N
plays of M items") and every sound the game lacks. --audio-driver plays the
sound through SDL's output of that name (dummy or disk need no sound card);
--require-sound fails a match that played nothing or named a missing sound.

An interrupted match: with --stop-at-frame (its checksum line) or --stop-on (a
line holding the text) the match gets --stop-signal (default TERM) once that
line comes, and must end with --expect-exit instead of a game over (a
comma-separated list allows several; by default the status of an orderly stop
by that signal: 130 for INT, 143 for TERM, -9 for KILL). KILL stands for a
crash that leaves nothing to clean up: the match must end by that signal, and
its replay, cut off where the recording had been flushed, may end there by
itself with "its recording was cut off there" (exit 238).
Its replay must then play on at least to --replay-min-frame with every checksum
line both logged equal; a playback that has logged the match's last checksum
line is stopped there (the game may hang at that point again, as its rules
did). --game plays another game than the demo, an archive folder --game-archive
copies into DIR/games/ (a game that depends on the demo, say).

--keep-runs FILE writes what made each match (the program and its arguments, the
start script, the settings and the options that steer the run) and what its log
said, its replay's path among it, to FILE. --runs-from FILE takes each match of
this invocation from such a file instead of playing it again: one kept there with
the same program, start script and settings logs the same lines and records the
same replay (a test that only draws the replay of another test's match). A match
the file does not hold fails the invocation.
"""
import argparse
import collections
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

GAME = "Tarnel Demo v1"
MAP = "Demo Highlands v1"
# Far above real time: the server then runs frames as fast as the engine takes them.
MATCH_SPEED = 1000
# A windowed match is for watching: at the speed of a game unless --speed asks for more.
WINDOW_SPEED = 1
SIDES = ["Verdant", "Crimson"]

CHECKSUM = re.compile(r"\[Game::SimFrame\] frame=(-?\d+) checksum=([0-9a-f]{8})")
# The log's own clock at the start of a line: [t=HH:MM:SS.micros]
LOG_TIME = re.compile(r"^\[t=(\d+):(\d+):(\d+\.\d+)\]")
LOG_PREFIX = re.compile(r"^\[t=[^\]]*\]")
PROGRESS = re.compile(r"\[Demo\] progress frame=(\d+) (.*)")
TEAM_PART = re.compile(r"team(\d+) units=(\d+) metal=(\d+)")
GAME_OVER = re.compile(r"\[Game::GameEnd\] game over at frame (\d+), winning ally teams: (.*)")
DEMO_LINE = re.compile(r"\[Demo\] (game over|summary) (.*)")
REPLAY = re.compile(r'recording demo to "([^"]+)"')
PRESENTED = re.compile(r"\[SDLPresent::Kill\] (\d+) frames presented")
# The application's shutdown has run to its end (what follows is the C++ runtime's own exit).
SHUT_DOWN = re.compile(r"\[TarnelApp::Kill\]\[9\]")
# A replay whose recording was cut off (its process killed) as it ends where the recording got to.
CUT_OFF = r"the replay is truncated at frame \d+: its recording was cut off there"
# ... with the replay's exit status then (1006, of which a parent sees the low eight bits).
REPLAY_CUT_EXIT = 1006 & 0xFF
# An interrupt also starts the engine's five-second guard, which ends the process with the
# status 1003 if it is still there: a parent sees its low eight bits.
FORCED_AFTER_INTERRUPT = 1003 & 0xFF


def interrupted_exit(sig):
    """The exit status of an engine that SIGINT or SIGTERM stopped before its game over and
    that shut down in order (128 + the signal, as a shell reports it); after the game over
    such a stop ends with 0."""
    return 128 + int(sig)


TROUBLE = re.compile(r"\b(Error|Fatal):")
SOUND_PLAYS = re.compile(r"\[Sound::Kill\] (\d+) plays of (\d+) items:(.*)")
SOUND_MISSING = re.compile(r'\[Sound::GetSoundId\] could not find sound "([^"]*)"')
# The demo's LuaUI as it asks for a screenshot, with the frame whose time it shows.
SCREENSHOT = re.compile(r"demo screenshot at frame (\d+)")
# The engine as it has written a screenshot out.
SCREENSHOT_SAVED = re.compile(r'\[CBitmap::Save\] (?:saved|error 0x[0-9a-f]+ saving) "screenshots/')
# How long a close may wait for a screenshot that is never written, at the most.
SCREENSHOT_WAIT_SECONDS = 120
# The AI interface's and the game load's words for a skirmish AI that plays no team.
AI_MISSING = re.compile(r"Skirmish AI \S+ not found!|unknown skirmish AI|skirmish AI \"[^\"]*\" of team \d+ "
                        r"(?:is not installed|did not load)")
SCREENSHOT_FRAMES = 30 * 30
# The headless program, built beside the windowed one.
HEADLESS = "tarnel-headless"
# The exit status of an engine that found no window to open (-1002).
NO_WINDOW = 22


def start_script(seed, time_limit, multiplier, game=GAME, path_finder=0, ai=None, speed=MATCH_SPEED, levels=None):
    ais = (f"\t[AI0]\n\t{{\n\t\tName={ai}Bot;\n\t\tShortName={ai};\n\t\tTeam=1;\n\t\tHost=0;\n\t}}\n"
           if ai else "")
    teams = "".join(
        f"\t[TEAM{i}]\n\t{{\n\t\tTeamLeader=0;\n\t\tAllyTeam={i};\n\t\tSide={side};\n"
        + (f"\t\tDifficulty={levels[i]};\n" if levels else "") + "\t}\n"
        f"\t[ALLYTEAM{i}]\n\t{{\n\t\tNumAllies=0;\n\t}}\n" for i, side in enumerate(SIDES))
    return ("[GAME]\n{\n"
            f"\tGameType={game};\n\tMapName={MAP};\n\tFixedRNGSeed={seed};\n"
            "\tGameStartDelay=0;\n\tStartPosType=0;\n\tIsHost=1;\n\tMyPlayerName=Watcher;\n"
            f"\tOnlyLocal=1;\n\tNumPlayers=1;\n\tNumTeams={len(SIDES)};\n"
            "\t[MODOPTIONS]\n\t{\n"
            f"\t\ttime_limit={time_limit};\n\t\tqueue_multiplier={multiplier};\n"
            + (f"\t\tpath_finder={path_finder};\n" if path_finder else "") +
            f"\t\tminspeed={speed:g};\n\t\tmaxspeed={speed:g};\n\t}}\n"
            "\t[PLAYER0]\n\t{\n\t\tName=Watcher;\n\t\tSpectator=1;\n\t\tTeam=0;\n\t}\n"
            + teams + ais + "}\n")


def game_time(frame):
    seconds = max(frame, 0) // 30
    return "%d:%02d" % (seconds // 60, seconds % 60)


class Run:
    """One engine run: its checksum lines and what the log said of the game."""

    def __init__(self):
        self.checksums = {}
        self.last_frame = None
        self.winners = None
        self.game_over_frame = None
        self.reason = ""
        self.summary = ""
        self.replay = None
        # frames the window showed; None: the run had no window
        self.presented = None
        self.exit_code = None
        self.shut_down = False
        self.wall = 0.0
        # the signal sent to it, and whether it was stopped after its last wanted line
        self.signalled = None
        self.stopped = False
        self.last_line = ""
        # the last lines it printed, for a report of what it was doing when it failed
        self.last_lines = collections.deque(maxlen=25)
        # (frame, the log's seconds) at each checksum line
        self.frame_times = []
        # (frame, units alive in all teams) at each progress line
        self.alive = []
        # (plays, items played, "name=count ..."): None when the sound system never ran
        self.sound = None
        self.missing_sounds = set()
        # the frames whose screenshots the LuaUI asked for, in order
        self.screenshots = []
        # what went wrong with them, or None
        self.screenshot_trouble = None
        # the first log line saying a skirmish AI of the start script was not found or did not load
        self.ai_missing = None
        self.expected_logs = []


def write_settings(data_dir, name, settings):
    path = os.path.join(data_dir, name)
    with open(path, "w") as f:
        for key, value in settings.items():
            f.write(f"{key} = {value}\n")
    return path


def run_engine(engine, data_dir, settings_file, target, extra_args, report, window=False, close_after=None,
               signal_when=None, stop_when=None, env=None, give_up_after=None, expect_logs=(), close_when=None,
               screenshot_frames=0):
    """Runs the engine on the start script or replay `target`, reading its log as it comes.
    A windowed game is asked to quit (as a person closing the window would) `close_after`
    seconds after its game over, or once after its game over a log line matches the
    pattern `close_when` (another player left, say). signal_when(line, run) gives a signal to send the engine
    once (or None); stop_when(run) says after a checksum line that nothing more is wanted of it.
    An engine still running `give_up_after` seconds after its start is killed (run.stopped).
    With `screenshot_frames` the LuaUI takes a screenshot at every multiple of that many frames,
    which a close waits for."""
    run = Run()
    pending = {}
    started = time.monotonic()
    last = (started, 0)
    args = [engine, "--write-dir", data_dir, "--config", settings_file] + extra_args + [target]
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                               env=env)
    closer = None
    closed = threading.Event()
    close_seen = False
    # A close waits for the screenshots asked for to be written: a person closes a window
    # after its last picture, and on a busy machine the one of the game over's frame can
    # take longer to read back than the shutdown's grace.
    # "asked" counts the requests seen; the one for the game over's own frame is logged only
    # when that frame is drawn, which can be after the game over's close, so it is counted
    # as pending from the game over on.
    shots = {"pending": 0, "asked": 0, "close": False}
    shots_lock = threading.Lock()

    def close(waited=False):
        with shots_lock:
            if shots["pending"] > 0 and not waited:
                if not shots["close"]:
                    shots["close"] = True
                    waiting = threading.Timer(SCREENSHOT_WAIT_SECONDS, close, kwargs={"waited": True})
                    waiting.daemon = True
                    waiting.start()
                return
        if not closed.is_set():
            closed.set()
            process.send_signal(signal.SIGINT)

    def shots_due(frame):
        return frame // screenshot_frames if screenshot_frames > 0 else 0

    watchdog = None
    if give_up_after is not None:
        def give_up():
            run.stopped = True
            process.kill()
        watchdog = threading.Timer(give_up_after, give_up)
        watchdog.start()
    for line in process.stdout:
        if line.strip():
            run.last_line = line.strip()
            run.last_lines.append(line.rstrip())
        if window and close_when is not None and not close_seen and re.search(close_when, line):
            close_seen = True
            if run.winners is not None:
                close()
        if signal_when is not None and run.signalled is None and (sig := signal_when(line, run)):
            run.signalled = sig
            process.send_signal(sig)
        if m := SOUND_PLAYS.search(line):
            run.sound = (int(m.group(1)), int(m.group(2)), m.group(3).strip())
        elif m := SOUND_MISSING.search(line):
            run.missing_sounds.add(m.group(1))
        elif m := SCREENSHOT.search(line):
            run.screenshots.append(int(m.group(1)))
            with shots_lock:
                shots["asked"] += 1
                if run.game_over_frame is None or shots["asked"] > shots_due(run.game_over_frame):
                    shots["pending"] += 1
        elif SCREENSHOT_SAVED.search(line):
            with shots_lock:
                shots["pending"] = max(shots["pending"] - 1, 0)
                due = shots["close"] and shots["pending"] == 0
            if due:
                close()
        elif run.ai_missing is None and AI_MISSING.search(line):
            run.ai_missing = LOG_PREFIX.sub("", line.strip())
        if expect_logs and any(re.search(r, line) for r in expect_logs):
            run.expected_logs.append(LOG_PREFIX.sub("", line.strip()))
        if m := CHECKSUM.search(line):
            frame = int(m.group(1))
            if t := LOG_TIME.match(line):
                run.frame_times.append((frame, int(t.group(1)) * 3600 + int(t.group(2)) * 60 + float(t.group(3))))
            run.checksums[frame] = m.group(2)
            run.last_frame = frame
            if report and frame in pending:
                now = time.monotonic()
                fps = (frame - last[1]) / max(now - last[0], 1e-6)
                last = (now, frame)
                teams = "  ".join("team%s units %4s metal %6s" % t for t in TEAM_PART.findall(pending.pop(frame)))
                print("%6s  frame %6d  %s  %7.0f fps  checksum %s" % (game_time(frame), frame, teams, fps, m.group(2)),
                      flush=True)
            if stop_when is not None and not run.stopped and stop_when(run):
                run.stopped = True
                if window:
                    # closed as a person would close it: its shutdown still counts the frames shown
                    close()
                else:
                    process.kill()
        elif m := PROGRESS.search(line):
            pending[int(m.group(1))] = m.group(2)
            run.alive.append((int(m.group(1)), sum(int(t[1]) for t in TEAM_PART.findall(m.group(2)))))
        elif m := GAME_OVER.search(line):
            run.winners = m.group(2).strip()
            run.game_over_frame = int(m.group(1))
            with shots_lock:
                shots["pending"] += max(shots_due(run.game_over_frame) - shots["asked"], 0)
            if window and close_after is not None and closer is None:
                if report:
                    print(f"game over: close the window to go on (it closes by itself in {close_after:g} s)",
                          flush=True)
                closer = threading.Timer(close_after, close)
                closer.start()
            if window and close_seen:
                close()
        elif m := DEMO_LINE.search(line):
            if m.group(1) == "game over":
                run.reason = m.group(2)
            else:
                run.summary = m.group(2)
        elif m := PRESENTED.search(line):
            run.presented = int(m.group(1))
        elif SHUT_DOWN.search(line):
            run.shut_down = True
        elif m := REPLAY.search(line):
            run.replay = os.path.join(data_dir, m.group(1))
        elif TROUBLE.search(line) and report:
            print("  engine: " + line.rstrip(), flush=True)
    run.exit_code = process.wait()
    if closer is not None:
        closer.cancel()
    if watchdog is not None:
        watchdog.cancel()
    # Closing the window stands in for a person's close. A sanitizer build's exit (its leak
    # check) can outlast the guard under load after the shutdown itself finished: still a
    # clean close, not a failed match.
    if closed.is_set() and run.shut_down and run.exit_code == FORCED_AFTER_INTERRUPT:
        run.exit_code = 0
    run.wall = time.monotonic() - started
    return run


def exit_cause(run):
    """What an engine's failed exit says of the wait that ran out, for the failure's message."""
    if run.exit_code == FORCED_AFTER_INTERRUPT:
        return (": it was asked to close and its shutdown did not end within the grace before the forced exit"
                f" ({'the shutdown had finished' if run.shut_down else 'the shutdown had not finished'})")
    if run.stopped:
        return ": it was stopped before its game over"
    return ""


def print_last_lines(run):
    if run.last_lines:
        print("  the engine's last lines:")
        for line in run.last_lines:
            print(f"    {line}")


class SpeedingAutohost:
    """The replay server's autohost: once the server speaks, it asks for the match's speed."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.settimeout(0.5)
        self.port = self.socket.getsockname()[1]
        self.done = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        asked = False
        while not self.done:
            try:
                _, server = self.socket.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            if not asked:
                # the maximum first: the minimum never rises above it
                self.socket.sendto(b"/setmaxspeed %d" % MATCH_SPEED, server)
                self.socket.sendto(b"/setminspeed %d" % MATCH_SPEED, server)
                asked = True

    def close(self):
        self.done = True
        self.thread.join()
        self.socket.close()


def frame_time_report(run):
    """Median and 99th percentile of the simulation's wall time per frame, each
    measured over the 30 frames between two checksum lines, and the speed
    against real time; empty without enough lines."""
    spans = []
    for (f0, t0), (f1, t1) in zip(run.frame_times, run.frame_times[1:]):
        if f1 > f0:
            spans.append((t1 - t0) * 1000.0 / (f1 - f0))
    if len(spans) < 2:
        return ""
    spans.sort()
    median = spans[len(spans) // 2]
    p99 = spans[min(len(spans) - 1, (len(spans) * 99) // 100)]
    total = run.frame_times[-1][1] - run.frame_times[0][1]
    frames = run.frame_times[-1][0] - run.frame_times[0][0]
    speed = frames / 30.0 / total if total > 0 else float("inf")
    return (f"frame time: median {median:.3f} ms, 99th percentile {p99:.3f} ms (over 30-frame spans), "
            f"{speed:.0f} times real time")


def alive_at(run, frame):
    """Units alive at the frame, interpolated between the progress lines around it."""
    for (f0, a0), (f1, a1) in zip(run.alive, run.alive[1:]):
        if f0 <= frame <= f1:
            return a0 + (a1 - a0) * (frame - f0) / (f1 - f0)
    return None


def frame_times_by_alive(run, counts=(1000, 2000, 3000, 4000, 5000)):
    """For each count, the median wall time per frame of the 30-frame spans played
    while within a tenth of that many units were alive: how a frame grows with the
    armies (the scaled-up match reaches thousands)."""
    lines = []
    for count in counts:
        spans = sorted((t1 - t0) * 1000.0 / (f1 - f0)
                       for (f0, t0), (f1, t1) in zip(run.frame_times, run.frame_times[1:])
                       if f1 > f0 and (a := alive_at(run, (f0 + f1) / 2)) is not None and abs(a - count) <= count / 10)
        if spans:
            lines.append(f"frame time around {count} units alive: median {spans[len(spans) // 2]:.3f} ms "
                         f"over {len(spans)} spans of 30 frames")
    return lines


def first_difference(expected, got):
    """The first frame both logged whose checksums differ, or None."""
    for frame in sorted(set(expected) & set(got)):
        if expected[frame] != got[frame]:
            return frame
    return None


def winner_text(winners):
    if not winners or winners == "none":
        return "no winner"
    names = []
    for w in winners.split():
        side = SIDES[int(w)] if w.isdigit() and int(w) < len(SIDES) else "?"
        names.append(f"ally team {w} ({side})")
    return "winner: " + ", ".join(names) if len(names) == 1 else "draw between " + " and ".join(names)


def interruption(args):
    """The signal_when of an interrupted match, or None."""
    if args.stop_at_frame is None and args.stop_on is None:
        return None
    sig = {"INT": signal.SIGINT, "TERM": signal.SIGTERM, "KILL": signal.SIGKILL}[args.stop_signal]

    def signal_when(line, run):
        if args.stop_on is not None and args.stop_on in line:
            return sig
        if args.stop_at_frame is not None and (m := CHECKSUM.search(line)) and int(m.group(1)) >= args.stop_at_frame:
            return sig
        return None
    return signal_when


def headless_beside(engine):
    return os.path.join(os.path.dirname(os.path.abspath(engine)), HEADLESS)


def window_settings(args):
    """The settings that give a window the size --window-size asks for (none: the display's)."""
    # Callers that build their own arguments for a windowed replay may leave it out.
    size = getattr(args, "window_size", None)
    if size is None:
        return {}
    width, height = size
    return {"XResolutionWindowed": width, "YResolutionWindowed": height}


def match_job(args, threads, script, settings):
    """What makes a match: two with the same job log the same lines and record the same replay."""
    window = "--window" in args.engine_arg
    return {"engine": os.path.abspath(args.engine), "engine_args": args.engine_arg, "script": script,
            "settings": {key: str(value) for key, value in settings.items()}, "threads": threads,
            "audio_driver": args.audio_driver, "expect_log": args.expect_log, "game_archive": args.game_archive,
            "stop_at_frame": args.stop_at_frame, "stop_on": args.stop_on, "stop_signal": args.stop_signal,
            "close_after": args.close_after if window else None, "screenshots": bool(args.screenshots)}


def kept_run(path, job):
    """The run of the match `job` that another invocation kept in `path` (--keep-runs), or None."""
    try:
        with open(path) as f:
            kept = json.load(f)
    except (OSError, ValueError):
        return None
    for entry in kept:
        if entry["job"] != job:
            continue
        run = Run()
        for key, value in entry["run"].items():
            setattr(run, key, value)
        run.checksums = {int(frame): checksum for frame, checksum in run.checksums.items()}
        run.last_lines = collections.deque(run.last_lines, maxlen=25)
        run.missing_sounds = set(run.missing_sounds)
        return run
    return None


def keep_runs(path, kept):
    """Writes the runs (job, run) for the --runs-from of another invocation."""
    entries = []
    for job, run in kept:
        fields = dict(vars(run))
        fields["last_lines"] = list(run.last_lines)
        fields["missing_sounds"] = sorted(run.missing_sounds)
        entries.append({"job": job, "run": fields})
    with open(path + ".part", "w") as f:
        json.dump(entries, f)
    os.replace(path + ".part", path)


def play(args, threads, report, kept=None):
    script = os.path.join(args.data_dir, "demo-script.txt")
    script_text = start_script(args.seed, args.time_limit, args.queue_multiplier, args.game, args.path_finder,
                               args.ai, args.speed, args.levels)
    with open(script, "w") as f:
        f.write(script_text)
    # An AI's orders travel as messages: in lock step they take effect in the same frames on
    # every run, so that the checksum lines can agree across thread counts.
    match_settings = {"WorkerThreadCount": threads}
    if args.ai:
        match_settings["ServerLockStep"] = 1
    env = None
    if args.audio_driver:
        # OpenAL renders into SDL's output, which needs no sound card in its dummy or disk form.
        match_settings["UseSDLAudio"] = 1
        env = dict(os.environ, SDL_AUDIODRIVER=args.audio_driver)
        if args.audio_driver == "disk":
            env["SDL_DISKAUDIOFILE"] = os.devnull
    # The engine's own argument makes the window: a game that goes on behind its end-game box
    # must be closed whichever program plays the replay.
    window = "--window" in args.engine_arg
    if args.screenshots and window:
        match_settings["DemoScreenshotFrames"] = SCREENSHOT_FRAMES
    if window:
        match_settings.update(window_settings(args))
    settings = write_settings(args.data_dir, f"demo-settings-{threads}.cfg", match_settings)
    job = match_job(args, threads, script_text, match_settings)
    if args.runs_from:
        # The same program on the same start script and settings, already played by
        # another invocation: its run, replay and all, stands for this one.
        run = kept_run(args.runs_from, job)
        if run is None:
            print(f"{args.runs_from} keeps no match on {threads} threads with this program, start script and "
                  "settings", flush=True)
            sys.exit(1)
        print(f"the match on {threads} threads as {args.runs_from} keeps it (the same program, start script and "
              "settings)", flush=True)
        return run
    if report:
        print(f"playing {args.game} on {MAP} ({threads} worker threads, time limit {args.time_limit} min)", flush=True)
    shots_dir = os.path.join(args.data_dir, "screenshots")
    earlier_shots = set(os.listdir(shots_dir)) if os.path.isdir(shots_dir) else set()
    run = run_engine(args.engine, args.data_dir, settings, script, args.engine_arg, report, window, args.close_after,
                     signal_when=interruption(args), env=env, expect_logs=args.expect_log,
                     screenshot_frames=SCREENSHOT_FRAMES if args.screenshots and window else 0)
    if kept is not None:
        kept.append((job, run))
    if args.screenshots and window and run.exit_code != NO_WINDOW:
        keep_screenshots(run, shots_dir, earlier_shots, args.screenshots, report)
    if window and run.exit_code == NO_WINDOW and args.require_window:
        print("no window could be opened", flush=True)
    elif window and run.exit_code == NO_WINDOW:
        headless = args.replay_engine or headless_beside(args.engine)
        if not os.path.isfile(headless):
            print(f"no window could be opened, and no headless program {headless}", flush=True)
            return run
        print("no window could be opened: playing headless", flush=True)
        run = run_engine(headless, args.data_dir, settings, script, [], report)
    elif window and report:
        print(f"window: {run.presented or 0} frames presented", flush=True)
    return run


def keep_screenshots(run, shots_dir, earlier, target, report):
    """Moves the match's screenshots into target, named by the game time each
    was asked for: the engine names its files by the wall clock, so the n-th
    new file is the n-th request."""
    made = sorted(set(os.listdir(shots_dir)) - earlier) if os.path.isdir(shots_dir) else []
    os.makedirs(target, exist_ok=True)
    for frame, name in zip(run.screenshots, made):
        seconds = frame // 30
        shutil.move(os.path.join(shots_dir, name),
                    os.path.join(target, "%02d-%02d%s" % (seconds // 60, seconds % 60, os.path.splitext(name)[1])))
    if len(made) != len(run.screenshots):
        run.screenshot_trouble = (f"{len(run.screenshots)} screenshots asked for, {len(made)} written")
    if report:
        print(f"screenshots: {min(len(made), len(run.screenshots))} in {target}", flush=True)


def verify_replay(args, match, threads, until=None):
    """Plays the match's replay with `threads` workers; with `until` only up to that frame."""
    autohost = SpeedingAutohost()
    try:
        # The match's worker count: a pool of every core wakes more threads per pass
        # than a small game has work for, and a loaded machine makes each wake slow.
        replay_settings = {"AutohostIP": "127.0.0.1", "AutohostPort": autohost.port, "WorkerThreadCount": threads}
        # The replay's own engine takes the match's arguments only when it is the match's engine.
        engine = args.replay_engine or args.engine
        extra = ([] if args.replay_engine else args.engine_arg) + args.replay_arg
        # A windowed replay goes on behind its end-game box: it is closed at once after the game over.
        window = "--window" in extra
        if window:
            replay_settings.update(window_settings(args))
        settings = write_settings(args.data_dir, "demo-settings-replay.cfg", replay_settings)
        # After the match's last line there is nothing to compare: an interrupted
        # match's game may hang there again.
        stop_when = None
        if match.game_over_frame is None:
            stop_when = lambda run: run.last_frame is not None and run.last_frame >= match.last_frame
        elif until is not None:
            stop_when = lambda run: run.last_frame is not None and run.last_frame >= until
        killed = args.stop_signal == "KILL" and match.game_over_frame is None
        replay = run_engine(engine, args.data_dir, settings, match.replay, ["--only-local"] + extra, False,
                            window=window, close_after=0 if window else None, stop_when=stop_when,
                            expect_logs=[CUT_OFF] if killed else ())
    finally:
        autohost.close()
    cut_off = killed and replay.exit_code == REPLAY_CUT_EXIT and replay.expected_logs
    if cut_off:
        print(f"the replay ends where its recording was cut off: {replay.expected_logs[0]}")
    if replay.exit_code != 0 and not replay.stopped and not cut_off:
        print(f"replay failed: the engine ended with exit status {replay.exit_code}")
        return False
    if window and not replay.presented:
        print(f"replay on {threads} threads presented no frame in its window")
        return False
    if match.game_over_frame is None:
        return verify_interrupted_replay(args, match, replay)
    # A windowed game goes on behind its end-game box: what counts ends with the game over.
    end = match.game_over_frame if until is None else min(until, match.game_over_frame)
    until_over = {f: c for f, c in match.checksums.items() if f <= end}
    differs = first_difference(until_over, replay.checksums)
    if differs is not None:
        print(f"replay on {threads} threads differs at frame {differs}: checksum {replay.checksums[differs]}, "
              f"the match had {match.checksums[differs]}")
        return False
    if replay.last_frame is None or replay.last_frame < end:
        what = "the match's game over" if until is None else "frame"
        print(f"replay on {threads} threads ended at frame {replay.last_frame} before {what} at {end}")
        return False
    drawn = f", {replay.presented or 0} frames presented in its window" if window else ""
    print(f"replay verified: {min(replay.last_frame, end)} frames ({replay.wall:.1f} s{drawn}, "
          f"{threads} worker thread{'' if threads == 1 else 's'})")
    return True


def verify_interrupted_replay(args, match, replay):
    """The replay of a match stopped before its game over: every checksum line
    both logged agrees, and it played on at least to --replay-min-frame."""
    differs = first_difference(match.checksums, replay.checksums)
    if differs is not None:
        print(f"replay differs at frame {differs}: checksum {replay.checksums[differs]}, "
              f"the match had {match.checksums[differs]}")
        return False
    if replay.last_frame is None or replay.last_frame < args.replay_min_frame:
        print(f"replay ended at frame {replay.last_frame}, before frame {args.replay_min_frame}")
        return False
    common = len(set(match.checksums) & set(replay.checksums))
    print(f"replay verified: {replay.last_frame} frames of the interrupted match, {common} checksum lines "
          f"({replay.wall:.1f} s)")
    return True


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--threads", default="2", help="worker thread counts, comma-separated")
    parser.add_argument("--time-limit", type=int, default=20, help="minutes of game time")
    parser.add_argument("--queue-multiplier", type=int, default=1)
    # the demo's option "path_finder": 1 plays on the quad-tree path finder
    parser.add_argument("--path-finder", type=int, choices=(0, 1), default=0)
    parser.add_argument("--seed", type=int, default=20261219)
    parser.add_argument("--ai", help="the short name of the skirmish AI that plays the second team")
    parser.add_argument("--levels", metavar="LEVEL,LEVEL",
                        help="the scripted opponent's level (easy, normal or hard) on each team, Verdant's first")
    parser.add_argument("--no-replay", action="store_true")
    parser.add_argument("--engine-arg", action="append", default=[], help="an argument for the engine")
    parser.add_argument("--replay-engine", help="the program that plays the replay back (default: --engine)")
    parser.add_argument("--replay-arg", action="append", default=[],
                        help="an argument for the program that plays the replay back (--window plays it in a window)")
    parser.add_argument("--replay-threads", help="worker thread counts of the replay's playbacks, comma-separated "
                        "(default: the match's first)")
    parser.add_argument("--short-replays-until", type=int, metavar="FRAME",
                        help="the playbacks after the first stop at this frame's checksum line")
    parser.add_argument("--window", action="store_true",
                        help="play the match in a window: --engine is the windowed program; the headless one "
                        "beside it plays the replay unless --replay-engine names another")
    parser.add_argument("--screenshots", metavar="DIR",
                        help="a windowed match's screenshots, one every 30 s of game time, go into DIR")
    parser.add_argument("--speed", type=float,
                        help="the match's game speed (default: 1 for a windowed match, which a person watches; "
                             "otherwise as fast as the engine runs)")
    parser.add_argument("--close-after", type=float, default=30.0,
                        help="seconds a windowed game stays open after its game over (default 30)")
    parser.add_argument("--require-window", action="store_true",
                        help="fail when the windowed program opens no window, instead of playing headless")
    parser.add_argument("--window-size", metavar="WxH",
                        help="the size of every window the runs open (default: the display's); the program "
                        "makes none smaller than 400x400")
    parser.add_argument("--audio-driver", help="play the windowed match's sound through this SDL output "
                        "(dummy or disk need no sound card)")
    parser.add_argument("--require-sound", action="store_true",
                        help="fail unless the match played sounds and named none its game lacks")
    parser.add_argument("--game", default=GAME, help="the game to play (its archive name)")
    parser.add_argument("--game-archive", help="an archive folder to copy into DIR/games/")
    parser.add_argument("--stop-at-frame", type=int, help="signal the match once it logs this frame's checksum")
    parser.add_argument("--stop-on", help="signal the match once a line of its log holds this text")
    parser.add_argument("--stop-signal", choices=["INT", "TERM", "KILL"], default="TERM")
    parser.add_argument("--expect-exit",
                        help="the exit status of an interrupted match (or several, comma-separated); by default "
                        "that of an orderly stop by --stop-signal")
    parser.add_argument("--expect-log", action="append", default=[], metavar="REGEX",
                        help="each match must log a line matching this, and every match the same such lines")
    parser.add_argument("--replay-min-frame", type=int, default=0,
                        help="the frame an interrupted match's replay must reach")
    parser.add_argument("--keep-runs", metavar="FILE",
                        help="write each match played (what made it, what its log said, its replay's path) to FILE")
    parser.add_argument("--runs-from", metavar="FILE",
                        help="take each match from FILE (another invocation's --keep-runs) instead of playing it: "
                        "the same program, start script and settings log the same lines and replay")
    args = parser.parse_args(argv[1:])
    if args.levels is not None:
        args.levels = args.levels.split(",")
        if len(args.levels) != len(SIDES) or any(level not in ("easy", "normal", "hard") for level in args.levels):
            parser.error(f"--levels: {len(SIDES)} of easy, normal and hard, comma-separated")
    if args.speed is not None and args.speed <= 0:
        parser.error("--speed: a game speed above 0")
    if args.window_size is not None:
        width, x, height = args.window_size.partition("x")
        if not x or not width.isdigit() or not height.isdigit() or int(width) < 400 or int(height) < 400:
            parser.error(f"--window-size {args.window_size}: WIDTHxHEIGHT, each 400 or more")
        args.window_size = (int(width), int(height))
    if args.window:
        if "--window" not in args.engine_arg:
            args.engine_arg.append("--window")
        if args.replay_engine is None:
            args.replay_engine = headless_beside(args.engine)
            if not os.path.isfile(args.replay_engine):
                parser.error(f"--window: no {args.replay_engine}; name the headless program with --replay-engine")
    windowed_match = "--window" in args.engine_arg
    if args.speed is None:
        args.speed = WINDOW_SPEED if windowed_match else MATCH_SPEED
    if args.screenshots and not windowed_match:
        parser.error("--screenshots needs a windowed match (--window)")
    if args.screenshots:
        args.screenshots = os.path.abspath(args.screenshots)
    args.data_dir = os.path.abspath(args.data_dir)
    os.makedirs(args.data_dir, exist_ok=True)
    if args.game_archive:
        games = os.path.join(args.data_dir, "games")
        os.makedirs(games, exist_ok=True)
        shutil.copytree(args.game_archive, os.path.join(games, os.path.basename(args.game_archive.rstrip("/"))),
                        dirs_exist_ok=True)
    interrupted = interruption(args) is not None
    if args.expect_exit is None:
        args.expect_exit = "-9" if args.stop_signal == "KILL" else \
            str(interrupted_exit({"INT": signal.SIGINT, "TERM": signal.SIGTERM}[args.stop_signal]))

    runs = []
    kept = []
    for i, threads in enumerate(int(t) for t in args.threads.split(",")):
        run = play(args, threads, report=(i == 0), kept=kept)
        runs.append((threads, run))
        if args.keep_runs:
            keep_runs(args.keep_runs, kept)
        if args.ai and run.ai_missing is not None:
            print(f"the match on {threads} threads played without the skirmish AI {args.ai}: {run.ai_missing}")
            return 1
        if interrupted:
            expected = [int(status) for status in args.expect_exit.split(",")]
            if run.signalled is None or run.exit_code not in expected or run.winners is not None:
                print(f"the interrupted match on {threads} threads failed: "
                      f"{'no signal sent' if run.signalled is None else 'signal ' + str(int(run.signalled))}, "
                      f"exit status {run.exit_code} (expected {args.expect_exit}), "
                      f"{'a game over' if run.winners is not None else 'no game over'}")
                return 1
            print(f"interrupted by SIG{args.stop_signal} after {game_time(run.last_frame)} of game time "
                  f"({run.last_frame} frames), exit status {run.exit_code}, {run.wall:.1f} s of wall time, "
                  f"{threads} threads")
            # The log file must hold what the engine printed last (each output stamps
            # its own time): it was written out. A killed process wrote out nothing more.
            last = LOG_PREFIX.sub("", run.last_line)
            with open(os.path.join(args.data_dir, "infolog.txt"), errors="replace") as f:
                if args.stop_signal != "KILL" and last not in f.read():
                    print(f"the log file lacks the engine's last line: {run.last_line}")
                    return 1
            if run.replay is not None:
                print(f"replay: {run.replay}")
            continue
        if run.exit_code != 0 or run.winners is None:
            print(f"the match on {threads} threads failed: exit status {run.exit_code}, "
                  f"{'no game over' if run.winners is None else 'game over'}{exit_cause(run)}")
            print_last_lines(run)
            return 1
        if run.presented == 0:
            print(f"the match on {threads} threads opened a window but presented no frame")
            print_last_lines(run)
            return 1
        for pattern in args.expect_log:
            if not any(re.search(pattern, logged) for logged in run.expected_logs):
                print(f"the match on {threads} threads logged no line matching {pattern!r}")
                return 1
        if i == 0:
            for logged in run.expected_logs:
                print(f"  logged: {logged}")
        elif run.expected_logs != runs[0][1].expected_logs:
            print(f"the match on {threads} threads logged {run.expected_logs}, the first {runs[0][1].expected_logs}")
            return 1
        if run.screenshot_trouble:
            print(f"the match on {threads} threads: {run.screenshot_trouble}")
            return 1
        print(f"{winner_text(run.winners)} after {game_time(run.game_over_frame)} of game time "
              f"({run.game_over_frame} frames), {run.wall:.1f} s of wall time, {threads} threads")
        if run.missing_sounds:
            print(f"  sounds the game lacks: {' '.join(sorted(run.missing_sounds))}")
        if args.require_sound and (run.sound is None or run.sound[0] == 0 or run.missing_sounds):
            print(f"the match on {threads} threads "
                  f"{'played no sound' if run.sound is None or run.sound[0] == 0 else 'named missing sounds'}")
            return 1
        if i == 0:
            if run.sound is not None:
                print(f"  sound: {run.sound[0]} plays of {run.sound[1]} items")
            if run.reason:
                print(f"  {run.reason}")
            if run.summary:
                print(f"  {run.summary}")
            if report := frame_time_report(run):
                print(f"  {report}")
            for line in frame_times_by_alive(run):
                print(f"  {line}")
            print(f"replay: {run.replay}")

    first_threads, first = runs[0]
    # An interrupted match stops at a moment of the wall clock: the runs' frame lists differ.
    for threads, run in ([] if interrupted else runs[1:]):
        differs = first_difference(first.checksums, run.checksums)
        if differs is not None or sorted(run.checksums) != sorted(first.checksums):
            at = differs if differs is not None else "their frame lists"
            print(f"checksums on {threads} threads differ from {first_threads} threads at {at}")
            return 1
    if len(runs) > 1:
        print("checksums identical on %s worker threads (%d lines)" %
              (", ".join(str(t) for t, _ in runs), len(first.checksums)))

    if args.no_replay:
        return 0
    if first.replay is None or not os.path.exists(first.replay):
        print("the match recorded no replay")
        return 1
    counts = [int(t) for t in args.replay_threads.split(",")] if args.replay_threads else [first_threads]
    for i, threads in enumerate(counts):
        if not verify_replay(args, first, threads, until=args.short_replays_until if i > 0 else None):
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
