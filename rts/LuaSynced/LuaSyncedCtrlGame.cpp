/*
 * Lets synced Lua change the state of teams, ally teams and the game as a whole: alliances, start
 * boxes, resources, sight, radar error, pausing, experience and the end of the game. The functions
 * check their Lua arguments and then write straight into the shared objects (teamHandler and its
 * teams, losHandler, gs, globalUnitParams) or call LuaSyncedGameState; they keep no state here.
 * Most resource functions get their team through ParseCtrlTeam, which also applies the control
 * test, and pick metal or energy with CtrlResourceIndex and Half. A refused request mostly returns
 * no results, while arguments of the wrong type usually raise a Lua error. PushEntries puts the
 * functions into the table on top of the Lua stack.
 */
#include "LuaSynced/LuaSyncedCtrlGame.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedGameState.h"
#include "LuaHosting/LuaUtils.h"
#include "Map/ReadMap.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <vector>

namespace {
/// The game-over message holds its length in one byte, beside its id and the player.
constexpr size_t MaxWinners = 255 - 3;

struct SCtrlGameEntry {
	const char* name;
	lua_CFunction func;
};

/// The team of the argument when it exists (no error otherwise) and, with `control`, the
/// caller may control it.
CTeam* ParseCtrlTeam(lua_State* L, int index, bool control)
{
	const int team = luaL_checkint(L, index);
	if (!teamHandler.ValidTeam(team))
		return nullptr;
	// A team the caller may not control looks the same as a missing one: null, on which the
	// functions here return no results.
	if (control && !LuaSyncedCtrl::CanControlTeam(L, team))
		return nullptr;
	return teamHandler.Team(team);
}

/// 0 metal, 1 energy, -1 for any other first character.
int CtrlResourceIndex(lua_State* L, int index)
{
	const char* type = luaL_checkstring(L, index);
	// Only the first character counts, so "m" and "metal" both give 0. A number is accepted as a
	// string: 5 reads as "5" and gives -1.
	return (type[0] == 'm') ? 0 : (type[0] == 'e') ? 1 : -1;
}

// Any index other than 0 selects energy, including -1. Callers must therefore reject a negative
// index first, or an unknown resource name would change the energy.
float& Half(SResourcePack& pack, int resource)
{
	return (resource == 0) ? pack.metal : pack.energy;
}

// Treats every index but 0 as energy, just as Half does, so it needs the same check beforehand.
float& StatHalf(TeamStatistics& stats, int resource, bool sent)
{
	if (sent)
		return (resource == 0) ? stats.metalSent : stats.energySent;
	return (resource == 0) ? stats.metalReceived : stats.energyReceived;
}
} // namespace

namespace LuaSyncedCtrlGame {
int SetAlly(lua_State* L)
{
	const int first = luaL_checkint(L, 1);
	const int second = luaL_checkint(L, 2);
	// Unknown ally teams end the call before argument 3 is looked at, so its type error is raised
	// only for valid pairs.
	if (!teamHandler.ValidAllyTeam(first) || !teamHandler.ValidAllyTeam(second))
		return 0;
	luaL_checktype(L, 3, LUA_TBOOLEAN);
	// One-way: the first ally team's view of the second only.
	teamHandler.SetAllied(first, second, lua_toboolean(L, 3) != 0);
	return 0;
}

int SetAllyTeamStartBox(lua_State* L)
{
	const int allyTeam = luaL_checkint(L, 1);
	const float xMin = LuaSyncedArgs::CheckFloat(L, 2);
	const float zMin = LuaSyncedArgs::CheckFloat(L, 3);
	const float xMax = LuaSyncedArgs::CheckFloat(L, 4);
	const float zMax = LuaSyncedArgs::CheckFloat(L, 5);
	if (!teamHandler.ValidAllyTeam(allyTeam))
		return 0;
	// The box is stored as fractions of the map while the arguments are positions. With mapx 512
	// the width is 4096, so an xMin of 1024 is stored as 0.25 and an xMax of 5000 is clamped to 1.
	const float width = static_cast<float>(mapDims.mapx * 8);
	const float height = static_cast<float>(mapDims.mapy * 8);
	AllyTeam& box = teamHandler.allyTeams[static_cast<size_t>(allyTeam)];
	box.startRectLeft = std::clamp(xMin / width, 0.0f, 1.0f);
	box.startRectTop = std::clamp(zMin / height, 0.0f, 1.0f);
	box.startRectRight = std::clamp(xMax / width, 0.0f, 1.0f);
	box.startRectBottom = std::clamp(zMax / height, 0.0f, 1.0f);
	return 0;
}

int KillTeam(lua_State* L)
{
	CTeam* team = ParseCtrlTeam(L, 1, false);
	// Passing false above skipped the control test, so these are the only limits: the Gaia team
	// cannot be killed, and a dead team does not run Died a second time.
	if (team == nullptr || team->teamNum == teamHandler.GaiaTeamID() || team->isDead)
		return 0;
	team->Died(true);
	return 0;
}

// The winners are the values of the table; its keys are ignored. Values that are not numbers are
// skipped and a repeated number is appended again. An empty table still ends the game, with no
// winners.
int GameOver(lua_State* L)
{
	if (!lua_istable(L, 1))
		luaL_error(L, "Incorrect arguments to GameOver()");
	std::vector<unsigned char> winners;
	const int allyTeams = teamHandler.AllyTeamCount();
	// The pop sits in the loop header so that continue runs it too. It removes the value and
	// leaves the key, which lua_next needs to find the next pair.
	for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -1) != LUA_TNUMBER)
			continue;
		// Ally-team numbers travel as bytes.
		const unsigned char winner = static_cast<unsigned char>(lua_tointeger(L, -1) & 0xFF);
		if (winner < allyTeams)
			winners.push_back(winner);
	}
	// The game-over message could not carry them: fail here rather than inside the end step.
	if (winners.size() > MaxWinners)
		luaL_error(L, "GameOver(): too many winners (%d, at most %d)", static_cast<int>(winners.size()),
		           static_cast<int>(MaxWinners));
	LuaSyncedGameState::GameEnd(winners);
	lua_pushnumber(L, static_cast<float>(winners.size()));
	return 1;
}

