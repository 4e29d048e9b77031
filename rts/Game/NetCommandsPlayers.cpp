// The messages that change players, teams, alliances, resources and start
// positions, applied alike on every client: names, statistics, joins and
// departures, giving away and resigning, team joins, alliances, resource and
// unit sharing, share levels, start positions and direct unit control.
#include "Game/NetCommands.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Game.h"
#include "Game/GameView.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/UnpackPacket.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace NetCommands {
// Each handler takes one network packet, reads its fields at fixed byte offsets or through an
// unpacker, and changes the shared player and team tables. Player and team numbers come from the
// packet, so they are checked before they index anything; a message that fails a check is logged
// and dropped. Where the event handler has an Allow call for a change, it is asked first, and its
// refusal leaves the value as it was. AddPlayerHandlers ties the handlers to their message ids,
// and TransferResource is the step Share uses to move metal and energy between two teams.
void TransferResource(CTeam& from, CTeam& to, bool metal, float amount)
{
	// The amount must already be finite and no more than the giver holds, because nothing here
	// caps it. NaN would pass this comparison, so Share runs ShareAmount first. A zero amount
	// returns before the event handler is asked.
	if (amount <= 0.0f || !eventHandler.AllowResourceTransfer(from.teamNum, to.teamNum, metal ? "m" : "e", amount))
		return;
	// Held by reference, so the additions below land in the teams' own statistics.
	TeamStatistics& fromStats = from.GetCurrentStats();
	TeamStatistics& toStats = to.GetCurrentStats();
	if (metal) {
		// Each transfer is booked three times per side: the stock, the running sent or received
		// total, and the statistics. Moving 100 from a team with 300 to one with 50 leaves 200 and
		// 150, so the sum stays 350. A change to one branch needs the same change in the other.
		from.res.metal -= amount;
		from.resSent.metal += amount;
		fromStats.metalSent += amount;
		to.res.metal += amount;
		to.resReceived.metal += amount;
		toStats.metalReceived += amount;
	} else {
		from.res.energy -= amount;
		from.resSent.energy += amount;
		fromStats.energySent += amount;
		to.res.energy += amount;
		to.resReceived.energy += amount;
		toStats.energyReceived += amount;
	}
}

namespace {
	int PlayerPacketLength(const PacketPtr& packet)
	{
		return static_cast<int>(packet->length);
	}

	/// The player of a fixed-layout message at offset 1, or null after the handler's error line.
	CPlayer* PlayerOrError(const PacketPtr& packet, const char* message)
	{
		const int playerNum = Field<uint8_t>(*packet, 1);
		CPlayer* player = ValidPlayer(playerNum);
		if (player == nullptr)
			LOG_L(L_ERROR, "[Game::%s][%s] invalid player-number %i", Caller, message, playerNum);
		return player;
	}

	void PlayerName(CGame& game, const PacketPtr& packet)
	{
		// Both fields are unpacked and the number checked before the player is touched, so a
		// message that throws leaves the record unchanged.
		try {
			netcode::UnpackPacket unpack(packet, 2);
			uint8_t playerNum = 0;
			std::string name;
			unpack >> playerNum >> name;
			CPlayer* player = ValidPlayer(playerNum);
			if (player == nullptr)
				throw netcode::UnpackPacketException("Invalid player number");
			player->name = name;
			// With start position type 2 the player begins as not ready, and StartPos sets the
			// flag later from its ready byte. With any other type the player is ready at once.
			player->readyToStart = (gameSetup->startPosType != 2);
			player->active = true;
			GameView().AddWord(name);
			game.AddTraffic(playerNum, packet->data[0], PlayerPacketLength(packet));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_PLAYERNAME", e);
		}
	}

	void PlayerInfo(CGame& game, const PacketPtr& packet)
	{
		CPlayer* player = PlayerOrError(packet, "NETMSG_PLAYERINFO");
		if (player == nullptr)
			return;
		// The float fills bytes 2 to 5, so the ping starts at byte 6.
		player->cpuUsage = Field<float>(*packet, 2);
		player->ping = Field<int32_t>(*packet, 6);
		game.AddTraffic(player->playerNum, packet->data[0], PlayerPacketLength(packet));
	}

