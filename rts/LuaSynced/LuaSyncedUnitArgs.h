// Argument readers the unit setters and reads of the synced API share: seconds
// to frames, finite vectors, weapon numbers and djb2-keyed names. Stateless;
// run on the thread of the calling state.
#pragma once

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaHosting/LuaUtils.h"
#include "System/TarnelMath.h"
#include "System/float3.h"

#include <cmath>
#include <cstdint>

class CUnit;
class CWeapon;

namespace LuaSyncedUnitArgs {
/// Script values reach synced ints only through the one saturating conversion (NaN 0).
using TarnelMath::SaturatingInt;

/// The number at index as an int (saturating; 0 for a non-number).
inline int ToInt(lua_State* L, int index)
{
	return SaturatingInt(lua_tonumber(L, index));
}

/// Seconds given by game code as simulation frames, truncated toward zero.
inline int SecondsToFrames(float seconds)
{
	return SaturatingInt(seconds * 30.0f);
}

/// Three required finite numbers at index, index + 1, index + 2.
inline float3 CheckFloat3(lua_State* L, int index)
{
	const float x = LuaSyncedArgs::CheckFloat(L, index);
	const float y = LuaSyncedArgs::CheckFloat(L, index + 1);
	const float z = LuaSyncedArgs::CheckFloat(L, index + 2);
	return {x, y, z};
}

/// The text of a string (or number) argument with its djb2 hash; empty when it is neither.
struct SKeyArg {
	const char* text = "";
	size_t length = 0;
	uint32_t hash = 0;

	bool Is(const SDjb2Key& key) const { return key.Matches(hash, text, length); }
};
inline SKeyArg KeyArg(lua_State* L, int index)
{
	SKeyArg key;
	if (!lua_isstring(L, index))
		return key;
	key.text = lua_tolstring(L, index, &key.length);
	key.hash = Djb2Hash(key.text, key.length);
	return key;
}

/// The unit's weapon of the 1-based number at index (a checked integer), or null.
CWeapon* CheckWeapon(lua_State* L, const CUnit* unit, int index);
/// The unit's weapon of a 1-based number, or null.
CWeapon* WeaponByNumber(const CUnit* unit, int number);
} // namespace LuaSyncedUnitArgs
