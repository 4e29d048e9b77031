/*
 * Handles the client messages that change who controls a team: giving away, resigning, joining, a
 * team's death, and the creation and state changes of AIs. The handlers check the sender and the
 * right to act, then update the team, participant and AI tables and tell the clients. A team that
 * lost its last controller has leader -1 and active false. ReleaseSkirmishAI is the shared way to
 * free an AI's slot, so that its id can be given out again.
 */
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/UnpackPacket.h"

#include <fmt/printf.h>

// Reads bytes 1 to 4 directly, so raw must hold at least five bytes.
void CGameServer::ProcessTeamMessage(GameParticipant& p, const netcode::RawPacket& raw)
{
	const uint8_t player = raw.data[1];
	if (!CheckPlayer(p, NETMSG_TEAM, player))
		return;
	const uint8_t action = raw.data[2];
	const int param1 = raw.data[3];
	const int param2 = raw.data[4];
	const bool alone = participants.size() <= 1;

	switch (action) {
	// The first parameter is the receiving team, the second the giving one.
	case TEAMMSG_GIVEAWAY: GiveAwayEverything(p, param1, param2); break;
	case TEAMMSG_RESIGN: {
		if (!alone && p.spectator)
			Message(fmt::sprintf("Spectator %s sent invalid team resign", p.name));
		else
			ResignPlayer(p.id);
	} break;
	case TEAMMSG_JOIN_TEAM: {
		if (!IsTeam(param1) || !(alone || cheating)) {
			Message(fmt::sprintf(ServerTexts::NoTeamChange, p.name, p.id, param1));
			break;
		}
		Broadcast(CBaseNetProtocol::Get().SendJoinTeam(p.id, static_cast<uint8_t>(param1)));
		p.team = param1;
		p.spectator = false;
		// A present leader keeps the post; the joiner takes it only where -1 marks it as free.
		if (teams[param1].leader == -1)
			teams[param1].leader = p.id;
	} break;
	case TEAMMSG_TEAM_DIED: TeamDied(p, param1); break;
	default: {
		Message(fmt::sprintf(ServerTexts::UnknownTeammsg, int(action), int(player)));
	} break;
	}
}

void CGameServer::GiveAwayEverything(GameParticipant& p, int toTeam, int fromTeam)
{
	for (const int team : {toTeam, fromTeam}) {
		if (!IsTeam(team)) {
			Message(fmt::sprintf("Invalid teamID %d in TEAMMSG_GIVEAWAY from player %d", team, p.id));
			return;
		}
	}

	const std::vector<uint8_t> teamAIs = getSkirmishAIIds(skirmishAIs, fromTeam);
	const std::vector<uint8_t> hostedAIs = getSkirmishAIIds(skirmishAIs, fromTeam, p.id);
	const int numPlayersBefore = countNumPlayersInTeam(participants, fromTeam);
	// Counted before anything changes, since the steps below take away a player or an AI. One
	// player and one AI make 2, and the team lives on; a single controller makes 1, and the team
	// is closed at the end.
	const int numControllersBefore = numPlayersBefore + static_cast<int>(teamAIs.size());

	if (participants.size() > 1) {
		const bool leaderOrMember = teams[fromTeam].leader == p.id || p.team == fromTeam;
		const bool foreignAIHost = !hostedAIs.empty() && teams[fromTeam].teamAllyteam != AllyTeamOf(p);
		// Cheating lifts the ownership rules but not the ban on spectators. Without it, even the
		// team's leader is refused when hosting one of its AIs from another allyteam.
		if (p.spectator || ((!leaderOrMember || foreignAIHost) && !cheating)) {
			Message(fmt::sprintf("%s %s sent invalid team giveaway", p.KindName(), p.name));
			return;
		}
	}

	Broadcast(CBaseNetProtocol::Get().SendGiveAwayEverything(p.id, static_cast<uint8_t>(toTeam),
	                                                         static_cast<uint8_t>(fromTeam)));
	if (fromTeam == p.team) {
		p.spectator = true;
		if (autohost != nullptr)
			autohost->SendPlayerDefeated(p.id);
	} else if (numPlayersBefore > 0) {
		Message(fmt::sprintf("%s %s can not give away stuff of team %i (still has human players left)", p.KindName(),
		                     p.name, fromTeam));
		return;
	} else if (!hostedAIs.empty()) {
		// Reached only when the team has no players left, so AIs alone control it. One AI hosted
		// by the sender is released, the first in the list.
		ReleaseSkirmishAI(hostedAIs.front());
	}

	if (numControllersBefore != 1)
		return;
	teams[fromTeam].leader = -1;
	teams[fromTeam].active = false;
	const int receiver = teams[toTeam].leader;
	// A team without a leader gives -1 here, so the index is tested before a name is read with it.
	const bool hasReceiver = receiver >= 0 && receiver < static_cast<int>(participants.size());
	Message(p.name + " gave everything to " +
	        (hasReceiver ? participants[receiver].name : std::string(ServerTexts::UncontrolledPlayerName)));
}

void CGameServer::TeamDied(GameParticipant& p, int team)
{
	// Only a local participant may declare a team dead; the message is ignored without a reply
	// when it comes from others.
	if (!p.local)
		return;
	if (!IsTeam(team)) {
		Message(fmt::sprintf("Invalid teamID %d in TEAMMSG_TEAM_DIED from player %d", team, p.id));
		return;
	}
	teams[team].active = false;
	teams[team].leader = -1;
	for (GameParticipant& member : participants) {
		if (member.spectator || member.team != team)
			continue;
		member.spectator = true;
		if (autohost != nullptr)
			autohost->SendPlayerDefeated(member.id);
		Broadcast(CBaseNetProtocol::Get().SendTeamDied(p.id, static_cast<uint8_t>(team)));
	}
}

