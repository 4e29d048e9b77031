/*
 * Fills two Lua tables with literal numbers: one of ids for unit values, the other of explosion
 * flags and effect kinds. Both fillers expect the target table on top of the stack and leave it
 * there, and neither has a failure path, so they answer true. Scripts use the numbers through
 * these names, so changing a value changes the meaning of every script that uses its name.
 */
#include "LuaHosting/LuaConstCOB.h"

#include "LuaHosting/LuaUtils.h"

namespace LuaConstCOB {
bool PushEntries(lua_State* L)
{
	LuaPushNamedNumber(L, "ACTIVATION", 1);
	LuaPushNamedNumber(L, "STANDINGMOVEORDERS", 2);
	LuaPushNamedNumber(L, "STANDINGFIREORDERS", 3);
	LuaPushNamedNumber(L, "HEALTH", 4);
	LuaPushNamedNumber(L, "INBUILDSTANCE", 5);
	LuaPushNamedNumber(L, "BUSY", 6);
	LuaPushNamedNumber(L, "PIECE_XZ", 7);
	LuaPushNamedNumber(L, "PIECE_Y", 8);
	LuaPushNamedNumber(L, "UNIT_XZ", 9);
	LuaPushNamedNumber(L, "UNIT_Y", 10);
	LuaPushNamedNumber(L, "UNIT_HEIGHT", 11);
	LuaPushNamedNumber(L, "XZ_ATAN", 12);
	LuaPushNamedNumber(L, "XZ_HYPOT", 13);
	LuaPushNamedNumber(L, "ATAN", 14);
	LuaPushNamedNumber(L, "HYPOT", 15);
	LuaPushNamedNumber(L, "GROUND_HEIGHT", 16);
	LuaPushNamedNumber(L, "BUILD_PERCENT_LEFT", 17);
	LuaPushNamedNumber(L, "YARD_OPEN", 18);
	LuaPushNamedNumber(L, "BUGGER_OFF", 19);
	LuaPushNamedNumber(L, "ARMORED", 20);
	// The ids are not contiguous (20 is followed by 28, and 34 by 70), so a new name needs its
	// number written out and cannot take it from its place in the list.
	LuaPushNamedNumber(L, "IN_WATER", 28);
	LuaPushNamedNumber(L, "CURRENT_SPEED", 29);
	LuaPushNamedNumber(L, "VETERAN_LEVEL", 32);
	LuaPushNamedNumber(L, "ON_ROAD", 34);
	LuaPushNamedNumber(L, "MAX_ID", 70);
	LuaPushNamedNumber(L, "MY_ID", 71);
	LuaPushNamedNumber(L, "UNIT_TEAM", 72);
	LuaPushNamedNumber(L, "UNIT_BUILD_PERCENT_LEFT", 73);
	LuaPushNamedNumber(L, "UNIT_ALLIED", 74);
	LuaPushNamedNumber(L, "MAX_SPEED", 75);
	LuaPushNamedNumber(L, "CLOAKED", 76);
	LuaPushNamedNumber(L, "WANT_CLOAK", 77);
	LuaPushNamedNumber(L, "GROUND_WATER_HEIGHT", 78);
	LuaPushNamedNumber(L, "UPRIGHT", 79);
	LuaPushNamedNumber(L, "POW", 80);
	LuaPushNamedNumber(L, "PRINT", 81);
	LuaPushNamedNumber(L, "HEADING", 82);
	LuaPushNamedNumber(L, "TARGET_ID", 83);
	LuaPushNamedNumber(L, "LAST_ATTACKER_ID", 84);
	LuaPushNamedNumber(L, "LOS_RADIUS", 85);
	LuaPushNamedNumber(L, "AIR_LOS_RADIUS", 86);
	LuaPushNamedNumber(L, "RADAR_RADIUS", 87);
	LuaPushNamedNumber(L, "JAMMER_RADIUS", 88);
	LuaPushNamedNumber(L, "SONAR_RADIUS", 89);
	LuaPushNamedNumber(L, "SONAR_JAM_RADIUS", 90);
	LuaPushNamedNumber(L, "SEISMIC_RADIUS", 91);
	LuaPushNamedNumber(L, "DO_SEISMIC_PING", 92);
	LuaPushNamedNumber(L, "CURRENT_FUEL", 93);
	LuaPushNamedNumber(L, "TRANSPORT_ID", 94);
	LuaPushNamedNumber(L, "SHIELD_POWER", 95);
	LuaPushNamedNumber(L, "STEALTH", 96);
	LuaPushNamedNumber(L, "CRASHING", 97);
	LuaPushNamedNumber(L, "CHANGE_TARGET", 98);
	LuaPushNamedNumber(L, "CEG_DAMAGE", 99);
	LuaPushNamedNumber(L, "COB_ID", 100);
	LuaPushNamedNumber(L, "PLAY_SOUND", 101);
	LuaPushNamedNumber(L, "KILL_UNIT", 102);
	LuaPushNamedNumber(L, "SET_WEAPON_UNIT_TARGET", 106);
	LuaPushNamedNumber(L, "SET_WEAPON_GROUND_TARGET", 107);
	LuaPushNamedNumber(L, "SONAR_STEALTH", 108);
	LuaPushNamedNumber(L, "REVERSING", 109);
	LuaPushNamedNumber(L, "FLANK_B_MODE", 120);
	LuaPushNamedNumber(L, "FLANK_B_DIR", 121);
	LuaPushNamedNumber(L, "FLANK_B_MOBILITY_ADD", 122);
	LuaPushNamedNumber(L, "FLANK_B_MAX_DAMAGE", 123);
	LuaPushNamedNumber(L, "FLANK_B_MIN_DAMAGE", 124);
	LuaPushNamedNumber(L, "WEAPON_RELOADSTATE", 125);
	LuaPushNamedNumber(L, "WEAPON_RELOADTIME", 126);
	LuaPushNamedNumber(L, "WEAPON_ACCURACY", 127);
	LuaPushNamedNumber(L, "WEAPON_SPRAY", 128);
	LuaPushNamedNumber(L, "WEAPON_RANGE", 129);
	LuaPushNamedNumber(L, "WEAPON_PROJECTILE_SPEED", 130);
	// From here MIN, MAX and ABS stand among the value ids: the entries are the numbers 131 to
	// 133, not Lua functions that could be called.
	LuaPushNamedNumber(L, "MIN", 131);
	LuaPushNamedNumber(L, "MAX", 132);
	LuaPushNamedNumber(L, "ABS", 133);
	LuaPushNamedNumber(L, "GAME_FRAME", 134);
	LuaPushNamedNumber(L, "PIECE_HEADING", 139);
	LuaPushNamedNumber(L, "PIECE_PITCH", 140);
	return true;
}
} // namespace LuaConstCOB