int SetGlobalLos(lua_State* L)
{
	const int allyTeam = luaL_checkint(L, 1);
	// Unlike most functions here this raises an error for an unknown ally team. The test must stay
	// ahead of the write, which indexes globalLOS and dereferences losHandler.
	if (!teamHandler.ValidAllyTeam(allyTeam) || losHandler == nullptr)
		luaL_error(L, "bad allyTeam");
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	losHandler->globalLOS[static_cast<size_t>(allyTeam)] = lua_toboolean(L, 2) != 0;
	return 0;
}

// The flag also matters within this group: SetExperienceGrade changes its three scales only while
// it is set.
int SetCheatingEnabled(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TBOOLEAN);
	gs->cheatEnabled = lua_toboolean(L, 1) != 0;
	return 0;
}

int SetTeamStartPosition(lua_State* L)
{
	const int teamNum = luaL_checkint(L, 1);
	float3 pos(LuaSyncedArgs::CheckFloat(L, 2), LuaSyncedArgs::CheckFloat(L, 3), LuaSyncedArgs::CheckFloat(L, 4));
	if (!teamHandler.ValidTeam(teamNum)) {
		lua_pushboolean(L, 0);
		return 1;
	}
	CTeam* team = teamHandler.Team(teamNum);
	// The clamp works on the local copy through the pointer, so the team receives only the
	// adjusted position. The script gets true even when its point was moved.
	team->ClampStartPosInStartBox(&pos);
	team->startPos = pos;
	lua_pushboolean(L, 1);
	return 1;
}

int AddTeamResource(lua_State* L)
{
	CTeam* team = ParseCtrlTeam(L, 1, true);
	if (team == nullptr)
		return 0;
	const int resource = CtrlResourceIndex(L, 2);
	// Negative amounts become 0, so this function cannot be used to take resources away;
	// UseTeamResource does that.
	const float amount = std::max(0.0f, LuaSyncedArgs::CheckFloat(L, 3));
	if (resource == 0)
		team->AddMetal(amount);
	else if (resource == 1)
		team->AddEnergy(amount);
	return 0;
}

// Takes either a resource name and an amount, or a table such as {metal = 50, energy = 200} that
// asks for both at once. The boolean result is what UseResources answered; an unknown resource
// name gives no result.
int UseTeamResource(lua_State* L)
{
	CTeam* team = ParseCtrlTeam(L, 1, true);
	if (team == nullptr)
		return 0;
	SResourcePack use;
	if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) {
		const int resource = CtrlResourceIndex(L, 2);
		const float amount = std::max(0.0f, LuaSyncedArgs::CheckFloat(L, 3));
		if (resource < 0)
			return 0;
		Half(use, resource) = amount;
	} else if (lua_istable(L, 2)) {
		for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
			// The key's type is tested before lua_tostring, which would turn a numeric key into a
			// string in place and confuse lua_next. Amounts must be real numbers; numeric strings
			// are skipped.
			if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TNUMBER)
				continue;
			const char first = lua_tostring(L, -2)[0];
			// Amounts are assigned, not summed. If two keys start with the same letter, the one
			// visited last counts, and lua_next promises no order.
			const float amount = std::max(0.0f, lua_tofloat(L, -1));
			if (first == 'm')
				use.metal = amount;
			else if (first == 'e')
				use.energy = amount;
		}
	} else {
		luaL_error(L, "bad arguments");
	}
	// The pull counts what was asked for, granted or not.
	team->resPull.metal += use.metal;
	team->resPull.energy += use.energy;
	lua_pushboolean(L, team->UseResources(use) ? 1 : 0);
	return 1;
}

