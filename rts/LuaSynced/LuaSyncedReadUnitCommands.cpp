// The command, factory and build reads of the synced Lua API. A factory's unit
// queue is the list of orders its new units receive; its own command queue is
// its build queue.
#include "LuaSynced/LuaSyncedReadUnitCommands.h"

#include "LuaSynced/LuaPathFinder.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {
using LuaSyncedUnitArgs::SKeyArg;

// Each deprecated use is reported once per program.
bool warnedUnitQueueCount = false;
// Set by the first GetCommandQueue call, whatever its arguments; the count-style flags are latched
// separately, so one call can log two different reports.
bool warnedCommandQueue = false;
bool warnedFactoryQueueCount = false;

// GetUnitCommands and GetCommandQueue share this text and one flag, so whichever is first called
// in the old count style silences the report for both.
constexpr const char* UnitQueueCountWarning =
    "This game is issuing `Tarnel.GetUnitCommands(unitId, 0)`, `Tarnel.GetCommandQueue(unitId, 0)` or passing a third "
    "argument to these functions. This usage is deprecated, please use `Tarnel.GetUnitCommandCount(unitId)` instead or "
    "fix some underlying bug.";
constexpr const char* FactoryQueueCountWarning =
    "This game is issuing `Tarnel.GetFactoryCommands(unitId, 0)`, or passing a third argument. This usage is "
    "deprecated, please use `Tarnel.GetFactoryCommandCount(unitId)` instead or fix some underlying bug.";

// The flag comes in by reference and is latched before logging, so each caller keeps its own
// once-only state. The text goes through "%s", so a percent sign in it is never read as a format.
void WarnOnce(bool& warned, const char* text)
{
	if (warned)
		return;
	warned = true;
	LOG_L(L_DEPRECATED, "%s", text);
}

// A null unit, a null command AI and any other kind of AI all end as null, because dynamic_cast of
// a null pointer gives null. Callers need only one test.
const CFactoryCAI* FactoryCAIOf(const CUnit* unit)
{
	return (unit != nullptr) ? dynamic_cast<const CFactoryCAI*>(unit->commandAI) : nullptr;
}

/// The unit's queue of orders: a factory's orders for the units it builds, else its own.
const CCommandQueue* UnitQueue(const CUnit* unit)
{
	// The AI must be checked here because the last return takes the address of a member inside it.
	// Callers turn the null into zero Lua results.
	if (unit == nullptr || unit->commandAI == nullptr)
		return nullptr;
	if (const CFactoryCAI* factory = FactoryCAIOf(unit))
		return &factory->newUnitCommands;
	return &unit->commandAI->commandQue;
}

// Unlike UnitQueue this has no fallback: a unit without a factory AI gives null, so the factory
// reads return nothing for it instead of its own orders.
const CCommandQueue* FactoryQueue(const CUnit* unit)
{
	const CFactoryCAI* factory = FactoryCAIOf(unit);
	return (factory != nullptr) ? &factory->commandQue : nullptr;
}

/// The queue as tables of at most count commands (all for a negative count), or its length
/// when count is 0 or the flag of argument 3 is false, with the deprecation report.
int PushQueueOrLength(lua_State* L, const CCommandQueue& queue, bool& warned, const char* warning, const char* caller)
{
	// Argument 2 is required and raises a Lua error when it is not a number. With 7 commands
	// queued, a count of -1 gives 7 tables, 3 gives at most 3, and 0 gives the number 7; a false
	// third argument gives 7 whatever the count.
	const int count = luaL_checkint(L, 2);
	const bool asTables = luaL_TarnelOpt<bool>(L, 3, true, caller);
	if (count != 0 && asTables) {
		// A negative count becomes UINT_MAX, so the limit never cuts the queue short.
		LuaSyncedCtrl::PushCommandQueue(L, queue, (count < 0) ? UINT_MAX : static_cast<unsigned>(count));
		return 1;
	}
	WarnOnce(warned, warning);
	lua_pushnumber(L, static_cast<float>(queue.size()));
	return 1;
}

