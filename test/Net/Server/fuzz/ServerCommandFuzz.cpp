// Feeds arbitrary command lines to the game server as its host and its
// autohost would send them: the host's as text-command messages through the
// read pass, the autohost's as datagrams to the server's autohost link, which
// reads one line per round. The program plays the autohost on a loopback UDP
// socket. Input: records of a flag byte, a u16 length and the line. Flag bit 0
// picks the autohost, bit 1 moves the clock two seconds before the round, bit 2
// first has every player load and pick a start position.
#include "ServerFuzzWorld.h"

#include "Net/Protocol/CommandMessage.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/fuzz/FuzzRecords.h"
#include "ScriptedConnection.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {
/// The autohost end, bound once; every server of the run reports to it.
struct SAutohost {
	asio::io_context io;
	asio::ip::udp::socket socket{io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};

	/// Reads every waiting datagram; the server's end is the sender of the last one.
	std::optional<asio::ip::udp::endpoint> Drain()
	{
		std::optional<asio::ip::udp::endpoint> server;
		std::array<char, 70000> buffer;
		asio::ip::udp::endpoint from;
		std::error_code ec;
		while (socket.receive_from(asio::buffer(buffer), from, 0, ec), !ec)
			server = from;
		return server;
	}
};

SAutohost* autohost = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	serverfuzz::InitOnce("tarnel-server-command-fuzz.cfg");
	static SAutohost end;
	end.socket.non_blocking(true);
	autohost = &end;
	configHandler->Set("AutohostIP", std::string("127.0.0.1"), true);
	configHandler->Set("AutohostPort", int(end.socket.local_endpoint().port()), true);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	autohost->Drain();
	serverfuzz::CFuzzServer world;
	CGameServer& server = *world.server;
	// The link's first datagram names its end; loopback delivers at once.
	const std::optional<asio::ip::udp::endpoint> serverEnd = autohost->Drain();

	const char* const names[4] = {"Ann", "Bob", "Cid", "Sam"};
	std::array<std::shared_ptr<servertest::CScriptedConnection>, 4> clients;
	for (size_t i = 0; i < clients.size(); ++i) {
		clients[i] = std::make_shared<servertest::CScriptedConnection>("[10.0.0." + std::to_string(i + 1) + "]:5000");
		// Ann is bound as the hosting client: her server commands run.
		server.BindConnection(clients[i], names[i], (i == 2) ? "pw" : "", serverfuzz::Version, serverfuzz::Platform,
		                      i == 0, false, 0);
	}
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();

	netfuzz::ForEachRecord(data, size, [&](uint8_t flags, const uint8_t* bytes, size_t n) {
		const std::string line(reinterpret_cast<const char*>(bytes), n);
		if (flags & 4) {
			for (uint8_t i = 0; i < 4; ++i) {
				clients[i]->Push(proto.SendPlayerName(i, names[i]));
				clients[i]->Push(proto.SendStartPos(i, i, 1, 100.0f * i, 0.0f, 100.0f));
			}
		}
		if (flags & 1) {
			if (serverEnd)
				autohost->socket.send_to(asio::buffer(line), *serverEnd);
		} else {
			try {
				clients[0]->Push(std::shared_ptr<const netcode::RawPacket>(CommandMessage(line, 0).Pack()));
			} catch (const netcode::PackPacketException&) {
				// Too long for one message: a client could not send it either.
			}
		}
		world.clock.AdvanceMs((flags & 2) ? 2000 : 5);
		server.RunRound(0);
		autohost->Drain();
		for (const auto& client : clients)
			client->Take();
	});
	return 0;
}
