// The control table's orders and command menus: the six order functions, the
// finishing of a command, the command description edits and unit tooltips,
// and the command and build queue tables the read functions show.
#include "LuaSynced/LuaSyncedCtrl.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitToolTipMap.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {
using LuaSyncedCtrlState::MaxDepth;

// Raises a Lua error when argument 1 names no usable unit. luaL_error does not return, so callers
// use the result without a null test.
CUnit* ParseRequiredUnit(lua_State* L, const char* caller)
{
	CUnit* unit = LuaSyncedCtrl::ParseUnit(L, caller, 1);
	if (unit == nullptr)
		luaL_error(L, "[%s] invalid unitID", caller);
	return unit;
}

/// The ids of argument 1 as a map (keys) or an array (number values); they are only ids here:
/// each delivery resolves and tests its unit again, since earlier deliveries run call-ins.
std::vector<int> ParseUnitIds(lua_State* L, const char* caller, bool isMap)
{
	// The flag picks only the wording here; both forms need a table as argument 1.
	if (!lua_istable(L, 1))
		luaL_error(L, isMap ? "%s(): error parsing unit map" : "%s(): error parsing unit array", caller);
	std::vector<int> ids;
	// The pop at the end of each step removes the value but keeps the key, which lua_next needs to
	// find the following entry.
	for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
		// Entries under non-number keys are skipped in both forms: a map needs the key as its id,
		// an array counts only numbered slots.
		if (lua_type(L, -2) != LUA_TNUMBER)
			continue;
		// The id sits at -2 (the key) for a map and at -1 (the value) for an array.
		const int idIndex = isMap ? -2 : -1;
		if (!isMap && lua_type(L, -1) != LUA_TNUMBER)
			continue;
		// The relative index is turned into an absolute one for ParseUnit. With three arguments
		// plus key and value the top is 5, so -2 gives 4, the key, and -1 gives 5, the value. An
		// id listed twice in an array is kept twice.
		if (LuaSyncedCtrl::ParseUnit(L, caller, lua_gettop(L) + idIndex + 1) != nullptr)
			ids.push_back(lua_tointeger(L, idIndex));
	}
	return ids;
}

/// The unit of the id when it still lives and the caller still controls it.
CUnit* Controllable(lua_State* L, int id)
{
	CUnit* unit = unitHandler->GetUnit(id);
	// The null test must come first, since the other tests read the unit. A dead unit that the
	// handler still returns is refused as well.
	if (unit == nullptr || unit->isDead || unit->commandAI == nullptr || !LuaSyncedCtrl::CanControlTeam(L, unit->team))
		return nullptr;
	return unit;
}

// Uses commandAI without a test, so it may be given only a unit that Controllable has just
// returned.
void Deliver(CUnit* unit, const Command& cmd)
{
	unit->commandAI->GiveCommand(cmd, -1, true, true);
}

// Orders given from inside a delivery's call-ins nest, and inGiveOrder is the counter all order
// functions share. Call this before a guard is taken on that counter; it raises an error at the
// limit instead of going deeper.
void CheckOrderDepth(lua_State* L, const char* caller)
{
	if (CLuaDepthGuard::AtLimit(LuaSyncedCtrlState::Get().inGiveOrder))
		luaL_error(L, "[%s] recursion not permitted, max depth: %d", caller, MaxDepth);
}

/// Delivers `commands` to each listed unit that still passes; the number of units served.
int DeliverToEach(lua_State* L, const std::vector<int>& ids, const std::vector<Command>& commands)
{
	// The guard spans the whole loop, so an order from a call-in of any of these deliveries counts
	// as nested.
	const CLuaDepthGuard guard(LuaSyncedCtrlState::Get().inGiveOrder);
	int count = 0;
	for (const int id : ids) {
		// This first lookup decides whether the entry counts as served; the inner loop repeats it
		// before each command.
		CUnit* unit = Controllable(L, id);
		if (unit == nullptr)
			continue;
		// Each command re-resolves the unit: a call-in of the previous one may have killed it.
		for (const Command& cmd : commands) {
			if ((unit = Controllable(L, id)) != nullptr)
				Deliver(unit, cmd);
		}
		// Counts list entries, not commands: two ids with three commands each give 2. A unit lost
		// after its first command is still counted.
		++count;
	}
	return count;
}

// Shared body of the single-command forms: collect the ids, parse the command, check the depth,
// deliver, and return the number of units served.
int GiveOrderToUnits(lua_State* L, const char* caller, bool isMap)
{
	const std::vector<int> ids = ParseUnitIds(L, caller, isMap);
	// An empty list returns 0 before argument 2 is looked at, so the command is not even parsed
	// then.
	if (ids.empty()) {
		lua_pushnumber(L, 0.0f);
		return 1;
	}
	// The single command becomes a list of one so that DeliverToEach can serve this form as well.
	const std::vector<Command> commands = {LuaUtils::ParseCommand(L, caller, 2)};
	CheckOrderDepth(L, caller);
	lua_pushnumber(L, static_cast<float>(DeliverToEach(L, ids, commands)));
	return 1;
}

