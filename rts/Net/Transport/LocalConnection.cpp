#include "Net/Transport/LocalConnection.h"

#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/WakeSignal.h"
#include "System/Log/ILog.h"

#include <array>
#include <fmt/printf.h>
#include <mutex>

namespace netcode {
namespace {
	constexpr unsigned MaxInstances = 2;

	// Queue i is the incoming queue of instance i, guarded by mutex i with
	// instance i's numPings and table entry. The slot mutex serialises taking and
	// freeing slots, and is taken before a queue mutex, never after.
	struct SLocalState {
		std::array<std::deque<std::shared_ptr<const RawPacket>>, MaxInstances> pktQueues;
		std::array<std::mutex, MaxInstances> mutexes;
		std::array<CLocalConnection*, MaxInstances> instancePtrs{};
		std::array<std::shared_ptr<CWakeSignal>, MaxInstances> arrivalSignals;
		unsigned numInstances = 0;
		std::mutex slotMutex;
	};

	SLocalState& State()
	{
		// Never destroyed: a connection torn down during static destruction still finds its queues.
		static SLocalState* state = new SLocalState();
		return *state;
	}

	unsigned PeerOf(unsigned instance)
	{
		return 1 - instance;
	}
} // namespace

CLocalConnection::CLocalConnection()
{
	SLocalState& state = State();
	std::scoped_lock slotLock(state.slotMutex);
	if (state.numInstances == MaxInstances)
		throw network_error("Opening a third local connection is not allowed");

	// The first free slot, not the live count: with slot 0 freed and slot 1 still
	// live, the count would hand out slot 1 a second time.
	instance = (state.instancePtrs[0] == nullptr) ? 0 : 1;

	std::scoped_lock queueLock(state.mutexes[instance]);
	state.pktQueues[instance].clear();
	state.arrivalSignals[instance].reset();
	state.instancePtrs[instance] = this;
	++state.numInstances;

	ProtocolDef::LoadCatalogue();
}

CLocalConnection::~CLocalConnection()
{
	SLocalState& state = State();
	std::scoped_lock slotLock(state.slotMutex);
	std::scoped_lock queueLock(state.mutexes[instance]);
	state.instancePtrs[instance] = nullptr;
	state.arrivalSignals[instance].reset();
	--state.numInstances;
}

void CLocalConnection::SendData(std::shared_ptr<const RawPacket> packet)
{
	if (!ProtocolDef::GetInstance()->IsValidPacket(packet->data, packet->length)) {
		LOG_L(L_ERROR, "[LocalConn::%s] discarding invalid packet: ID %d, LEN %d", "SendData",
		      (packet->length > 0) ? int(packet->data[0]) : -1, int(packet->length));
		return;
	}

	dataSent += packet->length;

	SLocalState& state = State();
	const unsigned peer = PeerOf(instance);
	std::scoped_lock lock(state.mutexes[peer]);
	// A peer that connects later starts with an empty queue, so a message to no peer is
	// dropped now: queued, it was kept for the rest of the process.
	if (state.instancePtrs[peer] == nullptr)
		return;
	if (IsPingPacket(*packet))
		++state.instancePtrs[peer]->numPings;
	state.pktQueues[peer].push_back(std::move(packet));
	if (const auto& signal = state.arrivalSignals[peer])
		signal->Notify();
}

void CLocalConnection::SendPackets(std::span<const std::shared_ptr<const RawPacket>> packets)
{
	uint32_t bytes = 0;
	for (const std::shared_ptr<const RawPacket>& packet : packets) {
		// An invalid one is logged and dropped by the single path, outside the queue's lock.
		if (!ProtocolDef::GetInstance()->IsValidPacket(packet->data, packet->length)) {
			for (const std::shared_ptr<const RawPacket>& each : packets)
				SendData(each);
			return;
		}
		bytes += packet->length;
	}
	if (packets.empty())
		return;

	dataSent += bytes;

	SLocalState& state = State();
	const unsigned peer = PeerOf(instance);
	std::scoped_lock lock(state.mutexes[peer]);
	if (state.instancePtrs[peer] == nullptr)
		return;
	for (const std::shared_ptr<const RawPacket>& packet : packets) {
		if (IsPingPacket(*packet))
			++state.instancePtrs[peer]->numPings;
	}
	auto& queue = state.pktQueues[peer];
	queue.insert(queue.end(), packets.begin(), packets.end());
	if (const auto& signal = state.arrivalSignals[peer])
		signal->Notify();
}

void CLocalConnection::SetArrivalSignal(std::shared_ptr<CWakeSignal> signal)
{
	SLocalState& state = State();
	std::scoped_lock lock(state.mutexes[instance]);
	state.arrivalSignals[instance] = std::move(signal);
}

bool CLocalConnection::HasIncomingData() const
{
	SLocalState& state = State();
	std::scoped_lock lock(state.mutexes[instance]);
	return !state.pktQueues[instance].empty();
}

std::shared_ptr<const RawPacket> CLocalConnection::Peek(unsigned ahead) const
{
	SLocalState& state = State();
	std::scoped_lock lock(state.mutexes[instance]);
	const auto& queue = state.pktQueues[instance];
	return (ahead < queue.size()) ? queue[ahead] : nullptr;
}

unsigned CLocalConnection::ScanIncoming(unsigned first, const std::function<bool(const RawPacket&)>& visit) const
{
	SLocalState& state = State();
	std::scoped_lock lock(state.mutexes[instance]);
	return ScanQueue(state.pktQueues[instance], first, visit);
}

std::shared_ptr<const RawPacket> CLocalConnection::GetData()
{
	SLocalState& state = State();
	std::scoped_lock lock(state.mutexes[instance]);
	auto& queue = state.pktQueues[instance];
	if (queue.empty())
		return nullptr;

	std::shared_ptr<const RawPacket> next = std::move(queue.front());
	queue.pop_front();
	dataRecv += next->length;
	if (IsPingPacket(*next))
		--numPings;
	return next;
}

void CLocalConnection::DeleteBufferPacketAt(unsigned index)
{
	SLocalState& state = State();
	std::scoped_lock lock(state.mutexes[instance]);
	auto& queue = state.pktQueues[instance];
	if (index >= queue.size())
		return;
	if (IsPingPacket(*queue[index]))
		--numPings;
	queue.erase(queue.begin() + index);
}

unsigned CLocalConnection::GetPacketQueueSize() const
{
	SLocalState& state = State();
	std::scoped_lock lock(state.mutexes[instance]);
	return static_cast<unsigned>(state.pktQueues[instance].size());
}

std::string CLocalConnection::Statistics() const
{
	return fmt::sprintf("[LocalConnection::Statistics]\n\t%u bytes sent  \n\t%u bytes recv'd\n", dataSent.load(),
	                    dataRecv.load());
}

void CLocalConnection::Close(bool flush)
{
	if (!flush)
		return;
	SLocalState& state = State();
	std::scoped_lock lock(state.mutexes[instance]);
	state.pktQueues[instance].clear();
	numPings = 0;
}
} // namespace netcode
