// The unit setters of economy, health and sensors: costs, resourcing, storage,
// harvesting, health and build progress, experience, build powers, nano
// pieces, sight status and masks, cloak, stealth, sensor radii and radar error.
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedCtrlUnits.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"
#include "Sim/Units/UnitTypes/Factory.h"

#include <algorithm>
#include <climits>

namespace {
using LuaSyncedUnitArgs::KeyArg;
using LuaSyncedUnitArgs::SKeyArg;

// Argument 1 is the unit throughout these setters, so their own values start at 2. On null a
// setter returns without a result.
CUnit* SetterUnit(lua_State* L, const char* caller)
{
	return LuaSyncedCtrl::ParseUnit(L, caller, 1);
}

/// The pair member a resourcing code of three characters names; null for any other code.
float* ResourcingMember(CUnit* unit, const char* code, size_t length)
{
	// Three characters must be there before they are read. Longer codes are accepted and judged by
	// their first three alone.
	if (length < 3)
		return nullptr;
	SResourcePack* pack = nullptr;
	// The first two characters pick the pack and the third picks the resource: "cue" gives the
	// energy of resourcesCondUse and "umm" the metal of resourcesUncondMake.
	if (code[0] == 'u' && code[1] == 'u')
		pack = &unit->resourcesUncondUse;
	else if (code[0] == 'u' && code[1] == 'm')
		pack = &unit->resourcesUncondMake;
	else if (code[0] == 'c' && code[1] == 'u')
		pack = &unit->resourcesCondUse;
	else if (code[0] == 'c' && code[1] == 'm')
		pack = &unit->resourcesCondMake;
	if (pack == nullptr)
		return nullptr;
	if (code[2] == 'm')
		return &pack->metal;
	if (code[2] == 'e')
		return &pack->energy;
	return nullptr;
}

/// 0 for metal, 1 for energy by the first character, -1 otherwise.
int ResourceIndex(const char* type, size_t length)
{
	// Only the first character counts, so "m" and "metal" both give 0. Callers must test for -1
	// before they use the result as an index into a resource pack.
	if (length == 0)
		return -1;
	return (type[0] == 'm') ? 0 : (type[0] == 'e') ? 1 : -1;
}

// Applies one entry of SetUnitHealth's table. Entries arrive in lua_next's order, which Lua leaves
// open, so paralyze, which may read health, works with whatever has been applied so far. Unknown
// keys do nothing.
void ApplyHealthKey(CUnit* unit, const SKeyArg& key, float value)
{
	if (key.Is("health")) {
		unit->health = std::min(value, unit->maxHealth);
	} else if (key.Is("capture")) {
		unit->captureProgress = value;
	} else if (key.Is("paralyze")) {
		// The stored damage stops at 0, but the sign of the given value still matters below: a
		// negative one is the way to lift a stun.
		unit->paralyzeDamage = std::max(value, 0.0f);
		const float limit = modInfo.paralyzeOnMaxHealth ? unit->maxHealth : unit->health;
		// With a limit of 100, a value of 150 stuns, -1 stores 0 and ends the stun, and 50 or
		// exactly 100 leaves the stunned state as it was.
		if (limit < unit->paralyzeDamage)
			unit->SetStunned(true);
		else if (value < 0.0f)
			unit->SetStunned(false);
	} else if (key.Is("build")) {
		// The progress is stored before the unit changes state, so FinishedBuilding and
		// TurnIntoNanoframe run with the new value in place.
		unit->buildProgress = value;
		// A finished unit is not finished a second time: its completion events and
		// resources would be given twice.
		if (value >= 1.0f) {
			if (unit->beingBuilt)
				unit->FinishedBuilding(false);
		} else {
			// Progress below 1 turns even a completed unit back into a frame under construction.
			unit->TurnIntoNanoframe();
		}
	}
}

// Finds the nano piece cache of a factory or a builder. The cache is a member of the unit, so the
// pointer must not be deleted or kept beyond the unit's life; other units give null.
NanoPieceCache* NanoCache(CUnit* unit)
{
	if (CFactory* factory = dynamic_cast<CFactory*>(unit); factory != nullptr)
		return &factory->nanoPieceCache;
	if (CBuilder* builder = dynamic_cast<CBuilder*>(unit); builder != nullptr)
		return &builder->nanoPieceCache;
	return nullptr;
}

// luaL_error does not return, so a value that comes back is a valid ally team and can index
// losStatus.
int CheckAllyTeam(lua_State* L, int index)
{
	const int allyTeam = luaL_checkint(L, index);
	if (!teamHandler.ValidAllyTeam(allyTeam))
		luaL_error(L, "bad allyTeam");
	return allyTeam;
}

// Leaves the member alone when the argument is not a number, which makes the speeds optional one
// by one. Negative values become 0 and the rest are scaled by 1/30, so 60 is stored as 2.
void SetSpeed(lua_State* L, int index, float& member)
{
	if (lua_isnumber(L, index))
		member = std::max(lua_tofloat(L, index), 0.0f) * (1.0f / 30.0f);
}
} // namespace

