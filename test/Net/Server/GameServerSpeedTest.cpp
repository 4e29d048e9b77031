/*
 * Checks how the server turns speed requests and reported CPU load into the pace of the game, and
 * what it broadcasts about it. The user speed is what was asked for; the internal speed is what
 * the server runs at and may lie below it under lag protection. Requests go straight to the
 * server, while RunLagProtection plays hundreds of rounds with simulated clients that confirm
 * frames and report load. Outcomes are read from packets queued on scripted connections, which are
 * emptied before the step under observation.
 */
#include "ServerTestSupport.h"

#include "Net/Transport/LocalConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using servertest::CScriptedConnection;
using servertest::FieldAt;
using servertest::PacketPtr;
using servertest::SystemTexts;
using servertest::WithId;

namespace {
constexpr float NoNumber = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();
/// No speed message went out.
constexpr float Unchanged = -1.0f;

// The last matching packet wins, so several changes in a row yield the final speed. Internal speed
// starts at byte 1; user speed has the player number there and starts at byte 2.
float LastSpeed(const std::vector<PacketPtr>& packets, int id, size_t offset)
{
	const std::vector<PacketPtr> found = WithId(packets, id);
	return found.empty() ? Unchanged : FieldAt<float>(found.back(), offset);
}

/// Ann and Bob play, Sam watches; none of them hosts. Started at once.
class GameServerSpeed : public testing::Test {
protected:
	// Joins follow the script's order, so an index into `ends` is also the player number. Only
	// Sam's queue is emptied at the end; the queues of Ann and Bob still hold the start-up
	// traffic.
	void Open(const std::string& modOptions)
	{
		server = &world.Start(servertest::Script({{"Ann"}, {"Bob", 1}, {"Sam", 0, true}}, {0, 1},
		                                         "GameStartDelay=0;[MODOPTIONS]{" + modOptions + "}"));
		for (const char* name : {"Ann", "Bob", "Sam"}) {
			auto [conn, num] = world.Join(name);
			conn->Push(CBaseNetProtocol::Get().SendPlayerName(uint8_t(num), name));
			ends.push_back(conn);
		}
		world.Rounds(1);
		ASSERT_TRUE(server->HasGameStarted());
		ends[2]->Take();
	}

	servertest::CServerWorld world;
	CGameServer* server = nullptr;
	std::vector<std::shared_ptr<CScriptedConnection>> ends;
};
} // namespace