	void PlayerStat(CGame& game, const PacketPtr& packet)
	{
		CPlayer* player = PlayerOrError(packet, "NETMSG_PLAYERSTAT");
		if (player == nullptr)
			return;
		// A reference into the player's record: the five counters below, four bytes each from
		// offset 2, update it directly, and the demo recorder is then handed the same values.
		PlayerStatistics& stats = player->currentStats;
		stats.numCommands = Field<int32_t>(*packet, 2);
		stats.unitCommands = Field<int32_t>(*packet, 6);
		stats.mousePixels = Field<int32_t>(*packet, 10);
		stats.mouseClicks = Field<int32_t>(*packet, 14);
		stats.keyPresses = Field<int32_t>(*packet, 18);
		if (CDemoRecorder* recorder = clientNet->GetDemoRecorder(); recorder != nullptr)
			recorder->SetPlayerStats(player->playerNum, stats);
		game.AddTraffic(player->playerNum, packet->data[0], PlayerPacketLength(packet));
	}

	void PlayerLeft(CGame& game, const PacketPtr& packet)
	{
		const CPlayer* player = PlayerOrError(packet, "NETMSG_PLAYERLEFT");
		if (player == nullptr)
			return;
		const int playerNum = player->playerNum;
		const uint8_t reason = Field<uint8_t>(*packet, 2);
		// The player table is updated before the event goes out, so listeners that look the player
		// up find the departure already applied.
		playerHandler.PlayerLeft(playerNum, reason);
		eventHandler.PlayerRemoved(playerNum, reason);
		game.AddTraffic(playerNum, packet->data[0], PlayerPacketLength(packet));
	}

	void CreateNewPlayer(CGame& game, const PacketPtr& packet)
	{
		try {
			netcode::UnpackPacket unpack(packet, 3);
			uint8_t playerNum = 0, spectator = 0, team = 0;
			std::string name;
			unpack >> playerNum >> spectator >> team >> name;
			// The table holds a record for every number up to the limit at a fixed address;
			// a larger number would move it, and a player of no team indexes nothing.
			if (playerNum >= CPlayerHandler::MaxPlayers)
				throw netcode::UnpackPacketException("Invalid player number");
			// This applies to spectators too: they also need a team number that exists.
			if (!teamHandler.ValidTeam(team))
				throw netcode::UnpackPacketException("Invalid team number");
			CPlayer player;
			player.playerNum = playerNum;
			player.spectator = (spectator != 0);
			player.team = team;
			player.name = name;
			playerHandler.AddPlayer(player);

			// Sent after AddPlayer, so a listener can already find the new record under this
			// number.
			eventHandler.PlayerAdded(playerNum);
			LOG_L(L_NOTICE, "[Game::%s] added new player %s with number %d to team %d", Caller, Escaped(name).c_str(),
			      int(playerNum), int(team));
			// A spectator does not change who plays the team, so no team change is announced.
			if (!player.spectator)
				eventHandler.TeamChanged(team);
			if (CDemoRecorder* recorder = clientNet->GetDemoRecorder(); recorder != nullptr)
				recorder->AddNewPlayer(name, playerNum);
			game.AddTraffic(ServerSender, packet->data[0], PlayerPacketLength(packet));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_CREATE_NEWPLAYER", e);
		}
	}

	// Hands a team's belongings to another team, or only takes the player out of a team that
	// others still play. With one player and no AI on the player's own team, everything goes to
	// toTeam and the leader becomes -1. With two players, the sender just starts spectating and
	// the team keeps its leader. For another team with no players and one AI, everything is handed
	// over; with two AIs, nothing moves.
	void GiveAway(CPlayer& player, int toTeam, int fromTeam)
	{
		// Both numbers come from single bytes and cannot be negative, so testing the larger one
		// against the team count covers both.
		if (std::max(toTeam, fromTeam) >= teamHandler.TeamCount()) {
			LOG_L(L_ERROR, "[Game::%s][TEAMMSG_GIVEWAY] invalid team-numbers {%i,%i}", Caller, toTeam, fromTeam);
			return;
		}
		// Counted before StartSpectating below, so the later tests see the team as it was when the
		// message arrived.
		const int numPlayers = playerHandler.NumActivePlayersInTeam(fromTeam);
		const int numAIs = static_cast<int>(skirmishAIHandler.GetSkirmishAIsInTeam(fromTeam).size());
		const bool own = (fromTeam == player.team);
		CTeam* giver = teamHandler.Team(fromTeam);
		if (own) {
			if (numPlayers == 1)
				giver->GiveEverythingTo(toTeam);
			else
				player.StartSpectating();
			netSelections.ClearNetSelect(player.playerNum);
		}
		// Another team (one of the player's AI teams) goes only when no player plays it.
		const bool accepted = own || numPlayers == 0;
		if (accepted && numPlayers + numAIs == 1) {
			giver->GiveEverythingTo(toTeam);
			giver->leader = -1;
		}
		// Runs last, after any change of leader or spectator state above.
		CPlayer::UpdateControlledTeams();
	}

