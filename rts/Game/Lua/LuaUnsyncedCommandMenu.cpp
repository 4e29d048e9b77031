// The command-menu functions of the unsynced API: text commands run as the menu's
// custom commands, the armed command, build facing and spacing, the layout and
// command-colour texts, the looks of Lua-defined commands, Lua-queued command
// drawing, the selection-info switch, the dragged selection box and the reads of
// the menu's state. Without a running game's menu they
// answer nothing and read no argument (the colour texts and queue drawing need no
// menu). They reach the interface and the camera, so they live with the program
// shell, whose windowed library links them.
#include "Game/Camera.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/CursorIcons.h"
#include "Interface/UI/GuiHandler.h"
#include "Records/Keys/KeySet.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Net/Protocol/Action.h"
#include "Interface/CommandDrawer.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/GlobalConfig.h"
#include "System/TarnelMath.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
// A text argument up to its first zero byte, as the layout and colour readers take it.
std::string_view TextUpToZero(lua_State* L, int index)
{
	// The view points into Lua's own string, so it holds only while the argument stays on the
	// stack. A number is turned into text in place; any other type raises a Lua error. Text such
	// as "ab" followed by a zero byte and "cd" yields just "ab".
	const char* text = luaL_checkstring(L, index);
	return {text, std::strlen(text)};
}

// Pushes exactly three values and tests no range, so the caller must have checked the index
// against the command list first.
void PushCommandHead(lua_State* L, int index)
{
	const SCommandDescription& cd = guihandler->commands[static_cast<size_t>(index)];
	lua_pushinteger(L, cd.id);
	lua_pushinteger(L, cd.type);
	lua_pushlstring(L, cd.name.data(), cd.name.size());
}

// Index + 1 (0 for none) and, for a command of the list, its id, type and name.
int PushMenuIndex(lua_State* L, int index)
{
	// The menu counts from 0 and Lua from 1: entry 2 is reported as 3, and -1 as 0.
	lua_pushinteger(L, index + 1);
	// An index past the end of the list still reports its number, but alone: with three commands,
	// index 5 answers just 6. The return value must match what was pushed, one value here and four
	// below.
	if (index < 0 || static_cast<size_t>(index) >= guihandler->commands.size())
		return 1;
	PushCommandHead(L, index);
	return 4;
}

// The command lines of SendCommands: the table's string values, or the leading string
// arguments. Numbers are no commands, even where Lua would turn them into text.
std::vector<std::string> CommandTexts(lua_State* L)
{
	// The texts are copied out of Lua, so the caller may clear the stack afterwards. Each copy
	// ends at the first zero byte.
	std::vector<std::string> texts;
	if (lua_istable(L, 1)) {
		// lua_next promises no order, so a script that depends on the sequence of its commands
		// should pass them as separate arguments.
		for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
			if (lua_type(L, -1) == LUA_TSTRING)
				texts.emplace_back(lua_tostring(L, -1));
		}
	} else {
		// Only the first argument is enforced. A table without string values passes and gives an
		// empty list.
		if (lua_type(L, 1) != LUA_TSTRING)
			luaL_error(L, "Incorrect arguments to SendCommands()");
		// The first argument that is not a string ends the list: ("a", 5, "b") runs "a" alone,
		// without an error.
		for (int i = 1; lua_type(L, i) == LUA_TSTRING; ++i)
			texts.emplace_back(lua_tostring(L, i));
	}
	return texts;
}