int SetTeamResource(lua_State* L)
{
	CTeam* team = ParseCtrlTeam(L, 1, true);
	if (team == nullptr)
		return 0;
	// A current amount is capped by the storage: with a storage of 1000, setting 2000 metal stores
	// 1000. To go higher a script must raise the storage in an earlier call.
	const float amount = std::max(0.0f, LuaSyncedArgs::CheckFloat(L, 3));
	size_t length = 0;
	const char* type = luaL_checklstring(L, 2, &length);
	// The whole name is hashed, so only the listed spellings match, unlike the first-letter test
	// elsewhere; other names do nothing. The labels are compile-time hashes, and two names with
	// equal hashes would not compile.
	switch (Djb2Hash(type, length)) {
	case Djb2Hash("m", 1):
	case Djb2Hash("metal", 5): team->res.metal = std::min(amount, team->resStorage.metal); break;
	case Djb2Hash("e", 1):
	case Djb2Hash("energy", 6): team->res.energy = std::min(amount, team->resStorage.energy); break;
	case Djb2Hash("ms", 2):
	case Djb2Hash("metalStorage", 12):
		team->resStorage.metal = amount;
		// Shrinking the storage also cuts what is held: 800 metal with the storage set to 500
		// becomes 500. Enlarging it leaves the amount alone.
		team->res.metal = std::min(team->res.metal, amount);
		break;
	case Djb2Hash("es", 2):
	case Djb2Hash("energyStorage", 13):
		team->resStorage.energy = amount;
		team->res.energy = std::min(team->res.energy, amount);
		break;
	default: break;
	}
	return 0;
}

// Only bookkeeping: the amount is added to the previous excess and to the current statistics, and
// the resources the team holds stay as they are.
int AddTeamResourceExcessStats(lua_State* L)
{
	CTeam* team = ParseCtrlTeam(L, 1, true);
	if (team == nullptr)
		return 0;
	const int resource = CtrlResourceIndex(L, 2);
	const float amount = std::max(0.0f, LuaSyncedArgs::CheckFloat(L, 3));
	if (resource < 0)
		return 0;
	Half(team->resPrevExcess, resource) += amount;
	TeamStatistics& stats = team->GetCurrentStats();
	((resource == 0) ? stats.metalExcess : stats.energyExcess) += amount;
	return 0;
}

int SetTeamShareLevel(lua_State* L)
{
	CTeam* team = ParseCtrlTeam(L, 1, true);
	if (team == nullptr)
		return 0;
	const int resource = CtrlResourceIndex(L, 2);
	const float level = std::clamp(LuaSyncedArgs::CheckFloat(L, 3), 0.0f, 1.0f);
	// A negative index must not reach Half, which would take it for energy.
	if (resource >= 0)
		Half(team->resShare, resource) = level;
	return 0;
}

// The caller must control the giving team only. Team numbers that do not exist raise an error
// here, whereas the functions built on ParseCtrlTeam ignore them.
int ShareTeamResource(lua_State* L)
{
	const int first = luaL_checkint(L, 1);
	const int second = luaL_checkint(L, 2);
	if (!teamHandler.ValidTeam(first) || !teamHandler.ValidTeam(second))
		luaL_error(L, "Incorrect arguments to ShareTeamResource(teamID1, teamID2, type, amount)");
	if (!LuaSyncedCtrl::CanControlTeam(L, first))
		return 0;
	const int resource = CtrlResourceIndex(L, 3);
	// A negative amount would take from the second team, which the caller need not control.
	const float amount = std::max(0.0f, LuaSyncedArgs::CheckFloat(L, 4));
	if (resource < 0)
		return 0;
	CTeam* from = teamHandler.Team(first);
	CTeam* to = teamHandler.Team(second);
	// No more than the giver holds is moved: asking for 150 from a team with 100 shares 100. The
	// same value goes into both balances, both running totals and both statistics, so they stay in
	// step.
	const float shared = std::min(amount, Half(from->res, resource));
	Half(from->res, resource) -= shared;
	Half(from->resSent, resource) += shared;
	StatHalf(from->GetCurrentStats(), resource, true) += shared;
	Half(to->res, resource) += shared;
	Half(to->resReceived, resource) += shared;
	StatHalf(to->GetCurrentStats(), resource, false) += shared;
	return 0;
}