	void Resign(CGame& game, CPlayer& player)
	{
		if (!game.playing)
			return;
		// Comes before the search for new leaders, so the list of active players is read after
		// this player has stepped down.
		player.StartSpectating();
		// All teams are walked, because the player may lead more than their own. The first active
		// player takes over, else the host of the first AI, else nobody (-1). If players 5 and 7
		// remain, 5 leads; if only an AI hosted by player 2 remains, 2 leads.
		for (CTeam& team : teamHandler.teams) {
			if (team.leader != player.playerNum)
				continue;
			const std::vector<int> players = playerHandler.ActivePlayersInTeam(team.teamNum);
			const std::vector<size_t> ais = skirmishAIHandler.GetSkirmishAIsInTeam(team.teamNum);
			if (!players.empty())
				team.leader = players.front();
			else if (!ais.empty())
				team.leader = skirmishAIHandler.GetSkirmishAI(ais.front())->hostPlayer;
			else
				team.leader = -1;
		}
		netSelections.ClearNetSelect(player.playerNum);
		CPlayer::UpdateControlledTeams();
	}

	void Team(CGame& game, const PacketPtr& packet)
	{
		CPlayer* player = PlayerOrError(packet, "NETMSG_TEAM");
		if (player == nullptr)
			return;
		const int action = Field<uint8_t>(*packet, 2);
		const int first = Field<uint8_t>(*packet, 3);
		const int second = Field<uint8_t>(*packet, 4);
		switch (action) {
		case TEAMMSG_GIVEAWAY:
			GiveAway(*player, first, second);
			break;
		case TEAMMSG_RESIGN:
			Resign(game, *player);
			break;
		case TEAMMSG_JOIN_TEAM:
			if (teamHandler.ValidTeam(first))
				teamHandler.Team(first)->AddPlayer(player->playerNum);
			else
				LOG_L(L_ERROR, "[Game::%s][TEAMMSG_JOIN_TEAM] invalid team-number %i", Caller, first);
			break;
		// Nothing to apply here; the case keeps this action from being logged as unknown.
		case TEAMMSG_TEAM_DIED:
			break;
		default:
			LOG_L(L_ERROR, "[Game::%s][NETMSG_TEAM] unknown team-action %i from player %i", Caller, action,
			      player->playerNum);
			break;
		}
		game.AddTraffic(player->playerNum, packet->data[0], PlayerPacketLength(packet));
	}

	void Alliance(CGame&, const PacketPtr& packet)
	{
		const int playerNum = Field<uint8_t>(*packet, 1);
		const CPlayer* player = ValidPlayer(playerNum);
		if (player == nullptr) {
			LOG_L(L_ERROR, "[Game::%s] invalid player number %i in NETMSG_ALLIANCE", Caller, playerNum);
			return;
		}
		const int other = Field<uint8_t>(*packet, 2);
		const bool allied = Field<uint8_t>(*packet, 3) != 0;
		// A player without a valid team gets -1, which the next test rejects along with an unknown
		// ally team and an alliance with oneself.
		const int own = teamHandler.ValidTeam(player->team) ? teamHandler.AllyTeamOf(player->team) : -1;
		if (own < 0 || !teamHandler.ValidAllyTeam(other) || other == own) {
			LOG_L(L_WARNING, "Alliance: Player %i sent out wrong allyTeam index in alliance message", playerNum);
			return;
		}
		// Must come before the walk over the units below, which asks IsAlly about the new state.
		teamHandler.SetAllied(own, other, allied);

		const char* state = allied ? "allied" : "unallied";
		if (own == gu->myAllyTeam)
			LOG_L(L_NOTICE, "Alliance: you have %s allyteam %i.", state, other);
		else if (other == gu->myAllyTeam)
			LOG_L(L_NOTICE, "Alliance: allyteam %i has %s with you.", own, state);

		if (allied) {
			// Stopping an attack may not change the list; walk a copy of it.
			const std::vector<CUnit*> units = unitHandler->GetActiveUnits();
			for (CUnit* unit : units) {
				if (teamHandler.IsAlly(unit->allyteam, other))
					unit->StopAttackingAllyTeam(other);
			}
		}
		eventHandler.TeamChanged(player->team);
	}