// Runs lines as the menu's custom commands; a line without its own condition block
// gets the empty one, so it always runs. A command of a Lua caller may not write the
// settings file unless LuaWritableConfigFile allows it.
void RunCommandLines(lua_State* L, std::vector<std::string> lines)
{
	// The lines were taken by value, so the prefix goes onto this function's own copies: "pause"
	// becomes "@@pause", while a line that already starts with '@' stays as it is.
	for (std::string& line : lines) {
		if (!line.starts_with('@'))
			line.insert(0, "@@");
	}
	configHandler->EnableWriting(globalConfig.luaWritableConfigFile);
	// Nested lines (a command that runs others) stay content's until the outermost end, an
	// error leaving through a command included.
	struct SContentCommands {
		// Members are initialised before the constructor body runs, so this keeps the handle of
		// the surrounding call, if there was one. Read any later, it would hold the new handle and
		// the destructor would restore the wrong one.
		const std::string nested = configHandler->ContentCommandsHandle();
		explicit SContentCommands(std::string handle) { configHandler->MarkContentCommands(std::move(handle)); }
		// Runs however the scope is left, by return or by a C++ exception, so the mark of this
		// caller does not stay on the config handler for commands that come from elsewhere.
		~SContentCommands()
		{
			configHandler->MarkContentCommands(nested);
			configHandler->EnableWriting(true);
		}
	} contentCommands(luaContextData::OwnerName(L));
	guihandler->RunCustomCommands(lines, false);
}

// Whether the handle may see the unit's queue: its own ally team, or full read.
bool MayDrawQueue(lua_State* L, const CUnit* unit)
{
	// A context tied to one ally team is judged by that team alone, and its fullRead flag is not
	// looked at. A negative team means no single one, and then the flag decides: with readAllyTeam
	// 2, units of ally team 2 pass and those of 3 do not.
	const luaContextData* context = luaContextData::Get(L);
	if (context->readAllyTeam < 0)
		return context->fullRead;
	return context->readAllyTeam == unit->allyteam;
}

void QueueUnitDrawing(lua_State* L, int unitID, int depth)
{
	// An unknown unit and one whose queue may not be seen both end in the same silence, so the
	// script cannot tell them apart.
	const CUnit* unit = unitHandler->GetUnit(unitID);
	if (unit == nullptr || !MayDrawQueue(L, unit))
		return;
	CommandDrawer::GetInstance()->AddLuaQueuedUnit(unit, depth);
}

// Every machine runs a synced caller's call, so what its menu answered is no synced value.
int PushAnswer(lua_State* L, bool ok)
{
	// A synced caller gets false even when the command was armed, as a result that depends on the
	// local menu would differ between machines and split the simulation.
	lua_pushboolean(L, ok && !luaContextData::Get(L)->synced);
	return 1;
}

// Shared by both forms of DrawUnitCommands. Text that reads as a number is accepted, "12" giving
// 12. lua_tointeger leaves the stack value unchanged, which matters because the value may be a key
// in the middle of a lua_next walk.
int NumberID(lua_State* L, int index)
{
	if (!lua_isnumber(L, index))
		luaL_error(L, "[%s] ID parameter in %s() not a number\n", "ParseRawUnit", "DrawUnitCommands");
	return static_cast<int>(lua_tointeger(L, index));
}

// Holds only static callbacks and no state of its own; what they set and read lives in the menu,
// the colours, the icons and the mouse handler. Each returns the number of values it left on the
// Lua stack, and CommandMenuEntries binds them to their Lua names.
class LuaUnsyncedCommandMenu {
public:
	static int SendCommands(lua_State* L)
	{
		// Tested before the arguments are looked at, so in a game without helper AIs even a wrong
		// call passes in silence.
		if (guihandler == nullptr || gs->noHelperAIs)
			return 0;
		std::vector<std::string> lines = CommandTexts(L);
		// The lines are owned copies by now, so nothing still points into the stack when it is
		// emptied, and the commands start on a clean one.
		lua_settop(L, 0);
		RunCommandLines(L, std::move(lines));
		return 0;
	}

	static int Ping(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		// The tag is sent as an unsigned number, so -1 goes out as 4294967295; without an argument
		// it is 0.
		const auto tag = static_cast<unsigned>(luaL_TarnelOpt<int>(L, 1, 0, "Ping"));
		// The line brings its own empty condition block, so RunCommandLines adds none.
		RunCommandLines(L, {"@@netping " + std::to_string(tag)});
		return 0;
	}

