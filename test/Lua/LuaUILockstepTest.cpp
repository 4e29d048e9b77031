// Two processes in lockstep over real UDP on 127.0.0.1 with the host's user
// interface at work: the host's LuaUI turns cheats on and gives itself units
// through SendCommands, then selects them every frame, orders them about with
// the GiveOrder family, queues orders through the selection, marks the map, sets
// its share level and plays sounds, reads clocks, makes directories and yields
// every frame, while the joining process (no interface) plays the guest's synced
// commands.
// The digest of units, resources and switches is folded into each frame's sync
// checksum; both processes must hold the same digest in every frame, for
// several worker-thread counts on each side, and the last orders must stand
// in the units' queues.
#include "GameHostFixture.h"
#include "LockstepPlay.h"
#include "LuaGameView.h"
#include "SyncedLockstepPlay.h"

#include "Game/Game.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/GuiHandler.h"
#include "LuaUnsynced/LuaUI.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"
#include "TestProcess.h"
#include "TestTempDir.h"
#include "lib/lua/LuaTestUtil.h"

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
constexpr const char* Widget = R"(
given, queued, marked, last, drawn, calls = 0, 0, 0, false, 0, 0
-- This machine's drawing, sound, clocks and files: nothing of it may reach the simulation.
-- A program without drawers lacks the drawers' functions; those that exist are called.
local function Call(name, ...)
	local fn = Tarnel[name]
	if fn then return fn(...) end
end
local function Local(f)
	local t = Tarnel.GetTimer()
	Call('SetWaterParams', {repeatX = f % 7, numTiles = f})
	Call('SetLosViewColors', {0.1, 0.2, 0.3}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0})
	Call('SetSunDirection', 1, 2, f % 5)
	Call('SetAtmosphere', {fogStart = 0.1, fogColor = {f % 3, 0, 0}})
	Call('SetDrawGroundDeferred', false)
	Call('ForceTesselationUpdate')
	Tarnel.PlaySoundFile('none.wav', 1, 100, 0, 100)
	Tarnel.CreateDir('LuaUI/Config/widgetdata')
	Tarnel.GetReplayRecordingFilePath()
	Tarnel.Yield()
	if Tarnel.DiffTimers(Tarnel.GetTimer(), t) >= 0 then drawn = drawn + 1 end
	-- the request that does reach it, as a message through the server
	if f % 100 == 50 then Tarnel.SetShareLevel('metal', (f % 300) / 300) end
end
function GameFrame(f)
	calls = calls + 1
	Local(f)
	-- the give is checked here before it is sent: only once the cheat came back
	if f == 15 then
		Tarnel.SendCommands('cheat')
	elseif f == 45 then
		Tarnel.SendCommands({'give 4 tank @300,0,300'})
	end
	local mine = Tarnel.GetTeamUnits(0) or {}
	if #mine == 0 then return end
	Tarnel.SelectUnitArray(mine)
	-- until frame 420 back and forth; at 480 the last orders, north-east
	if f < 420 and f % 60 == 0 then
		local x = (f % 120 == 0) and 700 or 450
		if Tarnel.GiveOrderToUnitArray(mine, CMD.MOVE, {x, 0, x}, {}) then given = given + 1 end
	elseif f < 420 and f % 60 == 30 then
		if Tarnel.GiveOrder(CMD.MOVE, {500, 0, 200}, {'shift'}) then queued = queued + 1 end
	end
	if f % 90 == 45 then
		Tarnel.MarkerAddPoint(300, 0, 300, 'here')
		marked = marked + 1
	end
	if f == 480 then
		last = Tarnel.GiveOrderArrayToUnitArray(mine, {{CMD.MOVE, {800, 0, 800}, {}}, {CMD.MOVE, {850, 0, 760}, {'shift'}}})
	end
end
)";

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

// The command menu of the game, as far as SendCommands needs it: its lines become the
// game's actions.
class CActionPeers final : public IGuiHandlerPeers {
public:
	void ProcessGameAction(const Action& action) override
	{
		if (game != nullptr)
			game->ProcessAction(action, false);
	}
};

// The guest's script with LuaUI read from the data directory (development mode, which
// the guest gets too, but it has no interface file).
std::string Script(int port)
{
	const std::string guest = "\t[PLAYER1]\n\t{\n\t\tName=Guest;\n\t\tTeam=1;\n\t\tSpectator=0;\n\t}\n"
	                          "\t[TEAM1]\n\t{\n\t\tTeamLeader=1;\n\t\tAllyTeam=1;\n\t}\n"
	                          "\t[ALLYTEAM1]\n\t{\n\t\tNumAllies=0;\n\t}\n"
	                          "\t[MODOPTIONS]\n\t{\n\t\tluadevmode=1;\n\t}\n";
	return CGameHostFixture::Script({{"NumPlayers", "2"},
	                                 {"NumTeams", "2"},
	                                 {"OnlyLocal", "0"},
	                                 {"HostIP", "127.0.0.1"},
	                                 {"HostPort", std::to_string(port)},
	                                 {"StartPosType", "0"}},
	                                guest);
}
} // namespace