// Takes a table of names and numbers and changes only the costs named in it.
int LuaSyncedCtrlUnits::SetUnitCosts(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitCosts");
	if (unit == nullptr)
		return 0;
	if (!lua_istable(L, 2))
		luaL_error(L, "Incorrect arguments to SetUnitCosts");
	for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
		// The key's type is tested before its text is read: turning a number key into a string in
		// place would confuse lua_next. Entries with a key that is no string or a value that is no
		// number are skipped.
		if (lua_type(L, -2) != LUA_TSTRING || !lua_isnumber(L, -1))
			continue;
		const SKeyArg key = KeyArg(L, -2);
		// No cost or build time can go below 1; 0 and negative values are stored as 1.
		const float value = std::max(lua_tofloat(L, -1), 1.0f);
		if (key.Is("metalCost"))
			unit->cost.metal = value;
		else if (key.Is("energyCost"))
			unit->cost.energy = value;
		else if (key.Is("buildTime"))
			unit->buildTime = value;
	}
	return 0;
}

// Accepts either one code with its value or a table of codes. Both forms resolve the code through
// ResourcingMember and ignore codes it does not know.
int LuaSyncedCtrlUnits::SetUnitResourcing(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitResourcing");
	if (unit == nullptr)
		return 0;
	if (lua_type(L, 2) == LUA_TSTRING) {
		const SKeyArg code = KeyArg(L, 2);
		// In this form a bad value is an argument error, even for an unknown code, while the table
		// form skips such entries.
		const float value = LuaSyncedArgs::CheckFloat(L, 3);
		// The member receives half the given number, so 10 is stored as 5; the table form halves
		// in the same way.
		if (float* member = ResourcingMember(unit, code.text, code.length); member != nullptr)
			*member = value * 0.5f;
		return 0;
	}
	if (!lua_istable(L, 2))
		luaL_error(L, "Incorrect arguments to SetUnitResourcing");
	for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TSTRING || !lua_isnumber(L, -1))
			continue;
		const SKeyArg code = KeyArg(L, -2);
		if (float* member = ResourcingMember(unit, code.text, code.length); member != nullptr)
			*member = lua_tofloat(L, -1) * 0.5f;
	}
	return 0;
}

