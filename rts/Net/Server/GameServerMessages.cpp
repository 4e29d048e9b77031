/*
 * Sends packets and server texts to the participants and keeps the packet cache, the demo and the
 * autohost in step with what was sent. Broadcast is the centre: chat, resignations and public
 * announcements go through it, while PrivateMessage and a non-broadcast Message write to a single
 * link and leave cache and demo alone. The sending methods take the server's mutex and call one
 * another while holding it, so the same thread must be able to lock it again.
 */
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/GameServer.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <fmt/printf.h>

namespace {
/// Announcements carry peers' names and texts; the log keeps a line of this much.
constexpr size_t MaxLoggedMessageBytes = 1024;
} // namespace

void CGameServer::Broadcast(std::shared_ptr<const netcode::RawPacket> packet)
{
	std::scoped_lock lock(mutex);
	for (GameParticipant& p : participants)
		p.SendData(packet);

	// The packet is kept while someone may still join: reconnects or spectators are allowed, or
	// the game has not started. The cache holds the same shared packet, not a copy of its bytes.
	if (canReconnect || allowSpectatorJoin || !gameStarted)
		packetCache.push_back(packet);
	if (demoRecorder != nullptr)
		demoRecorder->SaveToDemo(packet->data, packet->length, GetDemoTime());
}

void CGameServer::BroadcastPackets(std::span<const std::shared_ptr<const netcode::RawPacket>> packets)
{
	// Each link gets every message in one call: a message at a time to each of them
	// made the fan-out (messages times participants) the whole cost of the pass.
	std::scoped_lock lock(mutex);
	for (GameParticipant& p : participants)
		p.SendPackets(packets);

	// Must stay the same condition as in Broadcast, or the cache would have gaps depending on
	// which of the two sent a message.
	if (canReconnect || allowSpectatorJoin || !gameStarted)
		for (const std::shared_ptr<const netcode::RawPacket>& packet : packets)
			packetCache.push_back(packet);
	if (demoRecorder != nullptr) {
		for (const std::shared_ptr<const netcode::RawPacket>& packet : packets)
			demoRecorder->SaveToDemo(packet->data, packet->length, GetDemoTime());
	}
}

// Without broadcast the text goes to the host's own client alone, and to no participant if there
// is none. The autohost and the log get it either way.
void CGameServer::Message(const std::string& message, bool broadcast)
{
	std::scoped_lock lock(mutex);
	const auto packet = CBaseNetProtocol::Get().SendSystemMessage(ServerPlayer, message);
	if (broadcast)
		Broadcast(packet);
	else if (localClientPlayer >= 0)
		participants[localClientPlayer].SendData(packet);

	if (autohost != nullptr)
		autohost->Message(message);
	// Asked for by the host's settings: shown at the section's default level.
	if (logInfoMessages)
		LOG_SL("GameServer", L_NOTICE, "%s", EscapeForLog(message, MaxLoggedMessageBytes).c_str());
}

void CGameServer::PrivateMessage(int playerNum, const std::string& message)
{
	std::scoped_lock lock(mutex);
	if (playerNum < 0 || playerNum >= static_cast<int>(participants.size()))
		return;
	participants[playerNum].SendData(CBaseNetProtocol::Get().SendSystemMessage(ServerPlayer, message));
}

void CGameServer::GotChatMessage(const ChatMessage& msg)
{
	if (msg.msg.empty())
		return;
	std::scoped_lock lock(mutex);
	Broadcast(std::shared_ptr<const netcode::RawPacket>(msg.Pack()));
	// The upper bound keeps out chat sent under the server's own number; only participants' lines
	// go to the autohost.
	if (autohost != nullptr && msg.fromPlayer >= 0 && msg.fromPlayer < ServerPlayer)
		autohost->SendPlayerChat(msg.fromPlayer, msg.destination, msg.msg);
}