TEST(LuaUILockstep, OrdersOfTheInterfaceKeepBothClientsInStep)
{
	const struct {
		int hostThreads;
		const char* peerThreads;
	} runs[] = {{1, "8"}, {2, "2"}};
	for (const auto& run : runs) {
		SCOPED_TRACE(std::to_string(run.hostThreads) + " and " + run.peerThreads + " threads");
		CLogCapture capture;
		CTempDir out;
		// The host's game builds its LuaUI through the view, as the windowed program does.
		CInstalledLuaGameView view;
		CGameHostFixture host(std::map<std::string, std::string>{{"luaui.lua", Widget}});
		// Only this machine lets the script's development mode read the raw data directory.
		configHandler->Set("AllowLuaDevMode", std::string("1"));
		const int port = FreeUdpPort();
		host.Host(Script(port));
		ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
		ASSERT_NE(luaUI, nullptr) << capture.AllText();
		ThreadPool::SetThreadCount(run.hostThreads);
		CActionPeers peers;
		CGuiHandler menu(peers);
		guihandler = &menu;
		// Both digests the peer folds into its checksums, in the peer's order.
		lockstep::CFrameDigest plainDigest;
		syncedlockstep::CFrameDigest digest;

		const std::string peerOut = out.Path("peer.txt");
		std::string program = GAME_LOCKSTEP_PEER;
		std::string portText = std::to_string(port);
		std::string threads = run.peerThreads;
		std::string mode = "synced";
		char* argv[] = {program.data(), portText.data(), threads.data(), const_cast<char*>(peerOut.c_str()),
		                mode.data(),    nullptr};
		CChildProcess peer([&] {
			execv(program.c_str(), argv);
			return 127;
		});
		ASSERT_GT(peer.Pid(), 0);

		std::optional<SProcessResult> ended;
		const bool ran = host.RunUntil(
		    [&] {
			    if (!ended)
				    ended = peer.TryWait();
			    const bool peerFailed = ended && !(ended->exited && ended->exitCode == 0);
			    return (ended && gs->frameNum >= syncedlockstep::Frames) || peerFailed || gu->globalQuit.load();
		    },
		    std::chrono::seconds(300));
		guihandler = nullptr;
		ASSERT_TRUE(ran) << "host frame " << gs->frameNum << "\n" << capture.AllText();
		ASSERT_TRUE(ended->exited && ended->exitCode == 0)
		    << "peer exit " << ended->exitCode << " signal " << ended->signal;

		const std::map<int, uint32_t> theirs = ReadDigests(peerOut);
		for (int frame = 1; frame <= syncedlockstep::Frames; ++frame) {
			const auto mine = digest.digests.find(frame);
			const auto other = theirs.find(frame);
			ASSERT_TRUE(mine != digest.digests.end() && other != theirs.end()) << "frame " << frame;
			ASSERT_EQ(mine->second, other->second) << "frame " << frame;
		}
		const std::string log = capture.AllText();
		EXPECT_EQ(log.find("Sync error"), std::string::npos) << log;
		EXPECT_NE(log.find("Cheating is enabled!"), std::string::npos) << "SendCommands reached the game";

		lua_State* L = luaUI->GetLuaState();
		EXPECT_EQ(EvalLua(L, "return given >= 6, queued >= 5, marked >= 8, last, drawn == calls, calls > 800"),
		          "true\ttrue\ttrue\ttrue\ttrue\ttrue")
		    << EvalLua(L, "return given, queued, marked");
		// This client records the game; it plays no replay.
		const CDemoRecorder* recorder = clientNet->GetDemoRecorder();
		ASSERT_NE(recorder, nullptr);
		EXPECT_TRUE(recorder->GetFileName().starts_with("demos/")) << recorder->GetFileName();
		EXPECT_EQ(EvalLua(L, "return Tarnel.GetReplayRecordingFilePath()"), recorder->GetFileName());
		EXPECT_EQ(EvalLua(L, "return select('#', Tarnel.GetReplayFilePath()), select('#', Tarnel.GetReplayLength())"),
		          "0\t0");

		// The last orders reached every client's units through the server: the move and the
		// one queued behind it, in that order.
		int own = 0;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			if (u->team != 0)
				continue;
			++own;
			const auto& queue = u->commandAI->commandQue;
			ASSERT_EQ(queue.size(), 2u) << "unit " << u->id;
			EXPECT_EQ(queue[0].GetID(), CMD_MOVE);
			EXPECT_EQ(queue[0].GetParam(0), 800.0f);
			EXPECT_EQ(queue[1].GetParam(0), 850.0f);
			EXPECT_TRUE(queue[1].GetOpts() & SHIFT_KEY);
		}
		EXPECT_EQ(own, 4) << "the units SendCommands gave";
		CLuaHandle::SetDevMode(false);
	}
}