// Like SetUnitResourcing, this takes one name and value or a table of them, but the change goes
// through SetStorage and not straight into the member.
int LuaSyncedCtrlUnits::SetUnitStorage(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitStorage");
	if (unit == nullptr)
		return 0;
	if (lua_type(L, 2) == LUA_TSTRING) {
		const SKeyArg type = KeyArg(L, 2);
		const float value = LuaSyncedArgs::CheckFloat(L, 3);
		if (const int index = ResourceIndex(type.text, type.length); index >= 0) {
			// SetStorage takes a whole pack, so the present one is copied and one entry replaced;
			// the other resource keeps its storage.
			SResourcePack pack = unit->storage;
			pack[index] = value;
			unit->SetStorage(pack);
		}
		return 0;
	}
	if (!lua_istable(L, 2))
		luaL_error(L, "Incorrect arguments to SetUnitStorage");
	for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TSTRING || !lua_isnumber(L, -1))
			continue;
		const SKeyArg type = KeyArg(L, -2);
		if (const int index = ResourceIndex(type.text, type.length); index >= 0) {
			// The pack is read afresh for each entry, so that an energy entry does not put back
			// the metal value from before an earlier entry.
			SResourcePack pack = unit->storage;
			pack[index] = lua_tofloat(L, -1);
			unit->SetStorage(pack);
		}
	}
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitHarvestStorage(lua_State* L)
{
	static constexpr const char* caller = "SetUnitHarvestStorage";
	CUnit* unit = SetterUnit(L, caller);
	if (unit == nullptr)
		return 0;
	// The arguments run in pairs, amount held and then capacity, first for metal and then for
	// energy. Each defaults to its present value, so nil skips one.
	unit->harvested.metal = luaL_TarnelOpt<float>(L, 2, unit->harvested.metal, caller);
	unit->harvestStorage.metal = luaL_TarnelOpt<float>(L, 3, unit->harvestStorage.metal, caller);
	unit->harvested.energy = luaL_TarnelOpt<float>(L, 4, unit->harvested.energy, caller);
	unit->harvestStorage.energy = luaL_TarnelOpt<float>(L, 5, unit->harvestStorage.energy, caller);
	return 0;
}

// A plain number sets the health alone; a table can also set capture, paralyze and build progress
// through ApplyHealthKey.
int LuaSyncedCtrlUnits::SetUnitHealth(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitHealth");
	if (unit == nullptr)
		return 0;
	// lua_isnumber also accepts a numeric string, so "100" counts as a health value here. The
	// result is capped at maxHealth.
	if (lua_isnumber(L, 2)) {
		unit->health = std::min(lua_tofloat(L, 2), unit->maxHealth);
		return 0;
	}
	if (!lua_istable(L, 2))
		luaL_error(L, "Incorrect arguments to SetUnitHealth()");
	for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TSTRING || !lua_isnumber(L, -1))
			continue;
		const SKeyArg key = KeyArg(L, -2);
		ApplyHealthKey(unit, key, lua_tofloat(L, -1));
	}
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitMaxHealth(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitMaxHealth");
	if (unit == nullptr)
		return 0;
	// The floor of 0.1 keeps the maximum above zero.
	unit->maxHealth = std::max(LuaSyncedArgs::CheckFloat(L, 2), 0.1f);
	// This must follow the new maximum: with health 500 and a maximum lowered to 300, health drops
	// to 300. Raising the maximum does not heal.
	unit->health = std::min(unit->health, unit->maxHealth);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitExperience(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitExperience");
	if (unit == nullptr)
		return 0;
	// AddExperience takes a change, so the target is turned into a difference: from 0.5 to 2 it is
	// given 1.5. A negative target counts as 0 and gives -0.5.
	unit->AddExperience(std::max(LuaSyncedArgs::CheckFloat(L, 2), 0.0f) - unit->experience);
	return 0;
}

int LuaSyncedCtrlUnits::AddUnitExperience(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "AddUnitExperience");
	if (unit == nullptr)
		return 0;
	// The loss is limited to what the unit has: at experience 0.5, a change of -2 becomes -0.5 and
	// the total ends at 0.
	unit->AddExperience(std::max(LuaSyncedArgs::CheckFloat(L, 2), -unit->experience));
	return 0;
}

// The resource is chosen by the first character of its name; a name starting with neither m nor e
// adds nothing.
int LuaSyncedCtrlUnits::AddUnitResource(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "AddUnitResource");
	if (unit == nullptr)
		return 0;
	size_t length = 0;
	const char* type = luaL_checklstring(L, 2, &length);
	if (length == 0)
		return 0;
	// A negative amount becomes 0, so this call cannot be used to take resources away.
	const float amount = std::max(LuaSyncedArgs::CheckFloat(L, 3), 0.0f);
	if (type[0] == 'm')
		unit->AddResources(SResourcePack(amount, 0.0f));
	else if (type[0] == 'e')
		unit->AddResources(SResourcePack(0.0f, amount));
	return 0;
}

