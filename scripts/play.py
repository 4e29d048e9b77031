#!/usr/bin/env python3
"""Starts the demo game in the windowed program for a person to play.

    play.py --engine PROGRAM --data-dir DIR (--play | --host | --join ADDRESS)
            [--difficulty easy|normal|hard] [--opponent scripted|Steward] [--port PORT] [--seed S] [--time-limit MINUTES] [--engine-arg ARG ...]
            [--close-after SECONDS] [--close-when REGEX] [--setting KEY=VALUE ...]
            [--game NAME --game-archive DIR]

--play: the person plays Verdant against the rules' scripted opponent, which
plays Crimson (it plays every team that has no player), at the usual speed, at
the level --difficulty names (the game's option "difficulty", easy by default);
--opponent Steward gives Crimson to the installed skirmish AI Steward instead.
--host: the person plays Verdant and waits for a second person, who runs
--join with this machine's address and plays Crimson. Both listen or send on
--port (UDP, default 8452); two windows on one machine work too (--join
127.0.0.1). Each program writes only inside its --data-dir: its log, the start
script it played, the archive cache and the replay, whose path is printed at
the end. A match without a time limit (--time-limit 0, the default here) goes on
until a side has no units left or somebody quits. --setting puts a line into
the settings file the engine plays with (the window's size, say); --game plays
another game than the demo, an archive folder --game-archive copies into
DIR/games/ (a game that depends on the demo).
"""
import argparse
import importlib.util
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("demo_match", os.path.join(HERE, "demo-match.py"))
demo = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(demo)

DEFAULT_PORT = 8452
# the host plays Verdant, the guest Crimson
NAMES = ["Host", "Guest"]
PLAYER = "Player"
# the scripted opponent's levels (the demo's option "difficulty"), and who plays Crimson in --play
DIFFICULTIES = ["easy", "normal", "hard"]
DEFAULT_DIFFICULTY = "easy"
SCRIPTED = "scripted"
OPPONENTS = [SCRIPTED, "Steward"]


def team_sections(leaders):
    return "".join(
        f"\t[TEAM{i}]\n\t{{\n\t\tTeamLeader={leaders[i]};\n\t\tAllyTeam={i};\n\t\tSide={side};\n\t}}\n"
        f"\t[ALLYTEAM{i}]\n\t{{\n\t\tNumAllies=0;\n\t}}\n" for i, side in enumerate(demo.SIDES))


def game_section(seed, time_limit, body, game=demo.GAME, options=""):
    return ("[GAME]\n{\n"
            f"\tGameType={game};\n\tMapName={demo.MAP};\n\tFixedRNGSeed={seed};\n"
            "\tGameStartDelay=4;\n\tStartPosType=0;\n"
            f"\tNumTeams={len(demo.SIDES)};\n"
            "\t[MODOPTIONS]\n\t{\n"
            f"\t\ttime_limit={time_limit};\n{options}\t}}\n" + body + "}\n")


def play_script(seed, time_limit, game=demo.GAME, difficulty=DEFAULT_DIFFICULTY, opponent=SCRIPTED,
                name=PLAYER):
    """One person on Verdant; Crimson has no player, so the rules' opponent plays it at
    `difficulty`, or the skirmish AI `opponent` does, hosted by the person's program."""
    player = f"\t[PLAYER0]\n\t{{\n\t\tName={name};\n\t\tSpectator=0;\n\t\tTeam=0;\n\t}}\n"
    ai = ("" if opponent == SCRIPTED else
          f"\t[AI0]\n\t{{\n\t\tName={opponent}Bot;\n\t\tShortName={opponent};\n\t\tTeam=1;\n\t\tHost=0;\n\t}}\n")
    return game_section(seed, time_limit,
                        f"\tIsHost=1;\n\tOnlyLocal=1;\n\tMyPlayerName={name};\n\tNumPlayers=1;\n"
                        + player + team_sections([0, 0]) + ai, game, f"\t\tdifficulty={difficulty};\n")


def host_script(seed, time_limit, port, game=demo.GAME):
    players = "".join(f"\t[PLAYER{i}]\n\t{{\n\t\tName={name};\n\t\tSpectator=0;\n\t\tTeam={i};\n\t}}\n"
                      for i, name in enumerate(NAMES))
    return game_section(seed, time_limit,
                        f"\tIsHost=1;\n\tHostIP=0.0.0.0;\n\tHostPort={port};\n\tMyPlayerName={NAMES[0]};\n"
                        f"\tNumPlayers={len(NAMES)};\n" + players + team_sections([0, 1]), game)


