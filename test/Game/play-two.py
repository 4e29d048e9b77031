#!/usr/bin/env python3
"""Two people play each other as `run.sh --host` and `run.sh --join 127.0.0.1`
start it (scripts/play.py), each through real input events in a window on a
virtual display of its own: each does what the person of play-input.py does
(selects the commander, places a factory from the command menu, queues three
raiders, box-selects them, orders a move and an attack), at the same time. The
game is the scripted input test's, whose rules also write every team's orders
to the log (test/data/games/demopair.qdd). The match runs to its time limit;
then both programs must have ended 0 after the game over, agreed on every
checksum line, each logged exactly its person's orders, and both logged the
same orders of both people in the same frames. The host's replay, drawn, must
reproduce every checksum line to the game over and the same orders.

    play-two.py --engine PROGRAM --data-dir DIR [--time-limit MINUTES]

Starts its own two virtual displays (Xvfb).
"""
import argparse
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")
GAMES = os.path.join(HERE, "..", "data", "games")
ARCHIVES = ["demoinput.qdd", "demopair.qdd"]
GAME = "Demo Pair Test v1"


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


demo = load("demo_match", os.path.join(SCRIPTS, "demo-match.py"))
play = load("play", os.path.join(SCRIPTS, "play.py"))
pair = load("play_pair", os.path.join(HERE, "play-pair.py"))
person = load("play_input", os.path.join(HERE, "play-input.py"))

SEED = 20261219
# The map is square; the two starts lie across its middle. Each camera looks from
# behind its own start towards the other, as play-input.py's does for Verdant.
WORLD = 4096
FOCUS, DISTANCE, PITCH = (800, 860), 1000, 2.3
CAMERAS = {"host": f"{FOCUS[0]} {FOCUS[1]} {DISTANCE} {PITCH} 0",
           "guest": f"{WORLD - FOCUS[0]} {WORLD - FOCUS[1]} {DISTANCE} {PITCH} 3.14159"}
TEAMS = {"host": 0, "guest": 1}
PAIR_ORDER = re.compile(r"\[DemoPair\] order team=(\d+) (.*)")


class Side:
    """One person's program: what its interface said, and every order its rules wrote."""

    def __init__(self, name, data_dir):
        self.name = name
        self.data_dir = data_dir
        self.game = person.Game()
        self.pair_orders = []
        self.done = threading.Event()
        self.done.error = "not started"
        self.match = None

    def take(self, line):
        if m := PAIR_ORDER.search(line):
            self.pair_orders.append((int(m.group(1)), m.group(2).strip()))
        self.game.take(line)


class Display:
    """A virtual display of its own: the first free number, as the server found it."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp"], pass_fds=(write,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.server.wait()
            raise RuntimeError(f"Xvfb gave no display number (exit status {self.server.returncode})")
        self.env = dict(os.environ, DISPLAY=":" + number)

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=30)


def own_orders(side):
    """The orders of the side's own team among those its rules wrote, as its interface writes them."""
    return [order for team, order in side.pair_orders if team == TEAMS[side.name]]


def check_pair(sides, args):
    """What is wrong with the two programs' game, or None."""
    for side in sides.values():
        match = side.match
        if match.exit_code == demo.NO_WINDOW:
            return f"{side.name}: no window could be opened"
        if side.done.error:
            return f"{side.name}'s person could not play: {side.done.error}"
        if match.exit_code != 0 or match.replay is None or match.game_over_frame is None:
            return (f"{side.name}: exit status {match.exit_code}, replay {match.replay}, "
                    f"game over at frame {match.game_over_frame}")
        if trouble := person.check_orders(side.game.orders, side.game.points):
            return f"{side.name}: {trouble}"
        if own_orders(side) != side.game.orders:
            return f"{side.name}: its rules wrote its team's orders as {own_orders(side)}, its interface as " \
                   f"{side.game.orders}"
    host, guest = sides["host"], sides["guest"]
    if host.pair_orders != guest.pair_orders:
        return f"the two programs' orders differ: the host's {host.pair_orders}, the guest's {guest.pair_orders}"
    host_sums, guest_sums = (pair.checksums(side.data_dir) for side in (host, guest))
    common = sorted(set(host_sums) & set(guest_sums))
    if differs := [f for f in common if host_sums[f] != guest_sums[f]]:
        return f"the two programs differ at frame {differs[0]}: {host_sums[differs[0]]} against " \
               f"{guest_sums[differs[0]]}"
    if not common or common[-1] < args.time_limit * 60 * 30:
        return f"too few common checksum lines: the last is frame {common[-1] if common else None}"
    print(f"host and guest agree on {len(common)} checksum lines, to frame {common[-1]}, and on "
          f"{len(host.pair_orders)} orders")
    return None