// Spends one resource, or several from a table, and reports whether they were paid. In the table
// form the payment is made in full or not at all.
int LuaSyncedCtrlUnits::UseUnitResource(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "UseUnitResource");
	if (unit == nullptr)
		return 0;
	if (lua_isstring(L, 2)) {
		const SKeyArg type = KeyArg(L, 2);
		const float amount = std::max(lua_tofloat(L, 3), 0.0f);
		const int index = ResourceIndex(type.text, type.length);
		// An unknown resource returns no value, which is nil in Lua and so differs from the false
		// of a refused payment.
		if (index < 0)
			return 0;
		SResourcePack pack;
		pack[index] = amount;
		lua_pushboolean(L, unit->UseResources(pack) ? 1 : 0);
		return 1;
	}
	if (!lua_istable(L, 2))
		luaL_error(L, "Incorrect arguments to UseUnitResource()");
	SResourcePack pack;
	for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TSTRING || !lua_isnumber(L, -1))
			continue;
		const SKeyArg type = KeyArg(L, -2);
		if (const int index = ResourceIndex(type.text, type.length); index >= 0)
			pack[index] = std::max(lua_tofloat(L, -1), 0.0f);
	}
	CTeam* team = teamHandler.Team(unit->team);
	// Both resources are compared before anything is taken. For 50 metal and 100 energy against a
	// team holding 80 and 60, the energy falls short and the metal stays untouched as well.
	if (team->res.metal >= pack.metal && team->res.energy >= pack.energy) {
		unit->UseResources(pack);
		lua_pushboolean(L, 1);
		return 1;
	}
	// A refused request is still added to the team's resPull, so the unmet demand is counted.
	team->resPull += pack;
	lua_pushboolean(L, 0);
	return 1;
}

int LuaSyncedCtrlUnits::SetUnitMetalExtraction(lua_State* L)
{
	static constexpr const char* caller = "SetUnitMetalExtraction";
	CUnit* unit = SetterUnit(L, caller);
	if (unit == nullptr)
		return 0;
	CExtractorBuilding* extractor = dynamic_cast<CExtractorBuilding*>(unit);
	if (extractor == nullptr)
		return 0;
	// Both arguments are read before ResetExtraction: an argument error after it would leave the
	// extractor reset and without its new range and depth.
	const float depth = LuaSyncedArgs::CheckFloat(L, 2);
	const float range = luaL_TarnelOpt<float>(L, 3, extractor->extractionRange, caller);
	extractor->ResetExtraction();
	extractor->SetExtractionRangeAndDepth(range, depth);
	return 0;
}

