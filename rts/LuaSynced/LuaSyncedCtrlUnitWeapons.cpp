// The unit setters of weapons and combat: stockpile, weapon use, weapon state
// keys, damage tables, range, shields, armour, flanking, targets, firing and
// script damage.
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedCtrlUnits.h"
#include "LuaSynced/LuaSyncedDamages.h"
#include "LuaSynced/LuaSyncedStack.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {
using LuaSyncedUnitArgs::KeyArg;
using LuaSyncedUnitArgs::SaturatingInt;
using LuaSyncedUnitArgs::SecondsToFrames;
using LuaSyncedUnitArgs::SKeyArg;
using LuaSyncedUnitArgs::ToInt;

CUnit* WeaponsUnit(lua_State* L, const char* caller)
{
	return LuaSyncedCtrl::ParseUnit(L, caller, 1);
}

/// One weapon state key; number() reads the value as lua_tofloat does, integer() as ToInt.
template <typename Number, typename Integer>
void ApplyWeaponKey(CWeapon* w, const SKeyArg& key, Number&& number, Integer&& integer)
{
	// number and integer are called only in the branch that matches, so a value is converted once,
	// in the way its key needs. Reload and reaim times are at least 1. Range and projectile speed
	// go through update methods, not into members directly. forceAim moves lastAimedFrame back,
	// from 900 to 870 for a value of 30, and subtracts in 64 bits to avoid overflow.
	if (key.Is("reloadState") || key.Is("reloadFrame"))
		w->reloadStatus = integer();
	else if (key.Is("reloadTime"))
		w->reloadTime = std::max(1, SecondsToFrames(number()));
	else if (key.Is("reaimTime"))
		w->reaimTime = std::max(1, integer());
	else if (key.Is("accuracy"))
		w->accuracyError = number();
	else if (key.Is("sprayAngle"))
		w->sprayAngle = number();
	else if (key.Is("range"))
		w->UpdateRange(number());
	else if (key.Is("projectileSpeed"))
		w->UpdateProjectileSpeed(number());
	else if (key.Is("burst"))
		w->salvoSize = integer();
	else if (key.Is("burstRate"))
		w->salvoDelay = SecondsToFrames(number());
	else if (key.Is("projectiles"))
		w->projectilesPerShot = integer();
	else if (key.Is("salvoLeft")) {
		w->salvoLeft = integer();
		// Among these keys only salvoLeft also wakes the owner's weapon update, after the new
		// count is in place.
		w->owner->WakeWeaponUpdate();
	} else if (key.Is("nextSalvo"))
		w->nextSalvo = integer();
	else if (key.Is("aimReady"))
		w->angleGood = (number() != 0.0f);
	else if (key.Is("forceAim"))
		w->lastAimedFrame = static_cast<int>(static_cast<int64_t>(w->lastAimedFrame) - integer());
	else if (key.Is("avoidFlags"))
		w->avoidFlags = integer();
	else if (key.Is("collisionFlags"))
		w->collisionFlags = integer();
	else if (key.Is("ttl"))
		w->ttl = SecondsToFrames(number());
	else if (key.Is("autoTargetRangeBoost"))
		w->autoTargetRangeBoost = std::max(0.0f, number());
	else if (key.Is("windup"))
		w->salvoWindup = SecondsToFrames(number());
}

/// One weapon state key with the number at valueIndex.
void ApplyWeaponKeyAt(lua_State* L, CWeapon* w, const SKeyArg& key, int valueIndex)
{
	// The stack is read only when one of the lambdas is called, so valueIndex must still point at
	// the value then; callers pass an absolute index.
	ApplyWeaponKey(w, key, [&] { return lua_tofloat(L, valueIndex); }, [&] { return ToInt(L, valueIndex); });
}

// The key points into the given text and copies nothing, so it must not outlive the Lua string
// behind it.
SKeyArg KeyText(std::string_view text)
{
	return {text.data(), text.size(), Djb2Hash(text.data(), text.size())};
}