// The limits are 0.1 to 3 and the user speed starts at 1. Requests outside the limits are clamped,
// but zero, negative and non-finite ones are dropped. With the internal speed at 0.6, a request
// for 2 raises the user speed alone, whereas 0.5 lies under both and pulls both down.
TEST(GameServerUserSpeed, RequestsAreClampedAndOnlyLowerTheSpeedUnderLagProtection)
{
	struct Case {
		float internal;
		float request;
		float expectUser;
		float expectInternal;
		bool sent;
		const char* why;
	};
	const Case cases[] = {
	    {1.0f, 5.0f, 3.0f, 3.0f, true, "above the maximum"},
	    {1.0f, 1.0f, 1.0f, 1.0f, false, "the current speed"},
	    {1.0f, 2.0f, 2.0f, 2.0f, true, "no lag reduction: both rise"},
	    {0.6f, 2.0f, 2.0f, 0.6f, true, "under lag protection only the ceiling rises"},
	    {0.6f, 0.5f, 0.5f, 0.5f, true, "slower than the lag-protected speed: both fall"},
	    {1.0f, 0.01f, 0.1f, 0.1f, true, "below the minimum"},
	    {1.0f, NoNumber, 1.0f, 1.0f, false, "no number"},
	    {1.0f, Infinity, 1.0f, 1.0f, false, "infinite"},
	    {1.0f, 0.0f, 1.0f, 1.0f, false, "zero would stop the clock"},
	    {1.0f, -2.0f, 1.0f, 1.0f, false, "negative"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		servertest::CServerWorld local;
		CGameServer& server = local.Start(servertest::Script({{"Ann"}}, {0}, "[MODOPTIONS]{maxspeed=3;minspeed=0.1;}"));
		auto ann = local.Join("Ann").first;
		// Puts the internal speed below the user speed as lag protection would. The message this
		// may cause is discarded next, so it can't pass for an effect of the request.
		server.InternalSpeedChange(c.internal);
		ann->Take();

		server.UserSpeedChange(c.request, 0);
		EXPECT_FLOAT_EQ(server.GetUserSpeed(), c.expectUser);
		EXPECT_FLOAT_EQ(server.GetInternalSpeed(), c.expectInternal);
		const std::vector<PacketPtr> sent = ann->Take();
		const std::vector<PacketPtr> user = WithId(sent, NETMSG_USER_SPEED);
		ASSERT_EQ(user.size(), c.sent ? 1u : 0u);
		if (c.sent) {
			EXPECT_EQ(user[0]->data[1], 0);
			EXPECT_FLOAT_EQ(FieldAt<float>(user[0], 2), c.expectUser);
		}
		// An internal speed message is due only if that speed moved: a request for 2 at internal
		// 0.6 sends the user speed alone, and LastSpeed then returns Unchanged.
		const float internalSent = LastSpeed(sent, NETMSG_INTERNAL_SPEED, 1);
		EXPECT_FLOAT_EQ(internalSent, (c.expectInternal != c.internal) ? c.expectInternal : Unchanged);
	}
}

// Each request lies outside the usable range, so the result reveals the limit the server settled
// on. Asking for 50 exposes a maximum of 20 where the script gave nan or inf. Asking for 0.2 with
// a maximum of 2 and a minimum of 5 gives 2, so the minimum yields to the maximum.
TEST(GameServerUserSpeed, TheScriptsLimitsAreMadeRunnable)
{
	struct Case {
		const char* modOptions;
		float request;
		float expect;
	};
	const Case cases[] = {
	    {"maxspeed=nan;minspeed=0.5;", 50.0f, 20.0f},
	    {"maxspeed=0;minspeed=0.5;", 0.2f, 0.5f},
	    {"maxspeed=2;minspeed=5;", 0.2f, 2.0f},
	    {"maxspeed=2;minspeed=-1;", 0.01f, 0.1f},
	    {"maxspeed=inf;minspeed=0.5;", 50.0f, 20.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.modOptions);
		servertest::CServerWorld local;
		CGameServer& server =
		    local.Start(servertest::Script({{"Ann"}}, {0}, std::string("[MODOPTIONS]{") + c.modOptions + "}"));
		server.UserSpeedChange(c.request, 255);
		EXPECT_FLOAT_EQ(server.GetUserSpeed(), c.expect);
		EXPECT_FLOAT_EQ(server.GetInternalSpeed(), c.expect);
	}
}

// Mode 1 is already in force after the start, so setting it again must stay silent. The two real
// changes queue up and are read together, which also checks their order.
TEST_F(GameServerSpeed, AModeChangeIsAnnounced)
{
	Open("");
	EXPECT_EQ(CGameServer::SpeedControlToString(7), "<invalid>");
	server->UpdateSpeedControl(1);
	EXPECT_TRUE(SystemTexts(ends[2]->Take()).empty()) << "the mode in force";
	server->UpdateSpeedControl(0);
	server->UpdateSpeedControl(1);
	EXPECT_EQ(SystemTexts(ends[2]->Take()),
	          (std::vector<std::string>{"Server speed control: Maximum CPU", "Server speed control: Average CPU"}));
}

namespace {
/// One participant of a lag-protection round.
struct SMember {
	const char* name;
	bool spectator = false;
	bool host = false;
	/// Bound again after the start, so its load is held apart until its lag settles.
	bool reconnects = false;
	float load = 0.0f;
	/// Frames behind the server.
	int lag = 0;
};

struct SLagRun {
	std::vector<int32_t> pings;
	float internalSpeed = Unchanged;
};

/// Plays past a first report with no load, then sets the loads and returns
/// what the next report (2 seconds later) broadcast.
SLagRun RunLagProtection(const std::vector<SMember>& members, int mode, bool pause)
{
	servertest::CServerWorld world;
	world.Set("SpeedControl", mode);
	// A team of its own each: only a team's first member is ready at once.
	std::vector<servertest::SPlayer> players;
	// The index becomes both player number and team, which is why the messages below can name `i`
	// as their sender.
	for (size_t i = 0; i < members.size(); ++i)
		players.emplace_back(members[i].name, int(i), members[i].spectator);
	CGameServer& server =
	    world.Start(servertest::Script(players, std::vector<int>(members.size(), 0), "GameStartDelay=0;"));
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();

	netcode::CLocalConnection hostEnd;
	std::vector<std::function<void(PacketPtr)>> send;
	std::vector<std::shared_ptr<CScriptedConnection>> ends;
	for (size_t i = 0; i < members.size(); ++i) {
		if (members[i].host) {
			server.AddLocalClient(members[i].name, servertest::Version, servertest::Platform);
			send.emplace_back([&hostEnd](PacketPtr p) { hostEnd.SendData(std::move(p)); });
		} else {
			auto conn = std::make_shared<CScriptedConnection>();
			conn->canReconnect = members[i].reconnects;
			server.BindConnection(conn, members[i].name, "", servertest::Version, servertest::Platform, false, false, 0);
			ends.push_back(conn);
			send.emplace_back([conn](PacketPtr p) { conn->Push(std::move(p)); });
		}
		send[i](proto.SendPlayerName(uint8_t(i), members[i].name));
	}
	world.Rounds(1);
	EXPECT_TRUE(server.HasGameStarted());
	for (size_t i = 0; i < members.size(); ++i) {
		if (!members[i].reconnects)
			continue;
		// The old link is marked as timed out and the same name is bound to a fresh one. Taking
		// the first connection with canReconnect set suffices because no table row has more than
		// one reconnecting member. The member's sender is swapped too, or its frames would go to
		// the old link.
		auto conn = std::make_shared<CScriptedConnection>();
		(*std::find_if(ends.begin(), ends.end(), [&](auto& e) { return e->canReconnect; }))->timedOut = true;
		server.BindConnection(conn, members[i].name, "", servertest::Version, servertest::Platform, false, false, 0);
		send[i] = [conn](PacketPtr p) { conn->Push(std::move(p)); };
		send[i](proto.SendPlayerName(uint8_t(i), members[i].name));
		ends.push_back(conn);
	}

	// After a round each member confirms the frame `lag` behind the server's: 440 for a lag of 60
	// at frame 500. Early on the difference would be negative, so it is held at 0.
	auto play = [&](int rounds) {
		for (int r = 0; r < rounds; ++r) {
			world.Rounds(1);
			for (size_t i = 0; i < members.size(); ++i)
				send[i](proto.SendKeyFrame(std::max(0, server.GetServerFrame() - members[i].lag)));
		}
	};
	play(500);
	for (size_t i = 0; i < members.size(); ++i)
		send[i](proto.SendCPUUsage(members[i].load));
	if (pause)
		send[0](proto.SendPause(0, 1));
	// After a reconnect the last entry is the new link, not the timed-out one. A host has no
	// entry, so at least one member must not be hosting.
	const std::shared_ptr<CScriptedConnection> observer = ends.back();
	observer->Take();
	play(400);

	SLagRun run;
	const std::vector<PacketPtr> seen = observer->Take();
	const std::vector<PacketPtr> infos = WithId(seen, NETMSG_PLAYERINFO);
	// Keeps the newest report of each member: with 6 packets and 2 members it starts at index 4.
	// Without std::min the unsigned subtraction would wrap when fewer packets than members
	// arrived.
	for (size_t i = infos.size() - std::min(infos.size(), members.size()); i < infos.size(); ++i)
		run.pings.push_back(FieldAt<int32_t>(infos[i], 6));
	run.internalSpeed = LastSpeed(seen, NETMSG_INTERNAL_SPEED, 1);
	return run;
}
} // namespace

// From speed 1, the expected values fit a target of 0.6 / load for the median and 0.75 / load for
// the maximum, capped at the user speed. A median of 0.9 gives 0.6667, and halfway there is
// 0.8333; a maximum of 0.8 gives 0.9375 and so 0.96875. A median of 0.5 would give 1.2, which the
// cap turns into no change.
TEST(GameServerLagProtection, TheCountedLoadSetsTheSpeedHalfwayToItsTarget)
{
	constexpr int Median = 1;
	constexpr int Maximum = 2;
	struct Case {
		std::vector<SMember> members;
		int mode;
		bool pause;
		float expect;
		const char* why;
	};
	const Case cases[] = {
	    {{{"Ann", false, false, false, 0.2f}, {"Bob", false, false, false, 0.8f}}, Median, false, Unchanged,
	     "a median of 0.5 aims above the user speed"},
	    {{{"Ann", false, false, false, 0.9f}, {"Bob", false, false, false, 0.9f}}, Median, false, 0.8333333f,
	     "a median of 0.9"},
	    {{{"Ann", false, false, false, 0.2f}, {"Bob", false, false, false, 0.8f}}, Maximum, false, 0.96875f,
	     "the worst client counts"},
	    {{{"Ann", false, false, false, 0.2f}, {"Sam", true, false, false, 0.95f}, {"Bob", false, false, false, 0.2f}},
	     Maximum, false, Unchanged, "a spectator's load is its own business"},
	    {{{"Sam", true, true, false, 0.9f}, {"Ann", false, false, false, 0.2f}}, Maximum, false, 0.9166667f,
	     "unless it hosts"},
	    {{{"Ann", false, false, false, 0.2f}, {"Bob", false, false, true, 0.9f, 60}}, Maximum, false, Unchanged,
	     "a reconnected client still behind is no worst case"},
	    {{{"Ann", false, false, false, 0.2f}, {"Bob", false, false, true, 0.9f, 0}}, Maximum, false, 0.9166667f,
	     "once caught up it is"},
	    {{{"Ann", false, false, false, 0.9f}, {"Bob", false, false, true, 0.9f, 60}}, Median, false, 0.8333333f,
	     "it always counts in the median"},
	    {{{"Ann", false, false, false, 0.9f}, {"Bob", false, false, false, 0.9f}}, Median, true, Unchanged,
	     "paused"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const SLagRun run = RunLagProtection(c.members, c.mode, c.pause);
		EXPECT_NEAR(run.internalSpeed, c.expect, 1e-5f);
		ASSERT_EQ(run.pings.size(), c.members.size()) << "reports go out whatever the speed does";
		// At 30 frames a second a frame lasts 100/3 ms, so a lag of 60 frames reads as 2000.
		for (size_t i = 0; i < c.members.size(); ++i)
			EXPECT_EQ(run.pings[i], c.members[i].lag * 100 / 3) << c.members[i].name;
	}
}

// The reports of one pass reach every link, and the history a late joiner is given, as
// the players' reports one after another in player order, byte for byte as a broadcast
// of each alone would.
TEST_F(GameServerSpeed, TheReportsOfAPassReachEveryLinkAndTheHistoryInPlayerOrder)
{
	Open("");
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const float loads[] = {0.25f, 0.5f, 0.75f};
	for (unsigned i = 0; i < 3; ++i)
		server->ProcessPacket(i, proto.SendCPUUsage(loads[i]));
	world.Rounds(3);
	for (const auto& end : ends)
		end->Take();

	server->LagProtection();
	std::vector<std::vector<uint8_t>> expected;
	// Built before another round runs, so the server frame and the confirmed frames are still
	// those the pass used. The cast drops fractions: one frame of lag is 33 ms.
	for (int i = 0; i < 3; ++i) {
		const GameParticipant& p = server->GetParticipants()[size_t(i)];
		const float lag = float(server->GetServerFrame() - p.lastConfirmedFrame);
		const PacketPtr report = proto.SendPlayerInfo(uint8_t(i), loads[i], int32_t(lag * 1000.0f / 30.0f));
		expected.emplace_back(report->data, report->data + report->length);
	}
	for (const auto& end : ends) {
		std::vector<std::vector<uint8_t>> got;
		for (const PacketPtr& p : end->Take())
			got.emplace_back(p->data, p->data + p->length);
		EXPECT_EQ(got, expected) << end->address;
	}

	// Zed joins after the pass, so the reports can reach this connection only through the history.
	const auto [late, lateNum] = world.Join("Zed");
	ASSERT_GE(lateNum, 0);
	std::vector<std::vector<uint8_t>> history;
	for (const PacketPtr& p : late->outbox)
		history.emplace_back(p->data, p->data + p->length);
	// std::search matches only an unbroken run: other history may stand before or after the
	// reports, but not between them.
	const auto at = std::search(history.begin(), history.end(), expected.begin(), expected.end());
	EXPECT_NE(at, history.end()) << "the history holds the three reports together, in order";
}
