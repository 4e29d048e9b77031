// The order functions of the unsynced control API: orders to the local selection as
// the player's mouse gives them, and orders to listed units as AI-command messages.
// Every order leaves as a network message; no unit hears of it before the server
// relays it to every client.
#include "LuaUnsynced/LuaUnsyncedCtrl.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaUtils.h"
#include "Net/Protocol/AICommandsPacker.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "lib/lua/include/lauxlib.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace {
constexpr int EveryTeamOrders = -2;
// Orders of a Lua handle come from no skirmish AI.
constexpr std::uint8_t NoAI = 255;

const SLuaLocalPlayerHooks& PlayerHooks()
{
	return InstalledHooks<SLuaLocalPlayerHooks>();
}

// Whether the handle may give orders at all: a running simulation that lets helpers
// order, and a control team the local player holds.
bool MayGiveOrders(lua_State* L)
{
	if (gs->frameNum == -1 || gs->noHelperAIs)
		return false;
	const int ctrlTeam = luaContextData::Get(L)->ctrlTeam;
	if (PlayerHooks().controlsTeam(ctrlTeam))
		return true;
	return !gu->spectating && ctrlTeam >= 0 && ctrlTeam == gu->myTeam;
}

bool IsAddressable(lua_State* L, int unitID)
{
	const CUnit* unit = unitHandler->GetUnit(unitID);
	if (unit == nullptr || unit->noSelect)
		return false;
	const int ctrlTeam = luaContextData::Get(L)->ctrlTeam;
	return ctrlTeam == EveryTeamOrders || (ctrlTeam >= 0 && ctrlTeam == unit->team);
}

// The addressable unit ids of the unit table at argument 1, in the order lua_next meets
// them; duplicates stay.
std::vector<std::int16_t> ParseUnitTable(lua_State* L, const char* caller, bool isMap)
{
	if (!lua_istable(L, 1))
		luaL_error(L, "%s(): error parsing unit %s", caller, isMap ? "map" : "array");
	std::vector<std::int16_t> ids;
	for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TNUMBER)
			continue;
		if (!isMap && lua_isnumber(L, -1) == 0)
			continue;
		const int id = static_cast<int>(lua_tointeger(L, isMap ? -2 : -1));
		if (IsAddressable(L, id))
			ids.push_back(static_cast<std::int16_t>(id));
	}
	return ids;
}

// The id argument of a single-unit order; a non-number raises the lookup's error.
int UnitArgument(lua_State* L, const char* caller)
{
	if (!lua_isnumber(L, 1))
		luaL_error(L, "[%s] ID parameter in %s() not a number\n", "ParseRawUnit", caller);
	return static_cast<int>(lua_tointeger(L, 1));
}

// Every command to every unit (pairwise: command i to unit i) in one message. Nothing for a
// spectator without god mode; an oversized message is dropped by the packer with its warning.
void SendCommandsToUnits(const std::vector<std::int16_t>& unitIDs, const std::vector<Command>& commands, bool pairwise)
{
	if ((gu->spectating && gs->godMode == 0) || unitIDs.empty() || commands.empty())
		return;
	if (auto packet = netcode::PackAICommands(static_cast<std::uint8_t>(gu->myPlayerNum), NoAI, pairwise, unitIDs,
	                                          commands);
	    packet != nullptr)
		PlayerHooks().send(std::move(packet));
}

int GiveOrderToUnits(lua_State* L, const char* caller, bool isMap)
{
	if (!MayGiveOrders(L)) {
		lua_pushboolean(L, false);
		return 1;
	}
	const std::vector<std::int16_t> ids = ParseUnitTable(L, caller, isMap);
	if (ids.empty()) {
		lua_pushboolean(L, false);
		return 1;
	}
	const std::vector<Command> commands = {LuaUtils::ParseCommand(L, caller, 2)};
	SendCommandsToUnits(ids, commands, false);
	lua_pushboolean(L, true);
	return 1;
}

