// Puts the synced API's push functions (the two tables of `Tarnel` with their
// move control, unit script, metal map and path parts, and the three definition
// tables) into their filler slots while the program starts, so that every
// environment built afterwards gets them.
#include "Lua/LuaDefTables.h"
#include "Lua/LuaFillerRegistry.h"
#include "Lua/LuaMetalMap.h"
#include "Lua/LuaPathFinder.h"
#include "Lua/LuaSyncedCtrl.h"
#include "Lua/LuaSyncedMoveCtrl.h"
#include "Lua/LuaSyncedRead.h"
#include "Lua/LuaUnitScript.h"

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
