#!/usr/bin/env bash
# Seeds of the documents' Lua fuzz program: call sequences that reach the
# element, style, document, context, form and global members.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
s="$1/uidoc_lua_fuzz"
mkdir -p "$s"
printf '\x00\x24\x02\x02\x02\x05' >"$s/inner-rml.bin"
printf '\x0b\x03\x00\x00\x0c\x14\x00\x02\x02\x02\x03\x02\x04' >"$s/click-and-style.bin"
printf '\x01\x45\x00\x01\x02\x11\x0c\x00\x00\x00\x00\x01\x02\x06\x09\x01' >"$s/context-calls.bin"
printf '\x03\x8a\x03\x02\x02\x03\x01\x02\x01\x0f\x09\x00\x01\x00\x03\x01\x05\x06\x09\x00' >"$s/globals.bin"
head -c 512 /dev/zero | tr '\0' '\007' >"$s/sevens.bin"
printf 'Lua calls on documents: arbitrary bytes of text' >"$s/text.bin"