// Shared body of the command-array forms. Each unit gets every command, or in pairwise mode the
// unit at position i gets only the command at position i.
int GiveOrderArrayToUnits(lua_State* L, const char* caller, bool isMap)
{
	const std::vector<int> ids = ParseUnitIds(L, caller, isMap);
	std::vector<Command> commands;
	// Parsed before the test for empty lists, so argument 2 is read even when no unit was found,
	// unlike in GiveOrderToUnits.
	LuaUtils::ParseCommandArray(L, caller, 2, commands);
	// Argument 3 is read for arrays only; the keys of a map come in no defined order that commands
	// could be paired with.
	const bool pairwise = !isMap && luaL_TarnelOpt<bool>(L, 3, false, caller);
	if (ids.empty() || commands.empty()) {
		lua_pushnumber(L, 0.0f);
		return 1;
	}
	CheckOrderDepth(L, caller);
	int count = 0;
	if (pairwise) {
		// This branch does not pass through DeliverToEach, so it takes the depth guard itself.
		const CLuaDepthGuard guard(LuaSyncedCtrlState::Get().inGiveOrder);
		// The shorter list ends the pairing: three ids and two commands make two deliveries at
		// most.
		for (size_t i = 0; i < ids.size() && i < commands.size(); ++i) {
			if (CUnit* unit = Controllable(L, ids[i]); unit != nullptr) {
				Deliver(unit, commands[i]);
				++count;
			}
		}
	} else {
		count = DeliverToEach(L, ids, commands);
	}
	lua_pushnumber(L, static_cast<float>(count));
	return 1;
}

// Reads the table on top of the stack from index 1 up to the first value that is neither string
// nor number, and replaces the old contents. {"a", 5, true, "b"} gives "a" and "5"; what follows
// the gap is not read.
void ParseParamsTable(lua_State* L, std::vector<std::string>& params)
{
	params.clear();
	for (int i = 1;; ++i) {
		lua_rawgeti(L, -1, i);
		const int type = lua_type(L, -1);
		if (type != LUA_TSTRING && type != LUA_TNUMBER) {
			// The value that ends the list is popped too, so the caller finds its table on top
			// again.
			lua_pop(L, 1);
			return;
		}
		params.push_back(luaL_tosstring(L, -1));
		lua_pop(L, 1);
	}
}

// Writes only the fields the table names and leaves the others in cd as they were. Insertion
// therefore starts from a default description and editing from a copy of the current one.
void ParseCommandDescription(lua_State* L, int index, SCommandDescription& cd)
{
	if (!lua_istable(L, index))
		luaL_error(L, "Can not parse CommandDescription");
	// The loop pushes keys and values, which would shift a negative index, so it is made absolute
	// first: -1 with a top of 4 becomes 4.
	const int table = (index > 0) ? index : lua_gettop(L) + index + 1;
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		// Skipping other keys also protects the walk: lua_tostring would turn a number key into a
		// string in place and confuse lua_next.
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		const std::string key = lua_tostring(L, -2);
		using LuaUtils::ParseNamedBool, LuaUtils::ParseNamedInt, LuaUtils::ParseNamedString;
		// The chain stops at the first helper that returns true; a key none of them takes falls
		// through to the tests below.
		if (ParseNamedInt(L, key, "id", cd.id) || ParseNamedInt(L, key, "type", cd.type) ||
		    ParseNamedString(L, key, "name", cd.name) || ParseNamedString(L, key, "action", cd.action) ||
		    ParseNamedString(L, key, "tooltip", cd.tooltip) || ParseNamedString(L, key, "texture", cd.iconname) ||
		    ParseNamedString(L, key, "cursor", cd.mouseicon) || ParseNamedBool(L, key, "queueing", cd.queueing) ||
		    ParseNamedBool(L, key, "hidden", cd.hidden) || ParseNamedBool(L, key, "disabled", cd.disabled) ||
		    ParseNamedBool(L, key, "showUnique", cd.showUnique) || ParseNamedBool(L, key, "onlyTexture", cd.onlyTexture))
			continue;
		// A "params" value that is no table is not taken here and ends in the error below.
		if (key == "params" && lua_istable(L, -1)) {
			ParseParamsTable(L, cd.params);
			continue;
		}
		// Callers fill a local description, so an error halfway through the table leaves the
		// unit's menu unchanged.
		luaL_error(L, "Unknown cmdDesc parameter %s", key.c_str());
	}
}

