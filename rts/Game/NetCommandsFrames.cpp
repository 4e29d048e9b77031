// The messages that keep a client in step with the server: key frames and new
// frames (one simulation frame each, answered with the frame's sync checksum),
// the start, pause, speeds, seed, game id, quit, the checksums of a replay
// played back here, state dumps and path-finder checksums, and the ids a
// client counts, ignores or reports as unknown.
#include "Game/NetCommands.h"

#include "Game/Game.h"
#include "Game/GameView.h"
#include "Game/Players/Player.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/UnpackPacket.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/HashMap.h"
#include "System/Log/ILog.h"
#include "System/Sound/ISound.h"
#include "Game/Sync/DumpState.h"
#include "System/Sync/SyncChecker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace NetCommands {
namespace {
	/// Frame number to checksum of the frames this process ran while it served a replay; kept
	/// until the program ends.
	emilib::HashMap<int, uint32_t> localSyncChecksums;

	/// Frames after which the running checksum starts again.
	constexpr int ChecksumPeriodMask = 4095;

	const char* PlayerKind(const CPlayer& player)
	{
		return player.spectator ? "spectator" : "player";
	}

	// Runs the frame first and reports afterwards: the reply, the replay table and the restart of
	// the running checksum all use gs->frameNum and g_checksum as SimFrame leaves them. KeyFrame
	// ends in this function too, so both messages advance the simulation in the same way.
	void NewFrame(CGame& game, const PacketPtr& packet)
	{
		// The charge is a fixed 1000 per frame, taken before the frame runs, however long it then
		// takes.
		game.msgProcTimeLeft -= 1000.0f;
		game.lastSimFrameNetPacketTime = tarnel_time::GetTime();
		game.SimFrame();

		// This must stay ahead of CSyncChecker::NewFrame below: once the running checksum starts
		// again, the server would be sent a value that does not describe this frame.
		clientNet->Send(CBaseNetProtocol::Get().SendSyncResponse(static_cast<uint8_t>(gu->myPlayerNum), gs->frameNum,
		                                                         CSyncChecker::g_checksum));
		CSyncChecker::g_prevChecksum = CSyncChecker::g_checksum;
		if (HostsReplay())
			localSyncChecksums[gs->frameNum] = CSyncChecker::g_checksum;
		// The mask keeps the low 12 bits, so the test holds at multiples of 4096: 8192 & 4095 is
		// 0, 8193 & 4095 is 1. The checksum has been sent and stored by now, so the restart
		// affects later frames only.
		if ((gs->frameNum & ChecksumPeriodMask) == 0)
			CSyncChecker::NewFrame();
		game.AddTraffic(ServerSender, packet->data[0], static_cast<int>(packet->length));
	}

	// A key frame names the frame it is about to trigger, so it fits only when the client stands
	// exactly one frame before it. After the game is over the comparison and the echo are both
	// skipped, but the frame still runs.
	void KeyFrame(CGame& game, const PacketPtr& packet)
	{
		const int32_t serverFrame = Field<int32_t>(*packet, 1);
		if (!game.IsGameOver()) {
			// Client at 99 and server at 100 gives 99 - (100 - 1) = 0; client at 99 and server at
			// 103 gives -3. Widening to 64 bits first keeps the subtraction from overflowing for
			// whatever number the message holds.
			const int64_t difference = int64_t(gs->frameNum) - (int64_t(serverFrame) - 1);
			if (difference != 0) {
				LOG_L(L_ERROR, "[Game::%s] keyframe difference: %lld (client: %d, server: %d)", Caller,
				      static_cast<long long>(difference), gs->frameNum, serverFrame);
				// Leaving here means no echo, no simulation frame and no traffic count for this
				// message.
				return;
			}
			clientNet->Send(CBaseNetProtocol::Get().SendKeyFrame(serverFrame));
		}
		// The packet is passed on as it is, so the traffic is counted under the key frame's own id
		// and length.
		NewFrame(game, packet);
	}

