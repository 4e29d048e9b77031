// Fixture of the game's message-loop tests: the unit world of the unit tests
// (teams 0 and 1 in ally team 0, team 2 in ally team 1), three players on
// those teams with player 0 local, a game object over that world and the
// client link over the in-process connection, whose other end the test holds
// as the server: it sends the server's messages and reads what the client
// answers. An event probe answers the transfer questions and records the
// call-ins the handlers make; a recording view that draws records the game's
// view steps. Main test thread only.
#pragma once

#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Game.h"
#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"
#include "Game/NetCommands.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "RecordingGameView.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using PacketPtr = std::shared_ptr<const netcode::RawPacket>;

/// Records the call-ins of the message handlers (a client outside the synced code, which
/// the bus tells of every event) and answers the transfer questions (which only the synced
/// clients are asked).
class CNetEventProbe : public CEventClient {
public:
	CNetEventProbe() : CEventClient("NetEventProbe", 1, false), answers(*this)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
		for (const char* e : {"GameProgress", "Pong", "GamePaused", "PlayerChanged", "PlayerAdded", "TeamChanged",
		                      "GameID", "UnitCommand"})
			EXPECT_TRUE(eventHandler.InsertEvent(this, e)) << e;
	}
	~CNetEventProbe() override { eventHandler.RemoveClient(this); }

	void GameProgress(int frame) override { calls.push_back("GameProgress " + std::to_string(frame)); }
	void Pong(unsigned char tag, tarnel_time, tarnel_time) override { calls.push_back("Pong " + std::to_string(tag)); }
	void GamePaused(int player, bool paused) override
	{
		calls.push_back("GamePaused " + std::to_string(player) + (paused ? " 1" : " 0"));
	}
	void PlayerChanged(int player) override { calls.push_back("PlayerChanged " + std::to_string(player)); }
	void PlayerAdded(int player) override { calls.push_back("PlayerAdded " + std::to_string(player)); }
	void TeamChanged(int team) override { calls.push_back("TeamChanged " + std::to_string(team)); }
	void GameID(const unsigned char*, unsigned int) override { calls.push_back("GameID"); }
	void UnitCommand(const CUnit* unit, const Command&, int, bool, bool) override { ++orders[unit->id]; }

	bool allowTransfers = true;
	std::vector<std::string> calls;
	/// Orders given, by unit id.
	std::map<int, int> orders;

private:
	class CAnswers : public CEventClient {
	public:
		explicit CAnswers(const CNetEventProbe& probe) : CEventClient("NetEventAnswers", 1, true), probe(probe)
		{
			eventHandler.AddClient(this);
			EXPECT_TRUE(eventHandler.InsertEvent(this, "AllowResourceTransfer"));
		}
		~CAnswers() override { eventHandler.RemoveClient(this); }
		bool AllowResourceTransfer(int, int, const char*, float) override { return probe.allowTransfers; }

	private:
		const CNetEventProbe& probe;
	};
	CAnswers answers;
};

class CNetClientTest : public CUnitWorldTest {
protected:
	/// The game object over the test's world.
	class CTestGame : public CGame {
	public:
		CTestGame() : CGame(SCallerWorld{}) {}
	};

	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		ConfigHandler::Instantiate(dir.Write("settings.cfg", ""), false);
		savedConfig = globalConfig;
		CBaseNetProtocol::Get();
		playerHandler.ResetState();
		netSelections.netSelected.clear();
		skirmishAIHandler.ResetState();
		for (int j = 0; j < 3; ++j) {
			CPlayer p;
			p.playerNum = j;
			p.team = j;
			p.active = true;
			p.name = "player" + std::to_string(j);
			playerHandler.AddPlayer(p);
		}
		CPlayer::UpdateControlledTeams();
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		// A slow drawer gives the loop its longest time limit: the tests decide by budget alone.
		gu->avgDrawFrameTime = 100.0f;
		clientNet = new CNetProtocol();
		clientNet->InitLocalClient();
		server = std::make_unique<netcode::CLocalConnection>();
		view = std::make_unique<CRecordingGameView>();
		game = std::make_unique<CTestGame>();
		// After the world's set-up, which empties the event bus.
		probe = std::make_unique<CNetEventProbe>();
		inMapDrawerModel = new CInMapDrawModel();
		inMapDrawer = new CInMapDraw();
	}

	void TearDown() override
	{
		delete inMapDrawerModel;
		inMapDrawerModel = nullptr;
		delete inMapDrawer;
		inMapDrawer = nullptr;
		probe.reset();
		game.reset();
		view.reset();
		delete clientNet;
		clientNet = nullptr;
		server.reset();
		playerHandler.ResetState();
		netSelections.netSelected.clear();
		skirmishAIHandler.ResetState();
		gs->speedFactor = gs->wantedSpeedFactor = 1.0f;
		gs->paused = false;
		gs->godMode = 0;
		gu->avgDrawFrameTime = 0.001f;
		globalConfig = savedConfig;
		ConfigHandler::Deallocate();
		CUnitWorldTest::TearDown();
	}

	void Deliver(const std::vector<PacketPtr>& packets)
	{
		for (const PacketPtr& p : packets)
			server->SendData(p);
	}
	/// Runs the loop with a budget for everything until the link holds nothing more.
	void RunAll()
	{
		for (int i = 0; i < 100 && clientNet->Peek(0) != nullptr; ++i) {
			game->lastQueuedFramesUpdateTime = game->lastReadNetTime = tarnel_time::GetTime();
			game->msgProcTimeLeft = 1.0e9f;
			game->ClientReadNet();
		}
	}
	void Run(const std::vector<PacketPtr>& packets)
	{
		Deliver(packets);
		RunAll();
	}
	/// Hands the message straight to its handler, past the link's framing.
	void Dispatch(const PacketPtr& packet) { NetCommands::Handlers()[packet->data[0]](*game, packet); }
	/// What the client sent to the server since the last call.
	std::vector<PacketPtr> Sent()
	{
		std::vector<PacketPtr> sent;
		while (PacketPtr p = server->GetData())
			sent.push_back(p);
		return sent;
	}
	/// The bytes counted under the sender for the message id; 0 for none.
	int Traffic(int sender, int id) const
	{
		const auto it = game->playerTraffic.find(sender);
		if (it == game->playerTraffic.end())
			return 0;
		const auto jt = it->second.packets.find(id);
		return (jt != it->second.packets.end()) ? jt->second : 0;
	}
	int TotalTraffic() const
	{
		int total = 0;
		for (const auto& [sender, info] : game->playerTraffic)
			total += info.total;
		return total;
	}
	bool Logged(const std::string& text) const { return capture.AllText().find(text) != std::string::npos; }
	/// How often the log holds the text.
	size_t LoggedCount(const std::string& text) const
	{
		const std::string log = capture.AllText();
		size_t count = 0;
		for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
			++count;
		return count;
	}
	static CBaseNetProtocol& Proto() { return CBaseNetProtocol::Get(); }
	/// A message from raw bytes, as a replay or a peer could deliver it.
	static PacketPtr Raw(const std::vector<uint8_t>& bytes)
	{
		return std::make_shared<netcode::RawPacket>(bytes.data(), static_cast<uint32_t>(bytes.size()));
	}

	CTempDir dir;
	GlobalConfig savedConfig;
	std::unique_ptr<netcode::CLocalConnection> server;
	std::unique_ptr<CTestGame> game;
	std::unique_ptr<CNetEventProbe> probe;
	CLogCapture capture;
	std::unique_ptr<CRecordingGameView> view;
};
