// The in-process connection between the hosting player's client and the game
// server in the same program: two instances exchange messages through two
// process-wide queues, each guarded by its own mutex (the sender locks the
// receiver's, the receiver its own; no operation holds both). The client's
// instance is used from the main, game-load and heartbeat threads under the
// client link's lock, the server's from the server thread. Unsynced.
#pragma once

#include "Net/Transport/Connection.h"

#include <deque>
#include <memory>

namespace netcode {
class CWakeSignal;

class CLocalConnection : public CConnection {
public:
	/// Takes a free one of the two slots; throws network_error when both are taken.
	CLocalConnection();
	~CLocalConnection() override;

	CLocalConnection(const CLocalConnection&) = delete;
	CLocalConnection& operator=(const CLocalConnection&) = delete;

	/// Invalid messages are logged and dropped; valid ones wait in the peer's
	/// queue, even before the peer exists (a peer made later drops them).
	void SendData(std::shared_ptr<const RawPacket> packet) override;
	void SendPackets(std::span<const std::shared_ptr<const RawPacket>> packets) override;
	bool HasIncomingData() const override;
	std::shared_ptr<const RawPacket> Peek(unsigned ahead) const override;
	unsigned ScanIncoming(unsigned first, const std::function<bool(const RawPacket&)>& visit) const override;
	std::shared_ptr<const RawPacket> GetData() override;
	void DeleteBufferPacketAt(unsigned index) override;
	void Flush(bool) override {}
	bool CheckTimeout(int, bool) const override { return false; }
	void ReconnectTo(CConnection&) override {}
	bool CanReconnect() const override { return false; }
	bool NeedsReconnect() override { return false; }
	unsigned GetPacketQueueSize() const override;
	std::string Statistics() const override;
	std::string GetFullAddress() const override { return "Localhost"; }
	void Unmute() override {}
	/// With flush, empties this side's incoming queue.
	void Close(bool flush) override;
	void SetLossFactor(int) override {}

	unsigned GetInstance() const { return instance; }
	/// Notified whenever the peer queues a message for this side (null: none).
	void SetArrivalSignal(std::shared_ptr<CWakeSignal> signal);

private:
	unsigned instance;
};
} // namespace netcode
