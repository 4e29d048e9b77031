// The game's message loop: how many of the server's messages and frames one
// update takes, the catch-up rate of a client behind the server, the processor
// load report and the traffic counts per sender. The handlers themselves live
// in the NetCommands*.cpp files by group.
#include "Game/NetCommands.h"

#include "Game/Game.h"
#include "Game/GameView.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/TarnelMath.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <cmath>

namespace NetCommands {
namespace {
	constexpr float GameSpeed = 30.0f;
	constexpr float FrameCost = 1000.0f;

	/// 1 where MinDrawFPS would make the host's budget or the time limit divide by nothing.
	int MinDrawFPS()
	{
		return std::max(globalConfig.minDrawFPS, 1);
	}

	bool HostsServer()
	{
		return gameServer != nullptr;
	}
} // namespace

bool HostsReplay()
{
	// The server's flag, not its reader: the reader belongs to the server thread.
	return gameServer != nullptr && gameServer->IsServingReplay();
}

const HandlerTable& Handlers()
{
	static const HandlerTable table = [] {
		HandlerTable t{};
		AddFrameHandlers(t);
		AddPlayerHandlers(t);
		AddOrderHandlers(t);
		AddTextHandlers(t);
		return t;
	}();
	return table;
}

CPlayer* ValidPlayer(int playerNum)
{
	return playerHandler.IsValidPlayer(playerNum) ? playerHandler.Player(playerNum) : nullptr;
}

void LogException(const char* message, const std::exception& e)
{
	LOG_L(L_ERROR, "[Game::%s][%s] exception \"%s\"", Caller, message, Escaped(e.what()).c_str());
}

std::string Escaped(std::string_view text, size_t maxBytes)
{
	return EscapeForLog(text, maxBytes);
}
} // namespace NetCommands

using namespace NetCommands;

unsigned CGame::GetNumQueuedSimFrameMessages(unsigned maxFrames) const
{
	unsigned count = 0;
	unsigned index = 0;
	// The frames are counted in one walk over the buffer; it stops at each message that
	// is handled and taken out here, which needs the connection unlocked.
	const auto countFrames = [&count, maxFrames](const netcode::RawPacket& p) {
		if (p.length == 0)
			return true;
		switch (p.data[0]) {
		case NETMSG_CURRENT_FRAMEPROGRESS:
		case NETMSG_PING:
			return false;
		case NETMSG_KEYFRAME:
		case NETMSG_NEWFRAME:
			if (count < maxFrames)
				++count;
			return true;
		default:
			return true;
		}
	};
	for (;;) {
		index = clientNet->ScanIncoming(index, countFrames);
		const PacketPtr packet = clientNet->Peek(index);
		if (packet == nullptr)
			break;
		// Mostly the message the walk stopped at; one that arrived since it ran through is
		// looked at here.
		const netcode::RawPacket& p = *packet;
		if (p.length == 0) {
			++index;
			continue;
		}
		switch (p.data[0]) {
		case NETMSG_CURRENT_FRAMEPROGRESS:
			if (p.length >= 5)
				eventHandler.GameProgress(Field<int32_t>(p, 1));
			clientNet->DeleteBufferPacketAt(index);
			break;
		case NETMSG_PING:
			if (p.length >= 7) {
				const float sentMs = Field<float>(p, 3);
				// A sender's clock that is no number says nothing about the round trip.
				if (std::isfinite(sentMs) && std::fabs(sentMs) < 9.0e12f)
					eventHandler.Pong(Field<uint8_t>(p, 2),
					                  tarnel_time::FromNanoSecs(static_cast<int64_t>(double(sentMs) * 1.0e6)),
					                  tarnel_time::GetTime());
				else
					LOG_L(L_ERROR, "[Game::%s][NETMSG_PING] invalid send time", Caller);
			}
			clientNet->DeleteBufferPacketAt(index);
			break;
		case NETMSG_KEYFRAME:
		case NETMSG_NEWFRAME:
			if (count < maxFrames)
				++count;
			++index;
			break;
		default:
			++index;
			break;
		}
	}
	return count;
}

void CGame::UpdateNumQueuedSimFrames()
{
	if (clientNet->GetNumWaitingPingPackets() > 0)
		GetNumQueuedSimFrameMessages(~0u);
	if (HostsServer())
		return;

	const tarnel_time now = tarnel_time::GetTime();
	const float speed = gs->speedFactor;
	if ((now - lastQueuedFramesUpdateTime).ToMilliSecsf() < 500.0f / speed)
		return;

	const int queued = static_cast<int>(GetNumQueuedSimFrameMessages(~0u));
	if (globalConfig.useNetMessageSmoothingBuffer) {
		if (lastNumQueuedSimFrames > queued)
			lastNumQueuedSimFrames = queued;
		else
			lastNumQueuedSimFrames =
			    static_cast<int>(lastNumQueuedSimFrames + (queued - lastNumQueuedSimFrames) * 0.1f);
		consumeSpeedMult = GameSpeed * speed + lastNumQueuedSimFrames - 2.0f * speed;
	} else {
		consumeSpeedMult = GameSpeed * speed + static_cast<float>(queued / 2) - 1.0f;
	}
	// Nothing waits: the next frame must first be earned at the current speed.
	if (queued == 0)
		msgProcTimeLeft = -FrameCost * speed;
	lastQueuedFramesUpdateTime = now;
}

