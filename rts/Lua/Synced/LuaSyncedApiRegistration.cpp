// Puts the synced API's push functions (the two tables of `Tarnel` with their
// move control, unit script, metal map and path parts, and the three definition
// tables) into their filler slots while the program starts, so that every
// environment built afterwards gets them.
#include "Lua/Synced/LuaDefTables.h"
#include "Lua/Synced/LuaFillerRegistry.h"
#include "Lua/Synced/LuaMetalMap.h"
#include "Lua/Synced/LuaPathFinder.h"
#include "Lua/Synced/LuaSyncedCtrl.h"
#include "Lua/Synced/LuaSyncedMoveCtrl.h"
#include "Lua/Synced/LuaSyncedRead.h"
#include "Lua/Synced/LuaUnitScript.h"

namespace {
const bool registered = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::SyncedCtrl, LuaSyncedCtrl::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::SyncedRead, LuaSyncedRead::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::MoveCtrl, LuaSyncedMoveCtrl::PushMoveCtrl);
	LuaFillerRegistry::Register(LuaFillerSlot::UnitScript, CLuaUnitScript::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::MetalMapCtrl, LuaMetalMap::PushCtrlEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::MetalMapRead, LuaMetalMap::PushReadEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::PathFinder, LuaPathFinder::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::UnitDefs, LuaUnitDefs::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::WeaponDefs, LuaWeaponDefs::PushEntries);
	LuaFillerRegistry::Register(LuaFillerSlot::FeatureDefs, LuaFeatureDefs::PushEntries);
	return true;
}();
} // namespace
