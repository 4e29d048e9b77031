// The network hot paths: building, framing and reading an order; the length
// rule; the reliable UDP transport's throughput and wire efficiency; and the
// listener's dispatch of datagrams, with the heap allocations it makes.
// Both ends of a link run on the benchmark's one thread over in-memory sockets,
// so the figures are per core for sending and receiving together.
#include "BenchAllocations.h"
#include "MemoryNetwork.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/UDPConnection.h"
#include "Net/Transport/UDPListener.h"
#include "Net/Transport/UnpackPacket.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"

#include <asio/error.hpp>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
using netcode::RawPacket;
using netcode::UDPConnection;
using nettest::MakeEndpoint;

void BM_OrderBuildFrameRead(benchmark::State& state)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const netcode::ProtocolDef* table = netcode::ProtocolDef::GetInstance();
	const float params[3] = {512.0f, 40.0f, 1024.0f};
	const uint64_t allocationsBefore = tarnel::bench::AllocationCount();
	for (auto _ : state) {
		const auto packet = proto.SendCommand(3, 10, 9000, 0x20, 3, params);
		const int length = table->PacketLength(packet->data, packet->length);
		netcode::UnpackPacket reader(packet, 3);
		uint8_t player, options;
		int32_t id, timeOut;
		uint32_t count;
		float x, y, z;
		reader >> player >> id >> timeOut >> options >> count >> x >> y >> z;
		benchmark::DoNotOptimize(length + player + id + timeOut + options + count + x + y + z);
	}
	state.counters["allocations_per_order"] =
	    double(tarnel::bench::AllocationCount() - allocationsBefore) / double(state.iterations());
}
BENCHMARK(BM_OrderBuildFrameRead);

void BM_PacketLength(benchmark::State& state)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	std::vector<std::shared_ptr<const RawPacket>> packets = {proto.SendKeyFrame(1), proto.SendPlayerName(1, "name"),
	                                                         proto.SendQuit("reason"), proto.SendNewFrame()};
	const netcode::ProtocolDef* table = netcode::ProtocolDef::GetInstance();
	size_t i = 0;
	for (auto _ : state) {
		const RawPacket& p = *packets[i++ & 3];
		benchmark::DoNotOptimize(table->PacketLength(p.data, p.length));
	}
}
BENCHMARK(BM_PacketLength);

/// One link over an in-memory network without faults; messages of state.range(0) bytes.
void BM_ReliableUdp(benchmark::State& state)
{
	const GlobalConfig saved = globalConfig;
	globalConfig.linkOutgoingBandwidth = 0;
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();

	nettest::CManualClock clock;
	nettest::CMemoryNetwork network(clock, 1);
	network.latencyMs = 0;
	const auto atA = MakeEndpoint("10.0.0.1", 1), atB = MakeEndpoint("10.0.0.2", 2);
	auto socketA = network.Bind(atA);
	auto socketB = network.Bind(atB);
	socketA->keepSent = socketB->keepSent = false;
	UDPConnection a(socketA, atB, clock, false);
	UDPConnection b(socketB, atA, clock, false);
	a.Unmute();
	b.Unmute();
	// As a server answers a joining client: until A has heard from B, B would take A's
	// later datagrams (which acknowledge nothing) for repeated connection attempts.
	b.SendData(proto.SendNewFrame());
	b.Flush(true);
	a.Update();

	const size_t messageBytes = size_t(state.range(0));
	const auto message = proto.SendLuaMsg(1, 100, 0, std::vector<uint8_t>(messageBytes - 7, 0x5a));
	constexpr int PerFlush = 100;
	uint64_t delivered = 0;
	const uint64_t sentBefore = a.dataSent;
	for (auto _ : state) {
		for (int i = 0; i < PerFlush; ++i)
			a.SendData(message);
		clock.AdvanceMs(40);
		a.Update();
		b.Update();
		while (b.GetData() != nullptr)
			++delivered;
	}
	const uint64_t streamBytes = uint64_t(state.iterations()) * PerFlush * messageBytes;
	state.SetBytesProcessed(int64_t(streamBytes));
	state.counters["delivered"] = double(delivered) / double(uint64_t(state.iterations()) * PerFlush);
	state.counters["wire_efficiency"] = double(streamBytes) / double(a.dataSent - sentBefore);
	globalConfig = saved;
}
BENCHMARK(BM_ReliableUdp)->Arg(100)->Arg(254);