// The id must be in use: freeing it twice would list it twice, and two AIs could then get the same
// id. The host is read first because the reset wipes the entry.
void CGameServer::ReleaseSkirmishAI(uint8_t id)
{
	const int host = skirmishAIs[id].second.hostPlayer;
	// The host's queue for the id goes too: it would otherwise steer whoever gets the id next.
	if (host >= 0 && host < static_cast<int>(participants.size()))
		participants[host].linkData.erase(id);
	skirmishAIs[id] = {false, GameSkirmishAI()};
	freeSkirmishAIIds.push_back(id);
}

void CGameServer::ProcessAICreated(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet)
{
	try {
		netcode::UnpackPacket reader(packet, 2);
		uint8_t player = 0;
		// Read only to reach the fields behind it; the server picks the id itself from the free
		// list.
		uint8_t ignoredID = 0;
		uint8_t team = 0;
		std::string name;
		reader >> player >> ignoredID >> team >> name;
		if (!CheckPlayer(p, NETMSG_AI_CREATED, player))
			return;

		if (aiControlBarred[p.id]) {
			Message(fmt::sprintf("[GameServer::%s][NETMSG_AI_CREATED] player %d not allowed to use /aicontrol",
			                     "ProcessPacket", p.id));
			return;
		}
		if (!IsTeam(team)) {
			Message(fmt::sprintf("[GameServer::%s][NETMSG_AI_CREATED] invalid teamID %d from player %d", "ProcessPacket",
			                     int(team), int(player)));
			return;
		}
		GameTeam& target = teams[team];
		// A sender who does not lead the team must be in its allyteam, and the team must then be
		// leaderless or cheating be on. A lone participant may do it for any team.
		const bool allowed = participants.size() == 1 || target.leader == p.id ||
		                     (target.teamAllyteam == AllyTeamOf(p) && (target.leader == -1 || cheating));
		if (!allowed) {
			Message(fmt::sprintf(ServerTexts::NoAICreated, p.name, p.id, int(team)));
			return;
		}
		if (freeSkirmishAIIds.empty()) {
			Message(fmt::sprintf("[GameServer::%s][NETMSG_AI_CREATED] unable to create AI, limit reached (%d)",
			                     "ProcessPacket", MaxSkirmishAIs));
			return;
		}

		// Built first: a name too long for the message creates nothing.
		const uint8_t id = freeSkirmishAIIds.back();
		const auto announcement = CBaseNetProtocol::Get().SendAICreated(player, id, team, name);
		freeSkirmishAIIds.pop_back();
		// SortIncoming looks up this entry by the AI's id; without it the AI's orders would be
		// refused as coming from an invalid id.
		p.linkData.insert_or_assign(id, GameParticipant::ClientLinkData(true));
		skirmishAIs[id].first = true;
		GameSkirmishAI& ai = skirmishAIs[id].second;
		ai.team = team;
		ai.name = name;
		ai.hostPlayer = p.id;
		Broadcast(announcement);
		// A leaderless team comes back to life under the AI's host; a team that has a leader keeps
		// it.
		if (target.leader == -1) {
			target.leader = p.id;
			target.active = true;
		}
	} catch (const netcode::UnpackPacketException& e) {
		Message(fmt::sprintf("[GameServer::%s][NETMSG_AI_CREATED] exception \"%s\" parsing message from player %s",
		                     "ProcessPacket", e.what(), p.name));
	}
}

void CGameServer::ProcessAIStateChanged(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet)
{
	const netcode::RawPacket& raw = *packet;
	const uint8_t player = raw.data[1];
	if (!CheckPlayer(p, NETMSG_AI_STATE_CHANGED, player))
		return;
	const uint8_t id = raw.data[2];
	const int newState = raw.data[3];
	// Id 255 names no AI and is past the end of the table.
	if (id >= MaxSkirmishAIs || !skirmishAIs[id].first) {
		Message(fmt::sprintf(ServerTexts::NoAIChangeState, p.name, p.id, int(id), -1, newState));
		return;
	}

	GameSkirmishAI& ai = skirmishAIs[id].second;
	// Copied now, because ReleaseSkirmishAI resets the entry that ai refers to and the team is
	// still needed afterwards.
	const int team = ai.team;
	const bool allowed = participants.size() == 1 || ai.hostPlayer == p.id || teams[team].leader == p.id ||
	                     (teams[team].teamAllyteam == AllyTeamOf(p) && cheating);
	if (!allowed) {
		Message(fmt::sprintf(ServerTexts::NoAIChangeState, p.name, p.id, int(id), team, newState));
		return;
	}

	Broadcast(packet);
	// Must be read before the new state is stored: an AI that dies while reloading keeps its slot,
	// id and queue, while death from another state goes on to release them.
	const int oldState = ai.status;
	ai.status = newState;
	if (newState != SKIRMAISTATE_DEAD || oldState == SKIRMAISTATE_RELOADING)
		return;

	// Has to be counted before the release. If the AI was the sole controller the sum is 1 and the
	// team is closed; with one player beside it the sum is 2 and the team stays as it is.
	const int numControllersBefore =
	    countNumPlayersInTeam(participants, team) + static_cast<int>(getSkirmishAIIds(skirmishAIs, team).size());
	ReleaseSkirmishAI(id);
	if (numControllersBefore == 1) {
		teams[team].leader = -1;
		teams[team].active = false;
	}
}
