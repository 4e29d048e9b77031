#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "Net/Transport/Connection.h"
#include "Net/Transport/WireConversion.h"
#include "System/Config/GlobalConfig.h"

#include <fmt/printf.h>

namespace {
bool IsAIOrder(uint8_t msgID)
{
	return msgID == NETMSG_AICOMMAND || msgID == NETMSG_AICOMMANDS || msgID == NETMSG_AISHARE ||
	       msgID == NETMSG_AICOMMAND_ID || msgID == NETMSG_AICHEAT;
}

const char* AIOrderName(uint8_t msgID)
{
	switch (msgID) {
	case NETMSG_AICOMMANDS: return "AICommands";
	case NETMSG_AISHARE: return "AIShare";
	case NETMSG_AICHEAT: return "AICheat";
	default: return "AICommand";
	}
}

/// Frame echoes and sync answers pace the game; a budget never holds them back.
bool IsFree(const netcode::RawPacket& packet)
{
	return packet.length > 0 && (packet.data[0] == NETMSG_KEYFRAME || packet.data[0] == NETMSG_SYNCRESPONSE);
}

/// The state of one source's budget through one read pass.
struct SBudget {
	int32_t peak = 0;
	int32_t minPacketSize = 1;
	int32_t usage = 0;
	bool overBudget = false;

	void Charge(uint32_t length)
	{
		if (peak <= 0)
			return;
		const int64_t charged = std::max<int64_t>(length, minPacketSize);
		usage = static_cast<int32_t>(std::min<int64_t>(int64_t(usage) + charged, INT32_MAX));
		overBudget = overBudget || usage > peak;
	}
};
} // namespace

void CGameServer::ServerReadNet()
{
	std::scoped_lock lock(mutex);
	HandleConnectionAttempts();

	const tarnel_time now = clock->Now();
	const float elapsed = static_cast<float>((now - lastBandwidthResetTime).ToMilliSecsi()) / 100.0f;
	const bool refill = elapsed >= 1.0f;
	if (refill)
		lastBandwidthResetTime = now;

	// By index: a message may add users, and the slots never move (their room is reserved).
	for (size_t i = 0; i < participants.size(); ++i) {
		GameParticipant& p = participants[i];
		if (p.link == nullptr || CheckTimedOut(p))
			continue;
		SortIncoming(p);

		// A message may create or release the participant's AIs: visit the sources present now.
		std::array<uint8_t, 256> sources;
		size_t numSources = 0;
		for (const auto& [source, data] : p.linkData)
			sources[numSources++] = source;
		for (size_t s = 0; s < numSources; ++s)
			ProcessSource(p, sources[s], refill, elapsed);
	}
}

bool CGameServer::CheckTimedOut(GameParticipant& p)
{
	// A client loading keeps its link alive: one that is silent before it is in the game
	// gets the first contact's limit, however long the game has run.
	const bool inGame = p.state >= GameParticipant::STATE_IN_GAME;
	if (!p.link->CheckTimeout(0, !gameStarted || !inGame))
		return false;
	Message(fmt::sprintf(ServerTexts::PlayerLeft, p.KindName(), p.name, " timeout"));
	Broadcast(CBaseNetProtocol::Get().SendPlayerLeft(p.id, 0));
	p.Kill("User timeout", false);
	if (autohost != nullptr)
		autohost->SendPlayerLeft(p.id, 0);
	if (!inGame)
		VacateSlot(p);
	return true;
}

