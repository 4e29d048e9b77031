#include "Net/Protocol/NetProtocol.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/GameData.h"
#include "Net/Transport/LocalConnection.h"
#include "Net/Transport/Packet.h"
#include "Net/Transport/UnpackPacket.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/ClientLink.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "Net/Save/DemoTestUtil.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"
#include "System/Threading/Threading.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace {
using ByteVector = std::vector<uint8_t>;

ByteVector ToBytes(const std::shared_ptr<const netcode::RawPacket>& p)
{
	return {p->data, p->data + p->length};
}

struct SRecord {
	float time;
	ByteVector bytes;
};

/// The records of the replay file a finished recording wrote.
std::vector<SRecord> RecordsInFile(const std::string& path)
{
	std::vector<SRecord> records;
	for (SReadRecord& r : RecordsOf(ReadGzip(path)))
		records.push_back({r.time, std::move(r.bytes)});
	return records;
}

class NetProtocolTest : public testing::Test {
protected:
	void TearDown() override
	{
		gu->gameTime = 0.0f;
		gu->startTime = 0.0f;
	}
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	CScopedDataDirs dataDirs{1};
};
} // namespace

TEST_F(NetProtocolTest, RecordingKeepsEveryMessageButGameDataOnceInOrder)
{
	gu->startTime = 10.0f;
	gu->gameTime = 12.5f;
	CNetProtocol link;
	link.InitLocalClient();
	netcode::CLocalConnection server;

	GameData gameData;
	gameData.SetSetupText("[GAME]{}");
	const std::vector<std::shared_ptr<const netcode::RawPacket>> sent = {
	    std::shared_ptr<const netcode::RawPacket>(gameData.Pack()), proto.SendKeyFrame(7), proto.SendNewFrame(),
	    proto.SendSystemMessage(255, "hi")};
	for (const auto& p : sent)
		server.SendData(p);

	EXPECT_NE(link.GetData(-1), nullptr) << "not recording yet: nothing is kept";
	CDemoRecorder recorder("map", "game", false);
	link.SetDemoRecorder(recorder);
	EXPECT_FALSE(recorder.IsRecording()) << "the caller is left with the link's idle recorder";
	server.SendData(sent[0]);
	const int frames[] = {90, -1, 30, 0};
	for (const int frame : frames)
		EXPECT_NE(link.GetData(frame), nullptr);
	EXPECT_EQ(link.GetData(31), nullptr);

	link.SetDemoRecorder(recorder);
	ASSERT_TRUE(recorder.IsRecording());
	const std::string path = dataDirs.Dir(0) + recorder.GetFileName();
	{
		CDemoRecorder finished;
		finished = std::move(recorder);
	}
	ThreadPool::ClearExtJobs();
	const std::vector<SRecord> records = RecordsInFile(path);
	ASSERT_EQ(records.size(), 3u) << "the second game-data message is left out";
	EXPECT_EQ(records[0].bytes, ToBytes(sent[1]));
	EXPECT_FLOAT_EQ(records[0].time, 13.0f);
	EXPECT_EQ(records[1].bytes, ToBytes(sent[2]));
	EXPECT_FLOAT_EQ(records[1].time, 12.5f);
	EXPECT_EQ(records[2].bytes, ToBytes(sent[3]));
	EXPECT_FLOAT_EQ(records[2].time, 11.0f);

	// A second recording, ended by the link itself.
	CDemoRecorder another("map", "game", false);
	const std::string anotherPath = dataDirs.Dir(0) + another.GetFileName();
	link.SetDemoRecorder(another);
	server.SendData(proto.SendNewFrame());
	link.GetData(1);
	link.ResetDemoRecorder();
	server.SendData(proto.SendNewFrame());
	link.GetData(2);
	ThreadPool::ClearExtJobs();
	EXPECT_EQ(RecordsInFile(anotherPath).size(), 1u) << "nothing is kept after the reset";
}

TEST_F(NetProtocolTest, PacketTimesFollowGameTimeOrTheFrame)
{
	gu->gameTime = 42.25f;
	gu->startTime = 2.0f;
	CNetProtocol link;
	EXPECT_FLOAT_EQ(link.GetPacketTime(-1), 42.25f);
	EXPECT_FLOAT_EQ(link.GetPacketTime(90), 5.0f);
	EXPECT_FLOAT_EQ(link.GetPacketTime(0), 2.0f);
	// Once the game plays, the first frames arrive before the frame counter moves;
	// the draw frames' time must not carry them past the frames that follow.
	link.StartedPlaying();
	gu->gameTime = 44.0f;
	EXPECT_FLOAT_EQ(link.GetPacketTime(-1), 2.0f);
	EXPECT_FLOAT_EQ(link.GetPacketTime(0), 2.0f);
}

