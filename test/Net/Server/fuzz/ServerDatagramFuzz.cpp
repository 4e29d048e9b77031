// Feeds arbitrary datagrams to the game server's listener from a few remote
// addresses, then runs a round: connection attempts, joins, rejections and the
// messages of clients that got in all come from the fuzzer. Input: records of
// a flag byte, a u16 length and the datagram. Flag bit 0 writes the datagram's
// correct checksum first (the fuzzer could not find one), bits 1-2 pick the
// sender, bit 3 moves the clock 250 ms and bit 4 six seconds before the round,
// bit 5 puts the cookie of the sender's last challenge before the datagram's
// chunks (as a client brings it back), ahead of the checksum.
#include "ServerFuzzWorld.h"

#include "Net/Transport/fuzz/FuzzRecords.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	serverfuzz::InitOnce("tarnel-server-datagram-fuzz.cfg");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const nettest::Endpoint senders[4] = {
	    nettest::MakeEndpoint("10.0.0.1", 5000),
	    nettest::MakeEndpoint("10.0.0.1", 5001),
	    nettest::MakeEndpoint("10.0.0.2", 5000),
	    nettest::MakeEndpoint("fe80::1", 5000),
	};
	serverfuzz::CFuzzServer world;
	world.socket->keepSent = true;
	netfuzz::CCookieJar cookies;
	netfuzz::ForEachRecord(data, size, [&](uint8_t flags, const uint8_t* bytes, size_t n) {
		std::vector<uint8_t> datagram(bytes, bytes + n);
		const nettest::Endpoint& sender = senders[(flags >> 1) & 3];
		if (flags & 32)
			cookies.Insert(datagram, sender);
		if (flags & 1)
			netfuzz::FixChecksum(datagram);
		world.socket->Inject(sender, std::move(datagram));
		world.clock.AdvanceMs(((flags & 8) ? 250 : 5) + ((flags & 16) ? 6000 : 0));
		world.server->RunRound(0);
		for (const nettest::SDatagram& sent : world.socket->TakeSent())
			cookies.Note(sent.bytes.data(), sent.bytes.size(), sent.peer);
	});
	return 0;
}