// Build options are stored by name, so the id is resolved to its definition and the lowered option
// names are compared with that name. An id without a definition is not buildable.
bool CanBuild(const UnitDef* builder, int defID)
{
	const UnitDef* def = unitDefHandler->GetUnitDefByID(defID);
	if (def == nullptr)
		return false;
	for (const auto& [slot, name] : builder->buildOptions) {
		if (StringToLower(name) == def->name)
			return true;
	}
	return false;
}
} // namespace

int LuaSyncedCtrl::GiveOrderToUnit(lua_State* L)
{
	static constexpr const char* caller = "GiveOrderToUnit";
	// Only the id is kept, not the pointer, because the delivery looks the unit up again.
	const int id = ParseRequiredUnit(L, caller)->id;
	const Command cmd = LuaUtils::ParseCommand(L, caller, 2);
	CheckOrderDepth(L, caller);
	{
		const CLuaDepthGuard guard(LuaSyncedCtrlState::Get().inGiveOrder);
		// Parsing ran no Lua, but the unit is resolved by id all the same, as for every delivery.
		if (CUnit* unit = Controllable(L, id); unit != nullptr)
			Deliver(unit, cmd);
	}
	// True says that the arguments were accepted; it is returned also when Controllable turned the
	// unit down.
	lua_pushboolean(L, 1);
	return 1;
}

// The ids are the keys of the map; its values are ignored.
int LuaSyncedCtrl::GiveOrderToUnitMap(lua_State* L)
{
	return GiveOrderToUnits(L, "GiveOrderToUnitMap", true);
}

int LuaSyncedCtrl::GiveOrderToUnitArray(lua_State* L)
{
	return GiveOrderToUnits(L, "GiveOrderToUnitArray", false);
}

int LuaSyncedCtrl::GiveOrderArrayToUnit(lua_State* L)
{
	static constexpr const char* caller = "GiveOrderArrayToUnit";
	const CUnit* unit = ParseRequiredUnit(L, caller);
	const int id = unit->id;
	std::vector<Command> commands;
	LuaUtils::ParseCommandArray(L, caller, 2, commands);
	// An empty command list is the one case that returns false; otherwise the result is true,
	// whatever number DeliverToEach reports.
	if (commands.empty()) {
		lua_pushboolean(L, 0);
		return 1;
	}
	CheckOrderDepth(L, caller);
	DeliverToEach(L, {id}, commands);
	lua_pushboolean(L, 1);
	return 1;
}

int LuaSyncedCtrl::GiveOrderArrayToUnitMap(lua_State* L)
{
	return GiveOrderArrayToUnits(L, "GiveOrderArrayToUnitMap", true);
}

int LuaSyncedCtrl::GiveOrderArrayToUnitArray(lua_State* L)
{
	return GiveOrderArrayToUnits(L, "GiveOrderArrayToUnitArray", false);
}

int LuaSyncedCtrl::UnitFinishCommand(lua_State* L)
{
	CUnit* unit = ParseRequiredUnit(L, __func__);
	CCommandAI* cai = unit->commandAI;
	// Without a current command there is nothing to finish, so an empty queue is left alone.
	if (cai != nullptr && !cai->commandQue.empty())
		cai->FinishCommand();
	return 0;
}

// Takes (unitID, table) or (unitID, position, table), told apart by the argument count. Callers
// without full control get a silent return, before any argument is checked.
int LuaSyncedCtrl::InsertUnitCmdDesc(lua_State* L)
{
	if (!LuaSyncedArgs::Access(L).fullCtrl)
		return 0;
	const int args = lua_gettop(L);
	if (args == 2 && !lua_istable(L, 2))
		luaL_error(L, "Incorrect arguments to InsertUnitCmdDesc/2");
	if (args >= 3 && (!lua_isnumber(L, 2) || !lua_istable(L, 3)))
		luaL_error(L, "Incorrect arguments to InsertUnitCmdDesc/3");
	CUnit* unit = ParseUnit(L, __func__, 1);
	if (unit == nullptr || unit->commandAI == nullptr)
		return 0;
	// Lua positions start at 1: position 1 becomes index 0. The short form uses 0, which becomes
	// -1 and, as unsigned, 4294967295.
	const int position = (args >= 3) ? lua_tointeger(L, 2) : 0;
	SCommandDescription cd;
	ParseCommandDescription(L, (args >= 3) ? 3 : 2, cd);
	// one below the lowest int is no int: the step is taken in 64 bits
	unit->commandAI->InsertCommandDescription(static_cast<unsigned>(std::int64_t(position) - 1), std::move(cd));
	return 0;
}