	static int SetActiveCommand(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		const int args = lua_gettop(L);
		// No argument and an explicit nil both disarm the current command. The answer is true,
		// except for a synced caller.
		if (args < 1 || lua_isnil(L, 1)) {
			guihandler->SetActiveCommand(-1, false);
			return PushAnswer(L, true);
		}
		// Text that reads as a number, such as "5", is left to the index branch below; other text
		// is taken as an action with its parameters.
		if (lua_type(L, 1) == LUA_TSTRING && !lua_isnumber(L, 1)) {
			const Action action(lua_tostring(L, 1));
			// Stays empty unless a second argument names the keys. That argument may be a number
			// too, since lua_isstring accepts both.
			CKeySet keySet;
			if (args >= 2) {
				if (!lua_isstring(L, 2))
					luaL_error(L, "[%s] incorrect argument type", "SetActiveCommand");
				keySet.Parse(lua_tostring(L, 2), true);
			}
			return PushAnswer(L, guihandler->SetActiveCommand(action, keySet, 0));
		}
		if (!lua_isnumber(L, 1))
			luaL_error(L, "[%s] incorrect argument type", "SetActiveCommand");

		// Past the ends of an int the index names no command either way.
		const lua_Integer given = std::clamp<lua_Integer>(lua_tointeger(L, 1), -1, 1 << 30);
		// Lua's 3 becomes entry 2 and 0 becomes -1, the same index the nil form uses to disarm.
		// The clamp comes first, so neither the cast nor the subtraction can overflow.
		const int index = static_cast<int>(given) - 1;
		const int button = luaL_TarnelOpt<int>(L, 2, 1, "SetActiveCommand");
		// With at most two arguments the short form is used, where the button counts only as 1 or
		// not 1. A third argument of any kind selects the long form.
		if (args <= 2)
			return PushAnswer(L, guihandler->SetActiveCommand(index, button != 1));
		// The long form wants six real booleans in arguments 3 to 8. Giving only some of them
		// raises an error, since a missing one is no boolean.
		bool flags[6];
		for (int i = 0; i < 6; ++i) {
			luaL_checktype(L, 3 + i, LUA_TBOOLEAN);
			flags[i] = lua_toboolean(L, 3 + i) != 0;
		}
		return PushAnswer(
		    L, guihandler->SetActiveCommand(index, button, flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]));
	}

	static int SetAutoShowMetal(lua_State* L)
	{
		// The type is checked with or without a menu, so a wrong argument raises an error in both
		// cases.
		luaL_checktype(L, 1, LUA_TBOOLEAN);
		if (guihandler != nullptr)
			guihandler->autoShowMetal = lua_toboolean(L, 1) != 0;
		return 0;
	}

	static int ForceLayoutUpdate(lua_State*)
	{
		// Only a request: the flag is set and the call returns without laying anything out.
		if (guihandler != nullptr)
			guihandler->forceLayoutUpdate = true;
		return 0;
	}

	static int SetBuildFacing(lua_State* L)
	{
		// The two lowest bits keep the facing within 0 to 3 and let it wrap round: 4 gives 0, 5
		// gives 1 and -1 gives 3. A script can therefore add or subtract turns without a range
		// test.
		if (guihandler != nullptr)
			guihandler->buildFacing = static_cast<int>(luaL_checkinteger(L, 1) & 3);
		return 0;
	}

	static int SetBuildSpacing(lua_State* L)
	{
		// A negative spacing becomes 0; there is no upper limit here.
		if (guihandler != nullptr)
			guihandler->buildSpacing = std::max(static_cast<int>(luaL_checkinteger(L, 1)), 0);
		return 0;
	}

	static int LoadCmdColorsConfig(lua_State* L)
	{
		cmdColors.LoadConfigFromString(TextUpToZero(L, 1));
		return 0;
	}

	static int LoadCtrlPanelConfig(lua_State* L)
	{
		// The text is read only when there is a menu to load it, so without one a wrong argument
		// raises no error.
		if (guihandler != nullptr)
			guihandler->ReloadConfigFromString(TextUpToZero(L, 1));
		return 0;
	}

	// The second argument chooses the form: a number is the draw type itself, text names a cursor
	// icon, and nil or nothing withdraws what was set for the command.
	static int SetCustomCommandDrawData(lua_State* L)
	{
		const int cmdID = static_cast<int>(luaL_checkinteger(L, 1));
		CCommandColors::DrawData data;
		switch (lua_type(L, 2)) {
		case LUA_TNUMBER:
			data.drawType = static_cast<int>(lua_tointeger(L, 2));
			break;
		case LUA_TSTRING:
			// The icon is registered under the command's id, and that same id then serves as the
			// draw type, which ties the two together.
			cursorIcons.SetCustomType(cmdID, lua_tostring(L, 2));
			data.drawType = cmdID;
			break;
		case LUA_TNONE:
		case LUA_TNIL:
			// The looks may sit in two places, the icon types and the draw data, so both are dealt
			// with. The colour and area arguments are not read in this form.
			cursorIcons.SetCustomType(cmdID, "");
			cmdColors.RemoveCustomCommandDrawData(cmdID);
			return 0;
		default:
			// luaL_error does not return, so past the switch the draw type has been set.
			luaL_error(L, "Incorrect arguments to SetCustomCommandDrawData");
		}
		// Without a table the colour keeps the default that DrawData was built with.
		if (lua_istable(L, 3))
			LuaUtils::ParseFloatArray(L, 3, data.color.data(), 4);
		data.showArea = luaL_TarnelOpt<bool>(L, 4, false, "SetCustomCommandDrawData");
		cmdColors.SetCustomCommandDrawData(cmdID, data);
		return 0;
	}

	static int DrawUnitCommands(lua_State* L)
	{
		// The optional arguments move with the form: the depth is the second argument for a single
		// unit and the third for a table.
		if (!lua_istable(L, 1)) {
			const int unitID = NumberID(L, 1);
			// Read as a float and then saturated, so a huge depth ends at the limit of an int
			// instead of overflowing. Left out, it is -1.
			const int depth = TarnelMath::SaturatingInt(luaL_TarnelOpt<float>(L, 2, -1.0f, "DrawUnitCommands"));
			QueueUnitDrawing(L, unitID, depth);
			return 0;
		}
		// Tells where the unit ids are: {12, 15} holds them as values, {[12] = true, [15] = true}
		// as keys.
		const bool isMap = luaL_TarnelOpt<bool>(L, 2, false, "DrawUnitCommands");
		const int depth = TarnelMath::SaturatingInt(luaL_TarnelOpt<float>(L, 3, -1.0f, "DrawUnitCommands"));
		for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
			// Entries with other keys are skipped in both forms. The continue still runs the
			// loop's lua_pop, which lua_next needs to find the key on top.
			if (lua_type(L, -2) != LUA_TNUMBER)
				continue;
			// A value that is no number raises an error here and ends the call; units queued
			// before it stay queued.
			QueueUnitDrawing(L, NumberID(L, isMap ? -2 : -1), depth);
		}
		return 0;
	}

	static int SetDrawSelectionInfo(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		luaL_checktype(L, 1, LUA_TBOOLEAN);
		guihandler->drawSelectionInfo = lua_toboolean(L, 1) != 0;
		return 0;
	}

	static int GetDrawSelectionInfo(lua_State* L)
	{
		// Without a menu the answer is false, the same as when the display is switched off.
		lua_pushboolean(L, guihandler != nullptr && guihandler->drawSelectionInfo);
		return 1;
	}

	// The dragged box in viewport pixels (y up): left, top, right, bottom; one nil without a box.
	static int GetSelectionBox(lua_State* L)
	{
		const CCamera* cam = CCamera::GetActive();
		float3 corners[4];
		// The tests run in order, so the mouse handler is asked for corners only if it exists and
		// there is a camera to project them.
		if (mouse == nullptr || cam == nullptr ||
		    !mouse->GetSelectionBoxVertices(corners[0], corners[1], corners[2], corners[3])) {
			lua_pushnil(L);
			return 1;
		}
		// Two opposite corners give all four edges; corners 1 and 2 are filled in but not needed.
		// Nothing is sorted here, so which edge is the larger follows from the order in which the
		// mouse handler fills the corners.
		const float3 first = cam->CalcViewPortCoordinates(corners[0]);
		const float3 last = cam->CalcViewPortCoordinates(corners[3]);
		lua_pushnumber(L, first.x);
		lua_pushnumber(L, last.y);
		lua_pushnumber(L, last.x);
		lua_pushnumber(L, first.y);
		return 4;
	}

	static int GetActiveCommand(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		return PushMenuIndex(L, guihandler->inCommand);
	}

	static int GetDefaultCommand(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		const CCamera* cam = CCamera::GetActive();
		const int x = (mouse != nullptr) ? mouse->lastX : 0;
		const int y = (mouse != nullptr) ? mouse->lastY : 0;
		const float3 dir = (mouse != nullptr) ? mouse->cursorDir : float3(0.0f, 0.0f, 1.0f);
		const float3 pos = (cam != nullptr) ? cam->GetPos() : float3();
		return PushMenuIndex(L, guihandler->GetDefaultCommand(x, y, pos, dir));
	}

	static int GetActiveCmdDescs(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		const std::vector<SCommandDescription>& list = guihandler->commands;
		lua_createtable(L, static_cast<int>(list.size()), 0);
		for (size_t i = 0; i < list.size(); ++i) {
			LuaUtils::PushCommandDesc(L, list[i]);
			// Entry 0 goes to key 1, so the keys agree with the indices that the other reads
			// report. lua_rawseti also pops the description, leaving the table on top.
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		return 1;
	}

	static int GetActiveCmdDesc(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		// The index is tested at its full width. Cut to an int first, a very large one might wrap
		// onto an existing entry.
		const std::int64_t index = static_cast<std::int64_t>(luaL_checkinteger(L, 1)) - 1;
		if (index < 0 || static_cast<size_t>(index) >= guihandler->commands.size())
			return 0;
		LuaUtils::PushCommandDesc(L, guihandler->commands[static_cast<size_t>(index)]);
		return 1;
	}

	static int GetCmdDescIndex(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		const int cmdID = static_cast<int>(luaL_checkinteger(L, 1));
		const std::vector<SCommandDescription>& list = guihandler->commands;
		// The first match wins if an id occurs twice. The result counts from 1 and can be passed
		// straight to GetActiveCmdDesc; an id not in the list answers nothing rather than 0.
		for (size_t i = 0; i < list.size(); ++i) {
			if (list[i].id == cmdID) {
				lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
				return 1;
			}
		}
		return 0;
	}

	static int GetBuildFacing(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		lua_pushinteger(L, guihandler->buildFacing);
		return 1;
	}

	static int GetBuildSpacing(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		lua_pushinteger(L, guihandler->buildSpacing);
		return 1;
	}

	static int GetGatherMode(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		// A number and not a boolean: 0 counts as true in Lua, so a script must compare the
		// result.
		lua_pushinteger(L, guihandler->gatherMode ? 1 : 0);
		return 1;
	}

	static int GetActivePage(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		// Both numbers go out as the menu holds them, without the + 1 that command indices get.
		lua_pushinteger(L, guihandler->activePage);
		lua_pushinteger(L, guihandler->maxPage);
		return 2;
	}

	static int GetInvertQueueKey(lua_State* L)
	{
		if (guihandler == nullptr)
			return 0;
		lua_pushboolean(L, guihandler->invertQueueKey);
		return 1;
	}
};

