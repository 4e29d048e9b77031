// The `SYNCED` table of an unsynced split-handle state: reading SYNCED.name
// gives a fresh copy of the synced half's global of that name (tables copied
// deeply, functions and user data as nil); nothing can be written. The copy
// reads the synced state's objects in place, without pushing, interning or
// allocating anything there, so unsynced code leaves no trace in the synced
// state. Runs on the main thread.
#pragma once

struct lua_State;

namespace LuaSyncedTable {
/// Stores the `SYNCED` proxy into the table on top of the stack; true.
bool PushEntries(lua_State* L);
/// Pushes onto L a copy of the synced state's global named by the value at keyIndex of L;
/// nil when there is none. Neither state's stack is used beyond L's top.
void PushSyncedGlobal(lua_State* L, lua_State* syncedL, int keyIndex);
} // namespace LuaSyncedTable