int LuaSyncedCtrl::EditUnitCmdDesc(lua_State* L)
{
	if (!LuaSyncedArgs::Access(L).fullCtrl)
		return 0;
	CUnit* unit = ParseUnit(L, __func__, 1);
	if (unit == nullptr || unit->commandAI == nullptr)
		return 0;
	// Position 0 wraps to 4294967295, so the single size test below rejects positions that are too
	// low as well as too high.
	const unsigned index = static_cast<unsigned>(std::int64_t(luaL_checkint(L, 2)) - 1);
	const std::vector<const SCommandDescription*>& descs = unit->commandAI->GetPossibleCommands();
	if (index >= descs.size())
		return 0;
	// Edits a copy and stores it only after parsing succeeded; fields the table does not name keep
	// their present values.
	SCommandDescription cd = *descs[index];
	ParseCommandDescription(L, 3, cd);
	unit->commandAI->UpdateCommandDescription(index, std::move(cd));
	return 0;
}

int LuaSyncedCtrl::RemoveUnitCmdDesc(lua_State* L)
{
	if (!LuaSyncedArgs::Access(L).fullCtrl)
		return 0;
	CUnit* unit = ParseUnit(L, __func__, 1);
	if (unit == nullptr || unit->commandAI == nullptr)
		return 0;
	const int count = static_cast<int>(unit->commandAI->GetPossibleCommands().size());
	// Without a number the last entry is meant: a menu of 5 gives index 4.
	const std::int64_t index = lua_isnumber(L, 2) ? std::int64_t(lua_tointeger(L, 2)) - 1 : count - 1;
	unit->commandAI->RemoveCommandDescription(static_cast<unsigned>(index));
	return 0;
}

int LuaSyncedCtrl::SetUnitTooltip(lua_State* L)
{
	const CUnit* unit = ParseUnit(L, __func__, 1);
	if (unit == nullptr)
		return 0;
	// Stored under the unit's id. The text is required only once the unit was found.
	unitToolTipMap.Set(unit->id, luaL_checksstring(L, 2));
	return 0;
}

// Leaves one new table on top of the stack: the first maxCount commands in queue order, numbered
// from 1.
void LuaSyncedCtrl::PushCommandQueue(lua_State* L, const CCommandQueue& queue, unsigned maxCount)
{
	lua_createtable(L, static_cast<int>(std::min<size_t>(queue.size(), maxCount)), 0);
	unsigned count = 0;
	for (const Command& cmd : queue) {
		if (count >= maxCount)
			break;
		lua_createtable(L, 0, 4);
		LuaPushNamedNumber(L, "id", static_cast<float>(cmd.GetID()));
		LuaUtils::PushCommandParamsTable(L, cmd, true);
		LuaUtils::PushCommandOptionsTable(L, cmd, true);
		LuaPushNamedNumber(L, "tag", static_cast<float>(cmd.GetTag()));
		lua_rawseti(L, -2, static_cast<int>(++count));
	}
}

// Groups successive build commands for the same definition into runs and returns the list of runs
// and its length. Ids -5, -5, -7 give {{[5]=2}, {[7]=1}} and 2. Nothing is returned when the unit
// is not readable by the caller.
int LuaSyncedCtrl::PushBuildQueue(lua_State* L, bool canBuild, const char* caller)
{
	const CUnit* unit = LuaSyncedRead::ParseAllyUnit(L, caller, 1);
	if (unit == nullptr || unit->commandAI == nullptr)
		return 0;
	const CCommandQueue& queue = unit->commandAI->commandQue;
	lua_createtable(L, static_cast<int>(queue.size()), 0);
	int entries = 0;
	int runDef = 0;
	int runLength = 0;
	// Appends the finished run as a table of one entry, definition id to count. The first change
	// of definition finds no run yet, and the zero test keeps an empty entry out.
	const auto closeRun = [&] {
		if (runLength == 0)
			return;
		lua_createtable(L, 0, 1);
		lua_pushnumber(L, static_cast<float>(runLength));
		lua_rawseti(L, -2, runDef);
		lua_rawseti(L, -2, ++entries);
	};
	for (const Command& cmd : queue) {
		// Build commands carry the negated definition id; others are skipped without ending a run,
		// so -5, 10, -5 still gives one run of 2.
		if (cmd.GetID() >= 0)
			continue;
		// -INT_MIN does not exist; such a command names no definition.
		const int def = (cmd.GetID() == INT_MIN) ? 0 : -cmd.GetID();
		if (canBuild && !CanBuild(unit->unitDef, def))
			continue;
		if (def != runDef) {
			closeRun();
			runDef = def;
			runLength = 0;
		}
		++runLength;
	}
	// The last run has no later change of definition to close it, so it is closed here.
	closeRun();
	lua_pushnumber(L, static_cast<float>(entries));
	return 2;
}
