// Feeds arbitrary datagrams to the listener, as if from a few senders: new
// connections, acknowledgements, missing-chunk reports, duplicates and
// reassembly all run on them. Input: records of a flag byte, a u16 length and
// the datagram. Flag bit 0 writes the datagram's correct checksum first (the
// fuzzer could not find one), bits 1-2 pick the sender, bit 3 lets the first
// connection flush, bit 4 advances the clock by 250 ms, bit 5 puts the cookie
// of the sender's last challenge before the datagram's chunks (as a client does).
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/Clock.h"
#include "Net/Transport/DatagramSocket.h"
#include "Net/Transport/Packet.h"
#include "Net/Transport/UDPConnection.h"
#include "Net/Transport/UDPListener.h"
#include "Net/Transport/fuzz/FuzzRecords.h"

#include <asio/error.hpp>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {
class CFuzzClock : public netcode::IClock {
public:
	tarnel_time Now() const override { return now; }
	tarnel_time now = tarnel_time::FromSecs(100);
};

class CFuzzSocket : public netcode::IDatagramSocket {
public:
	size_t ReceiveFrom(uint8_t* buffer, size_t capacity, Endpoint& sender, std::error_code& error) override
	{
		if (inbox.empty()) {
			error = asio::error::would_block;
			return 0;
		}
		const auto& [from, bytes] = inbox.front();
		sender = from;
		const size_t n = std::min(capacity, bytes.size());
		if (n != 0)
			std::memcpy(buffer, bytes.data(), n);
		inbox.pop_front();
		error = {};
		return n;
	}
	void SendTo(const uint8_t* bytes, size_t size, const Endpoint& to, std::error_code& error) override
	{
		cookies.Note(bytes, size, to);
		error = {};
	}
	bool WaitReadable(int) override { return !inbox.empty(); }
	void Close(std::error_code&) override {}
	Endpoint LocalEndpoint() const override { return {}; }

	std::deque<std::pair<Endpoint, std::vector<uint8_t>>> inbox;
	netfuzz::CCookieJar cookies;
};

const asio::ip::udp::endpoint senders[4] = {
    {asio::ip::make_address("10.0.0.1"), 1000},
    {asio::ip::make_address("10.0.0.1"), 1001},
    {asio::ip::make_address("10.0.0.2"), 1000},
    {asio::ip::make_address("fe80::1"), 1000},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CBaseNetProtocol::Get();
	{
		CFuzzClock clock;
		auto socket = std::make_shared<CFuzzSocket>();
		netcode::UDPListener listener(socket, clock);
		std::vector<std::shared_ptr<netcode::UDPConnection>> accepted;

		netfuzz::ForEachRecord(data, size, [&](uint8_t flags, const uint8_t* bytes, size_t n) {
			std::vector<uint8_t> datagram(bytes, bytes + n);
			const auto& sender = senders[(flags >> 1) & 3];
			if (flags & 32)
				socket->cookies.Insert(datagram, sender);
			if (flags & 1)
				netfuzz::FixChecksum(datagram);
			socket->inbox.emplace_back(sender, std::move(datagram));
			if (flags & 16)
				clock.now += tarnel_time::FromMilliSecs(250);
			listener.Update(0);

			while (listener.HasWaitingConnection()) {
				accepted.push_back(listener.AcceptConnection());
				accepted.back()->Unmute();
				// Chunks in flight give the peer's acknowledgements and reports something to act on.
				accepted.back()->SendData(CBaseNetProtocol::Get().SendLuaMsg(0, 100, 0, std::vector<uint8_t>(600, 7)));
				accepted.back()->Flush(true);
			}
			if ((flags & 8) && !accepted.empty())
				accepted.front()->Flush(true);
			for (const auto& conn : accepted)
				while (conn->GetData() != nullptr) {
				}
		});
	}
	return 0;
}
