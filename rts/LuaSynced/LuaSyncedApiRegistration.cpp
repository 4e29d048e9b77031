// Puts the synced API's push functions (the two tables of `Tarnel` with their
// move control, unit script, metal map and path parts, and the three definition
// tables) into their filler slots while the program starts, so that every
// environment built afterwards gets them.
#include "LuaSynced/LuaDefTables.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaSynced/LuaMetalMap.h"
#include "LuaSynced/LuaPathFinder.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedMoveCtrl.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaSynced/LuaUnitScript.h"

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