/// The weapon state table at index 3, key by key in lua_next's order. The entries are read in
/// place: a finite number, by far the most common value, is applied as it is; any other value
/// goes through the stack as a lua_next walk would leave it (key, then value on top), so that
/// numeric strings convert and NaN or infinity raise the same argument errors there.
void ApplyWeaponTable(lua_State* L, CWeapon* w)
{
	LuaSyncedStack::ForEachStringKey(L, 3, [&](std::string_view text, const TValue* value) {
		const SKeyArg key = KeyText(text);
		// The fast path for finite numbers, which leaves the Lua stack untouched. SaturatingInt
		// takes the place of ToInt because there is no stack index to read from.
		if (ttisnumber(value) && std::isfinite(nvalue(value))) {
			const float v = nvalue(value);
			ApplyWeaponKey(w, key, [v] { return v; }, [v] { return SaturatingInt(v); });
			return;
		}
		// Booleans, tables and other types could not pass lua_isnumber either, so they are skipped
		// before anything is pushed.
		if (!ttisnumber(value) && !ttisstring(value))
			return;
		lua_pushlstring(L, text.data(), text.size());
		// lua_rawget consumes the key it looks up, so a duplicate is pushed for it. What remains
		// is the key at -2 and its value on top.
		lua_pushvalue(L, -1);
		lua_rawget(L, 3);
		// A string that is not numeric stops here and its key is ignored.
		if (lua_isnumber(L, -1))
			ApplyWeaponKeyAt(L, w, KeyArg(L, -2), lua_gettop(L));
		// Key and value both go, so that the stack is as it was when the walk moves to the next
		// entry.
		lua_pop(L, 2);
	});
}

/// The weapon as a shield: null for a missing weapon or one that is no shield.
CPlasmaRepulser* ShieldOf(CWeapon* weapon)
{
	return dynamic_cast<CPlasmaRepulser*>(weapon);
}

/// The selected shield: the unit's own, or the weapon numbered at index when there is one.
bool SelectShield(lua_State* L, const CUnit* unit, int index, CPlasmaRepulser*& shield)
{
	// False means that the numbered slot is empty and the caller should stop. True may still come
	// with a null shield, when the weapon is of another kind, so callers have to test the pointer
	// as well.
	shield = ShieldOf(unit->shieldWeapon);
	const int number = ToInt(L, index);
	// A number outside the list falls back to the unit's own shield: with three weapons, 0 and 4
	// both do so.
	if (number < 1 || number > static_cast<int>(unit->weapons.size()))
		return true;
	CWeapon* weapon = unit->weapons[static_cast<size_t>(number - 1)];
	if (weapon == nullptr)
		return false;
	shield = ShieldOf(weapon);
	return true;
}
} // namespace

// Weapons are numbered from 1, so number 1 is weapons[0]. A number outside the list gives null,
// and so may an empty slot.
CWeapon* LuaSyncedUnitArgs::WeaponByNumber(const CUnit* unit, int number)
{
	if (number < 1 || number > static_cast<int>(unit->weapons.size()))
		return nullptr;
	return unit->weapons[static_cast<size_t>(number - 1)];
}

// An argument that is no number raises a Lua error, while a number without a weapon gives null for
// the caller to handle.
CWeapon* LuaSyncedUnitArgs::CheckWeapon(lua_State* L, const CUnit* unit, int index)
{
	return WeaponByNumber(unit, luaL_checkint(L, index));
}

