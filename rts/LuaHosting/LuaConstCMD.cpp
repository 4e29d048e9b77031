/*
 * Writes fixed numbers into a Lua table that the caller has left on top of the stack, one filler
 * for command ids and one for button kinds. A shared helper stores a pair in both directions,
 * while plain named numbers go in where a reverse entry would clash. The table is back on top
 * after each write, which the next write relies on.
 */
#include "LuaHosting/LuaConstCMD.h"

#include "LuaHosting/LuaUtils.h"

namespace {
/// name = value and value = name, both raw.
void PushTwoWay(lua_State* L, SLuaHashedKey name, int value)
{
	LuaPushNamedNumber(L, name, static_cast<float>(value));
	// For the reverse entry the number is the key, so it is pushed before the name; -3 then
	// reaches the table below both, and the raw set pops the pair.
	lua_pushnumber(L, static_cast<float>(value));
	lua_pushhstring(L, name.hash, name.text, name.length);
	lua_rawset(L, -3);
}
} // namespace

namespace LuaConstCMD {
bool PushEntries(lua_State* L)
{
	// The option bits are distinct powers of two, so they add up to a mask: ALT with SHIFT is 128
	// + 32 = 160.
	LuaPushNamedNumber(L, "OPT_ALT", 128);
	LuaPushNamedNumber(L, "OPT_CTRL", 64);
	LuaPushNamedNumber(L, "OPT_SHIFT", 32);
	LuaPushNamedNumber(L, "OPT_RIGHT", 16);
	LuaPushNamedNumber(L, "OPT_INTERNAL", 8);
	LuaPushNamedNumber(L, "OPT_META", 4);

	// States and wait codes stay one-way because their small values repeat: 0 is HOLDPOS, HOLDFIRE
	// and also the command STOP.
	LuaPushNamedNumber(L, "MOVESTATE_NONE", -1);
	LuaPushNamedNumber(L, "MOVESTATE_HOLDPOS", 0);
	LuaPushNamedNumber(L, "MOVESTATE_MANEUVER", 1);
	LuaPushNamedNumber(L, "MOVESTATE_ROAM", 2);
	LuaPushNamedNumber(L, "FIRESTATE_NONE", -1);
	LuaPushNamedNumber(L, "FIRESTATE_HOLDFIRE", 0);
	LuaPushNamedNumber(L, "FIRESTATE_RETURNFIRE", 1);
	LuaPushNamedNumber(L, "FIRESTATE_FIREATWILL", 2);
	LuaPushNamedNumber(L, "FIRESTATE_FIREATNEUTRAL", 3);

	LuaPushNamedNumber(L, "WAITCODE_TIME", 1);
	LuaPushNamedNumber(L, "WAITCODE_DEATH", 2);
	LuaPushNamedNumber(L, "WAITCODE_SQUAD", 3);
	LuaPushNamedNumber(L, "WAITCODE_GATHER", 4);

	PushTwoWay(L, "STOP", 0);
	PushTwoWay(L, "INSERT", 1);
	PushTwoWay(L, "REMOVE", 2);
	PushTwoWay(L, "WAIT", 5);
	PushTwoWay(L, "TIMEWAIT", 6);
	PushTwoWay(L, "DEATHWAIT", 7);
	PushTwoWay(L, "SQUADWAIT", 8);
	PushTwoWay(L, "GATHERWAIT", 9);
	PushTwoWay(L, "MOVE", 10);
	PushTwoWay(L, "PATROL", 15);
	PushTwoWay(L, "FIGHT", 16);
	PushTwoWay(L, "ATTACK", 20);
	PushTwoWay(L, "AREA_ATTACK", 21);
	PushTwoWay(L, "GUARD", 25);
	PushTwoWay(L, "GROUPSELECT", 35);
	PushTwoWay(L, "GROUPADD", 36);
	PushTwoWay(L, "GROUPCLEAR", 37);
	PushTwoWay(L, "REPAIR", 40);
	PushTwoWay(L, "FIRE_STATE", 45);
	PushTwoWay(L, "MOVE_STATE", 50);
	PushTwoWay(L, "SETBASE", 55);
	PushTwoWay(L, "INTERNAL", 60);
	PushTwoWay(L, "SELFD", 65);
	PushTwoWay(L, "LOAD_UNITS", 75);
	PushTwoWay(L, "LOAD_ONTO", 76);
	PushTwoWay(L, "UNLOAD_UNITS", 80);
	PushTwoWay(L, "UNLOAD_UNIT", 81);
	PushTwoWay(L, "ONOFF", 85);
	PushTwoWay(L, "RECLAIM", 90);
	PushTwoWay(L, "CLOAK", 95);
	PushTwoWay(L, "STOCKPILE", 100);
	PushTwoWay(L, "MANUALFIRE", 105);
	// One-way, so that 105 still reads back as MANUALFIRE.
	LuaPushNamedNumber(L, "DGUN", 105);
	PushTwoWay(L, "RESTORE", 110);
	PushTwoWay(L, "REPEAT", 115);
	PushTwoWay(L, "TRAJECTORY", 120);
	PushTwoWay(L, "RESURRECT", 125);
	PushTwoWay(L, "CAPTURE", 130);
	PushTwoWay(L, "AUTOREPAIRLEVEL", 135);
	// Shares 20 with ATTACK; a reverse entry here would replace the name "ATTACK" stored under 20.
	LuaPushNamedNumber(L, "LOOPBACKATTACK", 20);
	PushTwoWay(L, "IDLEMODE", 145);
	return true;
}
} // namespace LuaConstCMD

namespace LuaConstCMDTYPE {
bool PushEntries(lua_State* L)
{
	// No number repeats in this list, so each one reads back as exactly one name.
	PushTwoWay(L, "ICON", 0);
	PushTwoWay(L, "ICON_MODE", 5);
	PushTwoWay(L, "ICON_MAP", 10);
	PushTwoWay(L, "ICON_AREA", 11);
	PushTwoWay(L, "ICON_UNIT", 12);
	PushTwoWay(L, "ICON_UNIT_OR_MAP", 13);
	PushTwoWay(L, "ICON_FRONT", 14);
	PushTwoWay(L, "ICON_UNIT_OR_AREA", 16);
	PushTwoWay(L, "NEXT", 17);
	PushTwoWay(L, "PREV", 18);
	PushTwoWay(L, "ICON_UNIT_FEATURE_OR_AREA", 19);
	PushTwoWay(L, "ICON_BUILDING", 20);
	PushTwoWay(L, "CUSTOM", 21);
	PushTwoWay(L, "ICON_UNIT_OR_RECTANGLE", 22);
	PushTwoWay(L, "NUMBER", 23);
	return true;
}
} // namespace LuaConstCMDTYPE
