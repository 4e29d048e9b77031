// The damage readers and writers the synced API's unit, feature and projectile
// functions share: the damage parameters of script damage and the single-key
// setter and reader of a damage table. Stateless; run on the thread of the calling state.
#pragma once

#include "System/float3.h"

struct lua_State;
class CUnit;
class DynDamageArray;

namespace LuaSyncedDamages {
struct SDamageParams {
	float3 impulse;
	int weaponDefID = -1;
	CUnit* attacker = nullptr;
	int paralyzeTime = 0;
	float damage = 0.0f;
	bool valid = false;
};

/// Reads damage (2), paralyze time (3), attacker id (4), weapon definition id (5) and the
/// impulse (6 to 8, each clamped into [-10000, 10000]). Invalid for an attacker id at or
/// above the unit count or a weapon definition id at or above the definition count.
SDamageParams ParseDamageParams(lua_State* L, const char* caller);

/// Applies the key at keyIndex (an armour type number or a field name) with the number
/// at keyIndex + 1 to the table. Infinite and NaN values raise argument errors.
void SetSingleDynDamagesKey(lua_State* L, DynDamageArray* damages, int keyIndex);

/// Applies a table at index (entries of number values whose keys are strings, and with
/// numberKeys also numbers), or a key at index with the number after it, to the damages.
void SetDynDamagesFromArgs(lua_State* L, DynDamageArray* damages, int index, bool numberKeys);

/// Pushes the field of the table that the name at index (a required string or number)
/// names; returns 1, or 0 for an empty or unknown name.
int PushDamagesKey(lua_State* L, const DynDamageArray& damages, int index);
} // namespace LuaSyncedDamages
