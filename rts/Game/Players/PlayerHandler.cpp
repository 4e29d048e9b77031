#include "Game/Players/PlayerHandler.h"
#include "LuaSynced/LuaPlayerHooks.h"

#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/DirectControlHooks.h"
#include "Sim/MoveTypes/GroundMoveDebug.h"
#include "Sim/Teams/Team.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/Unit.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <fmt/format.h>

CR_BIND(CPlayerHandler)
CR_REG_METADATA(CPlayerHandler, (CR_MEMBER(players)))

CPlayerHandler playerHandler;

namespace {
// Teams, the unsynced Lua and the simulation reach the player table through these;
// installed while the program starts, so every program that carries the players has them.
const bool teamHooksInstalled = [] {
	STeamPlayerHooks hooks;
	hooks.player = [](int playerNum) -> const PlayerBase* { return playerHandler.Player(playerNum); };
	hooks.joinTeam = [](int playerNum, int teamNum) {
		CPlayer* player = playerHandler.Player(playerNum);
		if (player == nullptr)
			return;
		player->JoinTeam(teamNum);
		player->SetControlledTeams();
	};
	hooks.teamDied = [](int teamNum) {
		for (CPlayer& player : playerHandler.players) {
			if (player.team != teamNum)
				continue;
			player.StartSpectating();
			player.SetControlledTeams();
		}
	};
	hooks.tellTeam = [](int teamNum, int logLevel, const char* text, const float3* markPos) {
		// The simulation tells every client alike; only the team's own player hears it, and a
		// spectator plays no team.
		if (gu == nullptr || gu->spectating || teamNum != gu->myTeam)
			return;
		log_frontend_record(logLevel, LOG_SECTION_DEFAULT, "%s", text);
		if (markPos != nullptr)
			eventHandler.LastMessagePosition(*markPos);
	};
	InstallTeamPlayerHooks(hooks);
	SDirectControlHooks directControl;
	directControl.inputs = [](const CUnit* unit) {
		SDirectControlInputs in;
		const CPlayer* p = unit->fpsControlPlayer;
		if (p == nullptr)
			return in;
		const FPSUnitController& c = p->fpsController;
		in.forward = c.moveForward;
		in.back = c.moveBack;
		in.left = c.moveLeft;
		in.right = c.moveRight;
		// The buttons come with the player's direct-control messages, alike on every client.
		in.firing = c.primaryButton || c.secondaryButton;
		return in;
	};
	InstallHooks(directControl);
	// Whether the path drawer is on stays the default (off) until a path drawer exists.
	SGroundMoveDebugHooks moveDebug;
	moveDebug.fullView = [] { return gu != nullptr && gu->spectatingFullView; };
	moveDebug.selected = [](const CUnit* unit) { return selectedUnitsHandler.SelectedUnits().count(unit->id) != 0; };
	InstallHooks(moveDebug);
	luaPlayerHooks.count = [] { return playerHandler.NumPlayers(); };
	luaPlayerHooks.player = [](int playerNum) -> PlayerBase* { return playerHandler.Player(playerNum); };
	luaPlayerHooks.params = [](int playerNum) -> LuaRulesParams::Params* {
		CPlayer* player = playerHandler.Player(playerNum);
		return (player != nullptr) ? &player->modParams : nullptr;
	};
	luaPlayerHooks.active = [](int playerNum) {
		const CPlayer* player = playerHandler.Player(playerNum);
		return player != nullptr && player->active;
	};
	luaPlayerHooks.ping = [](int playerNum) {
		const CPlayer* player = playerHandler.Player(playerNum);
		return (player != nullptr) ? player->ping : 0;
	};
	luaPlayerHooks.controlledUnit = [](int playerNum) -> const CUnit* {
		const CPlayer* player = playerHandler.Player(playerNum);
		return (player != nullptr) ? player->fpsController.controlledUnit : nullptr;
	};
	luaPlayerHooks.updateControlledTeams = [] { CPlayer::UpdateControlledTeams(); };
	return true;
}();

/// Which teams the table's players order, for the network selections the table keeps.
class CNetOrderRights : public INetOrderPlayers {
public:
	constexpr explicit CNetOrderRights(const CPlayerHandler& table) : table(table) {}
	int NumPlayers() const override { return table.NumPlayers(); }
	int TeamOf(int playerNum) const override
	{
		const CPlayer* player = table.Player(playerNum);
		return (player != nullptr) ? player->team : -1;
	}
	bool ControlsTeam(int playerNum, int team) const override
	{
		const CPlayer* player = table.Player(playerNum);
		return player != nullptr && player->CanControlTeam(team);
	}

private:
	const CPlayerHandler& table;
};

const CNetOrderRights netOrderRights(playerHandler);

// The orders the interface gives reach the players' statistics through the bus, raised
// where the order is given.
class CPlayerOrderEvents : public CEventClient {
public:
	CPlayerOrderEvents() : CEventClient("[PlayerHandler]", 0, false)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
	}
	void PlayerOrderGiven(int playerNum, int unitCount) override
	{
		if (CPlayer* player = playerHandler.Player(playerNum); player != nullptr) {
			player->currentStats.numCommands += 1;
			player->currentStats.unitCommands += unitCount;
		}
	}
};

