// The game server's join handling, driven through clients of the tests' network
// that speak the protocol (they answer the listener's challenge): connection
// attempts with fuzzed names, passwords, versions and flags from a few addresses,
// clients that finish loading or fall silent, and the clock jumping past budgets
// and timeouts. Input: records of a flag byte, a u16 length and the bytes.
// Flag bits 0-2 pick one of eight clients (three share an address), bit 3 gives
// it a fresh connection on a new port first, bits 4-5 choose what it does (0: a
// connection attempt whose fields are the bytes split at NUL, the version the
// server's when missing and the last byte's bits the reconnect flag and loss
// factor; 1: it names itself with the bytes, as a loaded client does; 2: it sends
// the bytes as one message; 3: it falls silent), bit 6 moves the clock 6 seconds
// and bit 7 31 seconds before the rounds that follow.
#include "ServerFuzzWorld.h"

#include "Net/Transport/UDPConnection.h"
#include "Net/Transport/fuzz/FuzzRecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {
const nettest::Endpoint Addresses[8] = {
    nettest::MakeEndpoint("10.0.0.1", 5000), nettest::MakeEndpoint("10.0.0.1", 5100),
    nettest::MakeEndpoint("10.0.0.1", 5200), nettest::MakeEndpoint("10.0.0.2", 5000),
    nettest::MakeEndpoint("10.0.0.3", 5000), nettest::MakeEndpoint("10.0.0.3", 5100),
    nettest::MakeEndpoint("fe80::1", 5000),  nettest::MakeEndpoint("10.0.0.4", 5000),
};

/// One client of the server: its socket on the network and its connection.
class CJoinClient {
public:
	CJoinClient(serverfuzz::CFuzzServer& world, const nettest::Endpoint& local)
	    : socket(world.network.Bind(local)), conn(socket, serverfuzz::ServerEndpoint(), world.clock, false)
	{
		socket->keepSent = false;
		conn.Unmute();
	}

	void Send(std::shared_ptr<const netcode::RawPacket> packet)
	{
		conn.SendData(std::move(packet));
		conn.Flush(true);
	}

	/// Reads what came and keeps the player number the server gave.
	void Pump()
	{
		conn.Update();
		while (const auto message = conn.GetData()) {
			if (message->data[0] == NETMSG_SETPLAYERNUM && message->length >= 2)
				playerNum = message->data[1];
		}
	}

	std::shared_ptr<nettest::CMemorySocket> socket;
	netcode::UDPConnection conn;
	int playerNum = -1;
	bool silent = false;
};

std::vector<std::string> SplitAtNul(const uint8_t* bytes, size_t size)
{
	std::vector<std::string> fields(1);
	for (size_t i = 0; i < size; ++i) {
		if (bytes[i] == 0)
			fields.emplace_back();
		else
			fields.back().push_back(static_cast<char>(bytes[i]));
	}
	return fields;
}

std::shared_ptr<const netcode::RawPacket> Attempt(const uint8_t* bytes, size_t size)
{
	const std::vector<std::string> fields = SplitAtNul(bytes, size);
	const auto field = [&](size_t i, const std::string& missing) {
		return (i < fields.size() && !fields[i].empty()) ? fields[i] : missing;
	};
	const uint8_t last = (size > 0) ? bytes[size - 1] : 0;
	return CBaseNetProtocol::Get().SendAttemptConnect(field(0, ""), field(1, ""), field(2, serverfuzz::Version),
	                                                  field(3, serverfuzz::Platform), last & 3, (last & 4) != 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	serverfuzz::InitOnce("tarnel-server-join-fuzz.cfg");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	serverfuzz::CFuzzServer world;
	std::array<std::unique_ptr<CJoinClient>, 8> clients;
	std::array<uint16_t, 8> generations{};
	netfuzz::ForEachRecord(data, size, [&](uint8_t flags, const uint8_t* bytes, size_t n) {
		const size_t which = flags & 7;
		if (clients[which] == nullptr || (flags & 8) != 0) {
			nettest::Endpoint local = Addresses[which];
			local.port(static_cast<unsigned short>(local.port() + generations[which]++));
			clients[which] = std::make_unique<CJoinClient>(world, local);
		}
		CJoinClient& client = *clients[which];
		client.silent = false;
		switch ((flags >> 4) & 3) {
		case 0:
			client.Send(Attempt(bytes, n));
			break;
		case 1: {
			const uint8_t player = (client.playerNum >= 0) ? uint8_t(client.playerNum) : 0;
			client.Send(
			    CBaseNetProtocol::Get().SendPlayerName(player, std::string(bytes, bytes + std::min<size_t>(n, 200))));
		} break;
		case 2:
			if (n > 0)
				client.Send(std::make_shared<netcode::RawPacket>(bytes, static_cast<uint32_t>(n)));
			break;
		default:
			client.silent = true;
			break;
		}
		world.clock.AdvanceMs(((flags & 64) ? 6000 : 0) + ((flags & 128) ? 31000 : 0));
		// The challenge, the hello with its cookie and the server's answer each take a round trip.
		for (int round = 0; round < 4; ++round) {
			world.clock.AdvanceMs(5);
			for (const auto& c : clients) {
				if (c != nullptr && !c->silent)
					c->Pump();
			}
			world.server->RunRound(0);
		}
	});
	return 0;
}