// The caller's name is passed down because __func__ in here would name this helper, not the
// function the script called. The queue is looked up first, so without one the call returns
// nothing before argument 2 is checked.
int UnitCommands(lua_State* L, const char* caller)
{
	const CCommandQueue* queue = UnitQueue(LuaSyncedRead::ParseAllyUnit(L, caller, 1));
	return (queue == nullptr) ? 0 : PushQueueOrLength(L, *queue, warnedUnitQueueCount, UnitQueueCountWarning, caller);
}

int GetUnitCommands(lua_State* L)
{
	return UnitCommands(L, __func__);
}

int GetCommandQueue(lua_State* L)
{
	// Reported before the unit is parsed, so even a call that returns nothing counts as a
	// deprecated use.
	WarnOnce(warnedCommandQueue, "Tarnel.GetCommandQueue is deprecated, please use "
	                             "Tarnel.GetUnitCommands/Tarnel.GetUnitCommandCount instead.");
	return UnitCommands(L, __func__);
}

// Picks its queue through UnitQueue exactly as GetUnitCommands does, so for a factory it counts
// the orders given to new units, not the build queue.
int GetUnitCommandCount(lua_State* L)
{
	const CCommandQueue* queue = UnitQueue(LuaSyncedRead::ParseAllyUnit(L, __func__, 1));
	if (queue == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(queue->size()));
	return 1;
}

int GetUnitCurrentCommand(lua_State* L)
{
	const CCommandQueue* queue = UnitQueue(LuaSyncedRead::ParseAllyUnit(L, __func__, 1));
	if (queue == nullptr)
		return 0;
	// 1 is the front; 0 and below count back from the end (-1 the last).
	const int64_t index = luaL_TarnelOpt<int>(L, 2, 1, __func__);
	// The length is made signed so that a negative position stays negative and fails the range
	// test; unsigned arithmetic would wrap it round.
	const int64_t length = static_cast<int64_t>(queue->size());
	// With 5 commands, index 1 gives position 0, -1 gives 4 and -5 gives 0. Index 0 gives 5, one
	// past the end, so it returns nothing, as do 6 and -6. In 64 bits even the smallest int cannot
	// overflow the sum.
	const int64_t position = (index >= 1) ? index - 1 : length + index;
	if (position < 0 || position >= length)
		return 0;
	const Command& cmd = (*queue)[static_cast<size_t>(position)];
	lua_pushnumber(L, static_cast<float>(cmd.GetID()));
	lua_pushnumber(L, static_cast<float>(cmd.GetOpts()));
	lua_pushnumber(L, static_cast<float>(cmd.GetTag()));
	// Parameters follow id, options and tag as separate results, so the number of results varies:
	// a command with 3 parameters returns 6 values.
	for (unsigned i = 0; i < cmd.GetNumParams(); ++i)
		lua_pushnumber(L, cmd.GetParam(i));
	return 3 + static_cast<int>(cmd.GetNumParams());
}

int GetFactoryCommands(lua_State* L)
{
	const CCommandQueue* queue = FactoryQueue(LuaSyncedRead::ParseAllyUnit(L, __func__, 1));
	if (queue == nullptr)
		return 0;
	return PushQueueOrLength(L, *queue, warnedFactoryQueueCount, FactoryQueueCountWarning, __func__);
}

int GetFactoryCommandCount(lua_State* L)
{
	const CCommandQueue* queue = FactoryQueue(LuaSyncedRead::ParseAllyUnit(L, __func__, 1));
	if (queue == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(queue->size()));
	return 1;
}

/// Stores {[-id] = length} as the next array entry of the table below it.
void StoreRun(lua_State* L, int32_t id, int length, int& entries)
{
	// The inner table goes on top of the list. The rawset pops the key and value and the rawseti
	// pops the table, so the list is on top again for the next call. The count is raised before
	// use, which puts the first run at index 1.
	lua_createtable(L, 0, 1);
	// Build orders carry negative ids, so negating gives a positive key: id -42 seen 3 times
	// becomes {[42] = 3}. When all commands are counted, an id of 40 gets the key -40.
	lua_pushnumber(L, -static_cast<float>(id));
	lua_pushnumber(L, static_cast<float>(length));
	lua_rawset(L, -3);
	lua_rawseti(L, -2, ++entries);
}

