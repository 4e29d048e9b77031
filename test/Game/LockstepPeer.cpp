// The joining half of the lockstep test: a process of its own that joins the
// host's game over UDP on 127.0.0.1 with its own data directory, loads the
// game, plays the guest's scripted messages and writes the digest of every
// frame to a file, one "frame digest" line each.
// Usage: game_lockstep_peer PORT THREADS OUTPUT [synced]
// With "synced" it plays the synced-command script of SyncedLockstepPlay.h instead.
#include "GameHostFixture.h"
#include "LockstepPlay.h"
#include "SyncedLockstepPlay.h"

#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Game/PreGame.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "System/Threading/ThreadPool.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
	if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "synced"))
		return 2;
	const bool synced = (argc == 5);
	const int port = std::stoi(argv[1]);
	const int threads = std::stoi(argv[2]);
	log_filter_global_setMinLevel(LOG_LEVEL_WARNING);
	int code = 0;
	{
		CGameHostFixture fixture;
		// The blank map the host generated is generated here too, as a player would have it.
		CGameHostFixture::GameDataMessage(lockstep::HostScript(port), CGameHostFixture::SkipMarker(),
		                                  CGameHostFixture::SkipMarker());
		auto setup = std::make_shared<ClientSetup>();
		setup->hostIP = "127.0.0.1";
		setup->hostPort = port;
		setup->myPlayerName = "Guest";
		setup->isHost = false;
		pregame = new CPreGame(setup);
		// The load builds the event bus afresh; the digest joins it afterwards, before the first frame.
		const bool loaded = fixture.RunUntilGameActive() && !gu->globalQuit.load();
		ThreadPool::SetMaxThreadsOverride(threads);
		ThreadPool::SetThreadCount(threads);
		lockstep::CFrameDigest digest;
		lockstep::CScriptedPlayer guest(1);
		std::unique_ptr<syncedlockstep::CFrameDigest> syncedDigest;
		if (synced)
			syncedDigest = std::make_unique<syncedlockstep::CFrameDigest>();
		syncedlockstep::CScriptedPlayer syncedGuest(1);
		const int frames = synced ? syncedlockstep::Frames : lockstep::Frames;
		if (!loaded) {
			std::fprintf(stderr, "the game did not load\n");
			code = 3;
		} else if (!fixture.RunUntil(
		               [&] {
			               if (synced)
				               syncedGuest.Act(gs->frameNum);
			               else
				               guest.Act(gs->frameNum);
			               return gs->frameNum >= frames || gu->globalQuit.load();
		               },
		               std::chrono::seconds(240))) {
			std::fprintf(stderr, "the game stopped at frame %d\n", gs->frameNum);
			code = 4;
		}
		std::ofstream out(argv[3]);
		for (const auto& [frame, value] : synced ? syncedDigest->digests : digest.digests)
			out << frame << ' ' << value << '\n';
		ThreadPool::SetThreadCount(1);
	}
	return code;
}
