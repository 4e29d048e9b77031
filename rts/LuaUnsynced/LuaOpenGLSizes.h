// The checks of the sizes that Lua code asks the `gl` creation, copy and blit functions
// for, against the driver's own limits, before any of them reaches the driver: a refused
// size is a Lua error, never a driver call that may bring the window down. Main (GL)
// thread only; unsynced.
#pragma once

#include <cstdint>

struct lua_State;

namespace LuaOpenGLSizes {
/// The driver's limit behind a GL_MAX_* query; the least value GL 4.5 guarantees when
/// the driver gives none (no context, a recording function table).
int Limit(std::uint32_t maxQuery);
/// The side or count as an int when 1 <= value <= the limit of maxQuery; otherwise raises
/// "gl.<caller>: <what> <value> is outside 1 to <limit> (the driver's <limitName>)".
/// NaN and infinities are refused like any other value out of range.
int CheckSize(lua_State* L, const char* caller, const char* what, double value, std::uint32_t maxQuery,
              const char* limitName);
/// A coordinate or extent of a copy or blit: an int in -limit..limit of maxQuery (0..limit
/// when it may not be negative), else the same Lua error.
int CheckCoordinate(lua_State* L, const char* caller, const char* what, double value, std::uint32_t maxQuery,
                    const char* limitName, bool mayBeNegative);
} // namespace LuaOpenGLSizes