	void SyncResponse(CGame&, const PacketPtr& packet)
	{
		// Only a process that hosts a replay fills localSyncChecksums, so elsewhere there is
		// nothing to compare with.
		if (!HostsReplay())
			return;
		const int playerNum = Field<uint8_t>(*packet, 1);
		const int32_t frame = Field<int32_t>(*packet, 2);
		const uint32_t checksum = Field<uint32_t>(*packet, 6);
		const CPlayer* player = ValidPlayer(playerNum);
		if (player == nullptr) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_SYNCRESPONSE] invalid player-number %i", Caller, playerNum);
			return;
		}
		const uint32_t local = localSyncChecksums[frame];
		// The local player's own number never raises the warning; other players and spectators are
		// compared alike.
		if (playerNum != gu->myPlayerNum && local != checksum)
			LOG_L(
			    L_ERROR,
			    "[DESYNC WARNING] checksum %x from demo %s %d (%s) does not match our checksum %x for frame-number %d",
			    checksum, PlayerKind(*player), playerNum, Escaped(player->name).c_str(), local, frame);
	}

	void StartPlaying(CGame& game, const PacketPtr& packet)
	{
		// Zero starts the game at once. Any other value only hands the countdown to the view and
		// leaves the game unstarted here.
		const uint32_t countdown = Field<uint32_t>(*packet, 1);
		if (countdown != 0)
			GameView().StartCountdown(countdown);
		else
			game.StartPlaying();
		game.AddTraffic(ServerSender, packet->data[0], static_cast<int>(packet->length));
	}

	void Quit(CGame& game, const PacketPtr& packet)
	{
		try {
			// Reading begins behind a 3-byte header. If the reason cannot be unpacked, the
			// exception skips GameEnd and Close as well, and the message is only logged.
			netcode::UnpackPacket unpack(packet, 3);
			std::string reason;
			unpack >> reason;
			LOG_L(L_NOTICE, "%s", Escaped(reason).c_str());
			game.GameEnd({}, false);
			game.AddTraffic(ServerSender, packet->data[0], static_cast<int>(packet->length));
			clientNet->Close(true);
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_QUIT", e);
		}
	}

	void Pause(CGame& game, const PacketPtr& packet)
	{
		const int playerNum = Field<uint8_t>(*packet, 1);
		// The server's number 255 gets no exception here, unlike in UserSpeed: the name and the
		// event need an entry of the player table.
		const CPlayer* player = ValidPlayer(playerNum);
		if (player == nullptr) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_PAUSE] invalid player-number %i", Caller, playerNum);
			return;
		}
		// Any nonzero byte means paused. The flag is set before the event goes out, so listeners
		// that read gs->paused see the new state.
		gs->paused = Field<uint8_t>(*packet, 2) != 0;
		LOG_L(L_NOTICE, "%s %s the game", Escaped(player->name).c_str(), gs->paused ? "paused" : "unpaused");
		eventHandler.GamePaused(playerNum, gs->paused);
		game.AddTraffic(playerNum, packet->data[0], static_cast<int>(packet->length));
		// The paused time must not be paid out as frame budget afterwards.
		game.lastReadNetTime = tarnel_time::GetTime();
	}

	/// A speed the simulation can run at; others are logged under the message's name.
	bool UsableSpeed(float speed, const char* message)
	{
		// The comparison alone turns away zero, negative speeds and NaN; isfinite is needed for
		// positive infinity.
		if (std::isfinite(speed) && speed > 0.0f)
			return true;
		LOG_L(L_ERROR, "[Game::%s][%s] invalid speed %f", Caller, message, static_cast<double>(speed));
		return false;
	}

	void UserSpeed(CGame& game, const PacketPtr& packet)
	{
		const int playerNum = Field<uint8_t>(*packet, 1);
		const float speed = Field<float>(*packet, 2);
		const CPlayer* player = ValidPlayer(playerNum);
		// A null player is accepted for number 255 only, and the log line below then says "server"
		// in place of a name.
		if (player == nullptr && playerNum != ServerPlayer) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_USER_SPEED] invalid player-number %i", Caller, playerNum);
			return;
		}
		if (!UsableSpeed(speed, "NETMSG_USER_SPEED"))
			return;
		// Only the wanted speed changes here; gs->speedFactor is set by InternalSpeed, from a
		// message of its own.
		gs->wantedSpeedFactor = speed;
		LOG_L(L_NOTICE, "Speed set to %.1f [%s]", static_cast<double>(speed),
		      (player != nullptr) ? Escaped(player->name).c_str() : "server");
		game.AddTraffic(playerNum, packet->data[0], static_cast<int>(packet->length));
	}

	void InternalSpeed(CGame& game, const PacketPtr& packet)
	{
		const float speed = Field<float>(*packet, 1);
		if (!UsableSpeed(speed, "NETMSG_INTERNAL_SPEED"))
			return;
		gs->speedFactor = speed;
		ISound::GetInstance()->PitchAdjust(speed);
		game.AddTraffic(ServerSender, packet->data[0], static_cast<int>(packet->length));
	}

	void RandSeed(CGame& game, const PacketPtr& packet)
	{
		// A restored game goes on with the generator's saved place: the seed that the new
		// server sends arrives only after the save was read.
		if (!game.IsLoadedFromSave())
			gsRNG.SetSeed(Field<uint32_t>(*packet, 1), true);
		game.AddTraffic(ServerSender, packet->data[0], static_cast<int>(packet->length));
	}

	void GameID(CGame& game, const PacketPtr& packet)
	{
		const uint8_t* id = packet->data + 1;
		// The recorder is null when the connection has none; the id is then only kept in the game
		// and logged.
		if (CDemoRecorder* recorder = clientNet->GetDemoRecorder(); recorder != nullptr)
			recorder->SetGameID(id);
		// The event at the end passes game.gameID, not the packet's bytes, so this copy has to
		// come before it.
		std::memcpy(game.gameID, id, sizeof(game.gameID));
		// for the log and the scripts that read it, not for a player's console
		LOG_SL("Net", L_NOTICE, "GameID: %02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", id[0], id[1], id[2],
		      id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
		game.AddTraffic(ServerSender, packet->data[0], static_cast<int>(packet->length));
		eventHandler.GameID(game.gameID, sizeof(game.gameID));
	}

	void GameStateDump(CGame&, const PacketPtr& packet)
	{
		LOG_L(L_NOTICE, "Collecting current game state information.");
		// a replay carries the requests of a game long over: this state is not the one they asked for
		if (gameSetup != nullptr && gameSetup->hostDemo)
			return;
		// Reading the field unsigned into 64 bits keeps a huge number huge: 4294967295 fails the
		// range check instead of turning into -1. At frame 5000 the accepted numbers are 4001 to
		// 4999.
		const int64_t histFrame = Field<uint32_t>(*packet, 1);
		const int frame = gs->frameNum;
		// the checksum ring holds only the 999 finished frames before this one
		if (histFrame >= frame || histFrame < static_cast<int64_t>(frame) - 999) {
			// Early in a game the lower bound printed stops at 0: at frame 500 the line says 0 to
			// 499, not -499 to 499.
			LOG_L(L_WARNING,
			      "[Game::%s][NETMSG_GAMESTATE_DUMP] history frame %lld is not among the kept frames %d to %d", Caller,
			      static_cast<long long>(histFrame), std::max(frame - 999, 0), frame - 1);
			return;
		}
		// The narrowing cast loses nothing, as the check above has put histFrame below the current
		// frame number, which is an int.
		DumpState(frame, frame, 1, true, static_cast<int>(histFrame), true);
	}

	void PathChecksum(CGame&, const PacketPtr& packet)
	{
		const int playerNum = Field<uint8_t>(*packet, 1);
		const uint32_t checksum = Field<uint32_t>(*packet, 2);
		const CPlayer* player = ValidPlayer(playerNum);
		if (player == nullptr) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_PATH_CHECKSUM] invalid player-number %i", Caller, playerNum);
			return;
		}
		// Without a path finder the checksums mean nothing, so neither a zero nor a difference is
		// reported.
		if (pathManager->GetPathFinderType() == IPathManager::NoPathFinder)
			return;
		const uint32_t local = pathManager->GetPathCheckSum();
		const std::string name = Escaped(player->name);
		// Zero is tested first and gets its own warning, even if the local checksum were zero too.
		// Cache files are removed only for a nonzero checksum that differs from the local one.
		if (checksum == 0) {
			LOG_L(L_WARNING, "[DESYNC WARNING] path-checksum for %s %d (%s) is 0; non-writable PathEstimator-cache?",
			      PlayerKind(*player), playerNum, name.c_str());
		} else if (checksum != local) {
			LOG_L(L_WARNING,
			      "[DESYNC WARNING] path-checksum %08x for %s %d (%s) does not match local checksum %08x; stale "
			      "PathEstimator-cache?",
			      checksum, PlayerKind(*player), playerNum, name.c_str(), local);
			pathManager->RemoveCacheFiles();
		}
	}

	void CountedFromServer(CGame& game, const PacketPtr& packet)
	{
		game.AddTraffic(ServerSender, packet->data[0], static_cast<int>(packet->length));
	}

	void CpuUsage(CGame& game, const PacketPtr& packet)
	{
		LOG_L(L_WARNING, "[Game::%s][NETMSG_CPU_USAGE] clients should not get this", Caller);
		CountedFromServer(game, packet);
	}

	void GameOver(CGame& game, const PacketPtr& packet)
	{
		// Sized by a u8 from offset 1: the player follows only in a message of at least 3 bytes.
		if (packet->length < 3)
			return;
		// Nothing but the sender's traffic changes here; this handler does not end the game.
		game.AddTraffic(Field<uint8_t>(*packet, 2), packet->data[0], static_cast<int>(packet->length));
	}

	void OldMapDraw(CGame&, const PacketPtr&)
	{
		LOG_L(L_WARNING, "[Game::%s] Invalid network opcode NETMSG_MAPDRAW_OLD(%d). Are you watching an old replay?",
		      Caller, int(NETMSG_MAPDRAW_OLD));
	}

	// Unlike CountedFromServer and Unknown, this leaves neither a log line nor a traffic count.
	void Ignored(CGame&, const PacketPtr&) {}

	void Unknown(CGame& game, const PacketPtr& packet)
	{
		LOG_L(L_ERROR,
		      "Unknown net msg received, packet code is %d. A likely cause of this is network instability, which may "
		      "happen in a WLAN, for example.",
		      int(packet->data[0]));
		CountedFromServer(game, packet);
	}
} // namespace

