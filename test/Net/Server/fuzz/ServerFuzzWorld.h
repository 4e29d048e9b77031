// The shared part of the game server's fuzz programs: the base content, the
// settings and one parsed start script, made once per process; and per input a
// fresh server with manual rounds on a hand-moved clock, listening on the
// in-memory network. Log records below fatal are dropped: the server logs every
// message it refuses, and the log keeps records in memory without a log file,
// which the fuzzer would take for a leak. One thread.
#pragma once

#include "MemoryNetwork.h"

#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/GameData.h"
#include "Net/Server/GameServer.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "TestBaseContent.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace serverfuzz {
inline const std::string Version = "104.0-fuzz";
inline const std::string Platform = "Linux 64-bit";

/// Ann hosts team 0, Bob leads team 1, Cid (password "pw") team 2 with a script AI
/// hosted by Ann, Sam watches; a spare team 3 has nobody. Players pick start positions.
inline const char* const StartScript = R"([GAME]
{
MapName=Flat;
GameType=Fuzz Game;
IsHost=1;
StartPosType=2;
GameStartDelay=1;
[PLAYER0]
{
Name=Ann;
Team=0;
}
[PLAYER1]
{
Name=Bob;
Team=1;
}
[PLAYER2]
{
Name=Cid;
Team=2;
Password=pw;
}
[PLAYER3]
{
Name=Sam;
Team=0;
Spectator=1;
}
[AI0]
{
Name=Bot;
ShortName=NullAI;
Host=0;
Team=2;
}
[TEAM0]
{
TeamLeader=0;
AllyTeam=0;
}
[TEAM1]
{
TeamLeader=1;
AllyTeam=1;
}
[TEAM2]
{
TeamLeader=2;
AllyTeam=1;
}
[TEAM3]
{
TeamLeader=0;
AllyTeam=0;
}
[ALLYTEAM0]
{
}
[ALLYTEAM1]
{
}
}
)";

/// Settings, content and the parsed script; call from LLVMFuzzerInitialize.
inline std::shared_ptr<const CGameSetup>& SharedSetup()
{
	static std::shared_ptr<const CGameSetup> setup;
	return setup;
}

inline void InitOnce(const char* settingsName)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const auto settings = std::filesystem::temp_directory_path() / settingsName;
	ConfigHandler::InstantiateWithLocations({settings.string()}, false);
	// Spectators may join a running game: the join path for strangers is read too.
	configHandler->Set("AllowSpectatorJoin", true, true);
	CBaseNetProtocol::Get();
	static const CTestBaseContent content;
	auto setup = std::make_shared<CGameSetup>();
	if (!setup->Init(StartScript))
		throw std::runtime_error("the fuzz start script has no GAME section");
	SharedSetup() = std::move(setup);
}

inline nettest::Endpoint ServerEndpoint()
{
	return nettest::MakeEndpoint("127.0.0.1", 8452);
}

/// One server per input.
class CFuzzServer {
public:
	CFuzzServer() : socket(network.Bind(ServerEndpoint()))
	{
		socket->keepSent = false;
		auto clientSetup = std::make_shared<ClientSetup>();
		clientSetup->hostIP = "127.0.0.1";
		clientSetup->hostPort = 8452;
		SServerSeams seams;
		seams.clock = &clock;
		seams.manualRounds = true;
		seams.listenerSocket = socket;
		server = std::make_unique<CGameServer>(std::move(clientSetup),
		                                       std::make_shared<GameData>(SharedSetup()->setupText), SharedSetup(),
		                                       seams);
	}

	nettest::CManualClock clock;
	nettest::CMemoryNetwork network{clock, 3};
	std::shared_ptr<nettest::CMemorySocket> socket;
	std::unique_ptr<CGameServer> server;
};
} // namespace serverfuzz