// Sets the build speed of a factory or a builder; other units are left alone. A builder can take
// five more speeds, in arguments 3 to 7.
int LuaSyncedCtrlUnits::SetUnitBuildSpeed(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitBuildSpeed");
	if (unit == nullptr)
		return 0;
	const float buildSpeed = std::max(LuaSyncedArgs::CheckFloat(L, 2), 0.0f) * (1.0f / 30.0f);
	// A factory takes the build speed alone, so the function returns here and later arguments are
	// ignored.
	if (CFactory* factory = dynamic_cast<CFactory*>(unit); factory != nullptr) {
		factory->buildSpeed = buildSpeed;
		return 0;
	}
	CBuilder* builder = dynamic_cast<CBuilder*>(unit);
	if (builder == nullptr)
		return 0;
	builder->buildSpeed = buildSpeed;
	SetSpeed(L, 3, builder->repairSpeed);
	SetSpeed(L, 4, builder->reclaimSpeed);
	SetSpeed(L, 5, builder->resurrectSpeed);
	SetSpeed(L, 6, builder->captureSpeed);
	SetSpeed(L, 7, builder->terraformSpeed);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitBuildParams(lua_State* L)
{
	static constexpr const char* caller = "SetUnitBuildParams";
	CUnit* unit = SetterUnit(L, caller);
	if (unit == nullptr)
		return 0;
	// The name is checked before the cast, so leaving it out is an error for units that are not
	// builders too.
	luaL_checkstring(L, 2);
	const SKeyArg name = KeyArg(L, 2);
	CBuilder* builder = dynamic_cast<CBuilder*>(unit);
	if (builder == nullptr)
		return 0;
	// Both names set the same member. A missing value keeps the present one, and an unknown name
	// changes nothing.
	if (name.Is("buildRange") || name.Is("buildDistance"))
		builder->buildDistance = luaL_TarnelOpt<float>(L, 3, builder->buildDistance, caller);
	else if (name.Is("buildRange3D"))
		builder->range3D = luaL_TarnelOpt<bool>(L, 3, builder->range3D, caller);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitNanoPieces(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitNanoPieces");
	if (unit == nullptr)
		return 0;
	NanoPieceCache* cache = NanoCache(unit);
	if (cache == nullptr)
		return 0;
	// The old pieces go first because the table replaces the list; it does not add to it.
	cache->ClearPieces();
	luaL_checktype(L, 2, LUA_TTABLE);
	const int numPieces = static_cast<int>(unit->localModel.pieces.size());
	for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
		if (!lua_isnumber(L, -1))
			continue;
		const int number = LuaSyncedUnitArgs::ToInt(L, -1);
		// Valid numbers run from 1 to numPieces. The message shows the number less one, so 0 is
		// reported as -1, and the smallest int is printed unchanged to avoid overflow.
		if (number < 1 || number > numPieces)
			luaL_error(L, "[SetUnitNanoPieces] incorrect model-piece number %d", number - (number > INT_MIN ? 1 : 0));
		// The cache holds positions counted from 0, so piece 1 of the script is stored as 0.
		cache->AddFixedPiece(number - 1);
	}
	return 0;
}

// An ally team's status byte holds the state in its low four bits and the mask in its high four.
// This replaces the mask and then has the state worked out again.
int LuaSyncedCtrlUnits::SetUnitLosMask(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitLosMask");
	if (unit == nullptr)
		return 0;
	const int allyTeam = CheckAllyTeam(L, 2);
	const uint8_t status = unit->losStatus[allyTeam];
	// A number is the mask itself. Anything else goes to ParseLosBits, which is handed the present
	// mask as its starting point.
	const unsigned mask = lua_isnumber(L, 3) ? static_cast<unsigned>(LuaSyncedUnitArgs::ToInt(L, 3))
	                                         : LuaUtils::ParseLosBits(L, 3, static_cast<unsigned char>(status >> 4));
	// The mask moves to the high half and the state is kept: mask 3 with status 0x05 gives 0x35.
	// Mask bits above the fourth are cut off by 0xFF.
	unit->StoreLosStatus(allyTeam, static_cast<uint8_t>(((mask << 4) | (status & 15u)) & 0xFFu));
	// CalcLosStatus is told only the ally team, so the new mask has to be stored in the unit
	// before this call.
	unit->SetLosStatus(allyTeam, unit->CalcLosStatus(allyTeam));
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitLosState(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitLosState");
	if (unit == nullptr)
		return 0;
	const int allyTeam = CheckAllyTeam(L, 2);
	const uint8_t status = unit->losStatus[allyTeam];
	const unsigned state = lua_isnumber(L, 3) ? static_cast<unsigned>(LuaSyncedUnitArgs::ToInt(L, 3))
	                                          : LuaUtils::ParseLosBits(L, 3, static_cast<unsigned char>(status & 15u));
	// The counterpart of SetUnitLosMask: the low half is replaced and the mask kept, so state 3
	// with status 0x51 gives 0x53.
	unit->SetLosStatus(allyTeam, static_cast<unsigned short>((state | (status & 0xF0u)) & 0xFFu));
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitCloak(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitCloak");
	if (unit == nullptr)
		return 0;
	// A boolean or a number sets the wish, any number but 0 meaning yes. Any other value leaves
	// wantCloak alone, so the distance can be changed by itself.
	if (lua_isboolean(L, 2))
		unit->wantCloak = lua_toboolean(L, 2) != 0;
	else if (lua_isnumber(L, 2))
		unit->wantCloak = lua_tofloat(L, 2) != 0.0f;
	// A number sets the distance and true restores the one from the unit's definition, made
	// positive by fabs. False or nil leaves it as it is.
	if (lua_isnumber(L, 3))
		unit->decloakDistance = lua_tofloat(L, 3);
	else if (lua_isboolean(L, 3) && lua_toboolean(L, 3) && unit->unitDef != nullptr)
		unit->decloakDistance = std::fabs(unit->unitDef->decloakDistance);
	return 0;
}

namespace {
/// The setters of one checked boolean member.
template <bool CWorldObject::*Member> int SetFlag(lua_State* L, const char* caller)
{
	CUnit* unit = SetterUnit(L, caller);
	if (unit == nullptr)
		return 0;
	// The type check makes nil or a missing argument an error, where lua_toboolean alone would
	// read either as false.
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	unit->*Member = lua_toboolean(L, 2) != 0;
	return 0;
}
// The same setter for members declared in CUnit. A template parameter has one fixed member pointer
// type, and a pointer to a CUnit member does not fit the CWorldObject one.
template <bool CUnit::*Member> int SetUnitFlag(lua_State* L, const char* caller)
{
	CUnit* unit = SetterUnit(L, caller);
	if (unit == nullptr)
		return 0;
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	unit->*Member = lua_toboolean(L, 2) != 0;
	return 0;
}
} // namespace

int LuaSyncedCtrlUnits::SetUnitStealth(lua_State* L)
{
	return SetUnitFlag<&CUnit::stealth>(L, "SetUnitStealth");
}

int LuaSyncedCtrlUnits::SetUnitSonarStealth(lua_State* L)
{
	return SetUnitFlag<&CUnit::sonarStealth>(L, "SetUnitSonarStealth");
}

int LuaSyncedCtrlUnits::SetUnitAlwaysVisible(lua_State* L)
{
	return SetFlag<&CWorldObject::alwaysVisible>(L, "SetUnitAlwaysVisible");
}

int LuaSyncedCtrlUnits::SetUnitUseAirLos(lua_State* L)
{
	return SetFlag<&CWorldObject::useAirLos>(L, "SetUnitUseAirLos");
}

int LuaSyncedCtrlUnits::SetUnitSeismicSignature(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitSeismicSignature");
	if (unit == nullptr)
		return 0;
	unit->seismicSignature = LuaSyncedArgs::CheckFloat(L, 2);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitLeavesGhost(lua_State* L)
{
	static constexpr const char* caller = "SetUnitLeavesGhost";
	// With ghosted buildings off in the game setup the call ends here, before its arguments are
	// looked at, so even wrong ones raise no error.
	if (!gameSetup->ghostedBuildings)
		return 0;
	CUnit* unit = SetterUnit(L, caller);
	if (unit == nullptr)
		return 0;
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	unit->SetLeavesGhost(lua_toboolean(L, 2) != 0, luaL_TarnelOpt<bool>(L, 3, false, caller));
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitSensorRadius(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitSensorRadius");
	if (unit == nullptr)
		return 0;
	// The radius is held between 0 and MaxSensorRadius before it is stored, so -5 becomes 0.
	const int radius = std::clamp(luaL_checkint(L, 3), 0, CUnit::MaxSensorRadius);
	luaL_checkstring(L, 2);
	const SKeyArg type = KeyArg(L, 2);
	int result = radius;
	if (type.Is("los")) {
		unit->realLosRadius = radius;
		// ChangeLos takes both radii, so the one not being set is passed along with its present
		// value.
		unit->ChangeLos(unit->realLosRadius, unit->realAirLosRadius);
		// The radius in force is read back after ChangeLos, since it need not equal the one asked
		// for. The sensors that are written directly return the clamped input.
		result = unit->losRadius;
	} else if (type.Is("airLos")) {
		unit->realAirLosRadius = radius;
		unit->ChangeLos(unit->realLosRadius, unit->realAirLosRadius);
		result = unit->airLosRadius;
	} else if (type.Is("radar")) {
		unit->radarRadius = radius;
	} else if (type.Is("sonar")) {
		unit->sonarRadius = radius;
	} else if (type.Is("radarJammer")) {
		unit->jammerRadius = radius;
	} else if (type.Is("sonarJammer")) {
		unit->sonarJamRadius = radius;
	} else if (type.Is("seismic")) {
		unit->seismicRadius = radius;
	} else {
		// luaL_error leaves the function, so the result below is pushed only for a known sensor.
		luaL_error(L, "Unknown sensor type to SetUnitSensorRadius()");
	}
	lua_pushnumber(L, static_cast<float>(result));
	return 1;
}

int LuaSyncedCtrlUnits::SetUnitPosErrorParams(lua_State* L)
{
	static constexpr const char* caller = "SetUnitPosErrorParams";
	CUnit* unit = SetterUnit(L, caller);
	if (unit == nullptr)
		return 0;
	float3 vector = unit->GetPosErrorVector();
	float3 delta = unit->GetPosErrorDelta();
	// Arguments 2 to 4 are the vector and 5 to 7 the delta. Both start from the unit's present
	// values, so a component that is left out keeps its own.
	for (int i = 0; i < 3; ++i) {
		vector[i] = luaL_TarnelOpt<float>(L, 2 + i, vector[i], caller);
		delta[i] = luaL_TarnelOpt<float>(L, 5 + i, delta[i], caller);
	}
	unit->SetPosErrorParams(vector, delta);
	unit->nextPosErrorUpdate = luaL_TarnelOpt<int>(L, 8, unit->nextPosErrorUpdate, caller);
	// The mask changes only when both the ally team and the flag are given; the parameters set
	// above stay in force either way.
	if (!lua_isnumber(L, 9) || !lua_isboolean(L, 10))
		return 0;
	// The ally team count itself is accepted; the mask has room for every team.
	const int allyTeam = std::clamp(LuaSyncedUnitArgs::ToInt(L, 9), 0, teamHandler.AllyTeamCount());
	// Each word holds 32 ally teams: team 37 is found in word 1 at bit 5.
	uint32_t& word = unit->posErrorMask[static_cast<size_t>(allyTeam) / 32];
	const uint32_t bit = 1u << (allyTeam % 32);
	// Only this team's bit is set or cleared; the other 31 in the word are kept.
	word = lua_toboolean(L, 10) ? (word | bit) : (word & ~bit);
	return 0;
}

int LuaSyncedCtrlUnits::AddUnitSeismicPing(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "AddUnitSeismicPing");
	if (unit == nullptr)
		return 0;
	unit->DoSeismicPing(LuaSyncedArgs::CheckFloat(L, 2));
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitNeutral(lua_State* L)
{
	CUnit* unit = SetterUnit(L, "SetUnitNeutral");
	if (unit == nullptr)
		return 0;
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	unit->SetNeutral(lua_toboolean(L, 2) != 0);
	return 0;
}

// The decal is the drawer's alone: the synced result is the same where nothing is drawn.
int LuaSyncedCtrlUnits::AddObjectDecal(lua_State* L)
{
	// The unit is passed on as const, and nothing is returned to Lua.
	if (const CUnit* unit = SetterUnit(L, "AddObjectDecal"); unit != nullptr)
		eventHandler.ObjectDecalAdded(unit);
	return 0;
}

int LuaSyncedCtrlUnits::RemoveObjectDecal(lua_State* L)
{
	if (const CUnit* unit = SetterUnit(L, "RemoveObjectDecal"); unit != nullptr)
		eventHandler.ObjectDecalRemoved(unit);
	return 0;
}
