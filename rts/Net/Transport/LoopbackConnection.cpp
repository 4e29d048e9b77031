/*
 * Sends append to the same deque that Peek, ScanIncoming and GetData read, so messages come back
 * in the order sent and share their bytes with the sender. numPings has to match the pings now in
 * the deque, so both ways of sending raise it and both ways of removing lower it.
 */
#include "Net/Transport/LoopbackConnection.h"

namespace netcode {
void CLoopbackConnection::SendData(std::shared_ptr<const RawPacket> packet)
{
	if (IsPingPacket(*packet))
		++numPings;
	pktQueue.push_back(std::move(packet));
}

void CLoopbackConnection::SendPackets(std::span<const std::shared_ptr<const RawPacket>> packets)
{
	for (const std::shared_ptr<const RawPacket>& packet : packets) {
		if (IsPingPacket(*packet))
			++numPings;
	}
	pktQueue.insert(pktQueue.end(), packets.begin(), packets.end());
}

std::shared_ptr<const RawPacket> CLoopbackConnection::Peek(unsigned ahead) const
{
	return (ahead < pktQueue.size()) ? pktQueue[ahead] : nullptr;
}

unsigned CLoopbackConnection::ScanIncoming(unsigned first, const std::function<bool(const RawPacket&)>& visit) const
{
	return ScanQueue(pktQueue, first, visit);
}

std::shared_ptr<const RawPacket> CLoopbackConnection::GetData()
{
	if (pktQueue.empty())
		return nullptr;
	std::shared_ptr<const RawPacket> next = std::move(pktQueue.front());
	// The move left a null pointer at the front, so the ping test below has to use next.
	pktQueue.pop_front();
	if (IsPingPacket(*next))
		--numPings;
	return next;
}

void CLoopbackConnection::DeleteBufferPacketAt(unsigned index)
{
	if (index >= pktQueue.size())
		return;
	if (IsPingPacket(*pktQueue[index]))
		--numPings;
	pktQueue.erase(pktQueue.begin() + index);
}
} // namespace netcode
