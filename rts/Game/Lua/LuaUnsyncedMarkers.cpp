// The map-marker, console and local-messaging functions of the unsynced API:
// markers through the map-drawing input (sent) or this client's marker store
// (local), the info console's lines and message positions, the tooltip under the
// mouse, and messages to the menu environment and the skirmish AIs of this
// process. They reach the game's marker input and the interface, so they live
// with the program shell, whose windowed library links them.
#include "ExternalAI/EngineOutHandler.h"
#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/InfoConsole.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaMenu.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "System/TarnelMath.h"
#include "lib/lua/include/lauxlib.h"

#include <string>
#include <vector>

namespace {
// Takes x from index and y and z from the two slots after it. luaL_checknumber raises a Lua error
// on a missing or non-numeric argument, so a caller gets either a whole position or no return at
// all.
float3 CheckPosition(lua_State* L, int index)
{
	return {static_cast<float>(luaL_checknumber(L, index)), static_cast<float>(luaL_checknumber(L, index + 1)),
	        static_cast<float>(luaL_checknumber(L, index + 2))};
}

// Falls back to the local player's number when the argument is left out. The value is read as a
// float and then converted, so gu must be set before a local marker call gets here.
int PlayerArgument(lua_State* L, int index, const char* caller)
{
	return TarnelMath::SaturatingInt(luaL_TarnelOpt<float>(L, index, static_cast<float>(gu->myPlayerNum), caller));
}

class LuaUnsyncedMarkers {
public:
	static int MarkerAddPoint(lua_State* L)
	{
		// This exit comes before any argument is read, so without a drawer even malformed
		// arguments raise no error.
		if (inMapDrawer == nullptr)
			return 0;
		const float3 pos = CheckPosition(L, 1);
		const std::string label = luaL_TarnelOptString(L, 4, "", "MarkerAddPoint");
		// Argument 5 picks the route: true writes to the local model under the player in argument
		// 6, false sends the point and never looks at argument 6.
		if (luaL_TarnelOpt<bool>(L, 5, false, "MarkerAddPoint")) {
			const int player = PlayerArgument(L, 6, "MarkerAddPoint");
			if (inMapDrawerModel != nullptr)
				inMapDrawerModel->AddPoint(pos, label, player, SMapDrawViewer::Local());
		} else {
			inMapDrawer->SendPoint(pos, label, true);
		}
		return 0;
	}

	// The two positions fill arguments 1 to 3 and 4 to 6, which puts the local flag at 7 and the
	// player at 8.
	static int MarkerAddLine(lua_State* L)
	{
		if (inMapDrawer == nullptr)
			return 0;
		const float3 pos1 = CheckPosition(L, 1);
		const float3 pos2 = CheckPosition(L, 4);
		if (luaL_TarnelOpt<bool>(L, 7, false, "MarkerAddLine")) {
			const int player = PlayerArgument(L, 8, "MarkerAddLine");
			if (inMapDrawerModel != nullptr)
				inMapDrawerModel->AddLine(pos1, pos2, player, SMapDrawViewer::Local());
		} else {
			inMapDrawer->SendLine(pos1, pos2, true);
		}
		return 0;
	}

	static int MarkerErasePosition(lua_State* L)
	{
		if (inMapDrawer == nullptr)
			return 0;
		const float3 pos = CheckPosition(L, 1);
		// Argument 4 is never read: the position ends at 3 and the flag sits at 5, so scripts must
		// pass a filler in between.
		if (luaL_TarnelOpt<bool>(L, 5, false, "MarkerErasePosition")) {
			const int player = PlayerArgument(L, 6, "MarkerErasePosition");
			// Erasing every player's marks needs both the script's request and a spectating
			// client; for a playing client the flag is read but has no effect.
			const bool eraseAll = luaL_TarnelOpt<bool>(L, 7, false, "MarkerErasePosition") && gu->spectating;
			if (inMapDrawerModel != nullptr)
				inMapDrawerModel->EraseNear(pos, player, eraseAll, SMapDrawViewer::Local());
		} else {
			inMapDrawer->SendErase(pos);
		}
		return 0;
	}

	static int SetLastMessagePosition(lua_State* L)
	{
		eventHandler.LastMessagePosition(CheckPosition(L, 1));
		return 0;
	}

	static int SendLuaMenuMsg(lua_State* L)
	{
		if (luaMenu == nullptr)
			return 0;
		luaMenu->RecvLuaMsg(luaL_checksstring(L, 1), gu->myPlayerNum);
		return 0;
	}

