// Test support for the game server: start scripts written on the fly, a
// scripted connection whose far end is the test (it keeps what the server
// sends and hands the server what the test queues), readers for the kept
// messages, and a world that builds a server with manual rounds on a hand-moved
// clock, with the settings and network limits each test picks. One thread.
#pragma once

#include "MemoryNetwork.h"
#include "ScriptedConnection.h"

#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/GameData.h"
#include "Net/Server/GameServer.h"
#include "Net/Transport/UDPConnection.h"
#include "Net/Transport/UnpackPacket.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/GlobalConfig.h"
#include "TestBaseContent.h"
#include "TestTempDir.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace servertest {

inline const std::string Version = "104.0-test";
inline const std::string Platform = "Linux 64-bit";

inline std::vector<int> Ids(const std::vector<PacketPtr>& packets)
{
	std::vector<int> ids;
	for (const PacketPtr& p : packets)
		ids.push_back(p->data[0]);
	return ids;
}

inline std::vector<PacketPtr> WithId(const std::vector<PacketPtr>& packets, int id)
{
	std::vector<PacketPtr> found;
	for (const PacketPtr& p : packets) {
		if (p->data[0] == id)
			found.push_back(p);
	}
	return found;
}

/// The texts of the system messages among the packets.
inline std::vector<std::string> SystemTexts(const std::vector<PacketPtr>& packets)
{
	std::vector<std::string> texts;
	for (const PacketPtr& p : WithId(packets, NETMSG_SYSTEMMSG))
		texts.emplace_back(reinterpret_cast<const char*>(p->data + 4));
	return texts;
}

inline bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
	return std::find(texts.begin(), texts.end(), text) != texts.end();
}

template <typename T> T FieldAt(const PacketPtr& packet, size_t offset)
{
	T value;
	std::memcpy(&value, packet->data + offset, sizeof(T));
	return value;
}

/// One player section of a start script.
struct SPlayer {
	SPlayer(std::string name_, int team_ = 0, bool spectator_ = false, std::string password_ = "",
	        std::string extra_ = "")
	    : name(std::move(name_)), team(team_), spectator(spectator_), password(std::move(password_)),
	      extra(std::move(extra_))
	{
	}

	std::string name;
	int team;
	bool spectator;
	std::string password;
	/// More keys of the section, as "Key=value;".
	std::string extra;
};

/// A start script with the players, one team per entry of `teamAllyTeams` (the
/// value its ally team), leaders from the players' teams, and extra GAME keys.
inline std::string Script(const std::vector<SPlayer>& players, const std::vector<int>& teamAllyTeams,
                          const std::string& gameKeys = "")
{
	std::string s = "[GAME]\n{\nMapName=Flat;\nGameType=Test Game;\nIsHost=1;\n" + gameKeys + "\n";
	int maxAlly = 0;
	for (size_t i = 0; i < players.size(); ++i) {
		const SPlayer& p = players[i];
		s += "[PLAYER" + std::to_string(i) + "]\n{\nName=" + p.name + ";\nTeam=" + std::to_string(p.team) +
		     ";\nSpectator=" + (p.spectator ? "1" : "0") + ";\n";
		if (!p.password.empty())
			s += "Password=" + p.password + ";\n";
		s += p.extra + "}\n";
	}
	for (size_t t = 0; t < teamAllyTeams.size(); ++t) {
		int leader = 0;
		for (size_t i = 0; i < players.size(); ++i) {
			if (players[i].team == int(t) && !players[i].spectator) {
				leader = int(i);
				break;
			}
		}
		s += "[TEAM" + std::to_string(t) + "]\n{\nTeamLeader=" + std::to_string(leader) +
		     ";\nAllyTeam=" + std::to_string(teamAllyTeams[t]) + ";\n}\n";
		maxAlly = std::max(maxAlly, teamAllyTeams[t]);
	}
	for (int a = 0; a <= maxAlly; ++a)
		s += "[ALLYTEAM" + std::to_string(a) + "]\n{\n}\n";
	return s + "}\n";
}

/// A client on the tests' in-memory network: its own socket and UDP connection to the server.
class CNetClient {
public:
	CNetClient(nettest::CMemoryNetwork& network, const nettest::CManualClock& clock, const nettest::Endpoint& local,
	           const nettest::Endpoint& server)
	    : socket(network.Bind(local)), conn(socket, server, clock, false)
	{
		socket->keepSent = false;
		conn.Unmute();
	}

