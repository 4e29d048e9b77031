// Feeds arbitrary messages to the game server's read pass as if sent by its
// participants: Ann (the host), Bob, Cid and the spectator Sam, each bound on a
// connection the program plays. Input: records of a flag byte, a u16 length
// and the message. Flag bits 0-1 pick the sender; bit 2 moves the clock 100 ms
// and bit 3 two seconds before the round (budgets refill, the countdown and
// timers run out); bit 4 queues the message without a round, so several meet
// in one read pass.
#include "ServerFuzzWorld.h"

#include "Net/Transport/fuzz/FuzzRecords.h"
#include "ScriptedConnection.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	serverfuzz::InitOnce("tarnel-server-packet-fuzz.cfg");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	serverfuzz::CFuzzServer world;
	CGameServer& server = *world.server;
	const char* const names[4] = {"Ann", "Bob", "Cid", "Sam"};
	std::array<std::shared_ptr<servertest::CScriptedConnection>, 4> clients;
	for (size_t i = 0; i < clients.size(); ++i) {
		clients[i] = std::make_shared<servertest::CScriptedConnection>("[10.0.0." + std::to_string(i + 1) + "]:5000");
		server.BindConnection(clients[i], names[i], (i == 2) ? "pw" : "", serverfuzz::Version, serverfuzz::Platform,
		                      i == 0, false, 0);
	}

	netfuzz::ForEachRecord(data, size, [&](uint8_t flags, const uint8_t* bytes, size_t n) {
		clients[flags & 3]->Push(std::make_shared<netcode::RawPacket>(bytes, static_cast<uint32_t>(n)));
		if (flags & 16)
			return;
		world.clock.AdvanceMs(((flags & 4) ? 100 : 5) + ((flags & 8) ? 2000 : 0));
		server.RunRound(0);
		for (const auto& client : clients)
			client->Take();
	});
	return 0;
}
