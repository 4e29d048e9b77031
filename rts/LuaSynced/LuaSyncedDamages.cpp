/*
 * Reads script damage arguments and moves single damage fields between a Lua stack and a
 * DynDamageArray. Table input is split into key and value pairs, which go through the same
 * single-key setter as a plain pair of arguments. Numeric keys select an armour type; names go
 * through a lookup shared with the reader, after the special cases. Unknown names and armour types
 * out of range change nothing.
 */
#include "LuaSynced/LuaSyncedDamages.h"

#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"

#include <algorithm>
#include <cmath>

namespace {
using LuaSyncedUnitArgs::SKeyArg;

// lua_tonumber gives 0 for a value that is no number, so only infinities and NaN are stopped here.
// A caller that wants to skip other types must test beforehand, as SetDynDamagesFromArgs does.
float CheckedValue(lua_State* L, int index)
{
	const float value = lua_tonumber(L, index);
	if (std::isinf(value))
		luaL_argerror(L, index, "number expected, got +-Inf (check your code for div0)");
	if (std::isnan(value))
		luaL_argerror(L, index, "number expected, got +-NaN (check your code for div0)");
	return value;
}

/// The damage fields that game code reads and writes as plain floats.
struct SFloatKey {
	SDjb2Key key;
	// Typed on the derived class so that one table can also hold DamageArray members, whose
	// pointers convert implicitly.
	float DynDamageArray::*member;
};
constexpr SFloatKey FloatKeys[] = {
    {"impulseFactor", &DamageArray::impulseFactor},
    {"impulseBoost", &DamageArray::impulseBoost},
    {"craterMult", &DamageArray::craterMult},
    {"craterBoost", &DamageArray::craterBoost},
    {"dynDamageExp", &DynDamageArray::dynDamageExp},
    {"dynDamageMin", &DynDamageArray::dynDamageMin},
    {"dynDamageRange", &DynDamageArray::dynDamageRange},
    {"craterAreaOfEffect", &DynDamageArray::craterAreaOfEffect},
    {"damageAreaOfEffect", &DynDamageArray::damageAreaOfEffect},
    {"edgeEffectiveness", &DynDamageArray::edgeEffectiveness},
    {"explosionSpeed", &DynDamageArray::explosionSpeed},
};

const SFloatKey* FindFloatKey(const SKeyArg& key)
{
	for (const SFloatKey& k : FloatKeys) {
		if (key.Is(k.key))
			return &k;
	}
	return nullptr;
}

void SetNamedKey(DynDamageArray* d, const SKeyArg& key, float value)
{
	// Special names must come before the float table: edgeEffectiveness is also listed there for
	// the reader, and a write through it would miss the cap that turns 1.5 into 1. A
	// paralyzeDamageTime of -5 is stored as 0.
	if (key.Is("paralyzeDamageTime"))
		d->paralyzeDamageTime = std::max(LuaSyncedUnitArgs::SaturatingInt(value), 0);
	else if (key.Is("dynDamageInverted"))
		d->dynDamageInverted = (value != 0.0f);
	else if (key.Is("edgeEffectiveness"))
		d->edgeEffectiveness = std::min(value, 1.0f);
	else if (const SFloatKey* k = FindFloatKey(key))
		d->*(k->member) = value;
}
} // namespace

namespace LuaSyncedDamages {
SDamageParams ParseDamageParams(lua_State* L, const char* caller)
{
	SDamageParams p;
	p.damage = LuaSyncedArgs::CheckFloat(L, 2);
	p.paralyzeTime = luaL_TarnelOpt<int>(L, 3, 0, caller);
	const int attackerID = luaL_TarnelOpt<int>(L, 4, -1, caller);
	p.weaponDefID = luaL_TarnelOpt<int>(L, 5, -1, caller);
	for (int i = 0; i < 3; ++i)
		p.impulse[i] = std::clamp(luaL_TarnelOpt<float>(L, 6 + i, 0.0f, caller), -10000.0f, 10000.0f);

	// These early returns leave valid false and attacker null, though the other fields are already
	// filled. A negative attacker id passes and gives a valid result with a null attacker.
	if (attackerID >= unitHandler->MaxUnits())
		return p;
	if (p.weaponDefID >= static_cast<int>(weaponDefHandler->GetWeaponDefsVec().size()))
		return p;
	p.attacker = (attackerID >= 0) ? unitHandler->GetUnit(attackerID) : nullptr;
	p.valid = true;
	return p;
}

void SetSingleDynDamagesKey(lua_State* L, DynDamageArray* damages, int keyIndex)
{
	const float value = CheckedValue(L, keyIndex + 1);
	// Numeric strings count as numbers here, so the key "2" selects armour type 2.
	if (lua_isnumber(L, keyIndex)) {
		const float number = lua_tonumber(L, keyIndex);
		const int armorType = LuaSyncedUnitArgs::SaturatingInt(number);
		if (armorType >= 0 && armorType < static_cast<int>(damages->damages.size()))
			damages->damages[static_cast<size_t>(armorType)] = value;
		return;
	}
	SetNamedKey(damages, LuaSyncedUnitArgs::KeyArg(L, keyIndex), value);
}

void SetDynDamagesFromArgs(lua_State* L, DynDamageArray* damages, int index, bool numberKeys)
{
	if (lua_istable(L, index)) {
		// The index must be absolute, because the pushed key and value shift negative ones. With
		// the table on top at 2, the key sits at 3 and the value at 4, so lua_gettop(L) - 1 is 3.
		for (lua_pushnil(L); lua_next(L, index) != 0; lua_pop(L, 1)) {
			const int keyType = lua_type(L, -2);
			const bool keyTaken = (keyType == LUA_TSTRING) || (numberKeys && keyType == LUA_TNUMBER);
			if (!keyTaken || !lua_isnumber(L, -1))
				continue;
			SetSingleDynDamagesKey(L, damages, lua_gettop(L) - 1);
		}
		return;
	}
	if (lua_isstring(L, index) && lua_isnumber(L, index + 1))
		SetSingleDynDamagesKey(L, damages, index);
}

int PushDamagesKey(lua_State* L, const DynDamageArray& damages, int index)
{
	SKeyArg key;
	key.text = luaL_checklstring(L, index, &key.length);
	if (key.length == 0)
		return 0;
	key.hash = Djb2Hash(key.text, key.length);
	if (key.Is("paralyzeDamageTime")) {
		lua_pushnumber(L, static_cast<float>(damages.paralyzeDamageTime));
	} else if (key.Is("dynDamageInverted")) {
		lua_pushboolean(L, damages.dynDamageInverted ? 1 : 0);
	} else if (const SFloatKey* k = FindFloatKey(key)) {
		lua_pushnumber(L, damages.*(k->member));
	} else {
		return 0;
	}
	return 1;
}
} // namespace LuaSyncedDamages