CPlayerOrderEvents& OrderEvents()
{
	// Made on first use, after the bus, and so gone before it.
	static CPlayerOrderEvents events;
	return events;
}
} // namespace

// An order counts for a player in the table only, so the table subscribes whenever it is
// filled on a thread the bus serves; the pregame fills it on a thread of its own, so the
// game's load subscribes it too. Subscribing again is harmless.
void CPlayerHandler::HearOrders()
{
	if (CEventHandler::IsBusThread())
		eventHandler.AddClient(&OrderEvents());
}

void CPlayerHandler::ResetState()
{
	players.clear();
	players.reserve(MaxPlayers);
	// Each player number has its network selection at the same index: kept, the last
	// game's selections would sit before this game's, and orders sent before a player's
	// first selection message would reach the last game's unit ids.
	netSelections.netSelected.clear();
	netSelections.SetPlayers(&netOrderRights);
}

void CPlayerHandler::LoadFromSetup(const CGameSetup* setup)
{
	const std::vector<PlayerBase>& records = setup->playerStartingData;
	// Within the reserve: the reader keeps at most MaxPlayers player sections.
	players.reserve(MaxPlayers);
	if (players.size() < records.size())
		players.resize(records.size());
	RepointControllers();

	for (size_t k = 0; k < records.size(); ++k) {
		CPlayer& player = players[k];
		static_cast<PlayerBase&>(player) = records[k];
		player.playerNum = static_cast<int>(k);
	}
	HearOrders();
}

void CPlayerHandler::AddPlayer(const CPlayer& player)
{
	if (player.playerNum < 0 || player.playerNum >= MaxPlayers)
		throw content_error(fmt::format("[PlayerHandler::AddPlayer] invalid player number {}", player.playerNum));

	players.reserve(MaxPlayers);
	for (int j = NumPlayers(); j <= player.playerNum; ++j) {
		CPlayer& placeholder = players.emplace_back();
		placeholder.name = "unknown";
		placeholder.spectator = true;
		placeholder.isFromDemo = false;
		placeholder.team = 0;
		placeholder.playerNum = j;
		netSelections.AddNetSelection();
	}
	RepointControllers();

	CPlayer& entry = players[player.playerNum];
	entry = player;
	entry.fpsController.owner = &entry;
	netSelections.SetPlayers(&netOrderRights);
	HearOrders();
}

void CPlayerHandler::RepointControllers()
{
	// Copies (and a table that had to grow) carry their originals' addresses.
	for (CPlayer& player : players)
		player.fpsController.owner = &player;
}

int CPlayerHandler::Player(const std::string& name) const
{
	for (const CPlayer& player : players) {
		if (player.name == name)
			return player.playerNum;
	}
	return -1;
}

CPlayer* CPlayerHandler::Player(int playerNum)
{
	return IsValidPlayer(playerNum) ? &players[playerNum] : nullptr;
}

const CPlayer* CPlayerHandler::Player(int playerNum) const
{
	return IsValidPlayer(playerNum) ? &players[playerNum] : nullptr;
}

void CPlayerHandler::PlayerLeft(int playerNum, unsigned char /*reason*/)
{
	CPlayer* player = Player(playerNum);
	if (player == nullptr)
		return;
	player->active = false;
	player->ping = 0;
}

int CPlayerHandler::NumActivePlayersInTeam(int team) const
{
	return static_cast<int>(ActivePlayersInTeam(team).size());
}

std::vector<int> CPlayerHandler::ActivePlayersInTeam(int team) const
{
	std::vector<int> numbers;
	for (const CPlayer& player : players) {
		if (player.active && !player.spectator && player.team == team)
			numbers.push_back(player.playerNum);
	}
	return numbers;
}

void CPlayerHandler::GameFrame(int frameNum)
{
	for (CPlayer& player : players)
		player.GameFrame(frameNum);
}
