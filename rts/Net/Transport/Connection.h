// The interface of every connection between a client and the game server:
// whole messages in, whole messages out, with the UDP, in-process and loopback
// kinds behind it. Each connection is driven by one thread at a time (its
// owner serialises the others); the counters are atomic so that any thread may
// read them. Unsynced.
#pragma once

#include "Net/Transport/RawPacket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace netcode {
class CConnection {
public:
	virtual ~CConnection() = default;

	/// Takes a shared message for delivery to the peer.
	virtual void SendData(std::shared_ptr<const RawPacket> packet) = 0;
	/// Takes several shared messages for delivery in this order, as if each came
	/// through SendData: a server broadcasting many messages at once hands each
	/// connection all of them in one call instead of one call per message.
	virtual void SendPackets(std::span<const std::shared_ptr<const RawPacket>> packets)
	{
		for (const std::shared_ptr<const RawPacket>& packet : packets)
			SendData(packet);
	}
	/// True when GetData would return a message.
	virtual bool HasIncomingData() const = 0;
	/// The message `ahead` places after the next one (0 = the next), not removed; null when fewer wait.
	virtual std::shared_ptr<const RawPacket> Peek(unsigned ahead) const = 0;
	/// Shows the waiting messages from place `first` on to `visit`, in order and without
	/// taking them, while it returns true; the place it stopped at, or the number waiting.
	/// One walk in place: a message counter peeking message by message paid a lock and a
	/// shared copy for each.
	virtual unsigned ScanIncoming(unsigned first, const std::function<bool(const RawPacket&)>& visit) const
	{
		for (;; ++first) {
			const std::shared_ptr<const RawPacket> packet = Peek(first);
			if (packet == nullptr || !visit(*packet))
				return first;
		}
	}
	/// Removes and returns the next message; null when none waits.
	virtual std::shared_ptr<const RawPacket> GetData() = 0;
	/// Removes the waiting message at `index`; nothing past the end.
	virtual void DeleteBufferPacketAt(unsigned index) = 0;
	/// Pushes buffered outgoing data out now.
	virtual void Flush(bool forced) = 0;
	/// True when the peer has been silent too long; `seconds` 0 picks the configured limit.
	virtual bool CheckTimeout(int seconds = 0, bool initial = false) const = 0;
	/// Takes over another connection's link; throws std::bad_cast for another kind.
	virtual void ReconnectTo(CConnection& other) = 0;
	virtual bool CanReconnect() const = 0;
	/// True when the owner should attempt a reconnect now.
	virtual bool NeedsReconnect() = 0;
	virtual unsigned GetPacketQueueSize() const { return 0; }
	/// Whether some of what was sent still waits for the peer's acknowledgement; a link
	/// that cannot lose anything never waits.
	virtual bool HasUnacknowledgedData() const { return false; }
	/// Human-readable traffic summary.
	virtual std::string Statistics() const = 0;
	/// Text naming the peer.
	virtual std::string GetFullAddress() const = 0;
	/// Allows sending; a UDP connection starts muted.
	virtual void Unmute() = 0;
	virtual void Close(bool flush = false) = 0;
	virtual void SetLossFactor(int factor) = 0;
	/// Periodic work: receiving, acknowledging, resending.
	virtual void Update() {}

	/// Bytes sent and received; a non-zero dataRecv means the peer was heard.
	std::atomic<uint32_t> dataSent{0};
	std::atomic<uint32_t> dataRecv{0};
	/// NETMSG_PING messages waiting in the incoming queue.
	std::atomic<uint32_t> numPings{0};
};

/// ScanIncoming over a queue of shared messages: from `first` while `visit` agrees.
template <typename Queue>
unsigned ScanQueue(const Queue& queue, unsigned first, const std::function<bool(const RawPacket&)>& visit)
{
	const unsigned size = static_cast<unsigned>(queue.size());
	for (; first < size; ++first) {
		if (!visit(*queue[first]))
			break;
	}
	return first;
}

/// True for NETMSG_PING, which the owner counts separately.
inline bool IsPingPacket(const RawPacket& packet)
{
	constexpr uint8_t PingID = 78;
	return packet.length > 0 && packet.data[0] == PingID;
}
} // namespace netcode
