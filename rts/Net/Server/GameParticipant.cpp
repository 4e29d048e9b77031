/*
 * Moves one client slot through its connection states and keeps its link and message queues in
 * step with them. Connected binds a link, and messages pass only while there is one and the slot
 * is not leaving. Kill either closes at once or sets a deadline; CheckForExpiredConnection has to
 * be called after it to end the leave. Two free functions query teams and AIs.
 */
#include "Net/Server/GameParticipant.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/Connection.h"
#include "Net/Transport/LoopbackConnection.h"
#include "System/Log/ILog.h"

GameParticipant::ClientLinkData::ClientLinkData(bool loopback)
{
	if (loopback)
		link = std::make_shared<netcode::CLoopbackConnection>();
}

GameParticipant::GameParticipant(const netcode::IClock& clock_) : clock(&clock_)
{
	// The player's entry exists from the start but has no queue until Connected makes one.
	linkData.emplace(PlayerSource, ClientLinkData(false));
}

GameParticipant::~GameParticipant()
{
	// A moved-from participant keeps its state but has a null link, so moving slots about closes
	// nothing.
	if (state == STATE_LEAVING && link != nullptr) {
		CloseConnection(true);
		state = STATE_DISCONNECTED;
	}
}

void GameParticipant::Connected(std::shared_ptr<netcode::CConnection> connection, bool isLocal)
{
	if (link != nullptr)
		CloseConnection(false);

	link = std::move(connection);
	// The counters stay: a rejoining client does not get a fresh budget.
	linkData[PlayerSource].link = std::make_shared<netcode::CLoopbackConnection>();
	lastConfirmedFrame = 0;
	state = STATE_CONNECTED;
	local = isLocal;
}

void GameParticipant::SendData(std::shared_ptr<const netcode::RawPacket> packet)
{
	if (link != nullptr && state != STATE_LEAVING)
		link->SendData(std::move(packet));
}

void GameParticipant::SendPackets(std::span<const std::shared_ptr<const netcode::RawPacket>> packets)
{
	if (link != nullptr && state != STATE_LEAVING)
		link->SendPackets(packets);
}

// A second call during a leave sends nothing and keeps the first deadline; it only clears the
// player's queue and the checksums again.
void GameParticipant::Kill(const std::string& reason, bool flush)
{
	if (link != nullptr && state != STATE_LEAVING) {
		link->SendData(CBaseNetProtocol::Get().SendQuit(reason));
		if (flush) {
			leaveDeadline = clock->Now() + tarnel_time::FromSecs(1);
			LOG_L(L_NOTICE, "%s: client disconnecting...", "Kill");
			state = STATE_LEAVING;
		} else {
			// Closing would keep a small message back for company that never comes.
			link->Flush(true);
			CloseConnection(false);
			state = STATE_DISCONNECTED;
		}
	} else if (link == nullptr) {
		state = STATE_DISCONNECTED;
	}

	linkData[PlayerSource].link.reset();
	syncResponses.clear();
}

// Leaves `state` alone; the callers set it.
void GameParticipant::CloseConnection(bool flush)
{
	if (link == nullptr)
		return;
	LOG_L(L_NOTICE, "%s: client connection closed", "CloseConnection");
	link->Close(flush);
	link.reset();
}

void GameParticipant::CheckForExpiredConnection()
{
	if (state != STATE_LEAVING || clock->Now() < leaveDeadline)
		return;
	if (link != nullptr)
		CloseConnection(true);
	state = STATE_DISCONNECTED;
	LOG_L(L_NOTICE, "%s: client disconnected after delay", "CheckForExpiredConnection");
}

int countNumPlayersInTeam(const std::vector<GameParticipant>& participants, int team)
{
	int count = 0;
	for (const GameParticipant& p : participants)
		count += (!p.spectator && p.team == team) ? 1 : 0;
	return count;
}

std::vector<uint8_t> getSkirmishAIIds(const std::vector<std::pair<bool, GameSkirmishAI>>& skirmishAIs, int team,
                                      int hostPlayer)
{
	std::vector<uint8_t> ids;
	for (size_t id = 0; id < skirmishAIs.size(); ++id) {
		const auto& [inUse, ai] = skirmishAIs[id];
		// The id is the index in the list, unused entries included: with only entries 0 and 2
		// matching, the result is 0, 2.
		if (inUse && ai.team == team && (hostPlayer < 0 || ai.hostPlayer == hostPlayer))
			ids.push_back(static_cast<uint8_t>(id));
	}
	return ids;
}
