// The routing of Lua messages that players send over the network: by script
// id to the synced half of the rules or Gaia handle, or, by the mode byte, to
// the user interface. Main thread only, as the network reader that calls it.
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Setup/PlayerBase.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaSynced/LuaPlayerHooks.h"
#include "LuaSynced/LuaRules.h"
#include "LuaSynced/LuaUIHooks.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/InstalledHooks.h"

#include <string>

namespace {
constexpr int ScriptLuaRules = 100;
constexpr int ScriptLuaGaia = 300;
constexpr int ScriptLuaUI = 2000;
constexpr int ModeAll = 0;
constexpr int ModeSpectators = 's';
constexpr int ModeAllies = 'a';

// Whether the local user interface may read a message the sender addressed to its allies.
bool ReachesLocalAllies(const PlayerBase& sender)
{
	if (gu->spectatingFullView)
		return true;
	if (sender.spectator)
		return gu->spectating;
	if (!teamHandler.ValidTeam(sender.team) || !teamHandler.ValidAllyTeam(gu->myAllyTeam))
		return false;
	return teamHandler.IsAlly(teamHandler.AllyTeamOf(sender.team), gu->myAllyTeam);
}

bool ReachesLocalUI(const PlayerBase& sender, int mode)
{
	switch (mode) {
	case ModeAll:
		return true;
	case ModeSpectators:
		return gu->spectating;
	case ModeAllies:
		return ReachesLocalAllies(sender);
	default:
		return false;
	}
}
} // namespace

void CLuaHandle::HandleLuaMsg(int playerID, int script, int mode, const std::vector<std::uint8_t>& data)
{
	// A number that names no player has no team to check the message against.
	const PlayerBase* sender =
	    (playerID >= 0 && playerID < luaPlayerHooks.count()) ? luaPlayerHooks.player(playerID) : nullptr;
	if (sender == nullptr)
		return;
	const std::string msg(data.begin(), data.end());
	switch (script) {
	case ScriptLuaRules:
		if (luaRules != nullptr)
			luaRules->GetSyncedHandle().RecvLuaMsg(msg, playerID);
		break;
	case ScriptLuaGaia:
		if (luaGaia != nullptr)
			luaGaia->GetSyncedHandle().RecvLuaMsg(msg, playerID);
		break;
	case ScriptLuaUI:
		// Through the interface's hook: a program without an interface has no handle to reach.
		if (CLuaHandle* ui = InstalledHooks<SLuaUIHooks>().handle(); ui != nullptr && ReachesLocalUI(*sender, mode))
			ui->RecvLuaMsg(msg, playerID);
		break;
	default:
		break;
	}
}
