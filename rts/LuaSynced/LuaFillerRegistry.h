// The table fillers that subsystems above the Lua hosting put into the split
// handles' Lua environments: one named slot per table step the hosting cannot
// fill itself (definition tables, the synced and unsynced API tables, `gl`,
// `Platform`, debug input, the object-rendering tables). A subsystem registers
// its push function into its slot once, at start-up, before any handle is
// built; a slot nobody filled counts as success and adds nothing. Builders of
// environments read the slots on their own thread (main or game-load thread).
#pragma once

struct lua_State;

/// One slot per filler; the environments run them in the order their steps name them.
enum class LuaFillerSlot {
	UnitDefs,
	WeaponDefs,
	FeatureDefs,
	/// The synced control functions (synced `Tarnel`).
	SyncedCtrl,
	/// The synced read functions (both `Tarnel` tables).
	SyncedRead,
	/// The unsynced control functions of the unsynced `Tarnel`.
	UnsyncedCtrl,
	/// The unsynced control functions the synced `Tarnel` may hold: only those
	/// that touch no local state (settings, files, camera), so a synced script
	/// cannot make one machine differ from another through them.
	UnsyncedCtrlForSynced,
	UnsyncedRead,
	UICommand,
	/// The debug input emulation (`debug` table of unsynced states).
	DebugExtra,
	/// The `gl` table.
	OpenGL,
	/// The `Platform` constant table.
	ConstPlatform,
	/// Fill `Tarnel.UnitRendering` and `Tarnel.FeatureRendering` of the unsynced
	/// rules state; they replace the do-nothing functions the table starts with.
	UnitRendering,
	FeatureRendering,
	/// The sub-tables and metal map entries the synced API tables hand on to: `MoveCtrl` and
	/// `UnitScript` and `SetMetalAmount` after the control functions, the metal map reads and
	/// the path requests after the read functions.
	MoveCtrl,
	UnitScript,
	MetalMapCtrl,
	MetalMapRead,
	PathFinder,
	Count
};

namespace LuaFillerRegistry {
/// Fills the table on top of the stack; false fails the environment.
using Filler = bool (*)(lua_State* L);

/// Puts the filler into its slot (null empties it), replacing an earlier one.
void Register(LuaFillerSlot slot, Filler filler);
/// Null for an empty slot.
Filler Get(LuaFillerSlot slot);
/// Runs the slot's filler on the table on top of the stack; true for an empty slot.
bool Fill(LuaFillerSlot slot, lua_State* L);
/// The push function the slot stands for, e.g. "LuaUnitDefs::PushEntries".
const char* SlotName(LuaFillerSlot slot);

/// The slot as a plain filler function, for CLuaHandle::AddEntriesToTable.
template <LuaFillerSlot slot> bool FillSlot(lua_State* L)
{
	return Fill(slot, L);
}
} // namespace LuaFillerRegistry