// Run-length counts of the build queue. For ids -5, -5, -7, -5 and a limit of 2 the result is {[5]
// = 2}, {[7] = 1} with n = 2: the last -5 would open a third run, so the walk stops there. A limit
// of 0 gives an empty list with n = 0.
int GetFactoryCounts(lua_State* L)
{
	const CCommandQueue* queue = FactoryQueue(LuaSyncedRead::ParseAllyUnit(L, __func__, 1));
	if (queue == nullptr)
		return 0;
	int limit = luaL_TarnelOpt<int>(L, 2, -1, __func__);
	const bool allCommands = luaL_TarnelOpt<bool>(L, 3, false, __func__);
	// There can be no more runs than commands, so the queue's size serves as "no limit".
	if (limit < 0)
		limit = static_cast<int>(queue->size());

	lua_newtable(L);
	int entries = 0;
	int32_t runID = 0;
	int runLength = 0;
	for (const Command& cmd : *queue) {
		// Skipped commands do not end a run: -5, 0, -5 counts as one run of 2 by default, but as
		// three runs when all commands are asked for.
		if (!allCommands && cmd.GetID() >= 0)
			continue;
		// A run length of 0, not a run id of 0, means that no run is open, since 0 can be a
		// command's id when all commands are counted.
		if (runLength > 0 && cmd.GetID() == runID) {
			++runLength;
			continue;
		}
		// A new run: the one in progress is kept, and the walk ends when a new run would
		// pass the limit.
		if (runLength > 0)
			StoreRun(L, runID, runLength, entries);
		// Cleared before the limit test so that, after the break, the store below the loop does
		// not add the finished run a second time.
		runLength = 0;
		if (entries >= limit)
			break;
		runID = cmd.GetID();
		runLength = 1;
	}
	// The loop stores a run only when the next one begins, so the last run is still open here. An
	// empty queue leaves nothing to store.
	if (runLength > 0)
		StoreRun(L, runID, runLength, entries);
	// n counts the stored runs, not the commands in them.
	LuaPushNamedNumber(L, "n", static_cast<float>(entries));
	return 1;
}

int GetFactoryBuggerOff(lua_State* L)
{
	// One cast covers both failures: no unit and a unit that is not a factory each return nothing.
	const auto* factory = dynamic_cast<const CFactory*>(LuaSyncedRead::ParseUnit(L, __func__, 1));
	if (factory == nullptr)
		return 0;
	lua_pushboolean(L, factory->boPerform ? 1 : 0);
	lua_pushnumber(L, factory->boOffset);
	lua_pushnumber(L, factory->boRadius);
	lua_pushnumber(L, static_cast<float>(factory->boRelHeading));
	lua_pushboolean(L, factory->boSherical ? 1 : 0);
	lua_pushboolean(L, factory->boForced ? 1 : 0);
	return 6;
}

// Differs from GetRealBuildQueue only in the flag handed to PushBuildQueue, which also decides how
// many results there are.
int GetFullBuildQueue(lua_State* L)
{
	return LuaSyncedCtrl::PushBuildQueue(L, false, __func__);
}

int GetRealBuildQueue(lua_State* L)
{
	return LuaSyncedCtrl::PushBuildQueue(L, true, __func__);
}