/// Serves a fixed list of datagrams round and round, a given number per update, without allocating.
class CBenchSocket : public netcode::IDatagramSocket {
public:
	size_t ReceiveFrom(uint8_t* buffer, size_t capacity, Endpoint& sender, std::error_code& error) override
	{
		if (served == perUpdate) {
			error = asio::error::would_block;
			return 0;
		}
		const auto& [from, bytes] = datagrams[next];
		next = (next + 1) % datagrams.size();
		++served;
		sender = from;
		const size_t n = std::min(capacity, bytes.size());
		std::memcpy(buffer, bytes.data(), n);
		error = {};
		return n;
	}
	void SendTo(const uint8_t* bytes, size_t size, const Endpoint& to, std::error_code& error) override
	{
		if (keepSent)
			sent.push_back({to, std::vector<uint8_t>(bytes, bytes + size)});
		error = {};
	}
	bool WaitReadable(int) override { return served < perUpdate; }
	void Close(std::error_code&) override {}
	Endpoint LocalEndpoint() const override { return {}; }

	std::vector<std::pair<Endpoint, std::vector<uint8_t>>> datagrams;
	size_t next = 0;
	size_t served = 0;
	size_t perUpdate = 0;
	/// Only while the clients join: the challenges they answer.
	bool keepSent = false;
	std::vector<nettest::SDatagram> sent;
};

/// 16 connected clients send acknowledgements and keep-alives; one datagram in
/// ten comes from one of eight unknown addresses and is counted as dropped.
void BM_ListenerDispatch(benchmark::State& state)
{
	CBaseNetProtocol::Get();
	log_enable_and_disable(false);
	nettest::CManualClock clock;
	auto socket = std::make_shared<CBenchSocket>();
	netcode::UDPListener listener(socket, clock);
	std::vector<std::shared_ptr<UDPConnection>> clients;

	constexpr int NumClients = 16;
	// The clients' hellos, and again with the cookies of the challenges that answered them.
	const auto attempt = CBaseNetProtocol::Get().SendAttemptConnect("bench", "", "1.0", "Linux 64-bit", 0);
	const std::vector<uint8_t> first(attempt->data, attempt->data + attempt->length);
	for (int i = 0; i < NumClients; ++i)
		socket->datagrams.emplace_back(MakeEndpoint("10.1.0.1", uint16_t(2000 + i)),
		                               nettest::MakeDatagram(-1, 0, {}, {{0, first}}));
	socket->perUpdate = NumClients;
	socket->keepSent = true;
	listener.Update(0);
	for (auto& [from, bytes] : socket->datagrams)
		bytes = nettest::CookiedHello(nettest::ChallengeCookie(socket->sent, from), {{0, first}});
	socket->keepSent = false;
	socket->served = 0;
	listener.Update(0);
	while (listener.HasWaitingConnection()) {
		clients.push_back(listener.AcceptConnection());
		clients.back()->Unmute();
	}

	socket->datagrams.clear();
	socket->next = 0;
	for (int i = 0; i < 1000; ++i) {
		if (i % 10 == 9)
			socket->datagrams.emplace_back(MakeEndpoint("192.0.2.1", uint16_t(i % 8)),
			                               nettest::MakeDatagram(7, 0, {}, {}));
		else
			socket->datagrams.emplace_back(MakeEndpoint("10.1.0.1", uint16_t(2000 + i % NumClients)),
			                               nettest::MakeDatagram(0, 0, {}, {}));
	}
	socket->perUpdate = socket->datagrams.size();

	// One untimed round grows every buffer and map to its working size.
	socket->served = 0;
	listener.Update(0);

	const uint64_t allocationsBefore = tarnel::bench::AllocationCount();
	for (auto _ : state) {
		socket->served = 0;
		listener.Update(0);
	}
	const uint64_t datagrams = uint64_t(state.iterations()) * socket->perUpdate;
	state.SetItemsProcessed(int64_t(datagrams));
	state.counters["allocations_per_datagram"] =
	    double(tarnel::bench::AllocationCount() - allocationsBefore) / double(datagrams);
	log_enable_and_disable(true);
}
BENCHMARK(BM_ListenerDispatch);
} // namespace