PacketPtr WithLocalSyncChecksum(PacketPtr packet)
{
	// Ten bytes are the id (1), the player (1), the frame (4) and the checksum (4). The length is
	// tested first, so an empty message is returned without its first byte being read.
	if (packet->length != 10 || packet->data[0] != NETMSG_SYNCRESPONSE)
		return packet;
	const int32_t frame = Field<int32_t>(*packet, 2);
	const uint32_t local = localSyncChecksums[frame];
	auto copy = std::make_shared<netcode::RawPacket>(packet->data, packet->length);
	// Offset 6 is where SyncResponse reads the checksum; player and frame stay as they were sent.
	std::memcpy(copy->data + 6, &local, sizeof(local));
	return copy;
}

void AddFrameHandlers(HandlerTable& table)
{
	// This overwrites all 256 entries, so this group has to be added before the other three;
	// handlers set earlier would be replaced by Unknown. It also leaves no entry null.
	table.fill(&Unknown);
	table[NETMSG_KEYFRAME] = &KeyFrame;
	table[NETMSG_NEWFRAME] = &NewFrame;
	table[NETMSG_QUIT] = &Quit;
	table[NETMSG_STARTPLAYING] = &StartPlaying;
	table[NETMSG_SETPLAYERNUM] = &CountedFromServer;
	table[NETMSG_RANDSEED] = &RandSeed;
	table[NETMSG_GAMEID] = &GameID;
	table[NETMSG_PATH_CHECKSUM] = &PathChecksum;
	table[NETMSG_PAUSE] = &Pause;
	table[NETMSG_USER_SPEED] = &UserSpeed;
	table[NETMSG_INTERNAL_SPEED] = &InternalSpeed;
	table[NETMSG_CPU_USAGE] = &CpuUsage;
	table[NETMSG_GAMEOVER] = &GameOver;
	table[NETMSG_MAPDRAW_OLD] = &OldMapDraw;
	table[NETMSG_SYNCRESPONSE] = &SyncResponse;
	table[NETMSG_GAMESTATE_DUMP] = &GameStateDump;
	table[NETMSG_ATTEMPTCONNECT] = &CountedFromServer;
	table[NETMSG_TEAMSTAT] = &Ignored;
	table[NETMSG_RESERVED] = &Ignored;
	table[NETMSG_CURRENT_FRAMEPROGRESS] = &Ignored;
	table[NETMSG_PING] = &Ignored;
}
} // namespace NetCommands
