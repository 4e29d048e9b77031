// The running game's update, once per pass of the main loop: timed jobs, the
// network link and its messages (which run the simulation frames), the watch
// over the server connection and the Lua allocator's out-of-memory reports.
#include "Game/Game.h"

#include "Game/GameView.h"
#include "Game/IVideoCapturing.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Rendering/LineDrawer.h"
#include "Sim/World/GlobalSynced.h"
#include "System/ExitCode.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ILog.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/Misc.h"
#include "System/Sync/FPUCheck.h"
#include "lib/lua/include/LuaUser.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace {
constexpr std::string_view SyncedOutOfMemory = "[OOM] synced=1";
} // namespace

bool CGame::Update()
{
	good_fpu_control_registers("CGame::Update");
	jobDispatcher.Update();
	if (clientNet == nullptr)
		return true;
	// Read before the link's update: every record of an ended replay is then in the queue.
	const bool replayEnded = gameServer != nullptr && gameServer->HasReplayEnded();
	clientNet->Update();

	const IVideoCapturing* capturer = IVideoCapturing::GetInstance();
	if (playing && gameServer != nullptr && capturer != nullptr && capturer->capturingMode)
		gameServer->CreateNewFrame(false, true);

	{
		const ScopedSyncedCode synced;
		SendClientProcUsage();
		ClientReadNet();
		if (!IsGameOver())
			WatchConnection();
	}
	ReportLuaOutOfMemory();
	// A replay that stops short of its game's end never reaches another thirtieth
	// frame: its last frame's line is due once that frame has run, not at the exit,
	// which a watched playback leaves to whoever closes it.
	if (replayEnded && lastLoggedChecksumFrame != lastRunFrame && GetNumQueuedSimFrameMessages(1) == 0)
		LogFrameChecksum();
	if (!GameView().Draws()) {
		// No pass draws the lines AIs and waits add here; kept, they would grow for the whole game.
		lineDrawer.Clear();
		EndUnwatched(replayEnded);
	}
	return true;
}

void CGame::EndUnwatched(bool replayEnded)
{
	// There is no end-game box to close: the game over ends the program, and so does
	// the end of a replay nobody watches once its last frame has run (a replay whose
	// game never ended, or that went astray, would otherwise wait for ever).
	if (!IsGameOver() && !(replayEnded && GetNumQueuedSimFrameMessages(1) == 0))
		return;
	if (!IsGameOver())
		LOG_L(L_NOTICE, "[Game::%s] the replay ended at frame %d", "Update", gs->frameNum);
	gu->globalQuit.store(true, std::memory_order_release);
}

void CGame::WatchConnection()
{
	if (clientNet->NeedsReconnect())
		clientNet->AttemptReconnect(TarnelVersion::GetSync(), Platform::GetPlatformStr());
	if (clientNet->CheckTimeout(0, gs->frameNum == -1))
		GameEnd({}, true);
}

void CGame::ReportLuaOutOfMemory()
{
	const auto report = std::make_unique<SLuaAllocError>();
	if (!tarnel_lua_alloc_get_error(report.get()))
		return;
	SendLuaOutOfMemoryReport(
	    std::string_view(report->allocErrorBuf, strnlen(report->allocErrorBuf, sizeof(report->allocErrorBuf))));
}

void CGame::SendLuaOutOfMemoryReport(std::string_view text)
{
	bool quit = false;
	while (!text.empty()) {
		// The last line counts even without its newline.
		const size_t end = text.find('\n');
		const std::string line(text.substr(0, end));
		text.remove_prefix((end == std::string_view::npos) ? text.size() : end + 1);

		LOG_L(L_FATAL, "%s", line.c_str());
		if (clientNet != nullptr)
			clientNet->Send(CBaseNetProtocol::Get().SendLogMsg(static_cast<uint8_t>(gu->myPlayerNum), L_FATAL, line));
		quit |= (line.find(SyncedOutOfMemory) != std::string::npos);
	}
	if (!quit)
		return;
	// The game stopped on a fatal error: whoever started it must not read success.
	int none = 0;
	tarnel::exitCode.compare_exchange_strong(none, TarnelFatalExitStatus);
	gu->globalQuit.store(true, std::memory_order_release);
}
