#!/usr/bin/env bash
# Seeds of the shader fuzz programs: stage sources with definitions and flag names
# (zero bytes between the parts), and shader-definition files.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
mkdir -p "$1/shader_source_fuzz" "$1/lua_shader_def_fuzz"

s="$1/shader_source_fuzz"
printf '#version 150\nvoid main(){}\n\0#define X\n\0RED\nCOUNT\nSCALE' >"$s/version-and-flags"
printf '// #version 410\nvoid main() {}\0#version 330\n\0' >"$s/version-in-definitions"
printf '#version\t150\nvoid main() {}' >"$s/tab-after-version"

l="$1/lua_shader_def_fuzz"
cat >"$l/full.lua" <<'LUA'
return {
  definitions = { "#define A 1\n", "#define B\n" },
  vertex = { "#version 150 compatibility\n", "void main() { gl_Position = gl_Vertex; }" },
  fragment = "#version 150\nout vec4 c; uniform vec4 tint; void main() { c = tint; }",
  textures = { [0] = "$shadow", [2] = "%12" },
  uniform = { tint = { 1, 2 }, scale = 0.5 },
  uniformInt = { counts = { 3, 4, 5, 6 }, n = "x" },
  uniformMatrix = { twist = { 1, 2, 3, 4 }, bad = { 1, 2, 3 }, m4 = { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1 } },
}
LUA
printf 'return { fragment = "void main() {}", uniformFloat = { a = {}, b = true } }\n' >"$l/fragment-only.lua"
