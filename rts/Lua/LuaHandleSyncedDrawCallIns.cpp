// The per-object draw call-ins of the split handles' unsynced halves: the id of
// the object and the game's draw mode go to Lua, whose answer tells the drawer
// whether to skip its own drawing. They run once per drawn object, so each
// passes two or three numbers, builds no table and keeps a name hashed once.
#include "Lua/LuaHandleSynced.h"
#include "Lua/LuaUtils.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"
#include "System/InstalledHooks.h"

bool CUnsyncedLuaHandle::RunObjectDrawCallIn(const LuaHashString& name, int room, int id, const int* weaponNum)
{
	const CallInScope scope(*this, L, name, room, false);
	if (!scope.Found())
		return false;
	lua_pushnumber(L, static_cast<float>(id));
	int args = 2;
	if (weaponNum != nullptr) {
		lua_pushnumber(L, static_cast<float>(*weaponNum));
		++args;
	}
	lua_pushnumber(L, static_cast<float>(InstalledHooks<SLuaGameViewHooks>().gameDrawMode()));

	// A draw call-in may run inside another pass that allows drawing already.
	const bool wasDrawing = D.drawingEnabled;
	D.drawingEnabled = true;
	const bool ran = RunCallInTraceback(L, name, args, 1, 0, false);
	D.drawingEnabled = wasDrawing;
	if (!ran)
		return false;
	// A boolean answer, the usual one, needs none of the optional reader's checks.
	const bool drawn = (lua_type(L, -1) == LUA_TBOOLEAN) ? (lua_toboolean(L, -1) != 0)
	                                                     : luaL_TarnelOpt<bool>(L, -1, false, name.GetString().c_str());
	lua_pop(L, 1);
	return drawn;
}

bool CUnsyncedLuaHandle::DrawUnit(const CUnit* unit)
{
	static const LuaHashString cmdStr("DrawUnit");
	return RunObjectDrawCallIn(cmdStr, 4, unit->id, nullptr);
}

bool CUnsyncedLuaHandle::DrawFeature(const CFeature* feature)
{
	static const LuaHashString cmdStr("DrawFeature");
	return RunObjectDrawCallIn(cmdStr, 4, feature->id, nullptr);
}

bool CUnsyncedLuaHandle::DrawProjectile(const CProjectile* projectile)
{
	static const LuaHashString cmdStr("DrawProjectile");
	return RunObjectDrawCallIn(cmdStr, 5, projectile->id, nullptr);
}

bool CUnsyncedLuaHandle::DrawMaterial(const LuaMaterial* material)
{
	static const LuaHashString cmdStr("DrawMaterial");
	return RunObjectDrawCallIn(cmdStr, 4, materialUUID(material), nullptr);
}

bool CUnsyncedLuaHandle::DrawShield(const CUnit* unit, const CWeapon* weapon)
{
	static const LuaHashString cmdStr("DrawShield");
	// Lua counts a unit's weapons from 1.
	const int weaponNum = weapon->weaponNum + 1;
	return RunObjectDrawCallIn(cmdStr, 5, unit->id, &weaponNum);
}
