#!/usr/bin/env bash
# Seeds of the AI info fuzz program: the engine's own interface info, an AI's info
# and options, each input three files joined by "--next--" lines.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
out="$1/ai_info_fuzz"
mkdir -p "$out"
root="$3"
ai_info='return {
  {key = "shortName", value = "F", desc = "machine name"},
  {key = "version", value = "1"},
  {key = "interfaceShortName", value = "F"},
  {key = "interfaceVersion", value = 1},
  {key = "loadSupported", value = "yes"},
}'
options='return {
  {key = "aggression", name = "Aggression", type = "number", def = 0.5, min = 0, max = 1, step = 0.1},
  {key = "mode", name = "Mode", type = "list", def = "a", items = {{key = "a", name = "A"}, {key = "b", name = "B"}}},
  {key = "cheat", name = "Cheat", type = "bool", def = false},
}'
iface='return {{key = "shortName", value = "F"}, {key = "version", value = "1"}, {key = "supportsLookup", value = "no"}}'
printf '%s\n--next--\n%s\n--next--\n%s\n' "$iface" "$ai_info" "$options" >"$out/complete.lua"
printf '%s\n--next--\n%s\n' "$(cat "$root/AI/Interfaces/C/InterfaceInfo.lua")" "$ai_info" >"$out/engine-interface.lua"
printf 'return {{key = "shortName", value = "F G"}, {key = "version", value = "1_0"}}\n--next--\nreturn 7\n' >"$out/refused.lua"
