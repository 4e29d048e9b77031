// The server's replay: the time stamps and statistics of the replay it records
// itself, and serving a recorded replay to its clients at the recorded pace,
// with the fast-forward of the "skip" command. Runs under the server mutex.
#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/UDPListener.h"
#include "Net/Transport/UnpackPacket.h"
#include "Records/GlobalConstants.h"
#include "System/ExitCode.h"
#include "Net/Save/DemoReader.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <fmt/printf.h>

#include <algorithm>

namespace {
/// Seconds per frame, as the replay's time stamps count them.
constexpr float FrameSeconds = 0.033333335f;
/// During a skip the listener gets a turn every this many frames.
constexpr int SkipListenerFrames = 20;
} // namespace

float CGameServer::GetDemoTime() const
{
	if (!gameStarted)
		return elapsedTime;
	// Between the start and the first frame the frame counter still says -1: what
	// is sent then belongs to the first frame, not to a time before the start.
	return static_cast<float>(std::max(serverFrame, 0)) * FrameSeconds + gameStartElapsedTime;
}

void CGameServer::WriteDemoData()
{
	if (demoRecorder == nullptr)
		return;
	const int wallSeconds = static_cast<int>((clock->Now() - startedAt).ToSecsi());
	demoRecorder->SetTime(serverFrame / GAME_SPEED, wallSeconds);
	// The start script's team list never holds the Gaia team (the simulation adds
	// it): every entry is a team of players whose statistics have a row.
	demoRecorder->InitializeStats(static_cast<int>(participants.size()),
	                              static_cast<int>(gameSetup->teamStartingData.size()));
	demoRecorder->SetWinningAllyTeams(winningAllyTeams);
	for (const GameParticipant& p : participants)
		demoRecorder->SetPlayerStats(p.id, p.stats);
}

void CGameServer::OpenDemoReader()
{
	if (!gameSetup->hostDemo)
		return;
	Message(fmt::sprintf(ServerTexts::PlayingDemo, gameSetup->demoName));
	demoReader = std::make_unique<CDemoReader>(gameSetup->demoName, playbackTime + 0.1f);
	replayFileName = demoReader->GetFileName();
	replayGameSeconds = demoReader->GetFileHeader().gameSeconds;
	servingReplay = true;
}

bool CGameServer::SendDemoData(int targetFrame)
{
	if (demoReader == nullptr)
		return false;
	while (std::unique_ptr<netcode::RawPacket> record = demoReader->GetData(playbackTime))
		ServeDemoRecord(std::shared_ptr<const netcode::RawPacket>(std::move(record)), targetFrame);

	if (demoReader->ReachedEnd()) {
		// A damaged or cut replay ends at the bad record, which is no success. Logged
		// here: a headless watcher may end before the message reaches it.
		if (const std::string problem = demoReader->GetProblem(); !problem.empty()) {
			LOG_SL("GameServer", L_ERROR, "[GameServer::%s] %s", "SendDemoData", EscapeForLog(problem).c_str());
			Message(problem);
			int none = 0;
			tarnel::exitCode.compare_exchange_strong(none, ReplayDamagedExitCode);
		}
		demoReader.reset();
		Message(ServerTexts::DemoEnd);
		replayEnded = true;
		return false;
	}
	return targetFrame >= 1 && serverFrame < targetFrame;
}

void CGameServer::ServeDemoRecord(const std::shared_ptr<const netcode::RawPacket>& packet, int targetFrame)
{
	if (packet->length == 0) {
		Message("Warning: Discarding zero size packet in demo");
		return;
	}
	// Replays come from strangers: a record must be exactly one message by the length table.
	const uint8_t msgID = packet->data[0];
	if (netcode::ProtocolDef::GetInstance()->PacketLength(packet->data, packet->length) != int(packet->length)) {
		Message(fmt::sprintf("Warning: Discarding invalid packet in demo (message %d, %u bytes)", int(msgID),
		                     packet->length));
		return;
	}

	switch (msgID) {
	case NETMSG_KEYFRAME:
	case NETMSG_NEWFRAME:
		lastFrameTime = clock->Now();
		++serverFrame;
		if (targetFrame == -1)
			pendingSyncFrames.insert(serverFrame);
		CheckSync();
		break;
	// The live server sends its own.
	case NETMSG_SETPLAYERNUM:
	case NETMSG_USER_SPEED:
	case NETMSG_INTERNAL_SPEED:
	case NETMSG_GAMEDATA:
		return;
	case NETMSG_CCOMMAND:
		if (!ServeDemoCommand(packet))
			return;
		break;
	case NETMSG_CREATE_NEWPLAYER:
		if (!ServeDemoNewPlayer(packet))
			return;
		break;
	default:
		break;
	}
	Broadcast(packet);
}

bool CGameServer::ServeDemoCommand(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	try {
		const CommandMessage msg(packet);
		if (msg.GetPlayerID() == ServerPlayer && msg.GetAction().command == "cheat")
			InverseOrSetBool(cheating, msg.GetAction().extra, false);
	} catch (const netcode::UnpackPacketException& e) {
		Message(fmt::sprintf("Warning: Discarding invalid command message packet in demo: %s", e.what()));
		return false;
	}
	return true;
}

bool CGameServer::ServeDemoNewPlayer(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	try {
		netcode::UnpackPacket reader(packet, 3);
		uint8_t playerNum = 0;
		uint8_t spectator = 0;
		uint8_t team = 0;
		std::string name;
		reader >> playerNum >> spectator >> team >> name;
		// Refused (no such team, no free slot): the clients must not hear of a player the server lacks.
		return AddAdditionalUser(name, "", true, spectator != 0, team, playerNum) >= 0;
	} catch (const netcode::UnpackPacketException& e) {
		Message(fmt::sprintf("Warning: Discarding invalid new player packet in demo: %s", e.what()));
		return false;
	}
}

void CGameServer::SkipTo(int targetFrame)
{
	std::scoped_lock lock(mutex);
	if (!gameStarted || serverFrame >= targetFrame || demoReader == nullptr)
		return;

	Broadcast(CommandMessage(fmt::sprintf("skip start %d", targetFrame), ServerPlayer).Pack());
	while (SendDemoData(targetFrame)) {
		elapsedTime = GetDemoTime();
		// Just past the next record, and never short of the reader's own clock for
		// it: a file whose times would keep it from being due must not stall the skip.
		playbackTime = std::max(demoReader->GetNextReadTime() + 0.001f, demoReader->GetNextPacketTime());
		if (listener != nullptr && serverFrame % SkipListenerFrames == 0)
			listener->Update(0);
	}
	Broadcast(CommandMessage("skip end", ServerPlayer).Pack());

	if (listener != nullptr)
		listener->Update(0);
	// The skip's own duration is not playing time.
	lastUpdateTime = clock->Now();
}
