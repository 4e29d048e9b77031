#!/usr/bin/env bash
# Seeds of the downloader's fuzz programs: search replies (a full entry, odd
# types, an unknown category, bad names), ETag side files and command lines, each
# behind the byte that picks its reader; package descriptors.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
s="$1/http_answer_fuzz"
mkdir -p "$s"
seed() { printf "$1" >"$s/$2"; }
seed '\000[{"category":"map","tarnelname":"M","mirrors":["http://a/m.qd7",1],"filename":"m.qd7","md5":"0123456789abcdef0123456789abcdef","size":12,"version":"1","depends":["Dep",2]}]' reply-full
seed '\000[{"category":"velquist","tarnelname":"V","mirrors":[],"filename":".."},{"category":"map"}]' reply-odd
seed '\000[{"category":"engine_linux64","tarnelname":"E","mirrors":["x"],"filename":"a/b:c","size":3000000000}] // c' reply-engine
seed '\000{"not":"a list"}' reply-object
seed '\001d41d8cd98f00b204e9800998ecf8427e:"tag"' etag-stale
seed '\001no colon here' etag-bad
seed '\001:"x"\r\n' etag-empty-digest
seed '\002--category\000map\000--filesystem-writepath=/tmp/x\000name' args
seed '\002--disable-fetch-depends=1\000--unknown' args-bad

# Package descriptors: a valid one of a file "a" holding "x", the same cut inside
# its record, an empty gzip stream and plain records that are not compressed.
p="$1/pool_descriptor_fuzz"
mkdir -p "$p"
record='\001a\235\324\344\141\046\214\200\064\365\310\126\116\025\134\147\246\214\334\026\203\000\000\000\001'
printf "$record" | gzip -n >"$p/one-record"
printf "$record" | head -c 12 | gzip -n >"$p/cut-record"
printf '' | gzip -n >"$p/empty"
printf "$record" >"$p/plain"
printf '\000' | gzip -n >"$p/zero-length"

# Repository lists behind the byte that picks the reader: a master list of two
# repositories and a version list with a dependency, a CR line end and a bad hash.
l="$1/pool_list_fuzz"
mkdir -p "$l"
{ printf '\000'; printf 'r1,http://h/r1,x\nr2,https://h:8/r2,,\n' | gzip -n; } >"$l/master"
{ printf '\000'; printf 'r1,http://h/r1\n' | gzip -n; } >"$l/master-two-fields"
{ printf '\001'; printf 'r1:a,0123456789abcdef0123456789abcdef,dep|,A\r\nr1:b,../x,,B\n' | gzip -n; } >"$l/versions"
{ printf '\001'; printf 'r1:a,0123456789ABCDEF0123456789abcdef,,A\n' | gzip -n; } >"$l/versions-upper"

# Streamer replies for the package of "a" = "x", "b" = "" and "c" = "abc": four
# bytes of split seed, then the length-prefixed pool files (whole, cut, with a
# zero length).
t="$1/pool_stream_fuzz"
mkdir -p "$t"
record() {
	local f n
	f="$(mktemp)"
	printf "$1" | gzip -n >"$f"
	n="$(stat -c %s "$f")"
	printf "\\$(printf %03o $((n >> 24 & 255)))\\$(printf %03o $((n >> 16 & 255)))"
	printf "\\$(printf %03o $((n >> 8 & 255)))\\$(printf %03o $((n & 255)))"
	cat "$f"
	rm -f "$f"
}
{ printf '\000\000\000\007'; record x; record ''; record abc; } >"$t/whole"
{ printf '\001\002\003\004'; record x; record '' | head -c 9; } >"$t/cut"
{ printf '\000\000\000\011'; printf '\000\000\000\000'; } >"$t/zero-length"