TEST_F(NetProtocolTest, ConnectedOnceSomethingWasTakenAndQueueQueries)
{
	CNetProtocol link;
	EXPECT_FALSE(link.Connected());
	link.InitLocalClient();
	netcode::CLocalConnection server;
	EXPECT_EQ(link.ConnectionStr(), "Localhost");

	server.SendData(proto.SendCurrentFrameProgress(5));
	server.SendData(proto.SendPing(0, 1, 2.0f));
	EXPECT_FALSE(link.Connected()) << "nothing taken yet";
	EXPECT_EQ(link.GetNumWaitingServerPackets(), 2u);
	EXPECT_EQ(link.GetNumWaitingPingPackets(), 1u);
	EXPECT_EQ(link.Peek(1)->data[0], NETMSG_PING);
	link.DeleteBufferPacketAt(1);
	EXPECT_EQ(link.GetNumWaitingPingPackets(), 0u);

	EXPECT_NE(link.GetData(0), nullptr);
	EXPECT_TRUE(link.Connected());
	EXPECT_FALSE(link.NeedsReconnect());
	EXPECT_FALSE(link.CheckTimeout(0, true));
}

TEST_F(NetProtocolTest, TheSimulationsMessagesGoOverTheLinkWhileOneExists)
{
	// The simulation does not know the local player: the link sends as the one it serves.
	const int savedPlayer = gu->myPlayerNum;
	gu->myPlayerNum = 3;
	struct SCase {
		const char* what;
		void (*send)();
		std::shared_ptr<const netcode::RawPacket> expected;
	};
	const SCase cases[] = {
	    {"log line", [] { ClientNetLink().sendLogMessage(30, "[PE::CalcChecksum]"); },
	     proto.SendLogMsg(3, 30, "[PE::CalcChecksum]")},
	    {"load progress", [] { ClientNetLink().sendLoadProgress(float(16 | (7 << 8) | 1)); },
	     proto.SendCPUUsage(float(16 | (7 << 8) | 1))},
	    {"team death", [] { eventHandler.TeamDeathSeen(1); }, proto.SendTeamDied(3, 1)},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		CNetProtocol link;
		link.InitLocalClient();
		netcode::CLocalConnection server;
		c.send();
		EXPECT_EQ(server.GetData(), nullptr) << "no link is the client's yet";
		clientNet = &link;
		c.send();
		clientNet = nullptr;
		const std::shared_ptr<const netcode::RawPacket> sent = server.GetData();
		ASSERT_NE(sent, nullptr);
		EXPECT_EQ(ToBytes(sent), ToBytes(c.expected));
		EXPECT_EQ(server.GetData(), nullptr);
	}
	gu->myPlayerNum = savedPlayer;
}

TEST_F(NetProtocolTest, DestructionSaysGoodbyeUnlessNeverConnected)
{
	netcode::CLocalConnection server;
	{
		CLogCapture capture;
		std::optional<CNetProtocol> unused(std::in_place);
		unused.reset();
		EXPECT_TRUE(capture.Texts().empty());
	}
	EXPECT_FALSE(server.HasIncomingData());

	std::optional<CNetProtocol> link(std::in_place);
	link->InitLocalClient();
	server.SendData(proto.SendNewFrame());
	link.reset();

	const auto quit = server.GetData();
	ASSERT_NE(quit, nullptr);
	EXPECT_EQ(quit->length, 17u);
	netcode::UnpackPacket reader(quit, 3);
	std::string reason;
	reader >> reason;
	EXPECT_EQ(reason, "~CNetProtocol");
}

