// Two processes in lockstep over real UDP on 127.0.0.1 with the synced
// commands: this one hosts (the server thread and the hosting client, one
// worker thread), a second one joins with eight worker threads, and each
// player sends its scripted cheat toggles, gives, kills, resources, takes and
// rule switches as command messages. Both must hold the same digest of what
// those commands change, and the same sync checksum, in every frame until the
// host's "desync", after which the server reports the odd client.
#include "GameHostFixture.h"
#include "SyncedLockstepPlay.h"

#include "Game/Game.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LockstepPlay.h"
#include "Net/Protocol/Action.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {
int FreeSyncedUdpPort()
{
	const int fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
	close(fd);
	return ntohs(addr.sin_port);
}

std::map<int, uint32_t> ReadSyncedDigests(const std::string& path)
{
	std::map<int, uint32_t> digests;
	std::ifstream in(path);
	int frame = 0;
	uint32_t value = 0;
	while (in >> frame >> value)
		digests[frame] = value;
	return digests;
}
} // namespace

TEST(GameLockstep, SyncedCommandsActAlikeOnBothClientsUntilTheDesync)
{
	CLogCapture capture;
	CTempDir out;
	CGameHostFixture host;
	const int port = FreeSyncedUdpPort();
	host.Host(lockstep::HostScript(port));
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
	ThreadPool::SetThreadCount(1);
	syncedlockstep::CFrameDigest digest;
	syncedlockstep::CScriptedPlayer hostPlayer(0);

	const std::string peerOut = out.Path("peer.txt");
	std::string program = GAME_LOCKSTEP_PEER;
	std::string portText = std::to_string(port);
	std::string threads = "8";
	std::string mode = "synced";
	char* argv[] = {program.data(), portText.data(), threads.data(), const_cast<char*>(peerOut.c_str()),
	                mode.data(),    nullptr};
	CChildProcess peer([&] {
		execv(program.c_str(), argv);
		return 127;
	});
	ASSERT_GT(peer.Pid(), 0);

	std::optional<SProcessResult> ended;
	std::optional<bool> speedControl;
	const bool ran = host.RunUntil(
	    [&] {
		    hostPlayer.Act(gs->frameNum);
		    // The hosting client paces its own server.
		    if (!speedControl && gs->frameNum >= 100)
			    speedControl = game->ActionPressed(Action("SpeedControl 0"), false);
		    if (!ended)
			    ended = peer.TryWait();
		    const bool peerFailed = ended && !(ended->exited && ended->exitCode == 0);
		    return (ended && gs->frameNum >= syncedlockstep::Frames) || peerFailed || gu->globalQuit.load();
	    },
	    std::chrono::seconds(300));
	ASSERT_TRUE(ran) << "host frame " << gs->frameNum << "\n" << capture.AllText();
	ASSERT_TRUE(ended->exited && ended->exitCode == 0)
	    << "peer exit " << ended->exitCode << " signal " << ended->signal;

	const std::map<int, uint32_t> theirs = ReadSyncedDigests(peerOut);
	for (int frame = 1; frame <= syncedlockstep::DesyncFrame; ++frame) {
		const auto mine = digest.digests.find(frame);
		const auto other = theirs.find(frame);
		ASSERT_TRUE(mine != digest.digests.end() && other != theirs.end()) << "frame " << frame;
		ASSERT_EQ(mine->second, other->second) << "frame " << frame;
	}
	EXPECT_NE(digest.digests.at(1), digest.digests.at(syncedlockstep::DesyncFrame)) << "the commands changed the world";
	const std::string log = capture.AllText();
	EXPECT_NE(log.find("Player 1 is not allowed to execute command cheat"), std::string::npos) << log;
	EXPECT_NE(log.find("Chat command /Give (synced) cannot be executed (cheats required)!"), std::string::npos);
	EXPECT_NE(log.find("Cheating is enabled!"), std::string::npos);
	EXPECT_NE(log.find("[Destroy] Wrong unitID: 99999999"), std::string::npos);
	EXPECT_NE(log.find("Desyncing in frame"), std::string::npos);
	EXPECT_EQ(speedControl, std::optional<bool>(true));
	EXPECT_NE(log.find("Server speed control: Maximum CPU"), std::string::npos);
	const size_t syncError = log.find("Sync error for ");
	EXPECT_NE(syncError, std::string::npos) << "the server reports the odd client";
}