namespace LuaConstSFX {
bool PushEntries(lua_State* L)
{
	// The nonzero explosion flags are single bits that can be added: SHATTER + SMOKE + FIRE is 1 +
	// 8 + 16 = 25.
	LuaPushNamedNumber(L, "SHATTER", 1);
	LuaPushNamedNumber(L, "EXPLODE", 2);
	// The same bit as EXPLODE, so adding both would give 4 instead of 2; use one of the two names.
	LuaPushNamedNumber(L, "EXPLODE_ON_HIT", 2);
	// Zero sets no bit, so FALL changes nothing when it is added to other flags.
	LuaPushNamedNumber(L, "FALL", 0);
	LuaPushNamedNumber(L, "SMOKE", 8);
	LuaPushNamedNumber(L, "FIRE", 16);
	LuaPushNamedNumber(L, "NONE", 32);
	LuaPushNamedNumber(L, "NO_CEG_TRAIL", 64);
	LuaPushNamedNumber(L, "NO_HEATCLOUD", 128);
	LuaPushNamedNumber(L, "RECURSIVE", 16384);
	// The effect kinds start again at 0 and reuse flag values: 2 is both WAKE and EXPLODE. A
	// number therefore has a meaning only together with the call it is passed to, and a reverse
	// entry could not tell the names apart.
	LuaPushNamedNumber(L, "VTOL", 0);
	LuaPushNamedNumber(L, "WAKE", 2);
	LuaPushNamedNumber(L, "REVERSE_WAKE", 4);
	// These three are consecutive numbers and not bits: 257 + 258 gives 515, which is none of the
	// kinds named here.
	LuaPushNamedNumber(L, "WHITE_SMOKE", 257);
	LuaPushNamedNumber(L, "BLACK_SMOKE", 258);
	LuaPushNamedNumber(L, "BUBBLE", 259);
	LuaPushNamedNumber(L, "CEG", 1024);
	LuaPushNamedNumber(L, "FIRE_WEAPON", 2048);
	LuaPushNamedNumber(L, "DETONATE_WEAPON", 4096);
	// Equal to RECURSIVE above, but listed with the effect kinds.
	LuaPushNamedNumber(L, "GLOBAL", 16384);
	return true;
}
} // namespace LuaConstSFX
