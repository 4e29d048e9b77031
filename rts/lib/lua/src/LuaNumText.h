// The engine's deterministic conversion between single-precision numbers and
// text. Pure functions; callable from any thread.
#pragma once

#include "lib/lua/include/lua.h"

#include <cstddef>

/// Writes x with `p` fraction digits (0..15) or the automatic short form (-1); 64 bytes suffice.
int tarnel_lua_ftoa(float x, char* buf, int p);
/// Formats x by a string.format spec without its '%' (flag, width, precision, letter); `out` takes 128 bytes.
void tarnel_lua_format(float x, const char* spec, char* out);
/// The VM's number-to-text: "nan", "+inf", "-inf", else the automatic form; returns its length.
size_t lua_number2str(char* buf, lua_Number n);
