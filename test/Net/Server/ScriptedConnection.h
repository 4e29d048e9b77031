// The far end of a connection the game server holds, played by a test or a fuzz
// program: it keeps what the server sends and hands the server what the caller
// queues. One thread.
#pragma once

#include "Net/Transport/Connection.h"
#include "Net/Transport/RawPacket.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace servertest {
using PacketPtr = std::shared_ptr<const netcode::RawPacket>;

/// The far end of a connection the server holds, played by the test.
class CScriptedConnection : public netcode::CConnection {
public:
	explicit CScriptedConnection(std::string address_ = "[10.0.0.1]:5000") : address(std::move(address_)) {}

	void SendData(PacketPtr packet) override { outbox.push_back(std::move(packet)); }
	bool HasIncomingData() const override { return !inbox.empty(); }
	PacketPtr Peek(unsigned ahead) const override { return (ahead < inbox.size()) ? inbox[ahead] : nullptr; }
	PacketPtr GetData() override
	{
		if (inbox.empty())
			return nullptr;
		PacketPtr next = std::move(inbox.front());
		inbox.pop_front();
		return next;
	}
	void DeleteBufferPacketAt(unsigned index) override
	{
		if (index < inbox.size())
			inbox.erase(inbox.begin() + index);
	}
	void Flush(bool forced) override { forcedFlushes += forced ? 1 : 0; }
	bool CheckTimeout(int seconds, bool initial) const override
	{
		lastTimeoutQuery = {seconds, initial};
		return timedOut;
	}
	void ReconnectTo(netcode::CConnection&) override { ++reconnects; }
	bool CanReconnect() const override { return canReconnect; }
	bool NeedsReconnect() override { return false; }
	std::string Statistics() const override { return {}; }
	std::string GetFullAddress() const override { return address; }
	void Unmute() override { muted = false; }
	void Close(bool) override { closed = true; }
	void SetLossFactor(int factor) override { lossFactor = factor; }

	/// Queues a message from the client for the server's next read pass.
	void Push(PacketPtr packet) { inbox.push_back(std::move(packet)); }
	/// The messages the server sent so far, emptied.
	std::vector<PacketPtr> Take()
	{
		std::vector<PacketPtr> taken;
		taken.swap(outbox);
		return taken;
	}

	std::string address;
	std::deque<PacketPtr> inbox;
	std::vector<PacketPtr> outbox;
	bool muted = true;
	bool closed = false;
	bool timedOut = false;
	bool canReconnect = false;
	int forcedFlushes = 0;
	int reconnects = 0;
	int lossFactor = -1;
	mutable std::pair<int, bool> lastTimeoutQuery{-2, false};
};
} // namespace servertest
