#!/usr/bin/env python3
"""Plays the demo match networked: one engine hosts on 127.0.0.1 and headless
clients join it, each through a relay of its own that loses and delays
datagrams; then checks that every client ends with the host's result.

    net-match.py --engine PROGRAM --data-dir DIR [--clients N] [--playing K]
                 [--matches M] [--time-limit MINUTES] [--real-time]
                 [--loss FRACTION] [--delay MS] [--jitter MS] [--seed S]
                 [--kill-host-at-frame F] [--kill NAME@F --rejoin NAME@G]
                 [--map NAME --map-archive PATH] [--window-client NAME --window-engine PROGRAM]
                 [--stop-at-frame F] [--no-replay]

The host watches (a spectator, as in scripts/demo-match.py); of the N clients
(default 2) the first K (default 1) play team 1 themselves, the others watch.
A played team gets no orders from the rules' scripted opponent: it is the
headless client's, which gives none. Each engine has a writable directory of
its own below DIR (host, client1, ...). Each relay loses the given fraction of
the datagrams in each direction and holds every other one back for delay ±
jitter milliseconds (which reorders them). With --real-time the match runs at
speed 1, otherwise as fast as the host takes it.

A match passes when every engine ends with exit status 0, every client logs
the host's game-over frame and winners, every checksum line two engines both
logged agrees, and (unless --no-replay) every engine's replay reproduces its
checksum lines (scripts/demo-match.py's check). With --kill-host-at-frame the
host is killed once it logs that frame's checksum line: every client must then
say "lost connection to the host" within its NetworkTimeout (set to 15 s here)
and end with a status other than 0. With --kill NAME@F the client NAME (Client1,
...) is killed once it logs frame F's checksum line, and with --rejoin NAME@G a
new engine joins under that name, through a relay of its own, once the host logs
frame G's: the rejoined client must then end as every other client does (the
host's game over, winners and checksum lines, its replay), and the killed one
must have agreed with the host up to its kill. --matches plays the match that many times,
each with other losses and delays (the relay's generator takes the match's
number). --map plays another map, whose archive --map-archive copies into every
engine's data directory. --window-client runs that client in the windowed
program --window-engine (a display must exist: xvfb-run gives one), which
closes its window after the game over. --stop-at-frame ends the match when the
host has logged that frame's checksum line: every engine is stopped there, and
the checksum lines they share must agree. The exit status is 0 only when every
match passed.
"""
import argparse
import heapq
import importlib.util
import os
import random
import select
import shutil
import signal
import socket
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("demo_match", os.path.join(HERE, "demo-match.py"))
demo = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(demo)

HOST_NAME = "Watcher"
LOST_HOST = "lost connection to the host"
# Frames the host plays past --stop-at-frame, so that the clients reach it first.
STOP_HOST_LATER = 300
# Short enough for a test to wait for, long enough for a lossy link to stay up.
KILLED_HOST_NETWORK_TIMEOUT = 15


class Relay:
    """Carries the datagrams between one client and the host: the client sends to
    `port`, the host sees the relay's own second socket. Each direction loses a
    share and delays the rest by delay ± jitter milliseconds."""

    def __init__(self, host_port, loss, delay_ms, jitter_ms, seed):
        self.host = ("127.0.0.1", host_port)
        self.loss = loss
        self.delay = delay_ms / 1000.0
        self.jitter = jitter_ms / 1000.0
        self.rng = random.Random(seed)
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.bind(("127.0.0.1", 0))
        self.port = self.front.getsockname()[1]
        self.client = None
        self.due = []
        self.sequence = 0
        self.lost = 0
        self.carried = 0
        self.done = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def schedule(self, sock, data, to):
        if self.rng.random() < self.loss:
            self.lost += 1
            return
        hold = max(0.0, self.delay + self.rng.uniform(-self.jitter, self.jitter))
        heapq.heappush(self.due, (time.monotonic() + hold, self.sequence, sock, data, to))
        self.sequence += 1

    def serve(self):
        while not self.done:
            wait = 0.01
            if self.due:
                wait = min(wait, max(0.0, self.due[0][0] - time.monotonic()))
            try:
                readable, _, _ = select.select([self.front, self.back], [], [], wait)
            except (OSError, ValueError):
                return
            for sock in readable:
                try:
                    data, sender = sock.recvfrom(65536)
                except OSError:
                    continue
                if sock is self.front:
                    self.client = sender
                    self.schedule(self.back, data, self.host)
                elif self.client is not None:
                    self.schedule(self.front, data, self.client)
            now = time.monotonic()
            while self.due and self.due[0][0] <= now:
                _, _, sock, data, to = heapq.heappop(self.due)
                try:
                    sock.sendto(data, to)
                    self.carried += 1
                except OSError:
                    pass

    def close(self):
        self.done = True
        self.thread.join()
        self.front.close()
        self.back.close()


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# What a client logs when the server held its rejoin until the game ended.
ENDED_WHILE_HELD = "the game ended before this client could join"


