// The Game constant table: engine limits and the named codes of damage types,
// collision flags, speed-modifier classes and script notifications, followed by
// the game-setup, map and mod-rule values of the systems that exist when the
// table is filled (groups whose source is missing are left out). Filled once per
// state, never refreshed; synced states may read it, so every value is one that
// all machines of a game share. Runs on the thread of the state.
#pragma once

struct lua_State;

namespace LuaConstGame {
/// The groups whose sources live above the Lua hosting (unit handler, map, mod
/// rules, archive checksums, categories, armour types). The world's side
/// installs one filler per group when the program starts.
enum class WorldGroup {
	/// "maxUnits", "windMin", "windMax", "mapDamage".
	UnitLimits,
	/// "mapX", "mapY", "mapSizeX", "mapSizeZ".
	MapSize,
	/// "mapName" to "gravity".
	MapInfo,
	/// "gameName" to "nativeExcessSharing".
	ModRules,
	/// "mapChecksum", "modChecksum".
	Checksums,
	/// Fills the "tarnelCategories" table.
	Categories,
	/// Fills the "armorTypes" table.
	ArmorTypes,
	Count
};

/// Adds a group's entries to the table on top of the stack; adds nothing when
/// the group's source does not exist yet.
using WorldFiller = void (*)(lua_State* L);

/// Installs (or, with null, removes) the filler of one group.
void SetWorldFiller(WorldGroup group, WorldFiller filler);

/// Fills the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaConstGame
