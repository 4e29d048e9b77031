// Serves arbitrary bytes, gzip-compressed into a file, as a replay: a game
// server in replay mode with a watching client plays it to its end in rounds
// of a hand-moved clock, skipping ahead once. Replays come from strangers:
// nothing may crash, leak or hang, whatever the records and times say.
#include "../DemoTestUtil.h"
#include "MemoryNetwork.h"
#include "ScriptedConnection.h"

#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/GameData.h"
#include "Net/Server/GameServer.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "TestBaseContent.h"

#include <unistd.h>

#include <exception>
#include <memory>
#include <string>

namespace {
std::string replayPath;
std::shared_ptr<const CGameSetup> setup;

/// The replay's players Ann and Bob, and the watcher Viewer.
std::string Script(const std::string& path)
{
	return "[GAME]\n{\nMapName=Flat;\nGameType=Fuzz Game;\nIsHost=1;\nGameStartDelay=0;\nDemoFile=" + path +
	       ";\n[PLAYER0]\n{\nName=Ann;\nTeam=0;\nIsFromDemo=1;\n}\n[PLAYER1]\n{\nName=Bob;\nTeam=1;\nIsFromDemo=1;\n}\n"
	       "[PLAYER2]\n{\nName=Viewer;\nTeam=0;\nSpectator=1;\n}\n[TEAM0]\n{\nTeamLeader=0;\nAllyTeam=0;\n}\n"
	       "[TEAM1]\n{\nTeamLeader=1;\nAllyTeam=1;\n}\n[ALLYTEAM0]\n{\n}\n[ALLYTEAM1]\n{\n}\n}\n";
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	char dirTemplate[] = "/tmp/replay_serve_fuzz_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 0;
	const std::string dir = std::string(dirTemplate) + "/";
	ConfigHandler::InstantiateWithLocations({dir + "settings.cfg"}, false);
	CBaseNetProtocol::Get();
	static const CTestBaseContent content;
	auto parsed = std::make_shared<CGameSetup>();
	if (parsed->Init(Script(dir + "input.qdfz"))) {
		setup = std::move(parsed);
		replayPath = dir + "input.qdfz";
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (setup == nullptr || !WriteGzip(replayPath, std::string(reinterpret_cast<const char*>(data), size)))
		return 0;

	nettest::CManualClock clock;
	nettest::CMemoryNetwork network{clock, 3};
	auto socket = network.Bind(nettest::MakeEndpoint("127.0.0.1", 8452));
	socket->keepSent = false;
	auto clientSetup = std::make_shared<ClientSetup>();
	clientSetup->hostIP = "127.0.0.1";
	clientSetup->hostPort = 8452;
	SServerSeams seams;
	seams.clock = &clock;
	seams.manualRounds = true;
	seams.listenerSocket = socket;
	std::unique_ptr<CGameServer> server;
	try {
		server = std::make_unique<CGameServer>(clientSetup, std::make_shared<GameData>(setup->setupText), setup, seams);
	} catch (const std::exception&) {
		return 0;
	}

	auto viewer = std::make_shared<servertest::CScriptedConnection>();
	const int num = server->BindConnection(viewer, "Viewer", "", "104.0-fuzz", "Linux 64-bit", false, false, 0);
	if (num >= 0)
		viewer->Push(CBaseNetProtocol::Get().SendPlayerName(uint8_t(num), "Viewer"));
	// Slots the file adds and nobody connects to hold the start back this long.
	clock.AdvanceMs(31000);
	server->RunRound(0);
	for (int round = 0; round < 100; ++round) {
		clock.AdvanceMs(100);
		server->RunRound(0);
		if (round == 10)
			server->SkipTo(server->GetServerFrame() + 300);
		viewer->Take();
	}
	return 0;
}