int GiveOrderArrayToUnits(lua_State* L, const char* caller, bool isMap, bool pairwise)
{
	if (!MayGiveOrders(L)) {
		lua_pushboolean(L, false);
		return 1;
	}
	const std::vector<std::int16_t> ids = ParseUnitTable(L, caller, isMap);
	std::vector<Command> commands;
	LuaUtils::ParseCommandArray(L, caller, 2, commands);
	if (ids.empty() || commands.empty()) {
		lua_pushboolean(L, false);
		return 1;
	}
	SendCommandsToUnits(ids, commands, pairwise);
	lua_pushboolean(L, true);
	return 1;
}
} // namespace

void SLuaLocalPlayerHooks::SendToServer(std::shared_ptr<const netcode::RawPacket> packet)
{
	if (clientNet != nullptr)
		clientNet->Send(std::move(packet));
}

int LuaUnsyncedCtrl::GiveOrder(lua_State* L)
{
	if (!MayGiveOrders(L)) {
		lua_pushboolean(L, false);
		return 1;
	}
	PlayerHooks().giveCommand(LuaUtils::ParseCommand(L, "GiveOrder", 1));
	lua_pushboolean(L, true);
	return 1;
}

int LuaUnsyncedCtrl::GiveOrderToUnit(lua_State* L)
{
	if (!MayGiveOrders(L)) {
		lua_pushboolean(L, false);
		return 1;
	}
	const int unitID = UnitArgument(L, "GiveOrderToUnit");
	if (!IsAddressable(L, unitID)) {
		lua_pushboolean(L, false);
		return 1;
	}
	const Command c = LuaUtils::ParseCommand(L, "GiveOrderToUnit", 2);
	CBaseNetProtocol::PacketType packet;
	std::string packError;
	try {
		packet = CBaseNetProtocol::Get().SendAICommand(
		    static_cast<std::uint8_t>(gu->myPlayerNum), NoAI, NoAI, static_cast<std::int16_t>(unitID), c.GetID(), -1,
		    c.GetTimeOut(), c.GetOpts(), c.GetNumParams(), c.GetParams());
	} catch (const std::exception& e) {
		packError = e.what();
	}
	// Too many parameters for one message: the caller learns it as its own error, raised
	// outside the handler so that the packer's exception has ended.
	if (!packError.empty())
		luaL_error(L, "%s", packError.c_str());
	PlayerHooks().send(std::move(packet));
	lua_pushboolean(L, true);
	return 1;
}

int LuaUnsyncedCtrl::GiveOrderToUnitMap(lua_State* L)
{
	return GiveOrderToUnits(L, "GiveOrderToUnitMap", true);
}

int LuaUnsyncedCtrl::GiveOrderToUnitArray(lua_State* L)
{
	return GiveOrderToUnits(L, "GiveOrderToUnitArray", false);
}

int LuaUnsyncedCtrl::GiveOrderArrayToUnit(lua_State* L)
{
	if (!MayGiveOrders(L)) {
		lua_pushboolean(L, false);
		return 1;
	}
	const int unitID = UnitArgument(L, "GiveOrderArrayToUnit");
	if (!IsAddressable(L, unitID)) {
		lua_pushboolean(L, false);
		return 1;
	}
	std::vector<Command> commands;
	LuaUtils::ParseCommandArray(L, "GiveOrderArrayToUnit", 2, commands);
	if (commands.empty()) {
		lua_pushboolean(L, false);
		return 1;
	}
	SendCommandsToUnits({static_cast<std::int16_t>(unitID)}, commands, false);
	lua_pushboolean(L, true);
	return 1;
}

int LuaUnsyncedCtrl::GiveOrderArrayToUnitMap(lua_State* L)
{
	return GiveOrderArrayToUnits(L, "GiveOrderArrayToUnitMap", true, false);
}

int LuaUnsyncedCtrl::GiveOrderArrayToUnitArray(lua_State* L)
{
	const bool pairwise = (lua_gettop(L) >= 3) && lua_toboolean(L, 3) != 0;
	return GiveOrderArrayToUnits(L, "GiveOrderArrayToUnitArray", false, pairwise);
}