// Arguments 2 and 3 are an inclusive range counted from 1. With 10 descriptions, (3, 5) returns
// three, (3) returns one, and no number in argument 2 returns all ten, even if argument 3 is
// given.
int GetUnitCmdDescs(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitTyped);
	if (unit == nullptr || unit->commandAI == nullptr)
		return 0;
	const std::vector<const SCommandDescription*>& descs = unit->commandAI->GetPossibleCommands();
	const int64_t count = static_cast<int64_t>(descs.size());
	int64_t first = 0;
	int64_t last = count - 1;
	// An empty list must skip this block: std::clamp is undefined when its upper bound, here -1,
	// is below its lower bound. Left at first 0 and last -1, it gives an empty table.
	if (count > 0 && lua_gettop(L) >= 2 && lua_isnumber(L, 2)) {
		// Out-of-range positions move to the nearest end: of 10 descriptions, 0 selects the first
		// and 50 the tenth. The 64-bit 1 keeps the subtraction from overflowing for the smallest
		// int.
		first = std::clamp<int64_t>(LuaSyncedUnitArgs::ToInt(L, 2) - int64_t{1}, 0, count - 1);
		last = first;
		if (lua_gettop(L) > 2 && lua_isnumber(L, 3))
			last = std::clamp<int64_t>(LuaSyncedUnitArgs::ToInt(L, 3) - int64_t{1}, 0, count - 1);
	}
	// A reversed range such as (5, 3) would give a size of -1; it is raised to 0 and the loop does
	// not run, so the result is an empty table.
	lua_createtable(L, static_cast<int>(std::max<int64_t>(last - first + 1, 0)), 0);
	for (int64_t i = first; i <= last; ++i) {
		LuaUtils::PushCommandDesc(L, *descs[static_cast<size_t>(i)]);
		// Result indices restart at 1, so for the range (3, 5) the third description is entry 1.
		lua_rawseti(L, -2, static_cast<int>(i - first + 1));
	}
	return 1;
}

int FindUnitCmdDesc(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitTyped);
	if (unit == nullptr || unit->commandAI == nullptr)
		return 0;
	const int cmdID = luaL_checkint(L, 2);
	const std::vector<const SCommandDescription*>& descs = unit->commandAI->GetPossibleCommands();
	// The first match wins if an id occurs twice. The index counts from 1, so it can be passed
	// straight to GetUnitCmdDescs as its second argument.
	for (size_t i = 0; i < descs.size(); ++i) {
		if (descs[i]->id == cmdID) {
			lua_pushnumber(L, static_cast<float>(i + 1));
			return 1;
		}
	}
	return 0;
}

/// The nano piece cache of an allied builder, else of an allied factory; null for others.
const NanoPieceCache* NanoPiecesOf(lua_State* L, const char* caller)
{
	// A null unit needs no test of its own, as both casts turn it into null. The returned pointer
	// refers to a member of the unit, so use it within the call and do not keep it.
	const CUnit* unit = LuaSyncedRead::ParseAllyUnit(L, caller, 1);
	if (const auto* builder = dynamic_cast<const CBuilder*>(unit))
		return &builder->nanoPieceCache;
	if (const auto* factory = dynamic_cast<const CFactory*>(unit))
		return &factory->nanoPieceCache;
	return nullptr;
}

int GetUnitCurrentBuildPower(lua_State* L)
{
	const NanoPieceCache* cache = NanoPiecesOf(L, __func__);
	if (cache == nullptr)
		return 0;
	// std::popcount accepts only unsigned types, hence the cast. The result is the number of set
	// bits divided by 15: 3 bits give 0.2 and 15 give 1.
	const int frames = std::popcount(static_cast<uint32_t>(cache->GetCurBuildPowerMask()));
	lua_pushnumber(L, static_cast<float>(frames) / 15.0f);
	return 1;
}