def client_names(count):
    return [f"Client{i + 1}" for i in range(count)]


def host_script(args, port):
    names = client_names(args.clients)
    speed = 1 if args.real_time else demo.MATCH_SPEED
    # Team 1 is led by the first playing client, when there is one.
    leader1 = 1 if args.playing > 0 else 0
    players = f"\t[PLAYER0]\n\t{{\n\t\tName={HOST_NAME};\n\t\tSpectator=1;\n\t\tTeam=0;\n\t}}\n"
    for i, name in enumerate(names):
        playing = i < args.playing
        players += (f"\t[PLAYER{i + 1}]\n\t{{\n\t\tName={name};\n\t\tSpectator={0 if playing else 1};\n"
                    f"\t\tTeam={1 if playing else 0};\n\t}}\n")
    teams = ""
    for i, side in enumerate(demo.SIDES):
        teams += (f"\t[TEAM{i}]\n\t{{\n\t\tTeamLeader={leader1 if i == 1 else 0};\n\t\tAllyTeam={i};\n"
                  f"\t\tSide={side};\n\t}}\n\t[ALLYTEAM{i}]\n\t{{\n\t\tNumAllies=0;\n\t}}\n")
    return ("[GAME]\n{\n"
            f"\tGameType={demo.GAME};\n\tMapName={args.map};\n\tFixedRNGSeed={args.seed};\n"
            "\tGameStartDelay=0;\n\tStartPosType=0;\n\tIsHost=1;\n"
            f"\tHostIP=127.0.0.1;\n\tHostPort={port};\n\tMyPlayerName={HOST_NAME};\n"
            f"\tNumPlayers={1 + len(names)};\n\tNumTeams={len(demo.SIDES)};\n"
            "\t[MODOPTIONS]\n\t{\n"
            f"\t\ttime_limit={args.time_limit};\n\t\tqueue_multiplier=1;\n"
            f"\t\tminspeed={speed};\n\t\tmaxspeed={speed};\n\t}}\n"
            + players + teams + "}\n")


def client_script(name, port):
    return ("[GAME]\n{\n"
            f"\tHostIP=127.0.0.1;\n\tHostPort={port};\n\tMyPlayerName={name};\n\tIsHost=0;\n"
            "}\n")


