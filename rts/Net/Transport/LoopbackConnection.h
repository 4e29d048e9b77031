// A connection to itself: what is sent is queued for its own reader. The game
// server keeps these in its participant records; one thread (the server's)
// uses each, so there is no lock. Unsynced.
#pragma once

#include "Net/Transport/Connection.h"

#include <deque>

namespace netcode {
class CLoopbackConnection : public CConnection {
public:
	void SendData(std::shared_ptr<const RawPacket> packet) override;
	void SendPackets(std::span<const std::shared_ptr<const RawPacket>> packets) override;
	bool HasIncomingData() const override { return !pktQueue.empty(); }
	std::shared_ptr<const RawPacket> Peek(unsigned ahead) const override;
	unsigned ScanIncoming(unsigned first, const std::function<bool(const RawPacket&)>& visit) const override;
	std::shared_ptr<const RawPacket> GetData() override;
	void DeleteBufferPacketAt(unsigned index) override;
	void Flush(bool) override {}
	bool CheckTimeout(int, bool) const override { return false; }
	void ReconnectTo(CConnection&) override {}
	bool CanReconnect() const override { return false; }
	bool NeedsReconnect() override { return false; }
	unsigned GetPacketQueueSize() const override { return static_cast<unsigned>(pktQueue.size()); }
	std::string Statistics() const override { return "Statistics for loopback connection: N/A"; }
	std::string GetFullAddress() const override { return "Loopback"; }
	void Unmute() override {}
	void Close(bool) override {}
	void SetLossFactor(int) override {}

private:
	std::deque<std::shared_ptr<const RawPacket>> pktQueue;
};
} // namespace netcode
