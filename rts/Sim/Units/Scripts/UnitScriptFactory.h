// Builds a unit's script inside the unit's script storage: a COB script when
// the definition names a ".cob" file that loads, otherwise the shared null
// script; Lua unit scripts replace it later at the request of synced Lua. Tests
// may put a double in place of the game's scripts. Synced; simulation thread only.
#pragma once

#include "Sim/Units/Unit.h"

#include <new>

class CCobFile;
class CUnitScript;
struct UnitDef;
struct lua_State;

class CUnitScriptFactory {
public:
	/// Builds a script for the unit in its script storage (a test's double).
	using ScriptMaker = CUnitScript* (*)(CUnit* unit);

	/// At game load: fills the call-in name tables; with a maker, every unit whose
	/// definition names a script gets the maker's script instead of the game's.
	static void InitStatic(ScriptMaker maker = nullptr);
	/// At teardown: back to the game's own scripts.
	static void KillStatic();
	/// Never null; the null script is shared and must not be destroyed.
	static CUnitScript* CreateScript(CUnit* unit, const UnitDef* unitDef);
	/// A COB script of the file, bound to its pieces; its Create call-in has not run.
	static CUnitScript* CreateCOBScript(CUnit* unit, CCobFile* file);
	/// A Lua unit script of the state's handle from the call-in table at stack position 2;
	/// the unit's previous script must be destroyed already. The Lua kind lives above the
	/// simulation, so its type comes from the caller.
	template <typename LuaScript> static CUnitScript* CreateLuaScript(CUnit* unit, lua_State* L)
	{
		static_assert(sizeof(LuaScript) <= CUnit::UnitScriptBytes, "the unit script storage is too small");
		return new (unit->usMemBuffer.data()) LuaScript(L, unit);
	}
};
