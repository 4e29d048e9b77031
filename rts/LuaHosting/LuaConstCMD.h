// The CMD and CMDTYPE constant tables: command ids, option bits, move and fire
// states and wait codes, and the kinds of command buttons. Command and button
// entries map both ways (name to value, value to name). Stateless; filled once
// per state on the thread of that state.
#pragma once

struct lua_State;

namespace LuaConstCMD {
/// Fills the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaConstCMD

namespace LuaConstCMDTYPE {
/// Fills the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaConstCMDTYPE
