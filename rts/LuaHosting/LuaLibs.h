// Which standard libraries a new Lua state gets: base, math, table and string
// for synced states and the game-data parser; io, os and debug in addition,
// with file and process functions made safe, for unsynced states. Runs on the
// thread of the state it is given.
#pragma once

struct lua_State;

namespace LuaLibs {
/// Opens base, math, table and string, each in protected mode (failures ignored). The
/// flag has no effect.
void OpenSynced(lua_State* L, bool unused = false);
/// OpenSynced, then io, os and debug; installs the restricted file hooks and removes
/// io.popen, os.exit, os.execute, os.tmpname and os.getenv.
void OpenUnsynced(lua_State* L);
} // namespace LuaLibs
