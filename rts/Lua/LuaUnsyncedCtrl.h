// The unsynced control functions of `Tarnel`: what Lua may change on this
// machine alone. The table of every control name, with its topic and what a
// synced caller gets of it, is the one source of both registrations: the
// unsynced environments receive every function that exists, the synced halves
// those whose policy lets a synced script hold them. Plain Lua C functions on
// the thread of the calling state (the main thread); registered into their
// filler slots while the program starts.
#pragma once

#include "lib/lua/include/lua.h"

#include <span>

class CFeature;
class CProjectile;
class CUnit;

/// What a synced caller gets of an unsynced API function.
enum class EUnsyncedSyncedPolicy {
	/// Acts, answering nothing that could differ between machines.
	Acts,
	/// Acts, but its success answer is false to a synced caller.
	ActsAnswersFalse,
	/// Held, but does nothing and answers nothing for a synced caller.
	Refuses,
	/// Not in the synced environment: run on every machine it would repeat one
	/// player's message, order or request once per machine, or answer a local value.
	Absent,
};

/// One name of the unsynced API; func is null while the function does not exist yet.
struct SUnsyncedApiEntry {
	const char* name;
	const char* topic;
	lua_CFunction func;
	EUnsyncedSyncedPolicy policy = EUnsyncedSyncedPolicy::Absent;
};

class LuaUnsyncedCtrl {
public:
	/// Registers every existing control function into the table on top of the stack.
	static bool PushEntries(lua_State* L);
	/// The same for a synced environment: every function its policy does not keep out.
	static bool PushEntriesForSynced(lua_State* L);
	/// Every control name, in registration order.
	static std::span<const SUnsyncedApiEntry> Entries();

	// The object a setter's id argument names when the caller may change it, else null: control
	// team -2 changes every object, a team of 0 or more only its own, -1 none. An id that is
	// no number raises "[ParseRawUnit] ID parameter in <caller>() not a number\n" (and the same
	// for features; projectiles say "projectile ID").
	static CUnit* ParseRawUnit(lua_State* L, const char* caller, int index);
	static CFeature* ParseRawFeature(lua_State* L, const char* caller, int index);
	static CProjectile* ParseRawProjectile(lua_State* L, const char* caller, int index);

	// Settings. A key the engine declared read-only or deprecated is never written; a write
	// reaches the settings file only while LuaWritableConfigFile is on.
	static int SetConfigInt(lua_State* L);
	static int SetConfigFloat(lua_State* L);
	static int SetConfigString(lua_State* L);
};

/// Registers name = func into the table on top of the stack, the name as a plain string.
void LuaPushRawNamedCFunc(lua_State* L, const char* name, lua_CFunction func);
