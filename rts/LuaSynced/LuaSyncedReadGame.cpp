/*
 * Answers Lua calls by reading the game's global objects (teams, sight, sides, AIs, setup),
 * pushing the answers onto the Lua stack and returning how many it pushed. PushEntries puts the
 * functions into the API table under their script names; Lua calls them from there. Functions that
 * take a team resolve it through CheckedTeam, which raises an error, or SilentTeam, which leads to
 * an empty result. Private figures then pass an alliance test before anything is pushed, and the
 * statistics share theirs in StatsFor. Returning 0 means no results, which a script reads as nil.
 */
#include "LuaSynced/LuaSyncedReadGame.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GameSetup.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedGameState.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "LuaHosting/MapParser.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/Rules/SideParser.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// One day at 30 frames a second: 30 * 86400 = 2592000. GetGameFrame splits the clock by it, so
// that the part within a day stays below 2^24 and fits a float exactly.
constexpr int FramesPerDay = 2592000;
/// The single-precision value nearest to 1/30.
constexpr float GameSecondsPerFrame = 1.0f / 30.0f;

struct SReadGameEntry {
	const char* name;
	lua_CFunction func;
};

// Returns the number of values pushed, so a Lua function can end with "return PushGameBool(...)".
// PushNumber does the same.
int PushGameBool(lua_State* L, bool value)
{
	lua_pushboolean(L, value ? 1 : 0);
	return 1;
}

int PushNumber(lua_State* L, float value)
{
	lua_pushnumber(L, value);
	return 1;
}

// Leaves a new table on the stack. Keys and values are pushed with their lengths, so text with
// embedded zero bytes arrives whole.
template <typename Map> void PushStringMap(lua_State* L, const Map& values)
{
	lua_createtable(L, 0, static_cast<int>(values.size()));
	for (const auto& [key, value] : values) {
		lua_pushlstring(L, key.data(), key.size());
		lua_pushlstring(L, value.data(), value.size());
		// Takes the key and value off the stack, which puts the table back on top for the next
		// pair.
		lua_rawset(L, -3);
	}
}

/// The team argument; a team the game lacks raises "Bad teamID in <caller>\n".
CTeam* CheckedTeam(lua_State* L, const char* caller)
{
	// A missing or non-numeric argument raises here, before the range is looked at. luaL_error
	// does not return, so the lookup below runs for valid teams only.
	const int team = luaL_checkint(L, 1);
	if (!teamHandler.ValidTeam(team))
		luaL_error(L, "Bad teamID in %s\n", caller);
	return teamHandler.Team(team);
}

/// The team argument, or null without an error for one the game lacks.
const CTeam* SilentTeam(lua_State* L)
{
	// Only an unknown number is silent; an argument that is no number still raises an error.
	const int team = luaL_checkint(L, 1);
	return teamHandler.ValidTeam(team) ? teamHandler.Team(team) : nullptr;
}

/// Statistics are the team's allies' until the game is over; nothing while no match runs.
const TeamStatistics* StatsFor(lua_State* L, const CTeam* team)
{
	if (!LuaSyncedGameState::GameRunning())
		return nullptr;
	// An enemy team's figures give null in mid-game and become readable to everyone once the game
	// is over.
	if (!LuaUtils::IsAlliedTeam(L, team->teamNum) && !LuaSyncedGameState::IsGameOver())
		return nullptr;
	// Points into the team, so the caller must neither keep nor free it.
	return &team->GetCurrentStats();
}

// Only the first letter counts, and its case matters: "metal" and "m" give 0, "energy" gives 1,
// "Metal" or an empty text gives -1. A missing argument raises an error.
int ResourceIndex(lua_State* L, int index)
{
	const char* type = luaL_checkstring(L, index);
	return (type[0] == 'm') ? 0 : (type[0] == 'e') ? 1 : -1;
}

// Any index but 0 reads energy, so callers must turn away the -1 of ResourceIndex first.
float PackHalf(const SResourcePack& pack, int resource)
{
	return (resource == 0) ? pack.metal : pack.energy;
}

