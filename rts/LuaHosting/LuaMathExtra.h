// Extra functions of the math table that every Lua environment of the engine
// gets: hypot, diag, clamp, sgn, mix, round, erf, smoothstep, normalize and the
// 24-bit bit operations. Every step is one single-precision operation of the
// deterministic float library, so synced code may use them. Stateless.
#pragma once

struct lua_State;

namespace LuaMathExtra {
/// Adds the functions to the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaMathExtra
