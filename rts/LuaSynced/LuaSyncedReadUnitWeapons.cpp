// The weapon reads of the synced Lua API. Every function tests the unit before
// it reads any further argument, so an enemy's weapons stay hidden even from a
// call with malformed arguments.
#include "LuaSynced/LuaSyncedReadUnitWeapons.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedDamages.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "Records/GlobalConstants.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"

#include <optional>
#include <utility>

namespace {
using LuaSyncedUnitArgs::SKeyArg;

/// A keyed weapon state read that gives one number.
struct SStateKey {
	SDjb2Key key;
	// A plain function pointer is enough, as the lambdas in the table capture nothing, and it lets
	// the table be constexpr.
	float (*read)(const CWeapon& w);
};

// Gives the reload time in seconds after the owner's reload speed is applied. At 30 frames per
// second, a reloadTime of 90 frames and a reloadSpeed of 1.5 would give 90 / 1.5 / 30 = 2 seconds.
float ReloadTimeXP(const CWeapon& w)
{
	// A weapon without an owner uses factor 1, which makes the result equal to the plain
	// reloadTime key.
	const float speed = (w.owner != nullptr) ? w.owner->reloadSpeed : 1.0f;
	return static_cast<float>(w.reloadTime) / speed / GAME_SPEED;
}

// GetUnitWeaponState searches this table from the top. The units differ by key: reloadTime,
// reloadTimeXP, burstRate, ttl and windup are seconds, while reloadState and reloadFrame both give
// the same game frame number and reaimTime is passed on unconverted. Accuracy and sprayAngle
// include the experience scale. A key whose value is not a single number cannot go here.
constexpr SStateKey StateKeys[] = {
    {"reloadState", [](const CWeapon& w) { return static_cast<float>(w.reloadStatus); }},
    {"reloadFrame", [](const CWeapon& w) { return static_cast<float>(w.reloadStatus); }},
    {"reloadTime", [](const CWeapon& w) { return w.reloadTime * INV_GAME_SPEED; }},
    {"reloadTimeXP", ReloadTimeXP},
    {"accuracy", [](const CWeapon& w) { return w.accuracyError * w.ExperienceErrorScale(); }},
    {"sprayAngle", [](const CWeapon& w) { return w.sprayAngle * w.ExperienceErrorScale(); }},
    {"range", [](const CWeapon& w) { return w.range; }},
    {"projectileSpeed", [](const CWeapon& w) { return w.projectileSpeed; }},
    {"burst", [](const CWeapon& w) { return static_cast<float>(w.salvoSize); }},
    {"burstRate", [](const CWeapon& w) { return w.salvoDelay * INV_GAME_SPEED; }},
    {"projectiles", [](const CWeapon& w) { return static_cast<float>(w.projectilesPerShot); }},
    {"salvoLeft", [](const CWeapon& w) { return static_cast<float>(w.salvoLeft); }},
    {"nextSalvo", [](const CWeapon& w) { return static_cast<float>(w.nextSalvo); }},
    {"targetMoveError", [](const CWeapon& w) { return w.MoveErrorExperience(); }},
    {"avoidFlags", [](const CWeapon& w) { return static_cast<float>(w.avoidFlags); }},
    {"collisionFlags", [](const CWeapon& w) { return static_cast<float>(w.collisionFlags); }},
    {"ttl", [](const CWeapon& w) { return w.ttl * INV_GAME_SPEED; }},
    {"autoTargetRangeBoost", [](const CWeapon& w) { return w.autoTargetRangeBoost; }},
    {"reaimTime", [](const CWeapon& w) { return static_cast<float>(w.reaimTime); }},
    {"windup", [](const CWeapon& w) { return static_cast<float>(w.salvoWindup) / GAME_SPEED; }},
};

// Leaves one new table on the stack, with x, y and z at the Lua indices 1, 2 and 3.
void PushWeaponFloat3Table(lua_State* L, const float3& v)
{
	lua_createtable(L, 3, 0);
	for (int i = 0; i < 3; ++i) {
		lua_pushnumber(L, v[i]);
		// The table lies at -2 under the pushed number, and lua_rawseti pops the number again.
		lua_rawseti(L, -2, i + 1);
	}
}

/// The allied unit of argument 1 and its weapon of argument 2, or null.
const CWeapon* AlliedWeapon(lua_State* L, const char* caller)
{
	const CUnit* unit = LuaSyncedRead::ParseAllyUnit(L, caller, 1);
	// The weapon argument is looked at after the unit has passed, so CheckWeapon never gets a null
	// unit from here.
	return (unit == nullptr) ? nullptr : LuaSyncedUnitArgs::CheckWeapon(L, unit, 2);
}

// Has two forms. A key of length zero gives five values: angleGood, whether the weapon is
// reloaded, the reload frame, the salvo shots left and the stockpile. Any other key gives the one
// state it names.
int GetUnitWeaponState(lua_State* L)
{
	const CWeapon* w = AlliedWeapon(L, __func__);
	if (w == nullptr)
		return 0;
	SKeyArg key;
	key.text = luaL_TarnelOptCString(L, 3, "", &key.length, __func__);
	if (key.length == 0) {
		lua_pushboolean(L, w->angleGood ? 1 : 0);
		// reloadStatus is the frame at which reloading ends, and that frame itself counts as
		// loaded: with 900 the answer is false at frame 899 and true at 900.
		lua_pushboolean(L, (w->reloadStatus <= gs->frameNum) ? 1 : 0);
		lua_pushnumber(L, static_cast<float>(w->reloadStatus));
		lua_pushnumber(L, static_cast<float>(w->salvoLeft));
		lua_pushnumber(L, static_cast<float>(w->numStockpiled));
		return 5;
	}
	// The hash is computed once here because every comparison below uses it.
	key.hash = Djb2Hash(key.text, key.length);
	// This key stands outside StateKeys because its answer is a table of three components, scaled
	// by experience like the accuracy.
	if (key.Is("salvoError")) {
		PushWeaponFloat3Table(L, w->salvoError * w->ExperienceErrorScale());
		return 1;
	}
	for (const SStateKey& k : StateKeys) {
		if (key.Is(k.key)) {
			lua_pushnumber(L, k.read(*w));
			return 1;
		}
	}
	// An unknown key gives no value rather than an error.
	return 0;
}

/// The damage table argument 2 selects: an explosion's by name, else a weapon's by number.
const DynDamageArray* SelectDamages(lua_State* L, const CUnit* unit)
{
	// lua_type looks at the actual type, so a weapon number passed as the string "1" is taken as a
	// name and selects nothing.
	if (lua_type(L, 2) == LUA_TSTRING) {
		const SKeyArg name = LuaSyncedUnitArgs::KeyArg(L, 2);
		if (name.Is("selfDestruct"))
			return unit->selfdExpDamages;
		if (name.Is("explode"))
			return unit->deathExpDamages;
		// An unknown name ends here and does not fall through to the weapon lookup.
		return nullptr;
	}
	const CWeapon* w = LuaSyncedUnitArgs::CheckWeapon(L, unit, 2);
	return (w != nullptr) ? w->damages : nullptr;
}

// Selects a damage table by argument 2, then one entry of it by argument 3: a number is an armor
// type, and anything else is left to PushDamagesKey. A missing table gives no value.
int GetUnitWeaponDamages(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseAllyUnit(L, __func__, 1);
	if (unit == nullptr)
		return 0;
	const DynDamageArray* damages = SelectDamages(L, unit);
	if (damages == nullptr)
		return 0;
	if (!lua_isnumber(L, 3))
		return LuaSyncedDamages::PushDamagesKey(L, *damages, 3);
	// Armor types count from 0, unlike Lua arrays. With 5 types, 0 to 4 are answered and 5 or -1
	// give nothing; the test has to precede the cast to size_t.
	const int armorType = LuaSyncedUnitArgs::ToInt(L, 3);
	if (armorType < 0 || armorType >= static_cast<int>(damages->damages.size()))
		return 0;
	lua_pushnumber(L, damages->damages[static_cast<size_t>(armorType)]);
	return 1;
}

// True for the three launcher types, matched by their exact type text. A weapon without a
// definition counts as false, so GetUnitWeaponVectors uses its wanted direction.
bool AimsAlongItsBody(const WeaponDef* def)
{
	if (def == nullptr)
		return false;
	return def->type == "MissileLauncher" || def->type == "StarburstLauncher" || def->type == "TorpedoLauncher";
}

// Returns six numbers: the muzzle position, then a direction. For the launcher types that is the
// current weaponDir, for others the wantedDir.
int GetUnitWeaponVectors(lua_State* L)
{
	const CWeapon* w = AlliedWeapon(L, __func__);
	if (w == nullptr)
		return 0;
	const float3& dir = AimsAlongItsBody(w->weaponDef) ? w->weaponDir : w->wantedDir;
	for (const float3* v : {&w->weaponMuzzlePos, &dir}) {
		for (int i = 0; i < 3; ++i)
			lua_pushnumber(L, (*v)[i]);
	}
	return 6;
}

// Reads three arguments from index on, with each component of def as the default for its own
// argument. If def is (10, 20, 30) and just the first argument is given as 5, the result is (5,
// 20, 30).
float3 ReadPosition(lua_State* L, int index, const float3& def, const char* caller)
{
	float3 pos;
	for (int i = 0; i < 3; ++i)
		pos[i] = LuaSyncedArgs::OptFiniteFloat(L, index + i, def[i], caller);
	return pos;
}

/// The user target at unitIndex (null when missing or unseen), its test point the lead position.
std::optional<std::pair<SWeaponTarget, float3>> UnitTargetAt(lua_State* L, const CWeapon& w, int unitIndex,
                                                             const char* caller)
{
	CUnit* target = LuaSyncedRead::ParseUnit(L, caller, unitIndex);
	if (target == nullptr)
		return std::nullopt;
	// The record holds the unit, while the point to test travels beside it as the second half of
	// the pair. The true flag marks it as a user target.
	return std::pair(SWeaponTarget(target, true), w.GetUnitLeadTargetPos(target));
}

std::pair<SWeaponTarget, float3> GroundTargetAt(lua_State* L, int index, const char* caller)
{
	// For a ground target the record and the test point hold the same position; missing
	// coordinates count as 0.
	const float3 pos = ReadPosition(L, index, float3(), caller);
	return {SWeaponTarget(pos, true), pos};
}

/// The target of the three target tests: a unit at argument 3 for at most four
/// arguments, else a ground position at arguments 3 to 5. With leadPos a unit target
/// keeps its test point in the record; without it the record's position stays zero.
std::optional<std::pair<SWeaponTarget, float3>> TestTargetArgs(lua_State* L, const CWeapon& w, bool leadPos,
                                                               const char* caller)
{
	if (lua_gettop(L) > 4)
		return GroundTargetAt(L, 3, caller);
	// Reached with up to four arguments, so (unitID, weapon, targetID) is read as a unit target,
	// while (unitID, weapon, x, y, z) has five and went to the ground form above.
	auto target = UnitTargetAt(L, w, 3, caller);
	if (target && leadPos)
		target->first.groundPos = target->second;
	return target;
}

// Selects at compile time which weapon test WeaponTargetTest runs.
enum class ETargetTest { Try, Target, Range };

// Shared body of the three target tests. The weapon is resolved first and the target after it; if
// either fails the script gets no value, which is not the same as false.
template <ETargetTest Test> int WeaponTargetTest(lua_State* L, const char* caller)
{
	const CWeapon* w = AlliedWeapon(L, caller);
	if (w == nullptr)
		return 0;
	// TryTarget takes the record alone, so the lead position is written into the record just for
	// the other two tests, which also get it as a separate argument.
	const auto target = TestTargetArgs(L, *w, Test != ETargetTest::Try, caller);
	if (!target)
		return 0;
	bool result = false;
	if constexpr (Test == ETargetTest::Try)
		result = w->TryTarget(target->first);
	else if constexpr (Test == ETargetTest::Target)
		result = w->TestTarget(target->second, target->first);
	else
		result = w->TestRange(target->second, target->first);
	lua_pushboolean(L, result ? 1 : 0);
	return 1;
}

int GetUnitWeaponTryTarget(lua_State* L)
{
	// __func__ is passed from here so that messages carry the name of the Lua function and not
	// that of the shared template.
	return WeaponTargetTest<ETargetTest::Try>(L, __func__);
}
int GetUnitWeaponTestTarget(lua_State* L)
{
	return WeaponTargetTest<ETargetTest::Target>(L, __func__);
}
int GetUnitWeaponTestRange(lua_State* L)
{
	return WeaponTargetTest<ETargetTest::Range>(L, __func__);
}

// Tests whether the weapon has a free line from a source to a target. Four call forms are told
// apart by the argument count alone, since both positions and unit numbers are plain numbers.
int GetUnitWeaponHaveFreeLineOfFire(lua_State* L)
{
	constexpr const char* caller = "GetUnitWeaponHaveFreeLineOfFire";
	const CWeapon* w = AlliedWeapon(L, caller);
	if (w == nullptr)
		return 0;
	const int args = lua_gettop(L);
	// The weapon's own aim position is the source when none is given. In the forms with a source
	// it also fills in single missing coordinates.
	float3 source = w->GetAimFromPos(false);
	std::optional<std::pair<SWeaponTarget, float3>> target;
	// After unit and weapon, 3 arguments mean a target unit, 5 a target position, 6 a source
	// position and a target unit, 8 a source and a target position. Other counts, such as 4 or 7,
	// give no value. A trailing nil counts as an argument and so changes the form.
	switch (args) {
	case 3: target = UnitTargetAt(L, *w, 3, caller); break;
	case 5: target = GroundTargetAt(L, 3, caller); break;
	case 6:
		source = ReadPosition(L, 3, source, caller);
		target = UnitTargetAt(L, *w, 6, caller);
		break;
	case 8:
		source = ReadPosition(L, 3, source, caller);
		target = GroundTargetAt(L, 6, caller);
		break;
	default: return 0;
	}
	if (!target)
		return 0;
	// a shield's own test: nothing is ever in its way
	const bool free = w->HaveFreeLineOfFire(source, target->second, target->first);
	lua_pushboolean(L, free ? 1 : 0);
	return 1;
}

// The three optional flags are handed to the weapon's test in the order angle, target, direction.
// Each is false when left out.
int GetUnitWeaponCanFire(lua_State* L)
{
	const CWeapon* w = AlliedWeapon(L, __func__);
	if (w == nullptr)
		return 0;
	const bool skipAngle = luaL_TarnelOpt<bool>(L, 3, false, __func__);
	const bool skipTarget = luaL_TarnelOpt<bool>(L, 4, false, __func__);
	const bool skipDirection = luaL_TarnelOpt<bool>(L, 5, false, __func__);
	lua_pushboolean(L, w->CanFire(skipAngle, skipTarget, skipDirection) ? 1 : 0);
	return 1;
}

// Returns the target type number first. Unit, ground and intercept targets add the user-target
// flag and a third value: an id, or for ground a position table. Other types return the number
// alone.
int GetUnitWeaponTarget(lua_State* L)
{
	const CWeapon* w = AlliedWeapon(L, __func__);
	if (w == nullptr)
		return 0;
	const SWeaponTarget& t = w->currentTarget;
	lua_pushnumber(L, static_cast<float>(t.type));
	switch (t.type) {
	case UnitTarget:
		lua_pushboolean(L, t.isUserTarget ? 1 : 0);
		// A record of the unit type whose pointer is null gives -1, which keeps the number of
		// results at three.
		lua_pushnumber(L, static_cast<float>((t.unit != nullptr) ? t.unit->id : -1));
		return 3;
	case GroundTarget:
		lua_pushboolean(L, t.isUserTarget ? 1 : 0);
		PushWeaponFloat3Table(L, t.groundPos);
		return 3;
	case InterceptTarget:
		lua_pushboolean(L, t.isUserTarget ? 1 : 0);
		lua_pushnumber(L, static_cast<float>((t.intercept != nullptr) ? t.intercept->id : -1));
		return 3;
	default: return 1;
	}
}
} // namespace

namespace LuaSyncedReadUnitWeapons {
void PushEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"GetUnitWeaponState", GetUnitWeaponState},
	    {"GetUnitWeaponDamages", GetUnitWeaponDamages},
	    {"GetUnitWeaponVectors", GetUnitWeaponVectors},
	    {"GetUnitWeaponTryTarget", GetUnitWeaponTryTarget},
	    {"GetUnitWeaponTestTarget", GetUnitWeaponTestTarget},
	    {"GetUnitWeaponTestRange", GetUnitWeaponTestRange},
	    {"GetUnitWeaponHaveFreeLineOfFire", GetUnitWeaponHaveFreeLineOfFire},
	    {"GetUnitWeaponCanFire", GetUnitWeaponCanFire},
	    {"GetUnitWeaponTarget", GetUnitWeaponTarget},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
} // namespace LuaSyncedReadUnitWeapons