void CGameServer::SortIncoming(GameParticipant& p)
{
	while (p.link != nullptr) {
		std::shared_ptr<const netcode::RawPacket> packet = p.link->GetData();
		if (packet == nullptr)
			break;

		uint8_t source = GameParticipant::PlayerSource;
		const uint8_t msgID = (packet->length > 0) ? packet->data[0] : 0;
		if (IsAIOrder(msgID) && packet->length >= 5) {
			// The team sits at byte 5: a shorter order names none.
			if (packet->length < 6) {
				Message(fmt::sprintf("Player %s sent invalid %s: %s", p.name, AIOrderName(msgID), "Unpack failure (type)"));
				continue;
			}
			source = packet->data[4];
			if (!ValidateAICommandTeam(source, msgID, *packet, p))
				continue;
		}

		const auto it = p.linkData.find(source);
		if (it == p.linkData.end()) {
			Message(fmt::sprintf("Player %s sent invalid SkirmishAI ID %d in %s", p.name, int(source),
			                     AIMessageName(msgID)));
			continue;
		}
		if (it->second.link != nullptr)
			it->second.link->SendData(std::move(packet));
	}
}

void CGameServer::ProcessSource(GameParticipant& p, uint8_t source, bool refill, float elapsed)
{
	const auto entry = p.linkData.find(source);
	if (entry == p.linkData.end() || entry->second.link == nullptr)
		return;
	// Held here: a message of this very queue may end the participant's link data.
	const std::shared_ptr<netcode::CConnection> queue = entry->second.link;

	const int32_t sustained = globalConfig.linkIncomingSustainedBandwidth;
	const int32_t waitLimit = globalConfig.linkIncomingMaxWaitingPackets;
	SBudget budget{globalConfig.linkIncomingPeakBandwidth, linkMinPacketSize, entry->second.bandwidthUsage};
	int32_t packetsSent = entry->second.packetsSent;
	const bool wasOver = budget.peak > 0 && budget.usage > budget.peak;

	if (refill && sustained > 0) {
		// Sustained bytes per second over the elapsed tenths of a second, at least one byte.
		const int32_t refilled =
		    netcode::WireFloatToInt<int32_t>(float(sustained) / (1000.0f / (elapsed * 100.0f))).value_or(INT32_MAX);
		budget.usage = std::max(0, budget.usage - std::max(1, refilled));
	}
	budget.overBudget = budget.peak > 0 && budget.usage > budget.peak;
	bool dropOldest = waitLimit > 0 && (budget.peak <= 0 || wasOver);

	int dropped = 0;
	unsigned ahead = 0;
	for (;;) {
		if (dropOldest)
			dropOldest = queue->Peek(static_cast<unsigned>(waitLimit)) != nullptr;

		if (dropOldest || !budget.overBudget) {
			std::shared_ptr<const netcode::RawPacket> packet = queue->GetData();
			if (packet == nullptr)
				break;
			++packetsSent;
			if (IsFree(*packet)) {
				ProcessPacket(p.id, std::move(packet));
			} else if (dropOldest) {
				++dropped;
			} else {
				budget.Charge(packet->length);
				ProcessPacket(p.id, std::move(packet));
			}
			continue;
		}

		// Over budget: only the free messages further back may pass now.
		std::shared_ptr<const netcode::RawPacket> packet;
		while ((packet = queue->Peek(ahead)) != nullptr && !IsFree(*packet))
			++ahead;
		if (packet == nullptr)
			break;
		ProcessPacket(p.id, std::move(packet));
		queue->DeleteBufferPacketAt(ahead);
	}

	if (const auto stored = p.linkData.find(source); stored != p.linkData.end()) {
		stored->second.bandwidthUsage = budget.usage;
		stored->second.packetsSent = packetsSent;
	}

	const std::string who = (source == GameParticipant::PlayerSource) ? p.name : fmt::sprintf("%s AI %d", p.name, int(source));
	if (dropped > 0) {
		PrivateMessage(p.id, fmt::sprintf("Warning: Waiting packet limit was reached for %s [%d packets dropped, %d sent]",
		                                  who, dropped, packetsSent));
	}
	if (budget.overBudget && !wasOver) {
		PrivateMessage(p.id,
		               fmt::sprintf("Warning: Bandwidth limit was reached for %s [packets delayed, %d sent]", who, packetsSent));
	}
}