	static int SendSkirmishAIMessage(lua_State* L)
	{
		// A synced caller gets no results at all, unlike the boolean and table returned below.
		if (luaContextData::Get(L)->synced)
			return 0;
		const int aiTeam = static_cast<int>(luaL_checkinteger(L, 1));
		const std::string text = luaL_checksstring(L, 2);
		std::vector<const char*> replies;
		// The call fills replies, so it has to run before the table is sized; pushing its result
		// first also makes the boolean the first return value.
		lua_pushboolean(L, CEngineOutHandler::GetInstance()->SendLuaMessages(aiTeam, text.c_str(), replies));
		lua_createtable(L, static_cast<int>(replies.size()), 0);
		for (size_t i = 0; i < replies.size(); ++i) {
			// lua_pushstring turns a null pointer into nil, which would leave a hole in the array,
			// so an empty string takes its place.
			lua_pushstring(L, replies[i] != nullptr ? replies[i] : "");
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		return 2;
	}

	static int GetConsoleBuffer(lua_State* L)
	{
		if (infoConsole == nullptr)
			return 0;
		std::vector<CInfoConsole::RawLine> lines;
		infoConsole->GetRawLines(lines);
		size_t first = 0;
		if (lua_isnumber(L, 1)) {
			const lua_Integer wanted = lua_tointeger(L, 1);
			if (wanted >= 0 && static_cast<size_t>(wanted) < lines.size())
				first = lines.size() - static_cast<size_t>(wanted);
		}
		lua_createtable(L, static_cast<int>(lines.size() - first), 0);
		for (size_t i = first; i < lines.size(); ++i) {
			lua_createtable(L, 0, 2);
			lua_pushlstring(L, lines[i].text.data(), lines[i].text.size());
			lua_setfield(L, -2, "text");
			lua_pushinteger(L, lines[i].level);
			lua_setfield(L, -2, "priority");
			lua_rawseti(L, -2, static_cast<int>(i - first + 1));
		}
		return 1;
	}

	static int GetLastMessagePositions(lua_State* L)
	{
		lua_createtable(L, static_cast<int>(CInfoConsole::MaxMsgPositions), 0);
		for (size_t i = 0; i < CInfoConsole::MaxMsgPositions; ++i) {
			// GetMsgPos takes no index and is called once per slot, so the order is that of its
			// successive results. Without a console the table still has its full length, filled
			// with default positions.
			const float3 pos = (infoConsole != nullptr) ? infoConsole->GetMsgPos() : float3();
			lua_createtable(L, 3, 0);
			lua_pushnumber(L, pos.x);
			lua_rawseti(L, -2, 1);
			lua_pushnumber(L, pos.y);
			lua_rawseti(L, -2, 2);
			lua_pushnumber(L, pos.z);
			lua_rawseti(L, -2, 3);
			// Each coordinate store popped its value, so the inner table is on top again and -2 is
			// the outer one.
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		return 1;
	}

	static int GetCurrentTooltip(lua_State* L)
	{
		const std::string text = (mouse != nullptr) ? mouse->GetCurrentTooltip() : std::string();
		// Passing the length keeps any embedded zero bytes; with no mouse handler the script gets
		// an empty string, not nil.
		lua_pushlstring(L, text.data(), text.size());
		return 1;
	}
};

std::span<const SLuaApiEntry> MarkersEntries()
{
	using M = LuaUnsyncedMarkers;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// The returned span only points at this array, so it must be static to outlive the call.
	static constexpr SLuaApiEntry entries[] = {
	    {"SendLuaMenuMsg", Section::Messages, M::SendLuaMenuMsg, Policy::Absent, Table::UnsyncedCtrl, 15},
	    {"SetLastMessagePosition", Section::Messages, M::SetLastMessagePosition, Policy::Acts, Table::UnsyncedCtrl, 16},
	    {"MarkerAddPoint", Section::Messages, M::MarkerAddPoint, Policy::Absent, Table::UnsyncedCtrl, 17},
	    {"MarkerAddLine", Section::Messages, M::MarkerAddLine, Policy::Absent, Table::UnsyncedCtrl, 18},
	    {"MarkerErasePosition", Section::Messages, M::MarkerErasePosition, Policy::Absent, Table::UnsyncedCtrl, 19},
	    {"SendSkirmishAIMessage", Section::Messages, M::SendSkirmishAIMessage, Policy::Refuses, Table::UnsyncedCtrl,
	     20},
	    {"GetLastMessagePositions", Section::Messages, M::GetLastMessagePositions, Policy::Absent, Table::UnsyncedRead,
	     0},
	    {"GetConsoleBuffer", Section::Messages, M::GetConsoleBuffer, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetCurrentTooltip", Section::Messages, M::GetCurrentTooltip, Policy::Absent, Table::UnsyncedRead, 2},
	};
	return entries;
}

// Registration is a side effect of initialising this constant, so nothing has to call it by name.
const bool markersRegistered = LuaApiRegistry::Add(MarkersEntries());
} // namespace