def verify_replay(engine, host, display):
    """The host's replay drawn by the windowed program as a spectator, whose interface
    writes every team's orders: what is wrong with it, or None."""
    watched = Side("replay", host.data_dir)
    autohost = demo.SpeedingAutohost()
    try:
        settings = demo.write_settings(host.data_dir, "replay-settings.cfg", {
            "XResolutionWindowed": person.SIZE[0], "YResolutionWindowed": person.SIZE[1],
            "AutohostIP": "127.0.0.1", "AutohostPort": autohost.port})
        replay = demo.run_engine(engine, host.data_dir, settings, host.match.replay,
                                 ["--only-local", "--window"], False, window=True, close_after=0,
                                 signal_when=lambda line, run: watched.take(line), env=display.env)
    finally:
        autohost.close()
    match = host.match
    if replay.exit_code != 0:
        return f"the replay ended with exit status {replay.exit_code}"
    until_over = {f: c for f, c in match.checksums.items() if f <= match.game_over_frame}
    if (differs := demo.first_difference(until_over, replay.checksums)) is not None:
        return f"the replay differs at frame {differs}"
    if replay.last_frame is None or replay.last_frame < match.game_over_frame:
        return f"the replay ended at frame {replay.last_frame}, before the game over at {match.game_over_frame}"
    if watched.pair_orders != host.pair_orders:
        return f"the replay's rules wrote the orders {watched.pair_orders}"
    if watched.game.orders != [order for _, order in host.pair_orders]:
        return f"the replay's interface wrote the orders {watched.game.orders}"
    print(f"replay verified: {len(until_over)} checksum lines, the same {len(host.pair_orders)} orders")
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--time-limit", type=int, default=3)
    args = parser.parse_args(argv[1:])
    data_dir = os.path.abspath(args.data_dir)
    shutil.rmtree(data_dir, ignore_errors=True)
    port = pair.free_udp_port()
    sides = {name: Side(name, os.path.join(data_dir, name)) for name in TEAMS}
    scripts = {"host": play.host_script(SEED, args.time_limit, port, GAME),
               "guest": play.join_script("127.0.0.1", port)}
    # The guest closes first: a host gone first would end the guest's game as a lost connection.
    close_after = {"host": 5, "guest": 0}
    displays = {}
    try:
        for name, side in sides.items():
            displays[name] = Display()
            for archive in ARCHIVES:
                shutil.copytree(os.path.join(GAMES, archive), os.path.join(side.data_dir, "games", archive))
            side.script = os.path.join(side.data_dir, "play-script.txt")
            with open(side.script, "w") as f:
                f.write(scripts[name])
            side.settings = demo.write_settings(side.data_dir, "play-settings.cfg", {
                "XResolutionWindowed": person.SIZE[0], "YResolutionWindowed": person.SIZE[1],
                "DemoCamera": CAMERAS[name], "WindowedEdgeMove": 0})

        def run(side):
            env = displays[side.name].env
            hand = threading.Thread(target=person.play_through, args=(side.game, side.done, env), daemon=True)
            hand.start()
            side.match = demo.run_engine(args.engine, side.data_dir, side.settings, side.script, ["--window"],
                                         False, window=True, close_after=close_after[side.name],
                                         signal_when=lambda line, run: side.take(line), env=env)
            with side.game.lock:
                side.game.ended = True
                side.game.lock.notify_all()
            hand.join(timeout=30)

        threads = [threading.Thread(target=run, args=(side,)) for side in sides.values()]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for side in sides.values():
            print(f"--- {side.name}: exit status {side.match.exit_code}, "
                  f"{demo.game_time(side.match.last_frame or 0)} of game time; its person's orders:")
            for order in side.game.orders:
                print("  " + order)
        if trouble := check_pair(sides, args):
            print(trouble)
            return 1
        if trouble := verify_replay(args.engine, sides["host"], displays["host"]):
            print(trouble)
            return 1
        return 0
    finally:
        for display in displays.values():
            display.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