int GetUnitNanoPieces(lua_State* L)
{
	const NanoPieceCache* cache = NanoPiecesOf(L, __func__);
	// A unit with no pieces returns nothing rather than an empty table, so scripts see nil in both
	// cases.
	if (cache == nullptr || cache->GetNanoPieces().empty())
		return 0;
	const std::vector<int>& pieces = cache->GetNanoPieces();
	lua_createtable(L, static_cast<int>(pieces.size()), 0);
	for (size_t i = 0; i < pieces.size(); ++i) {
		// Piece numbers are shifted up by one for Lua: a stored 0 is reported as 1.
		lua_pushnumber(L, static_cast<float>(pieces[i] + 1));
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 1;
}

// Null for an unreadable unit and for anything but a builder; factories are not accepted here,
// unlike in NanoPiecesOf.
const CBuilder* AlliedBuilder(lua_State* L, const char* caller)
{
	return dynamic_cast<const CBuilder*>(LuaSyncedRead::ParseAllyUnit(L, caller, 1));
}

int GetUnitBuildParams(lua_State* L)
{
	const CBuilder* builder = AlliedBuilder(L, __func__);
	if (builder == nullptr)
		return 0;
	SKeyArg name;
	name.text = luaL_checklstring(L, 2, nullptr);
	// The name ends at its first zero byte.
	name.length = std::strlen(name.text);
	// The hash covers the same bytes as the stored length, so it has to follow the strlen, and all
	// three fields must be set before the first Is.
	name.hash = Djb2Hash(name.text, name.length);
	if (name.Is("buildRange") || name.Is("buildDistance")) {
		lua_pushnumber(L, builder->buildDistance);
		return 1;
	}
	if (name.Is("buildRange3D")) {
		lua_pushboolean(L, builder->range3D ? 1 : 0);
		return 1;
	}
	// An unknown name is not an error; the script just gets no value.
	return 0;
}

int GetUnitInBuildStance(lua_State* L)
{
	const CBuilder* builder = AlliedBuilder(L, __func__);
	if (builder == nullptr)
		return 0;
	lua_pushboolean(L, builder->inBuildStance ? 1 : 0);
	return 1;
}

int GetUnitBuildFacing(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitInLos);
	if (unit == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(unit->buildFacing));
	return 1;
}

/// Task code and target of the unit being built: the negative definition id while it is
/// still being built, else repair (40).
int PushBuildTask(lua_State* L, const CUnit& buildee)
{
	const float code = buildee.beingBuilt ? -static_cast<float>(buildee.unitDef->id) : static_cast<float>(CMD_REPAIR);
	lua_pushnumber(L, code);
	lua_pushnumber(L, static_cast<float>(buildee.id));
	return 2;
}

/// The object-id form of a feature: its id after every unit id.
float FeatureTargetID(const CSolidObject& feature)
{
	// The offset keeps features apart from units in one number: with room for 32000 units, feature
	// 7 is reported as 32007.
	return static_cast<float>(feature.id + unitHandler->MaxUnits());
}

// The order of the tests is the priority: the first target that is set decides the task. A builder
// with none of them returns nothing.
int BuilderTask(lua_State* L, const CBuilder& b)
{
	if (b.curBuild != nullptr)
		return PushBuildTask(L, *b.curBuild);
	if (b.curCapture != nullptr) {
		lua_pushnumber(L, static_cast<float>(CMD_CAPTURE));
		lua_pushnumber(L, static_cast<float>(b.curCapture->id));
		return 2;
	}
	if (b.curResurrect != nullptr) {
		lua_pushnumber(L, static_cast<float>(CMD_RESURRECT));
		lua_pushnumber(L, FeatureTargetID(*b.curResurrect));
		return 2;
	}
	if (b.curReclaim != nullptr) {
		lua_pushnumber(L, static_cast<float>(CMD_RECLAIM));
		// The reclaim target may be a unit or a feature, and only the flag tells which; a
		// feature's plain id would read as some unit's.
		lua_pushnumber(L, b.reclaimingUnit ? static_cast<float>(b.curReclaim->id) : FeatureTargetID(*b.curReclaim));
		return 2;
	}
	// Ground work has no target object, so this is the one task returning a single value.
	if (b.helpTerraform != nullptr || b.terraforming) {
		lua_pushnumber(L, static_cast<float>(CMD_RESTORE));
		return 1;
	}
	return 0;
}

int GetUnitWorkerTask(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitInLos);
	// A builder is answered entirely by BuilderTask, even when idle. A factory has only its build
	// to report.
	if (const auto* builder = dynamic_cast<const CBuilder*>(unit))
		return BuilderTask(L, *builder);
	if (const auto* factory = dynamic_cast<const CFactory*>(unit); factory != nullptr && factory->curBuild != nullptr)
		return PushBuildTask(L, *factory->curBuild);
	return 0;
}