class Engine:
    """One engine of the match, run on a thread of its own."""

    def __init__(self, args, name, script, settings, signal_when=None):
        self.name = name
        self.dir = os.path.join(args.match_dir, name)
        os.makedirs(self.dir, exist_ok=True)
        if args.map_archive is not None:
            maps = os.path.join(self.dir, "maps")
            os.makedirs(maps, exist_ok=True)
            target = os.path.join(maps, os.path.basename(args.map_archive.rstrip("/")))
            if os.path.isdir(args.map_archive):
                shutil.copytree(args.map_archive, target)
            else:
                shutil.copy(args.map_archive, target)
        self.window = args.window_client is not None and name.split("-")[0] == args.window_client
        self.engine = args.window_engine if self.window else args.engine
        # the host plays on a little: a client a few frames behind it still gets its frames
        self.stop_at_frame = None
        if args.stop_at_frame is not None:
            self.stop_at_frame = args.stop_at_frame + (STOP_HOST_LATER if name == "host" else 0)
        self.script = os.path.join(self.dir, "script.txt")
        with open(self.script, "w") as f:
            f.write(script)
        self.settings = demo.write_settings(self.dir, "settings.cfg", settings)
        self.run = None
        self.error = None
        self.thread = threading.Thread(target=self.play, args=(self.engine, signal_when), daemon=True)

    def play(self, engine, signal_when):
        stop_when = None
        if self.stop_at_frame is not None:
            def stop_when(run):
                return run.last_frame >= self.stop_at_frame
        try:
            self.run = demo.run_engine(engine, self.dir, self.settings, self.script, [], False, window=self.window,
                                       close_after=1.0 if self.window else None, signal_when=signal_when,
                                       stop_when=stop_when)
        except Exception as e:  # reported with the match's result
            self.error = e

    def log_text(self):
        try:
            with open(os.path.join(self.dir, "infolog.txt"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""


def agree(host, client):
    """The first frame both logged whose checksums differ, or None."""
    return demo.first_difference(host.run.checksums, client.run.checksums)


def check_killed(host, killed):
    """A killed client: killed, and in step with the host until then."""
    failures = []
    if killed.error is not None or killed.run is None:
        return [f"{killed.name}: the engine could not be run ({killed.error})"]
    if killed.run.signalled is None:
        failures.append(f"{killed.name}: never reached the frame it was to be killed at")
    if (frame := agree(host, killed)) is not None:
        failures.append(f"{killed.name}: checksum differs from the host's at frame {frame} before its kill")
    return failures


def check_result(args, host, clients):
    """Every engine's result against the host's; the failures found."""
    failures = []
    for engine in [host] + clients:
        if engine.error is not None or engine.run is None:
            failures.append(f"{engine.name}: the engine could not be run ({engine.error})")
    if failures:
        return failures
    if args.stop_at_frame is not None:
        for engine in [host] + clients:
            if (engine.run.last_frame or -1) < args.stop_at_frame:
                failures.append(f"{engine.name}: stopped at frame {engine.run.last_frame}, "
                                f"before frame {args.stop_at_frame}")
        for c in clients:
            if (frame := agree(host, c)) is not None:
                failures.append(f"{c.name}: checksum differs from the host's at frame {frame}")
        return failures
    if args.kill_host_at_frame is not None:
        for c in clients:
            if c.run.exit_code == 0:
                failures.append(f"{c.name}: exit status 0 after the host was killed")
            if LOST_HOST not in c.log_text():
                failures.append(f"{c.name}: never said \"{LOST_HOST}\"")
        return failures
    if host.run.exit_code != 0 or host.run.winners is None:
        failures.append(f"host: exit status {host.run.exit_code}, "
                        f"{'no game over' if host.run.winners is None else 'game over'}")
        return failures
    for c in clients:
        if c.run.exit_code != 0:
            failures.append(f"{c.name}: exit status {c.run.exit_code}")
        # A rejoin the server still held when the game ended is told so and ends there.
        if c.run.game_over_frame is None and ENDED_WHILE_HELD in c.log_text():
            print(f"  {c.name}: held until the game ended, and told so (exit status {c.run.exit_code})")
            continue
        if c.run.winners != host.run.winners or c.run.game_over_frame != host.run.game_over_frame:
            failures.append(f"{c.name}: game over at frame {c.run.game_over_frame} with winners {c.run.winners!r}, "
                            f"the host's at {host.run.game_over_frame} with {host.run.winners!r}")
        if (frame := agree(host, c)) is not None:
            failures.append(f"{c.name}: checksum differs from the host's at frame {frame}")
    return failures


def verify_replays(args, engines):
    """Each engine's replay played back (all at once: each takes as long as its match)."""
    failures = []
    results = {}

    def verify(engine):
        replay_args = argparse.Namespace(data_dir=engine.dir, engine=args.engine, replay_engine=None, engine_arg=[], replay_arg=[],
                                         replay_min_frame=0, stop_signal=None)
        results[engine.name] = demo.verify_replay(replay_args, engine.run, 2)

    recorded = []
    for engine in engines:
        if engine.run.replay is None or not os.path.exists(engine.run.replay):
            failures.append(f"{engine.name}: no replay recorded")
        else:
            recorded.append(engine)
    threads = [threading.Thread(target=verify, args=(engine,)) for engine in recorded]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for engine in recorded:
        if not results.get(engine.name, False):
            failures.append(f"{engine.name}: the replay does not reproduce the match")
    if recorded and not failures:
        print(f"  the replays of {', '.join(e.name for e in recorded)} verified", flush=True)
    return failures


def play_match(args, number):
    args.match_dir = os.path.join(args.data_dir, f"match{number}")
    shutil.rmtree(args.match_dir, ignore_errors=True)
    os.makedirs(args.match_dir)
    port = free_udp_port()
    relays = [Relay(port, args.loss, args.delay, args.jitter, args.seed * 1000 + number * 10 + i)
              for i in range(args.clients)]
    settings = {"WorkerThreadCount": 2}
    client_settings = dict(settings)
    if args.kill_host_at_frame is not None:
        client_settings["NetworkTimeout"] = KILLED_HOST_NETWORK_TIMEOUT
    rejoined = []

    def frame_reached(frame):
        def reached(line):
            m = demo.CHECKSUM.search(line)
            return m is not None and int(m.group(1)) >= frame
        return reached

    signal_when = None
    if args.kill_host_at_frame is not None:
        def signal_when(line, run):
            return signal.SIGKILL if frame_reached(args.kill_host_at_frame)(line) else None
    elif args.rejoin is not None:
        rejoin_name, rejoin_frame = args.rejoin
        rejoin_due = frame_reached(rejoin_frame)

        # the host's log says when: the rejoining engine starts from the host's reading thread
        def signal_when(line, run):
            if not rejoined and rejoin_due(line):
                relay = Relay(port, args.loss, args.delay, args.jitter, args.seed * 1000 + number * 10 + 9)
                relays.append(relay)
                engine = Engine(args, rejoin_name + "-rejoined", client_script(rejoin_name, relay.port),
                                client_settings)
                rejoined.append(engine)
                print(f"  {rejoin_name} rejoins at the host's frame {rejoin_frame}", flush=True)
                engine.thread.start()
            return None
    host = Engine(args, "host", host_script(args, port), settings, signal_when)
    clients = []
    for name, relay in zip(client_names(args.clients), relays):
        kill_when = None
        if args.kill is not None and args.kill[0] == name:
            kill_due = frame_reached(args.kill[1])

            def kill_when(line, run, kill_due=kill_due):
                return signal.SIGKILL if kill_due(line) else None
        clients.append(Engine(args, name, client_script(name, relay.port), client_settings, kill_when))
    started = time.monotonic()
    host.thread.start()
    # The host's listener first: a client's first attempts would only be lost.
    time.sleep(1.0)
    for c in clients:
        c.thread.start()
    for engine in [host] + clients:
        engine.thread.join()
    for engine in rejoined:
        engine.thread.join()
    wall = time.monotonic() - started
    carried = sum(r.carried for r in relays)
    lost = sum(r.lost for r in relays)
    for r in relays:
        r.close()

    killed = [c for c in clients if args.kill is not None and c.name == args.kill[0]]
    failures = []
    for k in killed:
        failures += check_killed(host, k)
    clients = [c for c in clients if c not in killed] + rejoined
    if args.rejoin is not None and not rejoined:
        failures.append(f"{args.rejoin[0]}: the host never logged frame {args.rejoin[1]} to rejoin at")
    failures += check_result(args, host, clients)
    if not failures and args.stop_at_frame is not None:
        shared = min(len(host.run.checksums), *(len(c.run.checksums) for c in clients))
        print(f"match {number}: stopped at frame {args.stop_at_frame}; the host and all {len(clients)} clients "
              f"({', '.join(c.name + (' windowed' if c.window else '') for c in clients)}) logged the same "
              f"{shared} checksum lines, {time.monotonic() - started:.1f} s", flush=True)
    elif not failures and args.kill_host_at_frame is None:
        print(f"match {number}: {demo.winner_text(host.run.winners)} at frame {host.run.game_over_frame} "
              f"on the host and all {len(clients)} clients"
              f"{' (' + ', '.join(e.name for e in rejoined) + ')' if rejoined else ''}, {wall:.1f} s, "
              f"relays carried {carried} datagrams and lost {lost}", flush=True)
        if not args.no_replay:
            failures += verify_replays(args, [host] + clients)
    elif not failures:
        print(f"match {number}: host killed at frame {args.kill_host_at_frame}; every client said "
              f"\"{LOST_HOST}\" and failed ({', '.join(str(c.run.exit_code) for c in clients)}), {wall:.1f} s",
              flush=True)
    for failure in failures:
        print(f"match {number} FAILED: {failure}", flush=True)
    return not failures


def name_at_frame(text):
    name, at, frame = text.rpartition("@")
    if not at or not name or not frame.isdigit():
        raise argparse.ArgumentTypeError(f"\"{text}\" is not NAME@FRAME")
    return name, int(frame)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--clients", type=int, default=2)
    parser.add_argument("--playing", type=int, default=1, help="clients that play a team (the first ones)")
    parser.add_argument("--matches", type=int, default=1)
    parser.add_argument("--time-limit", type=int, default=20, help="minutes of game time")
    parser.add_argument("--real-time", action="store_true", help="play at speed 1")
    parser.add_argument("--loss", type=float, default=0.0, help="share of the datagrams each relay loses")
    parser.add_argument("--delay", type=float, default=0.0, help="milliseconds each relay holds a datagram")
    parser.add_argument("--jitter", type=float, default=0.0, help="milliseconds the delay varies either way")
    parser.add_argument("--seed", type=int, default=20261219)
    parser.add_argument("--kill-host-at-frame", type=int)
    parser.add_argument("--kill", type=name_at_frame, metavar="NAME@FRAME",
                        help="kill the client NAME once it logs that frame's checksum line")
    parser.add_argument("--rejoin", type=name_at_frame, metavar="NAME@FRAME",
                        help="a new engine joins as NAME once the host logs that frame's checksum line")
    parser.add_argument("--map", default=demo.MAP, help="the map's name")
    parser.add_argument("--map-archive", help="the map's archive (file or folder), copied to every engine")
    parser.add_argument("--window-client", metavar="NAME", help="the client that runs in the windowed program")
    parser.add_argument("--window-engine", metavar="PROGRAM", help="the windowed program")
    parser.add_argument("--stop-at-frame", type=int, help="stop every engine once the host logged this frame")
    parser.add_argument("--no-replay", action="store_true")
    args = parser.parse_args(argv[1:])
    if (args.window_client is None) != (args.window_engine is None):
        parser.error("--window-client and --window-engine go together")
    if args.playing > args.clients:
        parser.error("--playing may not exceed --clients")
    names = client_names(args.clients)
    for option, value in (("--kill", args.kill), ("--rejoin", args.rejoin)):
        if value is not None and value[0] not in names:
            parser.error(f"{option}: no client is called {value[0]} (the clients: {', '.join(names)})")
    if args.rejoin is not None and (args.kill is None or args.kill[0] != args.rejoin[0]):
        parser.error("--rejoin needs the --kill of the same client")
    if args.rejoin is not None and args.kill_host_at_frame is not None:
        parser.error("--rejoin and --kill-host-at-frame exclude each other")
    args.data_dir = os.path.abspath(args.data_dir)
    os.makedirs(args.data_dir, exist_ok=True)
    print(f"{args.matches} networked match(es): a host and {args.clients} clients ({args.playing} playing), "
          f"loss {args.loss:g}, delay {args.delay:g} ± {args.jitter:g} ms, time limit {args.time_limit} min"
          f"{', real time' if args.real_time else ''}", flush=True)
    passed = sum(1 for number in range(1, args.matches + 1) if play_match(args, number))
    print(f"{passed} of {args.matches} matches passed", flush=True)
    return 0 if passed == args.matches else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