void CGameServer::ResignPlayer(int playerNum)
{
	std::scoped_lock lock(mutex);
	if (playerNum < 0 || playerNum >= static_cast<int>(participants.size()))
		return;
	Broadcast(CBaseNetProtocol::Get().SendResign(playerNum));
	// Set before the search for heirs below, which skips spectators; otherwise the resigning
	// player could inherit their own team.
	participants[playerNum].spectator = true;

	// Goes through all teams, since a player can lead others than their own. The first remaining
	// player of the team takes over, then the host of its first AI; with neither, the team becomes
	// inactive.
	for (size_t t = 0; t < teams.size(); ++t) {
		GameTeam& team = teams[t];
		if (team.leader != playerNum)
			continue;

		const auto heir = std::find_if(participants.begin(), participants.end(), [&](const GameParticipant& p) {
			return !p.spectator && p.team == static_cast<int>(t);
		});
		const std::vector<uint8_t> ais = getSkirmishAIIds(skirmishAIs, static_cast<int>(t));
		if (heir != participants.end()) {
			team.leader = heir->id;
		} else if (!ais.empty()) {
			team.leader = skirmishAIs[ais.front()].second.hostPlayer;
		} else {
			team.leader = -1;
			team.active = false;
		}
	}

	if (autohost != nullptr)
		autohost->SendPlayerDefeated(playerNum);
}

std::string CGameServer::GetPlayerNames(const std::vector<int>& playerNums) const
{
	std::string names;
	for (const int num : playerNums) {
		// Unknown numbers leave no trace: with two participants A and B, the list 0, 99, 1 gives
		// "A, B".
		if (num < 0 || num >= static_cast<int>(participants.size()))
			continue;
		if (!names.empty())
			names += ", ";
		names += participants[num].name;
	}
	return names;
}

std::string CGameServer::AIMessageName(int msgID)
{
	switch (msgID) {
	case NETMSG_AICOMMAND:
		return "AICOMMAND";
	case NETMSG_AICOMMANDS:
		return "AICOMMANDS";
	case NETMSG_AISHARE:
		return "AISHARE";
	case NETMSG_AICOMMAND_ID:
		return "AICOMMAND_ID";
	case NETMSG_AICHEAT:
		return "AICHEAT";
	default:
		return "AI message " + std::to_string(msgID);
	}
}

// Returns whether the order may stand and announces the reason when it may not. A sourceAI other
// than PlayerSource is used as an index, so it must lie within skirmishAIs.
bool CGameServer::ValidateAICommandTeam(uint8_t sourceAI, int msgID, const netcode::RawPacket& packet,
                                        const GameParticipant& p)
{
	if (msgID == NETMSG_AICOMMANDS)
		return true;
	const int team = packet.data[5];

	if (sourceAI != GameParticipant::PlayerSource) {
		if (skirmishAIs[sourceAI].second.team == team)
			return true;
		Message(fmt::sprintf("Player %s sent invalid team ID %d for SkirmishAI ID %d in %s", p.name, team,
		                     int(sourceAI), AIMessageName(msgID)));
		return false;
	}

	// 255 names no team; clients would read it as any team the sender controls. It gets
	// the rules of every other number, and no player plays for team 255.
	const auto slot = std::find_if(skirmishAIs.begin(), skirmishAIs.end(),
	                               [&](const auto& entry) { return entry.second.team == team; });
	// A team whose AI slot is in use takes orders from that AI's host alone; the sender's own team
	// is not consulted.
	if (slot != skirmishAIs.end() && slot->first) {
		if (slot->second.hostPlayer == p.id)
			return true;
		Message(fmt::sprintf("Player %s sent %s to SkirmishAI team %d, but they don't host it", p.name,
		                     AIMessageName(msgID), team));
		return false;
	}
	if (team == p.team && !p.spectator)
		return true;
	Message(fmt::sprintf("Player %s sent invalid team ID %d for player %d team %d", p.name, team, p.id, p.team));
	return false;
}