def join_script(address, port):
    return ("[GAME]\n{\n"
            f"\tHostIP={address};\n\tHostPort={port};\n\tMyPlayerName={NAMES[1]};\n\tIsHost=0;\n"
            "}\n")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--data-dir", required=True)
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--play", action="store_true", help="play Verdant against the scripted Crimson")
    mode.add_argument("--host", action="store_true", help="play Verdant and wait for a second person")
    mode.add_argument("--join", metavar="ADDRESS", help="play Crimson in the game hosted at ADDRESS")
    parser.add_argument("--difficulty", choices=DIFFICULTIES,
                        help=f"--play: the scripted opponent's level (default {DEFAULT_DIFFICULTY})")
    parser.add_argument("--opponent", choices=OPPONENTS,
                        help="--play: who plays Crimson, the rules' scripted opponent (the default) or the skirmish AI")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT)
    parser.add_argument("--seed", type=int, default=20261219)
    parser.add_argument("--time-limit", type=int, default=0,
                        help="minutes of game time (0: until a side has no units left)")
    parser.add_argument("--engine-arg", action="append", default=[], help="an argument for the engine")
    parser.add_argument("--close-after", type=float,
                        help="seconds the window stays open after the game over (default: until it is closed)")
    parser.add_argument("--close-when", metavar="REGEX",
                        help="close the window once, after the game over, the log has a line matching REGEX")
    parser.add_argument("--setting", action="append", default=[], metavar="KEY=VALUE",
                        help="a line of the settings file the engine plays with")
    parser.add_argument("--game", default=demo.GAME, help="the game to play (its archive name)")
    parser.add_argument("--game-archive", help="an archive folder to copy into DIR/games/")
    args = parser.parse_args(argv[1:])
    if not args.play and (args.difficulty or args.opponent):
        parser.error("--difficulty and --opponent choose the opponent of --play")
    if not 0 < args.port < 65536:
        parser.error(f"--port {args.port}: a UDP port is 1 to 65535")
    settings = {}
    for setting in args.setting:
        key, equals, value = setting.partition("=")
        if not equals or not key.strip():
            parser.error(f"--setting {setting}: KEY=VALUE")
        settings[key.strip()] = value.strip()
    args.data_dir = os.path.abspath(args.data_dir)
    os.makedirs(args.data_dir, exist_ok=True)
    if args.game_archive:
        games = os.path.join(args.data_dir, "games")
        os.makedirs(games, exist_ok=True)
        shutil.copytree(args.game_archive, os.path.join(games, os.path.basename(args.game_archive.rstrip("/"))),
                        dirs_exist_ok=True)

    if args.play:
        difficulty, opponent = args.difficulty or DEFAULT_DIFFICULTY, args.opponent or SCRIPTED
        script = play_script(args.seed, args.time_limit, args.game, difficulty, opponent)
        what = (f"playing Verdant against the scripted Crimson ({difficulty})" if opponent == SCRIPTED
                else f"playing Verdant against {opponent} on Crimson")
    elif args.host:
        script = host_script(args.seed, args.time_limit, args.port, args.game)
        what = f"hosting on UDP port {args.port}: the second player runs run.sh --join with this machine's address"
    else:
        script, what = join_script(args.join, args.port), f"joining the game at {args.join}:{args.port}"
    path = os.path.join(args.data_dir, "play-script.txt")
    with open(path, "w") as f:
        f.write(script)
    settings = demo.write_settings(args.data_dir, "play-settings.cfg", settings)
    print(f"{what} ({args.game} on {demo.MAP})", flush=True)
    try:
        run = demo.run_engine(args.engine, args.data_dir, settings, path, ["--window"] + args.engine_arg,
                              report=True, window=True, close_after=args.close_after, close_when=args.close_when)
    except KeyboardInterrupt:
        # Ctrl+C reached the engine too, which saves its replay and quits.
        print("interrupted: the engine quits and keeps its replay (in the data directory's demos/)")
        return 130
    if run.exit_code == demo.NO_WINDOW:
        print("no window could be opened: a person plays in a window (xvfb-run gives a virtual one, "
              "but nobody sees it)", flush=True)
    elif run.winners is not None:
        print(f"game over after {demo.game_time(run.game_over_frame)} of game time: {demo.winner_text(run.winners)}")
    if run.replay:
        print(f"replay: {run.replay}")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