	void Send(PacketPtr packet)
	{
		conn.SendData(std::move(packet));
		conn.Flush(true);
	}
	void Attempt(const std::string& name, const std::string& password, const std::string& version = Version)
	{
		Send(CBaseNetProtocol::Get().SendAttemptConnect(name, password, version, Platform, 0));
	}
	/// Everything received so far.
	std::vector<PacketPtr> Receive()
	{
		conn.Update();
		std::vector<PacketPtr> received;
		while (PacketPtr p = conn.GetData())
			received.push_back(std::move(p));
		return received;
	}

	std::shared_ptr<nettest::CMemorySocket> socket;
	netcode::UDPConnection conn;
	/// Left alone by the world's rounds: it hears nothing until the test updates it.
	bool silent = false;
};

/// A server with manual rounds on a hand-moved clock, its settings in a file of
/// their own and the network limits off unless a test sets them.
class CServerWorld {
public:
	CServerWorld()
	{
		ConfigHandler::Instantiate(dir.Write("settings.cfg", ""), false);
		savedConfig = globalConfig;
		globalConfig.linkIncomingPeakBandwidth = 0;
		globalConfig.linkIncomingSustainedBandwidth = 0;
		globalConfig.linkIncomingMaxPacketRate = 0;
		globalConfig.linkIncomingMaxWaitingPackets = 0;
		CBaseNetProtocol::Get();
	}
	~CServerWorld()
	{
		server.reset();
		globalConfig = savedConfig;
		ConfigHandler::Deallocate();
	}
	CServerWorld(const CServerWorld&) = delete;
	CServerWorld& operator=(const CServerWorld&) = delete;

	template <typename T> void Set(const std::string& key, const T& value) { configHandler->Set(key, value, true); }

	/// Parses the script and starts a server on it (manual rounds, the world's clock).
	CGameServer& Start(const std::string& script, std::shared_ptr<netcode::IDatagramSocket> socket = nullptr)
	{
		auto setup = std::make_shared<CGameSetup>();
		if (!setup->Init(script))
			throw std::runtime_error("the test script has no GAME section");
		return Start(std::move(setup), std::move(socket));
	}
	CGameServer& Start(std::shared_ptr<CGameSetup> setup, std::shared_ptr<netcode::IDatagramSocket> socket = nullptr)
	{
		auto clientSetup = std::make_shared<ClientSetup>();
		clientSetup->hostIP = "127.0.0.1";
		clientSetup->hostPort = loopbackListener ? 0 : 8452;
		auto gameData = std::make_shared<GameData>(setup->setupText);
		SServerSeams seams;
		seams.clock = &clock;
		seams.manualRounds = true;
		if (socket == nullptr && !loopbackListener) {
			auto own = network.Bind(ServerEndpoint());
			own->keepSent = false;
			socket = std::move(own);
		}
		seams.listenerSocket = std::move(socket);
		server = std::make_unique<CGameServer>(std::move(clientSetup), std::move(gameData), std::move(setup), seams);
		return *server;
	}

	/// A scripted client bound under `name`; the player number, -1 when rejected.
	std::pair<std::shared_ptr<CScriptedConnection>, int> Join(const std::string& name, const std::string& password = "",
	                                                          const std::string& address = "[10.0.0.1]:5000")
	{
		auto conn = std::make_shared<CScriptedConnection>(address);
		const int num = server->BindConnection(conn, name, password, Version, Platform, false, false, 0);
		return {conn, num};
	}

	static nettest::Endpoint ServerEndpoint() { return nettest::MakeEndpoint("127.0.0.1", 8452); }
	/// A client on the world's network at the address and port. The world's rounds update
	/// its connection while it lives (it answers the listener's challenge), unless it is silent.
	std::shared_ptr<CNetClient> Client(const char* address, unsigned short port)
	{
		auto client =
		    std::make_shared<CNetClient>(network, clock, nettest::MakeEndpoint(address, port), ServerEndpoint());
		clients.push_back(client);
		return client;
	}

	/// Runs rounds, moving the clock by `stepMs` before each.
	void Rounds(int count, int stepMs = 5)
	{
		for (int i = 0; i < count; ++i) {
			clock.AdvanceMs(stepMs);
			for (const std::weak_ptr<CNetClient>& weak : clients) {
				if (const std::shared_ptr<CNetClient> client = weak.lock(); client != nullptr && !client->silent)
					client->conn.Update();
			}
			server->RunRound(0);
		}
	}

	/// Set before Start: the server listens on a real UDP socket on 127.0.0.1, on a port the system picks.
	bool loopbackListener = false;
	CTestBaseContent content;
	CTempDir dir;
	nettest::CManualClock clock;
	nettest::CMemoryNetwork network{clock, 7};
	std::unique_ptr<CGameServer> server;

private:
	GlobalConfig savedConfig;
	std::vector<std::weak_ptr<CNetClient>> clients;
};
} // namespace servertest
