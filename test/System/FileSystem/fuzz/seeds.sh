#!/usr/bin/env bash
# Seeds of the archive cache fuzz program: a written cache with odd values
# (quotes, long brackets, escapes, non-finite numbers, per-file and pool records)
# and the same file as an older version.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
# The seed directories are made here: the smoke run may not have made them (a
# program left out of a build, or this script run by hand).
mkdir -p "$1/archive_cache_fuzz"
s="$1/archive_cache_fuzz"
cat >"$s/cache22.lua" <<'LUA'
local archiveCache = {

	internalver = 22,

	archives = {  -- count = 2
		{
			name = [[Odd "name".qdd]],
			path = "/data/games/",
			modified = "1700000000",
			checksum = "ab000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
			archiveDataPath = [[/data/games/Odd "name".qdd/modinfo.lua]],
			modifiedArchiveData = "4000000000",
			filesInfo = {
				{ fileName = "we\"ird\r\n.lua", size = "12", modTime = "34", checksum = "00" },
			},
			archivedata = {
				["key with blank"] = [=[ends ]]]=],
				inf = 1/0,
				modtype = 1,
				name = "Odd",
				name_pure = "Odd",
				depend = {
					"Other",
					[[x"y]],
				},
			},
		},
		{ name = "map.qd7", path = "/data/maps/", modified = "5", archivedata = { name = "Map", modtype = 3 } },
	},

	brokenArchives = {  -- count = 1
		{ name = "bad.qdz", path = "/data/games/", modified = "7", problem = "line\r\nline" },
	},
	poolFiles = {  -- count = 1
		{ fileName = "00/1122334455667788990011223344.gz", size = "3", modTime = "9", checksum = "" },
	},
}

return archiveCache
LUA
sed 's/internalver = 22/internalver = 21/' "$s/cache22.lua" >"$s/cache21.lua"
