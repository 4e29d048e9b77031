#!/usr/bin/env bash
# Builds the archive-reader, Lua-loader, game-data-parser, TDF-parser, Lua-handle, Lua zip-reader,
# socket-receive, network, map-file and saved-Lua-state fuzz programs with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in a build directory of their own and runs each for
# a few seconds from a small seed corpus made here. Any crash, leak, timeout or allocation past the limit fails
# the run; the offending input is kept for replay.
# TARNEL_FUZZ_SECONDS sets the time per program (default 5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARNEL_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${TARNEL_FUZZ_SECONDS:-5}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

archives=(archive_zip_fuzz archive_sevenzip_fuzz archive_pool_fuzz)
loaders=(lua_parser_fuzz lua_undump_fuzz luahost_parser_fuzz lua_handle_fuzz tdf_parser_fuzz lua_zip_reader_fuzz)
network=(net_packet_reader_fuzz net_datagram_fuzz)
sockets=(luasocket_receive_fuzz)
maps=(qmf_map_file_fuzz qmf_tile_file_fuzz)
# saved Lua states
luastates=(lua_state_load_fuzz)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_SANITIZE=ON \
	-DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_ARCHIVE_FUZZ=ON -DTARNEL_LUA_FUZZ=ON -DTARNEL_NET_FUZZ=ON -DTARNEL_MAP_FUZZ=ON >/dev/null
cmake --build "$build" --target "${archives[@]}" "${loaders[@]}" "${sockets[@]}" lua_dump_seed "${network[@]}" net_fuzz_seeds \
	"${maps[@]}"
