// The per-object draw call-ins of the split handles' unsynced halves: the id of
// the object and the game's draw mode go to Lua, whose answer tells the drawer
// whether to skip its own drawing. They run once per drawn object, so each
// passes two or three numbers, builds no table and keeps a name hashed once.
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"
#include "lib/lua/src/LuaObject.h"
#include "lib/lua/src/LuaState.h"

bool CUnsyncedLuaHandle::RunObjectDrawCallIn(const LuaHashString& name, int room, int id, const int* weaponNum)
{
	if (InObjectDrawPass() && !D.boundByPass && D.callDepth == 0) [[unlikely]]
		JoinObjectDrawPass(name.GetString().c_str());
	const CallInScope scope(*this, L, name, room, false);
	if (!scope.Found())
		return false;
	// The scope reserved the room: the numbers go straight onto the stack.
	setnvalue(L->top, static_cast<float>(id));
	++L->top;
	int args = 2;
	if (weaponNum != nullptr) {
		setnvalue(L->top, static_cast<float>(*weaponNum));
		++L->top;
		++args;
	}
	setnvalue(L->top, static_cast<float>(gameView.gameDrawMode()));
	++L->top;

	// A draw call-in may run inside another pass that allows drawing already.
	const bool wasDrawing = D.drawingEnabled;
	D.drawingEnabled = true;
	const int status = RunProtectedDrawing(L, D, name.GetString().c_str(), args, 1, 0);
	D.drawingEnabled = wasDrawing;
	if (status != 0) [[unlikely]] {
		ReportCallInError(L, name, status, 0, false);
		return false;
	}
	// A boolean answer, the usual one, needs none of the optional reader's checks.
	const TValue* answer = L->top - 1;
	const bool drawn =
	    ttisboolean(answer) ? (bvalue(answer) != 0) : luaL_TarnelOpt<bool>(L, -1, false, name.GetString().c_str());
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