void CGame::UpdateNetMessageProcessingTimeLeft()
{
	if (HostsServer()) {
		msgProcTimeLeft = (GameSpeed / MinDrawFPS()) * gs->wantedSpeedFactor * FrameCost;
		return;
	}
	const tarnel_time now = tarnel_time::GetTime();
	if (skipping)
		msgProcTimeLeft = 10.0f;
	else
		msgProcTimeLeft += (now - lastReadNetTime).ToMilliSecsf() * consumeSpeedMult;
	lastReadNetTime = now;
}

float CGame::GetNetMessageProcessingTimeLimit() const
{
	const float sim = gu->avgSimFrameTime.load();
	const float draw = gu->avgDrawFrameTime;
	const float balance = globalConfig.minSimDrawBalance;
	const float maxSimFPS = (1.0f - balance) * 1000.0f / std::max(sim, 0.01f);
	const float minDrawRate = balance * 1000.0f / std::max(draw, 0.01f);
	const float limit = (maxSimFPS / minDrawRate) * sim;
	// A limit that is no number (no balance at all) gives way to the floor.
	const float bounded = std::isnan(limit) ? 5.0f : std::max(5.0f, limit);
	return std::min(1000.0f / MinDrawFPS(), bounded);
}

void CGame::ClientReadNet()
{
	if (clientNet == nullptr)
		return;
	UpdateNumQueuedSimFrames();
	UpdateNetMessageProcessingTimeLeft();

	const tarnel_time endTime =
	    tarnel_time::GetTime() +
	    tarnel_time::FromNanoSecs(static_cast<int64_t>(GetNetMessageProcessingTimeLimit() * 1.0e6f));
	const bool hostsReplay = HostsReplay();
	const bool recording = clientNet->GetDemoRecorder() != nullptr;
	const bool watched = GameView().Draws();
	if (msgProcTimeLeft <= 0.0f)
		return;

	const HandlerTable& handlers = Handlers();
	const netcode::ProtocolDef& protocol = *netcode::ProtocolDef::GetInstance();
	while (true) {
		const tarnel_time now = tarnel_time::GetTime();
		if (now > endTime)
			return;
		lastNetPacketProcessTime = now;
		// Unwatched, the game over ends the program after this update: the frames that
		// happen to wait behind it would make the last frame run a matter of timing.
		if (!watched && IsGameOver())
			return;
		// A close (the window's, an interrupt) ends the program after this update: the
		// frames queued behind it would only delay the shutdown, which has a few
		// seconds before the process is ended by force.
		if (gu->globalQuit.load(std::memory_order_acquire))
			return;
		// A save asked for is taken after the frame it was asked in: what arrives behind
		// that frame (the next frame, the relayed orders the AIs count as given) waits for it.
		if (!globalSaveFileData.name.empty())
			return;

		// A re-recorded replay carries this client's own checksums.
		const bool rewrite = hostsReplay && recording && gs->godMode != 0;
		const PacketPtr packet = clientNet->GetData(gs->frameNum, rewrite ? &WithLocalSyncChecksum : nullptr);
		if (packet == nullptr)
			return;
		// The iteration's time: a clock read costs as much as a small message's handling.
		lastReceivedNetPacketTime = now;

		if (packet->length == 0)
			continue;
		const uint8_t id = packet->data[0];
		// The link frames every message by its length rule; a replay reader or anything else
		// that hands over a fixed-length message of another length must not let the handlers
		// read past it.
		const int rule = protocol.PacketLength(packet->data, 1);
		if (rule > 0 && static_cast<uint32_t>(rule) != packet->length) {
			LOG_L(L_ERROR, "[Game::%s] message %d of %u bytes dropped: its length is %d", Caller, id, packet->length,
			      rule);
		} else {
			try {
				handlers[id](*this, packet);
			} catch (const netcode::UnpackPacketException& e) {
				// The handlers that read through the checked reader catch their own failures;
				// this is the last line for the fixed-layout ones.
				LogException("ClientReadNet", e);
			}
		}
		if (msgProcTimeLeft <= 0.0f)
			return;
	}
}

void CGame::AddTraffic(int playerNum, int packetCode, int length)
{
	PlayerTrafficInfo& info = playerTraffic[playerNum];
	info.total += length;
	info.packets[packetCode] += length;
}

float NetCommands::ClientProcUsage(float simShare, float drawShare, float fps, int minDrawFPS)
{
	const float drawUsage = drawShare / std::max(fps, 1.0f) * minDrawFPS;
	const float lo = std::min(0.8f - drawUsage, 0.65f);
	const float hi = std::max(lo + 0.001f, 0.9f - drawUsage);
	const float t = linearstep(lo, hi, simShare);
	return std::min(simShare + drawUsage * t, 1.0f);
}

void CGame::SendClientProcUsage()
{
	const tarnel_time now = tarnel_time::GetTime();
	if ((now - lastProcUsageUpdateTime).ToMilliSecsf() < 1000.0f)
		return;
	lastProcUsageUpdateTime = now;
	if (!playing) {
		clientNet->Send(CBaseNetProtocol::Get().SendCPUUsage(0.0f));
		return;
	}
	const CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	const float simShare = profiler.GetTimeRecord("Sim").share;
	const float drawShare = profiler.GetTimeRecord("Draw").share;
	// The draw rate from the smoothed draw time (a headless client draws nothing).
	const float fps = 1000.0f / std::max(gu->avgDrawFrameTime, 0.001f);
	clientNet->Send(CBaseNetProtocol::Get().SendCPUUsage(ClientProcUsage(simShare, drawShare, fps, MinDrawFPS())));
}