	/// An amount a team can give: finite, at most what it holds, 0 at least.
	bool ShareAmount(float requested, float held, float& amount)
	{
		// Rejected rather than clamped, since NaN has no place in the range and would spoil both
		// teams' stocks.
		if (!std::isfinite(requested))
			return false;
		// With 300 held, a request for 500 gives 300 and a request for -50 gives 0, which
		// TransferResource then ignores.
		amount = std::min(std::max(requested, 0.0f), held);
		return true;
	}

	// The selection may name units that have since changed sides, so the team is compared again.
	// Units under a player's direct control, dead or crashing stay where they are.
	bool Shareable(const CUnit& unit, int team)
	{
		return unit.team == team && unit.fpsControlPlayer == nullptr && !unit.isDead &&
		       (unit.physicalState & CSolidObject::PHYS_CRASHING) == 0;
	}

	void Share(CGame& game, const PacketPtr& packet)
	{
		CPlayer* player = PlayerOrError(packet, "NETMSG_SHARE");
		if (player == nullptr)
			return;
		const int toTeam = Field<uint8_t>(*packet, 2);
		const bool shareUnits = Field<uint8_t>(*packet, 3) != 0;
		// Replays reach this without the server's checks: both teams must exist.
		if (!teamHandler.ValidTeam(toTeam) || !teamHandler.ValidTeam(player->team)) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_SHARE] invalid team-number %i", Caller, toTeam);
			return;
		}
		CTeam& from = *teamHandler.Team(player->team);
		CTeam& to = *teamHandler.Team(toTeam);
		float metal = 0.0f, energy = 0.0f;
		// Both amounts are checked before either is moved, so one bad value drops the whole
		// message, units included.
		if (!ShareAmount(Field<float>(*packet, 4), from.res.metal, metal) ||
		    !ShareAmount(Field<float>(*packet, 8), from.res.energy, energy)) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_SHARE] invalid amount from player %i", Caller, player->playerNum);
			return;
		}
		TransferResource(from, to, true, metal);
		TransferResource(from, to, false, energy);

		if (shareUnits) {
			if (const std::vector<int>* selection = netSelections.NetSelection(player->playerNum)) {
				// The loop walks a copy, so it holds even if a change of team alters the
				// selection. Each id is looked up afresh, and ids without a unit are skipped.
				const std::vector<int> ids = *selection;
				for (const int id : ids) {
					CUnit* unit = unitHandler->GetUnit(id);
					if (unit != nullptr && Shareable(*unit, from.teamNum))
						unit->ChangeTeam(toTeam, CUnit::ChangeGiven);
				}
			}
			// The selection is dropped even when no unit in it could be given.
			netSelections.ClearNetSelect(player->playerNum);
		}
		game.AddTraffic(player->playerNum, packet->data[0], PlayerPacketLength(packet));
	}

	void SetShare(CGame& game, const PacketPtr& packet)
	{
		const CPlayer* player = PlayerOrError(packet, "NETMSG_SETSHARE");
		if (player == nullptr)
			return;
		const int teamNum = Field<uint8_t>(*packet, 2);
		if (!teamHandler.ValidTeam(teamNum)) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_SETSHARE] invalid team-number %i", Caller, teamNum);
			return;
		}
		const float metal = Field<float>(*packet, 3);
		const float energy = Field<float>(*packet, 7);
		if (!std::isfinite(metal) || !std::isfinite(energy)) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_SETSHARE] invalid share level from player %i", Caller, player->playerNum);
			return;
		}
		CTeam& team = *teamHandler.Team(teamNum);
		// The two levels are decided separately: one can be refused while the other is set.
		if (eventHandler.AllowResourceLevel(teamNum, "m", metal))
			team.resShare.metal = metal;
		if (eventHandler.AllowResourceLevel(teamNum, "e", energy))
			team.resShare.energy = energy;
		game.AddTraffic(player->playerNum, packet->data[0], PlayerPacketLength(packet));
	}

	void StartPos(CGame& game, const PacketPtr& packet)
	{
		const int playerNum = Field<uint8_t>(*packet, 1);
		CPlayer* player = ValidPlayer(playerNum);
		// The server's own number is accepted although it has no player record, so player may be
		// null from here on.
		if (player == nullptr && playerNum != ServerPlayer) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_STARTPOS] invalid player-number %i", Caller, playerNum);
			return;
		}
		const int teamNum = Field<uint8_t>(*packet, 2);
		if (!teamHandler.ValidTeam(teamNum)) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_STARTPOS] invalid team-number %i", Caller, teamNum);
			return;
		}
		const uint8_t ready = Field<uint8_t>(*packet, 3);
		const float3 picked(Field<float>(*packet, 4), Field<float>(*packet, 8), Field<float>(*packet, 12));
		// Checked before clamping, because NaN fails every comparison and could slip through a
		// clamp.
		if (!std::isfinite(picked.x) || !std::isfinite(picked.y) || !std::isfinite(picked.z)) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_STARTPOS] invalid position from player %i", Caller, playerNum);
			return;
		}
		CTeam& team = *teamHandler.Team(teamNum);
		float3 clamped = picked;
		team.ClampStartPosInStartBox(&clamped);
		// The event handler sees both the clamped and the picked position, but the clamped one is
		// stored. A refusal leaves the old position and the ready flag unchanged.
		if (eventHandler.AllowStartPosition(playerNum, teamNum, ready, clamped, picked)) {
			team.startPos = clamped;
			if (player != nullptr)
				player->readyToStart = (ready != 0);
		}
		game.AddTraffic(playerNum, packet->data[0], PlayerPacketLength(packet));
	}

	void DirectControl(CGame& game, const PacketPtr& packet)
	{
		CPlayer* player = PlayerOrError(packet, "NETMSG_DIRECT_CONTROL");
		// Spectators and inactive players are ignored without an error line; only an invalid
		// number is logged.
		if (player == nullptr || player->spectator || !player->active)
			return;
		player->StartControllingUnit();
		game.AddTraffic(player->playerNum, packet->data[0], PlayerPacketLength(packet));
	}

	void DirectControlUpdate(CGame& game, const PacketPtr& packet)
	{
		const int playerNum = Field<uint8_t>(*packet, 1);
		CPlayer* player = ValidPlayer(playerNum);
		if (player == nullptr) {
			LOG_L(L_ERROR, "Invalid player number (%i) in NETMSG_DC_UPDATE", playerNum);
			return;
		}
		// The whole message is passed on, since RecvStateUpdate counts its offsets from the first
		// byte: state at 2, heading at 3, pitch at 5. It checks the length itself and changes
		// nothing when the message is too short.
		player->fpsController.RecvStateUpdate(packet->data, packet->length);
		game.AddTraffic(playerNum, packet->data[0], PlayerPacketLength(packet));
	}
} // namespace

// The handlers are local to this source file, so this table is how other code reaches them. A new
// handler needs an entry here, indexed by its message id.
void AddPlayerHandlers(HandlerTable& table)
{
	table[NETMSG_PLAYERNAME] = &PlayerName;
	table[NETMSG_DIRECT_CONTROL] = &DirectControl;
	table[NETMSG_DC_UPDATE] = &DirectControlUpdate;
	table[NETMSG_SHARE] = &Share;
	table[NETMSG_SETSHARE] = &SetShare;
	table[NETMSG_PLAYERSTAT] = &PlayerStat;
	table[NETMSG_STARTPOS] = &StartPos;
	table[NETMSG_PLAYERINFO] = &PlayerInfo;
	table[NETMSG_PLAYERLEFT] = &PlayerLeft;
	table[NETMSG_TEAM] = &Team;
	table[NETMSG_ALLIANCE] = &Alliance;
	table[NETMSG_CREATE_NEWPLAYER] = &CreateNewPlayer;
}
} // namespace NetCommands