TEST_F(NetProtocolTest, HeartbeatRunsWhileKeptUpdatingAndEndsAfterItsSleep)
{
	// A plain socket on the loopback address stands in for the server. Nothing but the
	// heartbeat updates the link, and only an update sends what was queued.
	asio::io_context io;
	asio::ip::udp::socket server(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	const auto receivedKeyFrame = [&](int32_t frame) {
		uint8_t wanted[5] = {NETMSG_KEYFRAME};
		std::memcpy(wanted + 1, &frame, 4);
		ByteVector buffer(65536);
		while (std::chrono::steady_clock::now() < deadline) {
			pollfd fd{server.native_handle(), POLLIN, 0};
			if (::poll(&fd, 1, 100) != 1)
				continue;
			asio::ip::udp::endpoint from;
			const size_t size = server.receive_from(asio::buffer(buffer), from);
			if (std::search(buffer.begin(), buffer.begin() + size, wanted, wanted + 5) != buffer.begin() + size)
				return true;
		}
		return false;
	};

	ClientSetup setup;
	setup.myPlayerName = "Alice";
	setup.hostIP = "127.0.0.1";
	setup.hostPort = server.local_endpoint().port();
	CNetProtocol link;
	link.InitClient(setup, "1.0-test", "Linux 64-bit");
	link.keepUpdating = true;

	std::promise<void> ended;
	std::future<void> endedFuture = ended.get_future();
	std::thread heartbeat = Threading::CreateNewThread([&] {
		link.UpdateLoop();
		ended.set_value();
	});
	for (int32_t frame : {0x5A5A0001, 0x5A5A0002}) {
		link.Send(proto.SendKeyFrame(frame));
		EXPECT_TRUE(receivedKeyFrame(frame)) << "the heartbeat sends what was queued after it started";
	}
	EXPECT_EQ(endedFuture.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
	    << "the loop goes on while it is kept updating";

	link.keepUpdating = false;
	// The loop tests the flag after every 100 ms sleep; the bound only guards against a hang.
	EXPECT_EQ(endedFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
	heartbeat.join();
}

TEST_F(NetProtocolTest, MainHeartbeatAndServerThreadsShareTheInProcessLink)
{
	constexpr int Count = 2000;
	CNetProtocol link;
	link.InitLocalClient();
	netcode::CLocalConnection server;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);

	// The server thread echoes every message; the heartbeat updates the link meanwhile.
	std::atomic<int> echoed{0};
	std::thread echo = Threading::CreateNewThread([&] {
		while (echoed < Count && std::chrono::steady_clock::now() < deadline) {
			if (const auto m = server.GetData()) {
				server.SendData(m);
				++echoed;
			} else {
				std::this_thread::yield();
			}
		}
	});
	link.keepUpdating = true;
	std::thread heartbeat = Threading::CreateNewThread([&] { link.UpdateLoop(); });

	int received = 0;
	bool inOrder = true;
	for (int sent = 0; received < Count && std::chrono::steady_clock::now() < deadline;) {
		if (sent < Count)
			link.Send(proto.SendKeyFrame(sent++));
		link.GetNumWaitingServerPackets();
		link.Peek(0);
		if (const auto m = link.GetData(received)) {
			int32_t frame;
			std::memcpy(&frame, m->data + 1, 4);
			inOrder = inOrder && frame == received;
			++received;
		}
	}
	link.keepUpdating = false;
	heartbeat.join();
	echo.join();
	EXPECT_EQ(received, Count);
	EXPECT_EQ(echoed.load(), Count);
	EXPECT_TRUE(inOrder);
}

TEST_F(NetProtocolTest, UdpClientSendsItsAttemptAndNeverLogsThePassword)
{
	// A plain socket on the loopback address stands in for the server.
	asio::io_context io;
	asio::ip::udp::socket server(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
	const auto receiveAttempt = [&server](bool& reconnect) {
		pollfd fd{server.native_handle(), POLLIN, 0};
		EXPECT_EQ(::poll(&fd, 1, 10000), 1) << "bounded wait for the datagram";
		ByteVector buffer(65536);
		asio::ip::udp::endpoint from;
		buffer.resize(server.receive_from(asio::buffer(buffer), from));
		const netcode::Packet hello(buffer.data(), buffer.size());
		EXPECT_EQ(hello.ackNumber, -1);
		EXPECT_EQ(hello.chunks.at(0).number, 0);
		const netcode::ChunkRef& c = hello.chunks.at(0);
		EXPECT_EQ(c.data[0], NETMSG_ATTEMPTCONNECT);
		reconnect = c.data[c.size - 2] == 1;
		return std::string(reinterpret_cast<const char*>(c.data), c.size);
	};

	ClientSetup setup;
	setup.myPlayerName = "Alice";
	setup.myPasswd = "s3cret-Passw0rd";
	setup.hostIP = "127.0.0.1";
	setup.hostPort = server.local_endpoint().port();

	CLogCapture capture;
	{
		CNetProtocol link;
		link.InitClient(setup, "1.0-test", "Linux 64-bit");
		bool reconnect = true;
		EXPECT_NE(receiveAttempt(reconnect).find("s3cret-Passw0rd"), std::string::npos);
		EXPECT_FALSE(reconnect);

		link.AttemptReconnect("1.0-test", "Linux 64-bit");
		receiveAttempt(reconnect);
		EXPECT_TRUE(reconnect);
		EXPECT_EQ(link.ConnectionStr(), "[127.0.0.1]:" + std::to_string(setup.hostPort));
	}
	const std::string log = capture.AllText();
	EXPECT_NE(log.find("[NetProto::InitClient] connecting to IP 127.0.0.1 on port " + std::to_string(setup.hostPort) +
	                   " using name Alice"),
	          std::string::npos);
	EXPECT_NE(log.find("[NetProto::AttemptReconnect] reconnecting to server... 15s"), std::string::npos);
	EXPECT_NE(log.find("[NetProto::~CNetProtocol] [UDPConnection::Statistics]"), std::string::npos);
	EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}