std::span<const SLuaApiEntry> CommandMenuEntries()
{
	using M = LuaUnsyncedCommandMenu;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// The returned span only points at this array, so it has to be static to outlive the call.
	// SetActiveCommand alone is marked ActsAnswersFalse, matching PushAnswer, which gives a synced
	// caller false.
	static constexpr SLuaApiEntry entries[] = {
	    {"DrawUnitCommands", Section::Orders, M::DrawUnitCommands, Policy::Acts, Table::UnsyncedCtrl, 0},
	    {"SetCustomCommandDrawData", Section::Orders, M::SetCustomCommandDrawData, Policy::Acts, Table::UnsyncedCtrl,
	     1},
	    {"SendCommands", Section::Orders, M::SendCommands, Policy::Absent, Table::UnsyncedCtrl, 2},
	    {"LoadCmdColorsConfig", Section::Orders, M::LoadCmdColorsConfig, Policy::Acts, Table::UnsyncedCtrl, 10},
	    {"LoadCtrlPanelConfig", Section::Orders, M::LoadCtrlPanelConfig, Policy::Acts, Table::UnsyncedCtrl, 11},
	    {"SetActiveCommand", Section::Orders, M::SetActiveCommand, Policy::ActsAnswersFalse, Table::UnsyncedCtrl, 12},
	    {"ForceLayoutUpdate", Section::Orders, M::ForceLayoutUpdate, Policy::Acts, Table::UnsyncedCtrl, 13},
	    {"SetBuildSpacing", Section::Orders, M::SetBuildSpacing, Policy::Acts, Table::UnsyncedCtrl, 14},
	    {"SetBuildFacing", Section::Orders, M::SetBuildFacing, Policy::Acts, Table::UnsyncedCtrl, 15},
	    {"SetDrawSelectionInfo", Section::Selection, M::SetDrawSelectionInfo, Policy::Acts, Table::UnsyncedCtrl, 12},
	    {"Ping", Section::Messages, M::Ping, Policy::Absent, Table::UnsyncedCtrl, 0},
	    {"SetAutoShowMetal", Section::MapRendering, M::SetAutoShowMetal, Policy::Acts, Table::UnsyncedCtrl, 0},
	    {"GetActiveCommand", Section::Orders, M::GetActiveCommand, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetDefaultCommand", Section::Orders, M::GetDefaultCommand, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetActiveCmdDescs", Section::Orders, M::GetActiveCmdDescs, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetActiveCmdDesc", Section::Orders, M::GetActiveCmdDesc, Policy::Absent, Table::UnsyncedRead, 3},
	    {"GetCmdDescIndex", Section::Orders, M::GetCmdDescIndex, Policy::Absent, Table::UnsyncedRead, 4},
	    {"GetBuildFacing", Section::Orders, M::GetBuildFacing, Policy::Absent, Table::UnsyncedRead, 5},
	    {"GetBuildSpacing", Section::Orders, M::GetBuildSpacing, Policy::Absent, Table::UnsyncedRead, 6},
	    {"GetGatherMode", Section::Orders, M::GetGatherMode, Policy::Absent, Table::UnsyncedRead, 7},
	    {"GetActivePage", Section::Orders, M::GetActivePage, Policy::Absent, Table::UnsyncedRead, 8},
	    {"GetInvertQueueKey", Section::Orders, M::GetInvertQueueKey, Policy::Absent, Table::UnsyncedRead, 9},
	    {"GetSelectionBox", Section::Selection, M::GetSelectionBox, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetDrawSelectionInfo", Section::Selection, M::GetDrawSelectionInfo, Policy::Absent, Table::UnsyncedRead, 20},
	};
	return entries;
}

// Initialising this constant is what registers the functions; nobody has to call anything. The
// order of such initialisers across source files is not fixed, so the entries must not rely on
// those of another file.
const bool commandMenuRegistered = LuaApiRegistry::Add(CommandMenuEntries());
} // namespace