// The target is reported whether or not it is finished, so a builder repairing a complete unit
// also counts as building; GetUnitWorkerTask tells the two apart.
int GetUnitIsBuilding(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseAllyUnit(L, __func__, 1);
	const CUnit* buildee = nullptr;
	if (const auto* builder = dynamic_cast<const CBuilder*>(unit))
		buildee = builder->curBuild;
	else if (const auto* factory = dynamic_cast<const CFactory*>(unit))
		buildee = factory->curBuild;
	if (buildee == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(buildee->id));
	return 1;
}

int GetUnitEffectiveBuildRange(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitInLos);
	const auto* cai = (unit != nullptr) ? dynamic_cast<const CBuilderCAI*>(unit->commandAI) : nullptr;
	if (cai == nullptr)
		return 0;
	// Without a definition the range is asked for a target of radius 0.
	if (lua_isnoneornil(L, 2)) {
		lua_pushnumber(L, cai->GetBuildRange(0.0f));
		return 1;
	}
	const int defID = luaL_checkint(L, 2);
	// Ids of 0 or less never reach the handler and end in the same error as unknown ones.
	// luaL_error does not return, so the definition is not null below it.
	const UnitDef* def = (defID > 0) ? unitDefHandler->GetUnitDefByID(defID) : nullptr;
	if (def == nullptr)
		luaL_error(L, "Nonexistent buildeeDefID %d passed to Tarnel.GetUnitEffectiveBuildRange", defID);
	const S3DModel* model = def->LoadModel();
	if (model == nullptr)
		return 0;
	// A negative model radius is raised to 0 so that it cannot shorten the range.
	lua_pushnumber(L, cai->GetBuildRange(std::max(model->radius, 0.0f)));
	return 1;
}

int GetUnitEstimatedPath(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseAllyUnit(L, __func__, 1);
	// Only ground movement has a path id; any other move type returns nothing.
	const auto* mt = (unit != nullptr) ? dynamic_cast<const CGroundMoveType*>(unit->moveType) : nullptr;
	return (mt != nullptr) ? LuaPathFinder::PushPathNodes(L, mt->pathID) : 0;
}

int GetUnitBuildeeRadius(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitTyped);
	if (unit == nullptr)
		return 0;
	lua_pushnumber(L, unit->buildeeRadius);
	return 1;
}
} // namespace

namespace LuaSyncedReadUnitCommands {
void PushEntries(lua_State* L)
{
	// Most error texts take their name from __func__, so a function should keep the same name as
	// its string here for a message to match what the script called.
	const LuaSyncedArgs::SFunction entries[] = {
	    {"GetUnitCommands", GetUnitCommands},
	    {"GetCommandQueue", GetCommandQueue},
	    {"GetUnitCommandCount", GetUnitCommandCount},
	    {"GetUnitCurrentCommand", GetUnitCurrentCommand},
	    {"GetFactoryCommands", GetFactoryCommands},
	    {"GetFactoryCommandCount", GetFactoryCommandCount},
	    {"GetFactoryCounts", GetFactoryCounts},
	    {"GetFactoryBuggerOff", GetFactoryBuggerOff},
	    {"GetFullBuildQueue", GetFullBuildQueue},
	    {"GetRealBuildQueue", GetRealBuildQueue},
	    {"GetUnitCmdDescs", GetUnitCmdDescs},
	    {"FindUnitCmdDesc", FindUnitCmdDesc},
	    {"GetUnitCurrentBuildPower", GetUnitCurrentBuildPower},
	    {"GetUnitBuildParams", GetUnitBuildParams},
	    {"GetUnitInBuildStance", GetUnitInBuildStance},
	    {"GetUnitNanoPieces", GetUnitNanoPieces},
	    {"GetUnitBuildFacing", GetUnitBuildFacing},
	    {"GetUnitBuildeeRadius", GetUnitBuildeeRadius},
	    {"GetUnitEstimatedPath", GetUnitEstimatedPath},
	    {"GetUnitWorkerTask", GetUnitWorkerTask},
	    {"GetUnitIsBuilding", GetUnitIsBuilding},
	    {"GetUnitEffectiveBuildRange", GetUnitEffectiveBuildRange},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
} // namespace LuaSyncedReadUnitCommands
