// Two processes in lockstep over real UDP on 127.0.0.1: this one hosts the
// two-player game (server thread and in-process client, one worker thread),
// a second one joins it (eight worker threads), and both run the game's
// message loop while each player sends orders, shares, share levels,
// alliance changes, chat and start positions at chosen frames. The digest of
// everything the handlers change is folded into each frame's sync checksum
// and must be the same in both processes for all 1000 frames. And a host's
// share of waiting frames per update, with the real in-process server.
#include "GameHostFixture.h"
#include "LockstepPlay.h"

#include "Game/Game.h"
#include "Records/Setup/GlobalUnsynced.h"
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
#include <thread>

namespace {
/// A UDP port nobody uses on 127.0.0.1 right now.
int FreeUdpPort()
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

std::map<int, uint32_t> ReadDigests(const std::string& path)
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

TEST(GameLockstep, TwoProcessesKeepTheSameStateFrameByFrame)
{
	CLogCapture capture;
	CTempDir out;
	CGameHostFixture host;
	const int port = FreeUdpPort();
	host.Host(lockstep::HostScript(port));
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
	ThreadPool::SetThreadCount(1);
	lockstep::CFrameDigest digest;
	lockstep::CScriptedPlayer hostPlayer(0);

	const std::string peerOut = out.Path("peer.txt");
	std::string program = GAME_LOCKSTEP_PEER;
	std::string portText = std::to_string(port);
	std::string threads = "8";
	char* argv[] = {program.data(), portText.data(), threads.data(), const_cast<char*>(peerOut.c_str()), nullptr};
	CChildProcess peer([&] {
		execv(program.c_str(), argv);
		return 127;
	});
	ASSERT_GT(peer.Pid(), 0);

	std::optional<SProcessResult> ended;
	const bool ran = host.RunUntil(
	    [&] {
		    hostPlayer.Act(gs->frameNum);
		    if (!ended)
			    ended = peer.TryWait();
		    const bool peerFailed = ended && !(ended->exited && ended->exitCode == 0);
		    return (ended && gs->frameNum >= lockstep::Frames) || peerFailed || gu->globalQuit.load();
	    },
	    std::chrono::seconds(300));
	ASSERT_TRUE(ran) << "host frame " << gs->frameNum << "\n" << capture.AllText();
	ASSERT_TRUE(ended->exited && ended->exitCode == 0)
	    << "peer exit " << ended->exitCode << " signal " << ended->signal;

	const std::map<int, uint32_t> theirs = ReadDigests(peerOut);
	int compared = 0;
	for (int frame = 1; frame <= lockstep::Frames; ++frame) {
		const auto mine = digest.digests.find(frame);
		const auto other = theirs.find(frame);
		ASSERT_TRUE(mine != digest.digests.end() && other != theirs.end()) << "frame " << frame;
		ASSERT_EQ(mine->second, other->second) << "frame " << frame;
		++compared;
	}
	EXPECT_EQ(compared, lockstep::Frames);
	// The script changed the state: the digest is not the same all along.
	EXPECT_NE(digest.digests.at(1), digest.digests.at(lockstep::Frames));
	EXPECT_EQ(capture.AllText().find("DESYNC"), std::string::npos);
	EXPECT_EQ(capture.AllText().find("Sync error"), std::string::npos);
}

TEST(GameLockstep, AHostRunsAtMostItsShareOfTheWaitingFramesPerUpdate)
{
	CLogCapture capture;
	CGameHostFixture host;
	host.Host(CGameHostFixture::Script());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
	ASSERT_TRUE(host.RunUntil([] { return game->playing && gs->frameNum > 5; })) << capture.AllText();
	// A slow drawer: the time limit is not what stops the update.
	gu->avgDrawFrameTime = 100.0f;

	// The server goes on making frames while nobody takes them.
	std::this_thread::sleep_for(std::chrono::milliseconds(1500));
	const int before = gs->frameNum;
	game->Update();
	EXPECT_EQ(gs->frameNum - before, 15) << "30 frames a second over MinDrawFPS 2";
	gu->avgDrawFrameTime = 0.001f;
}