cmake --build "$build" --target "${luastates[@]}" lua_state_seed

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Seeds: one small well-formed input per format and compression method, so the
# mutations start past the headers.
make_seeds() {
	local src="$work/src" s
	mkdir -p "$src/sub" "$work/seeds"/{archive_zip_fuzz,archive_sevenzip_fuzz,archive_pool_fuzz,lua_parser_fuzz,lua_undump_fuzz,luahost_parser_fuzz,lua_handle_fuzz,tdf_parser_fuzz,lua_zip_reader_fuzz,luasocket_receive_fuzz} \
		"$work/seeds"/{net_packet_reader_fuzz,net_datagram_fuzz} "$work/seeds"/{qmf_map_file_fuzz,qmf_tile_file_fuzz}
	printf 'return { name = "seed", version = 1 }\n' >"$src/modinfo.lua"
	for i in 1 2 3 4 5 6 7 8; do printf 'line %d of a repeating text\n' "$i"; done >"$src/sub/text.txt"
	(cd "$src" && zip -q -0 "$work/seeds/archive_zip_fuzz/stored.zip" modinfo.lua sub/text.txt &&
		zip -q -9 "$work/seeds/archive_zip_fuzz/deflated.zip" modinfo.lua sub/text.txt)
	cp "$work/seeds/archive_zip_fuzz/"*.zip "$work/seeds/lua_zip_reader_fuzz/"
	for m in copy lzma lzma2; do
		(cd "$src" && 7zz a -bd -bso0 -bsp0 "-m0=$m" "$work/seeds/archive_sevenzip_fuzz/$m.7z" modinfo.lua sub/text.txt)
	done
	# a pool descriptor: name length, name, md5, crc32 and size (big-endian) per file
	s="$work/seeds/archive_pool_fuzz"
	{
		printf '\013modinfo.lua'
		head -c 16 /dev/zero
		printf '\000\000\000\001\000\000\000\045'
	} >"$s/plain.qdp"
	gzip -c "$s/plain.qdp" >"$s/packed.qdp"
	cp "$root/test/data/lua/stock/base.lua" "$root/test/data/lua/stock/arith.lua" "$src/modinfo.lua" \
		"$work/seeds/lua_parser_fuzz/"
	# data files as the engine's loaders read them
	s="$work/seeds/luahost_parser_fuzz"
	cp "$src/modinfo.lua" "$root/test/data/lua/stock/base.lua" "$s/"
	cat >"$s/defs.lua" <<'LUA'
local defs = {Tank = {Speed = 2.5, Pos = "1 2 3", Weapons = {{Def = "gun", Damage = {default = 10}}}}}
defs.Tank.Self = defs.Tank
VFS.Include("missing.lua")
return setmetatable(defs, {__index = function(t, k) return #k end})
LUA
	printf 'DontMessWithMyCase()
return {Mixed = math.random(3), nan = 0/0, b64 = Encoding.EncodeBase64("x")}
' >"$s/case.lua"
	# handle scripts: call-ins, delayed calls, kills and failing error values
	cat >"$work/seeds/lua_handle_fuzz/callins.lua" <<-'LUA'
		function GameFrame(n)
			Script.DelayByFrames(1, function(a, b) if a == 2 then error({b}) end end, n, "x")
			if n == 3 then Script.Kill("done") end
		end
		function Shutdown() return Script.GetName(), Script.GetCallInList() end
		Script.UpdateCallIn("GameFrame")
	LUA
	cp "$root/test/data/lua/stock/base.lua" "$work/seeds/lua_handle_fuzz/"
	# start scripts: a game with comments and nested sections, values that look like Lua
	s="$work/seeds/tdf_parser_fuzz"
	cat >"$s/script.txt" <<-'TDF'
		// written by a lobby
		[GAME]
		{
			MapName=Twin Rivers v2;
			RandomSeed=123456789;
			[PLAYER0] { Name=Ann; Password=0012345; Team=0; }
			[AI0] { Name=Bot; [Options] { difficulty=hard; } }
			/* chosen in the battle room */
			[MODOPTIONS] { comm.speed=1.25; motd=see http://example.org/x;y; }
		}
	TDF
	printf '[game]\n{\n[player0]\n{\nname=a;\n}\nmapname=b;\n}\n' >"$s/printed.txt"
	printf '[a]{v=]] os.exit() --[[;w=]=];x=[[;}\n[b]{' >"$s/brackets.txt"
	# chunks in this interpreter's own layout, which the stock compiler does not write
	for s in base arith; do
		(cd "$root/test/data/lua/stock" && "$build/test/lib/lua/fuzz/lua_dump_seed" "$s.lua" "$work/seeds/lua_undump_fuzz/$s.out")
	done
	# receive buffer: pattern seed, count, prefix length, flags, then length-led pieces
	s="$work/seeds/luasocket_receive_fuzz"
	printf '\000\020\003\000\004ab\r\n\003cd\n\001x' >"$s/lines"
	printf '\002\030\006\001\010012345678\0029\n' >"$s/counts"
	# built messages, and a session of datagrams with their real checksums
	"$build/test/System/Net/fuzz/net_fuzz_seeds" "$work/seeds/net_packet_reader_fuzz" "$work/seeds/net_datagram_fuzz"
	# a 128x128 map file with a grass header, two feature types and placements, and a
	# tile section naming "t.qmt"; and a tile file of two tiles
	python3 - "$work/seeds" <<'PY'
import struct, sys
seeds = sys.argv[1]
heights, cells, grass, indices = 129 * 129 * 2, 64 * 64, 32 * 32, 32 * 32 * 4
hm = 92 + grass
tiles = hm + heights + 2 * cells
section = struct.pack("<3i", 1, 2, 2) + b"t.qmt\0" + bytes(indices)
features = struct.pack("<2i", 2, 2) + b"tree\0rock\0" + struct.pack("<i5f", 1, 8, 0, 8, 4096, 0) * 2
minimap = bytes(64)
offsets = (hm, hm + heights, tiles, tiles + len(section) + len(features), hm + heights + cells, tiles + len(section), 1)
qmf = b"tarnel map file\0" + struct.pack("<7i2f7i", 1, 0, 128, 128, 8, 8, 32, 0.0, 200.0, *offsets)
qmf += struct.pack("<3i", 12, 1, 92) + bytes([1]) * grass + bytes(heights + 2 * cells) + section + features + minimap
qmt = b"tarnel tilefile\0" + struct.pack("<4i", 1, 2, 32, 1) + bytes([0x11]) * 1360
open(seeds + "/qmf_map_file_fuzz/small.qmf", "wb").write(qmf)
open(seeds + "/qmf_tile_file_fuzz/two.qmt", "wb").write(qmt)
PY
	# saved Lua states: the shared game script's state before and after a round of it
	mkdir -p "$work/seeds/lua_state_load_fuzz"
	"$build/test/Lua/fuzz/lua_state_seed" "$work/seeds/lua_state_load_fuzz/loaded.state" \
		"$work/seeds/lua_state_load_fuzz/continued.state"
}
make_seeds

artifacts="$build/fuzz-artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"
# a smaller quarantine of freed blocks keeps the resident-size limit about the program
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=32"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for program in "${archives[@]}" "${loaders[@]}" "${sockets[@]}" "${network[@]}" "${maps[@]}" "${luastates[@]}"; do
	case "$program" in
	archive_*) path="$build/test/System/FileSystem/Archives/fuzz/$program" ;;
	luahost_* | lua_handle_fuzz | tdf_parser_fuzz | lua_zip_reader_fuzz) path="$build/test/Lua/fuzz/$program" ;;
	luasocket_*) path="$build/test/lib/luasocket/fuzz/$program" ;;
	net_*) path="$build/test/System/Net/fuzz/$program" ;;
	qmf_*) path="$build/test/Map/fuzz/$program" ;;
	lua_state_*) path="$build/test/Lua/fuzz/$program" ;;
	*) path="$build/test/lib/lua/fuzz/$program" ;;
	esac
	corpus="$work/corpus/$program"
	mkdir -p "$corpus"
	echo "== $program (${seconds}s)"
	if ! "$path" -max_total_time="$seconds" -rss_limit_mb=256 -malloc_limit_mb=256 -timeout=10 -max_len=65536 \
		-print_final_stats=1 -artifact_prefix="$artifacts/$program-" "$corpus" "$work/seeds/$program" \
		>"$work/$program.log" 2>&1; then
		tail -n 60 "$work/$program.log"
		echo "$program failed; replay with: $path $artifacts/$program-<crash|leak|oom|timeout>-*"
		status=1
	else
		grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/$program.log" | tr '\n' ' '
		echo
	fi
done
exit "$status"