// The boolean is the handler's answer to the transfer. Unknown teams give no result, so a script
// can tell nil from a refusal.
int TransferTeamMaxUnits(lua_State* L)
{
	const int from = luaL_checkint(L, 1);
	const int to = luaL_checkint(L, 2);
	const int amount = luaL_checkint(L, 3);
	if (!teamHandler.ValidTeam(from) || !teamHandler.ValidTeam(to))
		return 0;
	lua_pushboolean(L, teamHandler.TransferTeamMaxUnits(teamHandler.Team(from), teamHandler.Team(to), amount) ? 1 : 0);
	return 1;
}

int SetRadarErrorParams(lua_State* L)
{
	const int allyTeam = static_cast<int>(lua_tointeger(L, 1));
	if (losHandler == nullptr || !losHandler->IsValidAllyTeam(allyTeam))
		return 0;
	// Argument 2 applies to the one ally team, while arguments 3 and 4 set base values shared by
	// all and keep their present value when omitted.
	losHandler->radarErrorSizes[static_cast<size_t>(allyTeam)] = LuaSyncedArgs::CheckFloat(L, 2);
	losHandler->baseRadarErrorSize = luaL_TarnelOpt<float>(L, 3, losHandler->baseRadarErrorSize, "SetRadarErrorParams");
	losHandler->baseRadarErrorMult = luaL_TarnelOpt<float>(L, 4, losHandler->baseRadarErrorMult, "SetRadarErrorParams");
	return 0;
}

int SetNoPause(lua_State* L)
{
	if (!LuaSyncedArgs::Access(L).fullCtrl)
		return 0;
	luaL_checktype(L, 1, LUA_TBOOLEAN);
	// The sense is inverted: true from the script means no pausing, so the game is set to not
	// pausable.
	LuaSyncedGameState::Get().setGamePausable(lua_toboolean(L, 1) == 0);
	return 0;
}

int SetExperienceGrade(lua_State* L)
{
	if (!LuaSyncedArgs::Access(L).fullCtrl)
		return 0;
	globalUnitParams.expGrade = LuaSyncedArgs::CheckFloat(L, 1);
	// The grade needs full control alone; the scales need cheating enabled as well. Without it the
	// call ends here with the grade already changed.
	if (!gs->cheatEnabled)
		return 0;
	float* const scales[] = {&globalUnitParams.expPowerScale, &globalUnitParams.expHealthScale,
	                         &globalUnitParams.expReloadScale};
	for (int i = 0; i < 3; ++i) {
		// Arguments 2, 3 and 4 match the array order of power, health and reload. Passing nil for
		// one keeps that scale, so a single scale can be changed alone.
		if (lua_isnumber(L, i + 2))
			*scales[i] = lua_tofloat(L, i + 2);
	}
	return 0;
}

bool PushEntries(lua_State* L)
{
	const SCtrlGameEntry entries[] = {
	    {"SetAlly", SetAlly},
	    {"SetAllyTeamStartBox", SetAllyTeamStartBox},
	    {"KillTeam", KillTeam},
	    {"GameOver", GameOver},
	    {"SetGlobalLos", SetGlobalLos},
	    {"SetCheatingEnabled", SetCheatingEnabled},
	    {"SetTeamStartPosition", SetTeamStartPosition},
	    {"AddTeamResource", AddTeamResource},
	    {"UseTeamResource", UseTeamResource},
	    {"SetTeamResource", SetTeamResource},
	    {"AddTeamResourceExcessStats", AddTeamResourceExcessStats},
	    {"SetTeamShareLevel", SetTeamShareLevel},
	    {"ShareTeamResource", ShareTeamResource},
	    {"TransferTeamMaxUnits", TransferTeamMaxUnits},
	    {"SetRadarErrorParams", SetRadarErrorParams},
	    {"SetNoPause", SetNoPause},
	    {"SetExperienceGrade", SetExperienceGrade},
	};
	for (const SCtrlGameEntry& entry : entries) {
		lua_pushstring(L, entry.name);
		lua_pushcfunction(L, entry.func);
		// With the name and function pushed, the table lies at -3. The raw set bypasses
		// metamethods and pops both, so the table is on top again for the next entry.
		lua_rawset(L, -3);
	}
	return true;
}
} // namespace LuaSyncedCtrlGame