int LuaSyncedCtrlUnits::SetUnitStockpile(lua_State* L)
{
	CUnit* unit = WeaponsUnit(L, "SetUnitStockpile");
	if (unit == nullptr || unit->stockpileWeapon == nullptr)
		return 0;
	CWeapon* w = unit->stockpileWeapon;
	if (lua_isnumber(L, 2)) {
		// Negative counts become 0. The icon update follows the write so that it sees the new
		// count.
		w->numStockpiled = std::max(luaL_checkint(L, 2), 0);
		if (unit->commandAI != nullptr)
			unit->commandAI->UpdateStockpileIcon();
	}
	// The progress is a fraction in spite of the member's name: 0.5 is half done, and 50 is cut to
	// 1.
	if (lua_isnumber(L, 3))
		w->buildPercent = std::clamp(lua_tofloat(L, 3), 0.0f, 1.0f);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitUseWeapons(lua_State* L)
{
	static constexpr const char* caller = "SetUnitUseWeapons";
	CUnit* unit = WeaponsUnit(L, caller);
	if (unit == nullptr)
		return 0;
	// Both flags default to their present values, so nil for one lets a script change the other
	// alone.
	unit->forceUseWeapons = luaL_TarnelOpt<bool>(L, 2, unit->forceUseWeapons, caller);
	unit->allowUseWeapons = luaL_TarnelOpt<bool>(L, 3, unit->allowUseWeapons, caller);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitWeaponState(lua_State* L)
{
	CUnit* unit = WeaponsUnit(L, "SetUnitWeaponState");
	if (unit == nullptr)
		return 0;
	CWeapon* w = LuaSyncedUnitArgs::CheckWeapon(L, unit, 2);
	if (w == nullptr)
		return 0;
	// A weapon's range and flight are read by target searches that may be taken again.
	gs->NoteSearchedWrite();
	if (lua_istable(L, 3)) {
		ApplyWeaponTable(L, w);
		return 0;
	}
	// The form with a single key wants a string at 3 and a number at 4; anything else is ignored
	// without an error.
	if (lua_type(L, 3) == LUA_TSTRING && lua_isnumber(L, 4))
		ApplyWeaponKeyAt(L, w, KeyArg(L, 3), 4);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitWeaponDamages(lua_State* L)
{
	CUnit* unit = WeaponsUnit(L, "SetUnitWeaponDamages");
	if (unit == nullptr)
		return 0;
	// ref holds the address of the pointer kept in the unit or weapon, so that *ref below is that
	// member itself and not a copy of it.
	const DynDamageArray** ref = nullptr;
	// A string selects one of the unit's two explosions and any other type is read as a weapon
	// number. The exact type test means that "1" counts as a name, and it matches neither.
	if (lua_type(L, 2) == LUA_TSTRING) {
		const SKeyArg which = KeyArg(L, 2);
		if (which.Is("selfDestruct"))
			ref = &unit->selfdExpDamages;
		else if (which.Is("explode"))
			ref = &unit->deathExpDamages;
	} else if (CWeapon* w = LuaSyncedUnitArgs::CheckWeapon(L, unit, 2); w != nullptr) {
		ref = &w->damages;
	}
	// An unknown name, a weapon number outside the list and a member with no damage table all end
	// here.
	if (ref == nullptr || *ref == nullptr)
		return 0;
	LuaSyncedDamages::SetDynDamagesFromArgs(L, DynDamageArray::GetMutable(*ref), 3, true);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitMaxRange(lua_State* L)
{
	CUnit* unit = WeaponsUnit(L, "SetUnitMaxRange");
	if (unit == nullptr)
		return 0;
	unit->maxRange = std::max(LuaSyncedArgs::CheckFloat(L, 2), 0.0f);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitShieldState(lua_State* L)
{
	CUnit* unit = WeaponsUnit(L, "SetUnitShieldState");
	if (unit == nullptr)
		return 0;
	CPlasmaRepulser* shield = ShieldOf(unit->shieldWeapon);
	int index = 2;
	// A number at 2 picks a weapon only if more follows it: (unit, 500) sets the power to 500,
	// while (unit, 2, 500) sets the power of weapon 2. After a selection the values start one
	// place later.
	if (lua_isnumber(L, 2) && lua_gettop(L) > 2) {
		if (!SelectShield(L, unit, 2, shield))
			return 0;
		index = 3;
	}
	if (shield == nullptr)
		return 0;
	// The index moves on only when a boolean was read, so the power is found after the switch or,
	// if there is none, in its place.
	if (lua_isboolean(L, index))
		shield->isEnabled = lua_toboolean(L, index++) != 0;
	if (lua_isnumber(L, index))
		shield->curPower = lua_tofloat(L, index);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitShieldRechargeDelay(lua_State* L)
{
	CUnit* unit = WeaponsUnit(L, "SetUnitShieldRechargeDelay");
	if (unit == nullptr)
		return 0;
	CPlasmaRepulser* shield = ShieldOf(unit->shieldWeapon);
	// Here a number at 2 is a weapon number even when nothing follows, unlike in
	// SetUnitShieldState. With nil the unit's own shield is used.
	if (lua_isnumber(L, 2) && !SelectShield(L, unit, 2, shield))
		return 0;
	if (shield == nullptr)
		return 0;
	// A delay given in seconds is converted to frames; without one, the value from the weapon's
	// definition is put back and the second argument becomes false.
	if (lua_isnumber(L, 3))
		shield->SetRechargeDelay(SecondsToFrames(lua_tofloat(L, 3)), true);
	else if (shield->weaponDef != nullptr)
		shield->SetRechargeDelay(shield->weaponDef->shieldRechargeDelay, false);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitArmored(lua_State* L)
{
	static constexpr const char* caller = "SetUnitArmored";
	CUnit* unit = WeaponsUnit(L, caller);
	if (unit == nullptr)
		return 0;
	if (lua_isboolean(L, 2))
		unit->armoredState = lua_toboolean(L, 2) != 0;
	unit->armoredMultiple = luaL_TarnelOpt<float>(L, 3, unit->armoredMultiple, caller);
	// The multiple is updated first so that it takes effect at once: true with 0.5 makes the
	// current multiple 0.5, and false makes it 1.
	unit->curArmorMultiple = lua_toboolean(L, 2) ? unit->armoredMultiple : 1.0f;
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitFlanking(lua_State* L)
{
	CUnit* unit = WeaponsUnit(L, "SetUnitFlanking");
	if (unit == nullptr)
		return 0;
	luaL_checkstring(L, 2);
	const SKeyArg mode = KeyArg(L, 2);
	if (mode.Is("mode")) {
		unit->flankingBonusMode = luaL_checkint(L, 3);
	} else if (mode.Is("dir")) {
		// SafeNormalize is used because a script may pass a zero vector, which has no length to
		// divide by.
		unit->flankingBonusDir = LuaSyncedUnitArgs::CheckFloat3(L, 3).SafeNormalize();
	} else if (mode.Is("moveFactor")) {
		unit->SetFlankingBonusMobilityAdd(LuaSyncedArgs::CheckFloat(L, 3));
	} else if (mode.Is("minDamage")) {
		const float minDamage = LuaSyncedArgs::CheckFloat(L, 3);
		// The bounds are kept as average and half difference, so the maximum is their sum. With
		// 1.5 and 0.5 it is 2; a new minimum of 0.5 gives 1.25 and 0.75, whose sum is still 2.
		const float maxDamage = unit->flankingBonusAvgDamage + unit->flankingBonusDifDamage;
		unit->flankingBonusAvgDamage = (minDamage + maxDamage) * 0.5f;
		unit->flankingBonusDifDamage = (maxDamage - minDamage) * 0.5f;
	} else if (mode.Is("maxDamage")) {
		const float maxDamage = LuaSyncedArgs::CheckFloat(L, 3);
		// The mirror case keeps the minimum: from 1.5 and 0.5 it is 1, and a new maximum of 3
		// gives average 2 and difference 1.
		const float minDamage = unit->flankingBonusAvgDamage - unit->flankingBonusDifDamage;
		unit->flankingBonusAvgDamage = (maxDamage + minDamage) * 0.5f;
		unit->flankingBonusDifDamage = (maxDamage - minDamage) * 0.5f;
	}
	return 0;
}

namespace {
/// Hands the target to the weapon numbered w, or to the whole unit for w <= 0.
bool AttackWith(CUnit* unit, int w, const SWeaponTarget& target, bool userTarget, bool manualFire)
{
	if (w <= 0) {
		// The target's type decides whether its position or its unit is used.
		if (target.type == GroundTarget)
			return unit->AttackGround(target.groundPos, userTarget, manualFire, false);
		return unit->AttackUnit(target.unit, userTarget, manualFire, false);
	}
	CWeapon* weapon = LuaSyncedUnitArgs::WeaponByNumber(unit, w);
	// One weapon receives only the target, so the caller must have stored the user and manual
	// flags in it. A number without a weapon gives false.
	return weapon != nullptr && weapon->Attack(target);
}
} // namespace

int LuaSyncedCtrlUnits::SetUnitTarget(lua_State* L)
{
	static constexpr const char* caller = "SetUnitTarget";
	CUnit* unit = WeaponsUnit(L, caller);
	if (unit == nullptr)
		return 0;
	const int n = lua_gettop(L);
	// An explicit nil drops the present target and returns true; leaving the argument out changes
	// nothing and returns no value.
	if (n >= 2 && lua_isnil(L, 2)) {
		unit->DropCurrentAttackTarget();
		lua_pushboolean(L, 1);
		return 1;
	}
	if (n <= 1)
		return 0;
	bool result = false;
	// More than three arguments with no boolean at 3 mean a position, as in (unit, x, y, z). In
	// (unit, target, true, false) the boolean marks the form with a target unit.
	if (n > 3 && !lua_isboolean(L, 3)) {
		const float3 pos = LuaSyncedUnitArgs::CheckFloat3(L, 2);
		const bool manualFire = luaL_TarnelOpt<bool>(L, 5, false, caller);
		const bool userTarget = luaL_TarnelOpt<bool>(L, 6, false, caller);
		// The default of 0 here and of -1 in the other form both send the order to the whole unit,
		// since AttackWith treats w <= 0 alike.
		const int w = luaL_TarnelOpt<int>(L, 7, 0, caller);
		SWeaponTarget target(pos, userTarget);
		target.isManualFire = manualFire;
		result = AttackWith(unit, w, target, userTarget, manualFire);
	} else {
		CUnit* targetUnit = unitHandler->GetUnit(luaL_checkint(L, 2));
		// Targeting itself is raised as a Lua error and not reported as false.
		if (targetUnit == unit)
			luaL_error(L, "[%s()]: unit tried to attack itself", caller);
		const bool manualFire = luaL_TarnelOpt<bool>(L, 3, false, caller);
		const bool userTarget = luaL_TarnelOpt<bool>(L, 4, false, caller);
		const int w = luaL_TarnelOpt<int>(L, 5, -1, caller);
		// A weapon is never handed a unit target without a unit: such a call changes nothing.
		if (w > 0 && targetUnit == nullptr)
			result = false;
		else {
			SWeaponTarget target(targetUnit, userTarget);
			target.isManualFire = manualFire;
			result = AttackWith(unit, w, target, userTarget, manualFire);
		}
	}
	lua_pushboolean(L, result ? 1 : 0);
	return 1;
}

int LuaSyncedCtrlUnits::UnitWeaponFire(lua_State* L)
{
	CUnit* unit = WeaponsUnit(L, "UnitWeaponFire");
	if (unit == nullptr)
		return 0;
	// A number without a weapon is ignored, though an argument that is no number is still an
	// error.
	if (CWeapon* w = LuaSyncedUnitArgs::CheckWeapon(L, unit, 2); w != nullptr)
		w->Fire(false);
	return 0;
}

int LuaSyncedCtrlUnits::UnitWeaponHoldFire(lua_State* L)
{
	CUnit* unit = WeaponsUnit(L, "UnitWeaponHoldFire");
	if (unit == nullptr)
		return 0;
	if (CWeapon* w = LuaSyncedUnitArgs::CheckWeapon(L, unit, 2); w != nullptr)
		w->DropCurrentTarget();
	return 0;
}

int LuaSyncedCtrlUnits::AddUnitDamage(lua_State* L)
{
	static constexpr const char* caller = "AddUnitDamage";
	CUnit* unit = WeaponsUnit(L, caller);
	if (unit == nullptr)
		return 0;
	const LuaSyncedDamages::SDamageParams p = LuaSyncedDamages::ParseDamageParams(L, caller);
	if (!p.valid)
		return 0;
	// The table is built around the victim: only the entry of its own armour type receives the
	// damage, as this is the one unit the table is used on.
	DamageArray damages(1.0f);
	damages.paralyzeDamageTime = 0;
	damages.impulseFactor = 1.0f;
	damages.impulseBoost = 0.0f;
	damages.craterMult = 1.0f;
	damages.craterBoost = 0.0f;
	// The armour type is checked against both ends of the table before it is used as an index.
	if (unit->armorType >= 0 && unit->armorType < static_cast<int>(damages.damages.size()))
		damages.damages[static_cast<size_t>(unit->armorType)] = p.damage;
	if (p.paralyzeTime != 0)
		damages.paralyzeDamageTime = p.paralyzeTime;
	// The impulse, attacker and weapon definition id are passed on as ParseDamageParams read them.
	unit->DoDamage(damages, p.impulse, p.attacker, p.weaponDefID, -1);
	return 0;
}