/// Synced code sees only AIs every client knows alike.
bool ReadableAI(lua_State* L, size_t id)
{
	// Synced code has to compute the same on every client, so an AI known to only some of them
	// must stay hidden from it. Unsynced code may read any AI.
	return !LuaSyncedArgs::Access(L).synced || skirmishAIHandler.IsKnownToAll(id);
}

// The first AI of the team, in the handler's order, that the caller may read; null if there is
// none. With luaOnly, AIs that are not Lua AIs are passed over.
const SkirmishAIData* FirstAI(lua_State* L, int team, bool luaOnly)
{
	for (const size_t id : skirmishAIHandler.GetSkirmishAIsInTeam(team)) {
		const SkirmishAIData* ai = skirmishAIHandler.GetSkirmishAI(id);
		if (ai != nullptr && ReadableAI(L, id) && (!luaOnly || ai->isLuaAI))
			return ai;
	}
	return nullptr;
}

// Leaves one table of 21 named fields on the stack: two for time, ten for resources, two for
// damage and seven for units. The frame comes from the caller, since it is not always the one
// stored in the record.
void PushStatsRecord(lua_State* L, const TeamStatistics& s, int frame)
{
	lua_createtable(L, 0, 21);
	// Whole seconds: the integer division drops the rest, so frame 59 gives time 1.
	LuaPushNamedNumber(L, "time", static_cast<float>(frame / 30));
	LuaPushNamedNumber(L, "frame", static_cast<float>(frame));
	LuaPushNamedNumber(L, "metalUsed", s.metalUsed);
	LuaPushNamedNumber(L, "metalProduced", s.metalProduced);
	LuaPushNamedNumber(L, "metalExcess", s.metalExcess);
	LuaPushNamedNumber(L, "metalReceived", s.metalReceived);
	LuaPushNamedNumber(L, "metalSent", s.metalSent);
	LuaPushNamedNumber(L, "energyUsed", s.energyUsed);
	LuaPushNamedNumber(L, "energyProduced", s.energyProduced);
	LuaPushNamedNumber(L, "energyExcess", s.energyExcess);
	LuaPushNamedNumber(L, "energyReceived", s.energyReceived);
	LuaPushNamedNumber(L, "energySent", s.energySent);
	LuaPushNamedNumber(L, "damageDealt", s.damageDealt);
	LuaPushNamedNumber(L, "damageReceived", s.damageReceived);
	LuaPushNamedNumber(L, "unitsProduced", static_cast<float>(s.unitsProduced));
	LuaPushNamedNumber(L, "unitsDied", static_cast<float>(s.unitsDied));
	LuaPushNamedNumber(L, "unitsReceived", static_cast<float>(s.unitsReceived));
	LuaPushNamedNumber(L, "unitsSent", static_cast<float>(s.unitsSent));
	LuaPushNamedNumber(L, "unitsCaptured", static_cast<float>(s.unitsCaptured));
	LuaPushNamedNumber(L, "unitsOutCaptured", static_cast<float>(s.unitsOutCaptured));
	LuaPushNamedNumber(L, "unitsKilled", static_cast<float>(s.unitsKilled));
}
} // namespace

namespace LuaSyncedReadGame {
int IsCheatingEnabled(lua_State* L) { return PushGameBool(L, gs->cheatEnabled); }
int IsEditDefsEnabled(lua_State* L) { return PushGameBool(L, gs->editDefsEnabled); }
int IsNoCostEnabled(lua_State* L) { return PushGameBool(L, unitDefHandler->GetNoCost()); }
int IsDevLuaEnabled(lua_State* L) { return PushGameBool(L, CLuaHandle::GetDevMode()); }
int AreHelperAIsEnabled(lua_State* L) { return PushGameBool(L, !gs->noHelperAIs); }
int FixedAllies(lua_State* L) { return PushGameBool(L, gameSetup != nullptr && gameSetup->fixedAllies); }

// Three results: whether any mode is on, then bit 1, then bit 2. A godMode of 2 gives true, false,
// true.
int IsGodModeEnabled(lua_State* L)
{
	lua_pushboolean(L, gs->godMode != 0);
	lua_pushboolean(L, (gs->godMode & 1) != 0);
	lua_pushboolean(L, (gs->godMode & 2) != 0);
	return 3;
}

int GetGlobalLos(lua_State* L)
{
	// Without an argument the question is about the ally team the caller reads as. If that is not
	// a valid one, the call gives no result until a valid ally team is passed.
	const int allyTeam = luaL_TarnelOpt<int>(L, 1, LuaSyncedArgs::Access(L).readAllyTeam, "GetGlobalLos");
	if (losHandler == nullptr || !losHandler->IsValidAllyTeam(allyTeam))
		return 0;
	return PushGameBool(L, losHandler->globalLOS[static_cast<size_t>(allyTeam)]);
}

int IsGameOver(lua_State* L)
{
	// While no match runs the answer is nil rather than false, so scripts can tell the two apart.
	if (!LuaSyncedGameState::GameRunning())
		return 0;
	return PushGameBool(L, LuaSyncedGameState::IsGameOver());
}

int GetGaiaTeamID(lua_State* L)
{
	if (!gs->useLuaGaia)
		return 0;
	return PushNumber(L, static_cast<float>(teamHandler.GaiaTeamID()));
}

int GetGameFrame(lua_State* L)
{
	// A frame number below zero counts as 0, so both results stay non-negative.
	const int frame = std::max(0, gs->frameNum);
	// Frame first, day second: frame 2592030 gives 30 and 1. The full frame number is day *
	// 2592000 + frame.
	lua_pushnumber(L, static_cast<float>(frame % FramesPerDay));
	lua_pushnumber(L, static_cast<float>(frame / FramesPerDay));
	return 2;
}

int GetGameSeconds(lua_State* L)
{
	return PushNumber(L, static_cast<float>(std::max(0, gs->frameNum)) * GameSecondsPerFrame);
}

// Three forms, chosen by the argument's type: a side name gives its start unit and case name, a
// number gives one side's three texts, and anything else gives a list of all sides.
int GetSideData(lua_State* L)
{
	// lua_type is used because lua_isstring also accepts numbers, which would send a side number
	// down the name branch.
	if (lua_type(L, 1) == LUA_TSTRING) {
		const std::string name = lua_tostring(L, 1);
		const std::string& startUnit = sideParser.GetStartUnit(name);
		// A side without a start unit is treated as unknown.
		if (startUnit.empty())
			return 0;
		lua_pushlstring(L, startUnit.data(), startUnit.size());
		const std::string& caseName = sideParser.GetCaseName(name);
		lua_pushlstring(L, caseName.data(), caseName.size());
		return 2;
	}
	if (lua_type(L, 1) == LUA_TNUMBER) {
		// Script numbers start at 1. Widening before the subtraction keeps the lowest int from
		// wrapping; 0 becomes -1 and is turned away, 1 becomes index 0.
		const long long number = static_cast<long long>(lua_tointeger(L, 1)) - 1;
		if (number < 0 || static_cast<unsigned long long>(number) >= sideParser.sideInfo.size())
			return 0;
		const unsigned index = static_cast<unsigned>(number);
		// The order here is side name, start unit, case name, while the name form above starts
		// with the start unit. Scripts unpack by position, so neither order may change.
		for (const std::string* text : {&sideParser.GetSideName(index), &sideParser.GetStartUnit(index),
		                                &sideParser.GetCaseName(index)})
			lua_pushlstring(L, text->data(), text->size());
		return 3;
	}
	lua_createtable(L, static_cast<int>(sideParser.sideInfo.size()), 0);
	for (unsigned i = 0; i < sideParser.sideInfo.size(); ++i) {
		lua_createtable(L, 0, 3);
		LuaPushNamedString(L, "sideName", sideParser.GetSideName(i));
		LuaPushNamedString(L, "caseName", sideParser.GetCaseName(i));
		LuaPushNamedString(L, "startUnit", sideParser.GetStartUnit(i));
		// Stores the record at its 1-based place and pops it, leaving the list on top.
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 1;
}

int GetAllyTeamStartBox(lua_State* L)
{
	const int allyTeam = luaL_checkint(L, 1);
	if (!teamHandler.ValidAllyTeam(allyTeam))
		return 0;
	const AllyTeam* box = teamHandler.GetAllyTeam(allyTeam);
	// A map square is 8 world units wide, and the box edges are scaled by the map's size. With
	// mapx 512 the width is 4096, so a left edge of 0.25 gives 1024.
	const float width = static_cast<float>(mapDims.mapx * 8);
	const float height = static_cast<float>(mapDims.mapy * 8);
	lua_pushnumber(L, width * box->startRectLeft);
	lua_pushnumber(L, height * box->startRectTop);
	lua_pushnumber(L, width * box->startRectRight);
	lua_pushnumber(L, height * box->startRectBottom);
	return 4;
}

int GetTeamList(lua_State* L)
{
	// -1 stands for no filter. A number passed by the script replaces it only if it names a valid
	// ally team; otherwise the call returns nothing.
	int allyTeam = -1;
	if (lua_isnumber(L, 1)) {
		allyTeam = lua_tointeger(L, 1);
		if (!teamHandler.ValidAllyTeam(allyTeam))
			return 0;
	}
	lua_createtable(L, teamHandler.TeamCount(), 0);
	int count = 0;
	for (int team = 0; team < teamHandler.TeamCount(); ++team) {
		if (allyTeam >= 0 && teamHandler.AllyTeamOf(team) != allyTeam)
			continue;
		lua_pushnumber(L, static_cast<float>(team));
		// A separate counter keeps the list dense: if only teams 1 and 3 match, they land at
		// places 1 and 2.
		lua_rawseti(L, -2, ++count);
	}
	return 1;
}

int GetAllyTeamList(lua_State* L)
{
	lua_createtable(L, teamHandler.AllyTeamCount(), 0);
	for (int allyTeam = 0; allyTeam < teamHandler.AllyTeamCount(); ++allyTeam) {
		lua_pushnumber(L, static_cast<float>(allyTeam));
		// Ally team 0 is stored at place 1, so ipairs visits all of them.
		lua_rawseti(L, -2, allyTeam + 1);
	}
	return 1;
}

int GetAllyTeamInfo(lua_State* L)
{
	// Reads the last argument, so any arguments before it are ignored.
	const int allyTeam = luaL_checkint(L, lua_gettop(L));
	if (!teamHandler.ValidAllyTeam(allyTeam))
		return 0;
	PushStringMap(L, teamHandler.GetAllyTeam(allyTeam)->customValues);
	return 1;
}

int AreTeamsAllied(lua_State* L)
{
	// Counted from the top of the stack: the last two arguments are compared. The checks push
	// nothing, so -2 still names the first of the pair in the next line.
	const int second = luaL_checkint(L, -1);
	const int first = luaL_checkint(L, -2);
	if (!teamHandler.ValidTeam(first) || !teamHandler.ValidTeam(second))
		return 0;
	// Alliances are one-way: the second team's ally team decides.
	return PushGameBool(L, teamHandler.IsAlly(teamHandler.AllyTeamOf(second), teamHandler.AllyTeamOf(first)));
}

int GetRadarErrorParams(lua_State* L)
{
	// There is no type check, so a missing or non-numeric argument reads as ally team 0.
	const int allyTeam = static_cast<int>(lua_tointeger(L, 1));
	if (losHandler == nullptr || !losHandler->IsValidAllyTeam(allyTeam))
		return 0;
	const bool allied = LuaUtils::IsAlliedAllyTeam(L, allyTeam);
	// A caller who is not allied gets the base size in place of the ally team's current one, and
	// so cannot learn how good its radar is.
	lua_pushnumber(L, allied ? losHandler->radarErrorSizes[static_cast<size_t>(allyTeam)]
	                         : losHandler->baseRadarErrorSize);
	lua_pushnumber(L, losHandler->baseRadarErrorSize);
	lua_pushnumber(L, losHandler->baseRadarErrorMult);
	return 3;
}

int GetTeamInfo(lua_State* L)
{
	const CTeam* team = SilentTeam(L);
	if (team == nullptr)
		return 0;
	// True unless the script passes false, which spares building the table of custom values and
	// gives 7 results instead of 8.
	const bool withKeys = luaL_TarnelOpt<bool>(L, 2, true, "GetTeamInfo");
	lua_pushnumber(L, static_cast<float>(team->teamNum));
	lua_pushnumber(L, static_cast<float>(team->leader));
	lua_pushboolean(L, team->isDead ? 1 : 0);
	// FirstAI counts only the AIs the caller may read, so synced and unsynced code can get
	// different answers for the same team.
	lua_pushboolean(L, FirstAI(L, team->teamNum, false) != nullptr ? 1 : 0);
	lua_pushstring(L, team->sideName);
	lua_pushnumber(L, static_cast<float>(teamHandler.AllyTeamOf(team->teamNum)));
	lua_pushnumber(L, team->incomeMultiplier);
	if (!withKeys)
		return 7;
	PushStringMap(L, team->customValues);
	return 8;
}

int GetTeamAllyTeamID(lua_State* L)
{
	const CTeam* team = SilentTeam(L);
	return (team == nullptr) ? 0 : PushNumber(L, static_cast<float>(teamHandler.AllyTeamOf(team->teamNum)));
}

int GetAIInfo(lua_State* L)
{
	const CTeam* team = SilentTeam(L);
	if (team == nullptr)
		return 0;
	std::vector<size_t> ids = skirmishAIHandler.GetSkirmishAIsInTeam(team->teamNum);
	// Works on the local list only. After this, front() is the first AI the caller may read, the
	// same choice FirstAI makes by its order.
	std::erase_if(ids, [L](size_t id) { return !ReadableAI(L, id); });
	if (ids.empty())
		return 0;
	const SkirmishAIData& ai = *skirmishAIHandler.GetSkirmishAI(ids.front());
	lua_pushnumber(L, static_cast<float>(ids.front()));
	lua_pushlstring(L, ai.name.data(), ai.name.size());
	lua_pushnumber(L, static_cast<float>(ai.hostPlayer));
	// The next branch depends on which player sits at this machine and would differ between
	// clients, so synced code gets fixed texts and an empty table before reaching it. Each branch
	// pushes three values, which keeps the total at 6.
	if (LuaSyncedArgs::Access(L).synced) {
		lua_pushstring(L, "SYNCED_NOSHORTNAME");
		lua_pushstring(L, "SYNCED_NOVERSION");
		lua_newtable(L);
	} else if (ai.hostPlayer == LuaSyncedGameState::LocalPlayer()) {
		lua_pushlstring(L, ai.shortName.data(), ai.shortName.size());
		lua_pushlstring(L, ai.version.data(), ai.version.size());
		PushStringMap(L, ai.options);
	} else {
		lua_pushstring(L, "UNKNOWN");
		lua_pushstring(L, "UNKNOWN");
		lua_newtable(L);
	}
	return 6;
}

// Gives the short name of the team's first Lua AI that the caller may read, or nothing if it has
// none. An unknown team raises an error.
int GetTeamLuaAI(lua_State* L)
{
	const CTeam* team = CheckedTeam(L, __func__);
	const SkirmishAIData* ai = FirstAI(L, team->teamNum, true);
	if (ai == nullptr)
		return 0;
	lua_pushlstring(L, ai->shortName.data(), ai->shortName.size());
	return 1;
}

int GetTeamStartPosition(lua_State* L)
{
	const CTeam* team = CheckedTeam(L, __func__);
	if (!LuaUtils::IsAlliedTeam(L, team->teamNum))
		return 0;
	const float3& pos = team->startPos;
	lua_pushnumber(L, pos.x);
	lua_pushnumber(L, pos.y);
	lua_pushnumber(L, pos.z);
	// A position at the origin, to within 0.0001, counts as not chosen yet. The coordinates are
	// returned even then; the fourth result tells whether to use them.
	const bool unset = pos.equals(ZeroVector, float3(0.0001f, 0.0001f, 0.0001f));
	lua_pushboolean(L, (!unset && pos.IsInBounds()) ? 1 : 0);
	return 4;
}

int GetMapStartPositions(lua_State* L)
{
	// The map is parsed anew on each call, so scripts do better to keep the result.
	MapParser parser(gameSetup->MapFileName());
	if (!parser.IsValid())
		luaL_error(L, "GetMapStartPositions(): %s", parser.GetErrorLog().c_str());
	lua_createtable(L, MAX_TEAMS, 0);
	// Stops at the first team without a position, so positions after a gap are not reported.
	for (int team = 0; team < MAX_TEAMS; ++team) {
		float3 pos;
		if (!parser.GetStartPos(team, pos))
			break;
		lua_createtable(L, 3, 0);
		lua_pushnumber(L, pos.x);
		lua_rawseti(L, -2, 1);
		lua_pushnumber(L, pos.y);
		lua_rawseti(L, -2, 2);
		lua_pushnumber(L, pos.z);
		lua_rawseti(L, -2, 3);
		// The key is the team number itself, starting at 0, unlike the 1-based team lists. A loop
		// with ipairs therefore begins at team 1.
		lua_rawseti(L, -2, team);
	}
	return 1;
}

int GetTeamResources(lua_State* L)
{
	const CTeam* team = CheckedTeam(L, __func__);
	if (!LuaUtils::IsAlliedTeam(L, team->teamNum))
		return 0;
	// Read after the alliance test, so for a team that is not allied even a bad resource name
	// gives no result instead of an error.
	const int r = ResourceIndex(L, 2);
	if (r < 0)
		return 0;
	// Results by position: current amount, storage, pull, income, expense, share, sent, received,
	// excess. The return count below must match the number of packs listed here.
	for (const SResourcePack* pack : {&team->res, &team->resStorage, &team->resPrevPull, &team->resPrevIncome,
	                                  &team->resPrevExpense, &team->resShare, &team->resPrevSent,
	                                  &team->resPrevReceived, &team->resPrevExcess})
		lua_pushnumber(L, PackHalf(*pack, r));
	return 9;
}

int GetTeamMaxUnits(lua_State* L)
{
	const CTeam* team = CheckedTeam(L, __func__);
	lua_pushnumber(L, static_cast<float>(team->maxUnits));
	// The limit is open to everyone; the current unit count is added for allied readers only.
	if (!LuaUtils::IsAlliedTeam(L, team->teamNum))
		return 1;
	lua_pushnumber(L, static_cast<float>(team->numUnits));
	return 2;
}

int GetTeamUnitStats(lua_State* L)
{
	const TeamStatistics* s = StatsFor(L, CheckedTeam(L, __func__));
	if (s == nullptr)
		return 0;
	// Results by position: killed, died, captured, lost to capture, received, sent. The number of
	// units produced appears only in the history records.
	for (const int value : {s->unitsKilled, s->unitsDied, s->unitsCaptured, s->unitsOutCaptured, s->unitsReceived,
	                        s->unitsSent})
		lua_pushnumber(L, static_cast<float>(value));
	return 6;
}

int GetTeamResourceStats(lua_State* L)
{
	const TeamStatistics* s = StatsFor(L, CheckedTeam(L, __func__));
	if (s == nullptr)
		return 0;
	const int r = ResourceIndex(L, 2);
	if (r < 0)
		return 0;
	const bool metal = (r == 0);
	// Used, produced, excess, received, sent, all for the one resource asked for.
	lua_pushnumber(L, metal ? s->metalUsed : s->energyUsed);
	lua_pushnumber(L, metal ? s->metalProduced : s->energyProduced);
	lua_pushnumber(L, metal ? s->metalExcess : s->energyExcess);
	lua_pushnumber(L, metal ? s->metalReceived : s->energyReceived);
	lua_pushnumber(L, metal ? s->metalSent : s->energySent);
	return 5;
}

int GetTeamDamageStats(lua_State* L)
{
	const TeamStatistics* s = StatsFor(L, CheckedTeam(L, __func__));
	if (s == nullptr)
		return 0;
	lua_pushnumber(L, s->damageDealt);
	lua_pushnumber(L, s->damageReceived);
	return 2;
}

// With only a team it returns the number of records. With a start, or a start and an end, both
// 1-based and inclusive, it returns a list of records. Of 10 records, arguments 3 and 5 read
// indexes 2 to 4 and store them at places 1 to 3.
int GetTeamStatsHistory(lua_State* L)
{
	const CTeam* team = CheckedTeam(L, __func__);
	// Called for its permission test only; the figures come from the history below.
	if (StatsFor(L, team) == nullptr)
		return 0;
	const std::vector<TeamStatistics>& history = team->statHistory;
	const int n = static_cast<int>(history.size());
	if (lua_gettop(L) <= 1)
		return PushNumber(L, static_cast<float>(n));
	// 1-based arguments; clamped before the step down so the lowest int cannot wrap.
	const int start = lua_isnumber(L, 2) ? std::max(1, std::min(lua_tointeger(L, 2), n)) - 1 : 0;
	// Without an end, just the start record is returned.
	const int end = lua_isnumber(L, 3) ? std::max(1, std::min(lua_tointeger(L, 3), n)) - 1 : start;
	lua_createtable(L, std::max(0, end - start), 0);
	// With no records both bounds clamp to 0, so the test of n is what keeps the loop from reading
	// an empty vector. A reversed range gives an empty table.
	if (n == 0 || end < start)
		return 1;
	for (int i = start; i <= end; ++i) {
		// The last record is dated with the present frame in place of its stored one; the earlier
		// ones keep theirs.
		const bool current = (i == n - 1);
		const int frame = current ? std::max(0, gs->frameNum) : history[static_cast<size_t>(i)].frame;
		PushStatsRecord(L, history[static_cast<size_t>(i)], frame);
		lua_rawseti(L, -2, i - start + 1);
	}
	return 1;
}

// Expects the API table on top of the stack and leaves it there. A function is reachable from
// scripts only if it is listed here; the map and mod option readers come from LuaSyncedRead.
bool PushEntries(lua_State* L)
{
	const SReadGameEntry entries[] = {
	    {"IsCheatingEnabled", IsCheatingEnabled},
	    {"IsGodModeEnabled", IsGodModeEnabled},
	    {"IsDevLuaEnabled", IsDevLuaEnabled},
	    {"IsEditDefsEnabled", IsEditDefsEnabled},
	    {"IsNoCostEnabled", IsNoCostEnabled},
	    {"GetGlobalLos", GetGlobalLos},
	    {"AreHelperAIsEnabled", AreHelperAIsEnabled},
	    {"FixedAllies", FixedAllies},
	    {"IsGameOver", IsGameOver},
	    {"GetGaiaTeamID", GetGaiaTeamID},
	    {"GetGameFrame", GetGameFrame},
	    {"GetGameSeconds", GetGameSeconds},
	    {"GetMapOption", LuaSyncedRead::GetMapOption},
	    {"GetMapOptions", LuaSyncedRead::GetMapOptions},
	    {"GetModOption", LuaSyncedRead::GetModOption},
	    {"GetModOptions", LuaSyncedRead::GetModOptions},
	    {"GetSideData", GetSideData},
	    {"GetAllyTeamStartBox", GetAllyTeamStartBox},
	    {"GetTeamStartPosition", GetTeamStartPosition},
	    {"GetMapStartPositions", GetMapStartPositions},
	    {"GetTeamList", GetTeamList},
	    {"GetAllyTeamList", GetAllyTeamList},
	    {"GetAIInfo", GetAIInfo},
	    {"GetTeamInfo", GetTeamInfo},
	    {"GetTeamAllyTeamID", GetTeamAllyTeamID},
	    {"GetTeamResources", GetTeamResources},
	    {"GetTeamUnitStats", GetTeamUnitStats},
	    {"GetTeamResourceStats", GetTeamResourceStats},
	    {"GetTeamDamageStats", GetTeamDamageStats},
	    {"GetTeamStatsHistory", GetTeamStatsHistory},
	    {"GetTeamLuaAI", GetTeamLuaAI},
	    {"GetTeamMaxUnits", GetTeamMaxUnits},
	    {"GetAllyTeamInfo", GetAllyTeamInfo},
	    {"AreTeamsAllied", AreTeamsAllied},
	    {"GetRadarErrorParams", GetRadarErrorParams},
	};
	for (const SReadGameEntry& entry : entries) {
		lua_pushstring(L, entry.name);
		lua_pushcfunction(L, entry.func);
		// Pops the name and the function, so the table is at -3 again for the next entry.
		lua_rawset(L, -3);
	}
	return true;
}
} // namespace LuaSyncedReadGame
