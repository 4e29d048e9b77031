// The transport engine of a UDP connection: cutting messages into chunks,
// choosing what each datagram carries, acknowledgements, missing-chunk
// reports and resends, and the reassembly of received chunks into messages.
#include "Net/Transport/UDPConnection.h"

#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/Socket.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstring>

namespace netcode {
namespace {
	constexpr int64_t BatchDelayMs = 33;
	// Offsets of missing chunks are one byte, so a report reaches 256 chunks past the
	// last in-order one; chunks further ahead cannot be asked for and are not kept.
	constexpr int64_t MaxChunksAhead = 256;
	constexpr int MaxRun = 127;
	constexpr unsigned ResendsPerLossFactor = 20;

	bool IsFrameMessage(uint8_t id)
	{
		constexpr uint8_t KeyFrameID = 1;
		constexpr uint8_t NewFrameID = 2;
		return id == KeyFrameID || id == NewFrameID;
	}

	bool Contains(const std::vector<int32_t>& numbers, int32_t number)
	{
		return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
	}
} // namespace

void UDPConnection::SendData(std::shared_ptr<const RawPacket> packet)
{
	outgoingMessages.push_back(std::move(packet));
}

void UDPConnection::SendPackets(std::span<const std::shared_ptr<const RawPacket>> packets)
{
	outgoingMessages.insert(outgoingMessages.end(), packets.begin(), packets.end());
}

void UDPConnection::Flush(bool forced)
{
	if (muted)
		return;

	const tarnel_time now = clock->Now();
	const tarnel_time sinceChunk = now - lastChunkTime;
	if (!forced) {
		if (sinceChunk <= tarnel_time::FromMilliSecs(BatchDelayMs)) {
			SendIfNecessary(false);
			return;
		}
		// The wait shrinks as time passes: ~16 bytes soon after 33 ms, nothing after 200 ms.
		const int64_t threshold = ((200 >> lossFactor) - sinceChunk.ToMilliSecsi()) / 10;
		int64_t queued = 0;
		for (const auto& message : outgoingMessages) {
			if (queued > threshold)
				break;
			queued += message->length;
		}
		if (queued <= threshold) {
			SendIfNecessary(false);
			return;
		}
	}
	CutChunks(forced);
	SendIfNecessary(forced);
}

void UDPConnection::CutChunks(bool forced)
{
	std::array<uint8_t, MaxChunkSize> buffer;
	unsigned filled = 0;
	bool continuing = false;
	const int bandwidthLimit = globalConfig.linkOutgoingBandwidth;

	for (;;) {
		// A split message is always finished, so the stream never stops inside one.
		const bool allowed =
		    bandwidthLimit <= 0 || float(bandwidthLimit) >= outgoingUsage.GetAverage(true) || forced || continuing;
		if (outgoingMessages.empty() || !allowed) {
			if (filled > 0)
				CreateChunk(buffer.data(), filled);
			return;
		}

		const RawPacket& message = *outgoingMessages.front();
		if (!continuing && !ProtocolDef::GetInstance()->IsValidPacket(message.data, message.length)) {
			LOG_L(L_ERROR, "[UDPConnection::%s] discarding outgoing invalid packet: ID %d, LEN %d", "Flush",
			      (message.length > 0) ? int(message.data[0]) : -1, int(message.length));
			outgoingMessages.pop_front();
			continue;
		}

		const uint32_t remaining = message.length - frontMessageOffset;
		const uint32_t taken = std::min<uint32_t>(remaining, MaxChunkSize - filled);
		std::memcpy(buffer.data() + filled, message.data + frontMessageOffset, taken);
		filled += taken;
		sentOverhead += Packet::HeaderSize;
		outgoingUsage.DataSent(taken, true);

		if (taken == remaining) {
			outgoingMessages.pop_front();
			frontMessageOffset = 0;
			continuing = false;
		} else {
			frontMessageOffset += taken;
			continuing = true;
		}

		if (outgoingMessages.empty()) {
			CreateChunk(buffer.data(), filled);
			return;
		}
		if (filled == MaxChunkSize) {
			CreateChunk(buffer.data(), filled);
			filled = 0;
		}
	}
}

void UDPConnection::CreateChunk(const uint8_t* data, unsigned length)
{
	auto chunk = std::make_shared<Chunk>();
	chunk->number = nextChunkNumber++;
	chunk->size = static_cast<uint8_t>(length);
	std::memcpy(chunk->data.data(), data, length);
	chunksToSend.push_back(std::move(chunk));
	lastChunkTime = clock->Now();
}

void UDPConnection::BuildMissingChunks()
{
	missingChunks.clear();
	if (outOfOrder.empty())
		return;

	// outOfOrder is sorted and holds nothing more than MaxChunksAhead past lastInOrder,
	// so the list stays within the 256 numbers an offset byte can name.
	auto stored = outOfOrder.begin();
	for (int32_t number = lastInOrder + 1; number < outOfOrder.back().number; ++number) {
		while (stored->number < number)
			++stored;
		if (stored->number != number)
			missingChunks.push_back(number);
	}
	while (!missingChunks.empty() && int64_t(missingChunks.back()) - lastInOrder > MaxChunksAhead)
		missingChunks.pop_back();
}

int8_t UDPConnection::NextNakCode(tarnel_time now)
{
	const bool fullListDue = (now - lastNakTime) > NakInterval();
	if (missingChunks.empty()) {
		if (fullListDue)
			lastNakTime = now;
		return 0;
	}

	int run = 0;
	while (run < int(missingChunks.size()) && missingChunks[run] == lastInOrder + 1 + run)
		++run;

	// A long run at the head is reported in every datagram; a full list at most once per interval.
	if (run > 7)
		return static_cast<int8_t>(-std::min(run, MaxRun));
	if (!fullListDue)
		return static_cast<int8_t>(-run);
	lastNakTime = now;
	return static_cast<int8_t>(std::min<int>(int(missingChunks.size()), MaxRun));
}

void UDPConnection::SendIfNecessary(bool flushed)
{
	const tarnel_time now = clock->Now();
	BuildMissingChunks();
	int8_t nakCode = NextNakCode(now);

	// Keeps the peer acknowledging when the last datagrams of a burst were lost.
	if (!chunksInFlight.empty() && (now - lastChunkTime) > ResendInterval() &&
	    (now - lastTailResendTime) > ResendInterval()) {
		lastTailResendTime = now;
		if (chunksToSend.empty())
			RequestResend(chunksInFlight.back(), false);
	}

	const bool due = nakCode > 0 || (now - lastSendTime) > NakInterval() || flushed || !chunksToSend.empty() ||
	                 (lossFactor == 0 && !resendRequests.empty()) || helloDue;
	if (!due)
		return;

	SResendCursors cursors = PrepareResendCursors();
	const size_t inFlightBefore = chunksInFlight.size();
	const int bandwidthLimit = globalConfig.linkOutgoingBandwidth;

	for (;;) {
		if (bandwidthLimit > 0 && float(bandwidthLimit) < outgoingUsage.GetAverage(false))
			break;

		Packet& datagram = outgoingDatagram;
		datagram.Reset(lastInOrder, nakCode);
		for (int i = 0; i < nakCode; ++i)
			datagram.nakOffsets.push_back(static_cast<uint8_t>(missingChunks[i] - lastInOrder - 1));
		// Added first, so the chunks that follow keep within the MTU; it stays only beside chunk 0.
		const bool withCookie = MayCarryHello();
		if (withCookie)
			datagram.AddChunk(*joinCookie);
		FillDatagram(datagram, cursors);
		if (withCookie && std::none_of(datagram.chunks.begin(), datagram.chunks.end(),
		                               [](const ChunkRef& c) { return c.number == 0; }))
			datagram.chunks.erase(datagram.chunks.begin());
		datagram.checksum = datagram.GetChecksum();
		SendPacket(datagram);

		// Without a loss factor the full list of missing chunks goes out once per call.
		if (nakCode > 0 && lossFactor == 0)
			nakCode = 0;
		if (datagram.chunks.empty() || (cursors.budget == 0 && chunksToSend.empty()))
			break;
	}

	helloDue = false;
	// With a loss factor, new chunks are sent again in later calls until acknowledged.
	if (lossFactor > 0) {
		for (size_t i = inFlightBefore; i < chunksInFlight.size(); ++i)
			resendRequests.emplace_back(chunksInFlight[i]->number, chunksInFlight[i]);
	}
	UpdateResendRequests();
}

UDPConnection::SResendCursors UDPConnection::PrepareResendCursors()
{
	// Without a loss factor every request is served once, from the front. With one,
	// 20 or 40 per call: the oldest from the front, the newest from the back, and
	// from a window in the middle that moves on from call to call through midResendMark.
	const size_t numRequests = resendRequests.size();
	SResendCursors cursors;
	cursors.budget = numRequests;
	cursors.back = ptrdiff_t(numRequests) - 1;
	if (lossFactor == 0)
		return cursors;

	cursors.budget = std::min<size_t>(numRequests, ResendsPerLossFactor * lossFactor);
	cursors.windowStart = (cursors.budget + 3) / 4;
	cursors.windowStop = numRequests - (cursors.budget + 2) / 4;
	cursors.mid = cursors.windowStart;
	if (cursors.windowStart < numRequests && midResendMark < resendRequests[cursors.windowStart].first)
		midResendMark = resendRequests[cursors.windowStart].first - 1;

	const auto next = std::upper_bound(resendRequests.begin(), resendRequests.end(), midResendMark,
	                                   [](int32_t mark, const auto& entry) { return mark < entry.first; });
	const size_t nextIdx = size_t(next - resendRequests.begin());
	if (nextIdx < numRequests && cursors.windowStop != numRequests &&
	    resendRequests[nextIdx].first < resendRequests[cursors.windowStop].first)
		cursors.mid = nextIdx;
	return cursors;
}

const Chunk* UDPConnection::ResendCandidate(const SResendCursors& cursors) const
{
	if (cursors.budget == 0)
		return nullptr;
	size_t idx = cursors.front;
	if (lossFactor > 0 && cursors.mode == 1)
		idx = (cursors.back >= 0) ? size_t(cursors.back) : resendRequests.size();
	else if (lossFactor > 0 && cursors.mode >= 2)
		idx = cursors.mid;
	return (idx < resendRequests.size()) ? resendRequests[idx].second.get() : nullptr;
}

void UDPConnection::FillDatagram(Packet& datagram, SResendCursors& cursors)
{
	size_t size = datagram.GetSize();
	for (;;) {
		const Chunk* resend = ResendCandidate(cursors);
		const Chunk* fresh = chunksToSend.empty() ? nullptr : chunksToSend.front().get();
		const bool resendFits = resend != nullptr && size + Packet::ChunkHeaderSize + resend->size <= mtu;
		const bool freshFits = fresh != nullptr && size + Packet::ChunkHeaderSize + fresh->size <= mtu;
		if (!resendFits && !freshFits)
			return;

		// Resends and new chunks take turns while both fit.
		const bool takeResend = resendFits && (!freshFits || !lastChunkWasResend);
		lastChunkWasResend = takeResend;
		const Chunk& chunk = takeResend ? *resend : *fresh;
		if (!takeResend) {
			chunksInFlight.push_back(std::move(chunksToSend.front()));
			chunksToSend.pop_front();
		} else if (!TakeResend(cursors, chunk)) {
			continue;
		}
		datagram.AddChunk(chunk);
		size += Packet::ChunkHeaderSize + chunk.size;
	}
}

bool UDPConnection::TakeResend(SResendCursors& cursors, const Chunk& chunk)
{
	++chunksResent;
	--cursors.budget;

	if (lossFactor == 0) {
		++cursors.front;
		// Each request is served once; a number already struck is passed over.
		if (Contains(cancelledResends, chunk.number))
			return false;
		cancelledResends.push_back(chunk.number);
		return true;
	}

	if (cursors.mode == 0) {
		++cursors.front;
	} else if (cursors.mode == 1) {
		--cursors.back;
	} else {
		midResendMark = chunk.number;
		if (++cursors.mid >= cursors.windowStop)
			cursors.mid = cursors.windowStart;
	}
	cursors.mode = (cursors.mode + 1) % 4;
	return true;
}

void UDPConnection::SendPacket(const Packet& datagram)
{
	datagram.Serialize(sendBuffer);
	outgoingUsage.DataSent(static_cast<uint32_t>(sendBuffer.size()), false);
	lastSendTime = clock->Now();

	std::error_code error;
	socket->SendTo(sendBuffer.data(), sendBuffer.size(), peerAddress, error);
	if (CheckErrorCode(error))
		return;
	dataSent += static_cast<uint32_t>(sendBuffer.size());
	++datagramsSent;
}

void UDPConnection::RequestResend(const ChunkPtr& chunk, bool noSort)
{
	resendRequests.emplace_back(chunk->number, chunk);
	if (noSort)
		return;
	// Newest first among equal numbers.
	for (size_t i = resendRequests.size() - 1; i > 0 && resendRequests[i - 1].first >= chunk->number; --i)
		std::swap(resendRequests[i - 1], resendRequests[i]);
}

void UDPConnection::UpdateResendRequests()
{
	std::stable_sort(resendRequests.begin(), resendRequests.end(),
	                 [](const auto& a, const auto& b) { return a.first < b.first; });
	const auto duplicates = std::unique(resendRequests.begin(), resendRequests.end(),
	                                    [](const auto& a, const auto& b) { return a.first == b.first; });
	resendRequests.erase(duplicates, resendRequests.end());

	if (!cancelledResends.empty()) {
		std::erase_if(resendRequests, [this](const auto& entry) { return Contains(cancelledResends, entry.first); });
		cancelledResends.clear();
	}
}

void UDPConnection::AckChunks(int32_t lastAck)
{
	while (!chunksInFlight.empty() && chunksInFlight.front()->number <= lastAck)
		chunksInFlight.pop_front();

	for (const auto& entry : resendRequests) {
		if (entry.first > lastAck)
			break;
		cancelledResends.push_back(entry.first);
	}
}

void UDPConnection::HandleNaks(const Packet& packet)
{
	if (chunksInFlight.empty() || int64_t(chunksInFlight.front()->number) > int64_t(packet.ackNumber) + 257)
		return;

	const int64_t firstInFlight = chunksInFlight.front()->number;
	const auto inFlightIndex = [&](int64_t number) -> int64_t {
		const int64_t idx = number - firstInFlight;
		return (idx >= 0 && idx < int64_t(chunksInFlight.size())) ? idx : -1;
	};

	if (packet.nakCode < 0) {
		for (int64_t i = 1; i <= -int64_t(packet.nakCode); ++i) {
			const int64_t idx = inFlightIndex(int64_t(packet.ackNumber) + i);
			if (idx >= 0)
				resendRequests.emplace_back(chunksInFlight[idx]->number, chunksInFlight[idx]);
		}
	} else {
		// Everything between two named chunks reached the peer: its resends are struck.
		int64_t reached = 0;
		for (const uint8_t offset : packet.nakOffsets) {
			const int64_t idx = inFlightIndex(int64_t(packet.ackNumber) + 1 + offset);
			if (idx < 0)
				continue;
			for (int64_t j = reached; j < idx; ++j)
				cancelledResends.push_back(chunksInFlight[j]->number);
			resendRequests.emplace_back(chunksInFlight[idx]->number, chunksInFlight[idx]);
			reached = std::max(reached, idx + 1);
		}
	}
	UpdateResendRequests();
}

void UDPConnection::ProcessRawPacket(const Packet& packet)
{
	const uint8_t computed = packet.GetChecksum();
	if (logDebugMessages)
		LOG_L(L_INFO, "\t[%s] checksum=(%u : %u) mtu=%u", "ProcessRawPacket", unsigned(computed),
		      unsigned(packet.checksum), mtu);

	// Even a damaged datagram from the peer's address shows the peer is alive.
	lastReceiveTime = clock->Now();
	// A listener's challenge is no answer yet: it counts as no data received. Only a
	// client's own socket hears it; the server's connections and a reconnection attempt
	// have no hello of their own to send again.
	if (packet.checksum == computed && IsJoinChallenge(packet)) {
		if (!sharedSocket)
			TakeJoinCookie(packet.chunks.front());
		return;
	}
	const size_t size = packet.GetSize();
	dataRecv += static_cast<uint32_t>(size);
	receivedOverhead += Packet::HeaderSize;
	++datagramsReceived;

	if (packet.checksum != computed) {
		LOG_L(L_ERROR, "\t[%s] discarding incoming corrupted packet: CRC %d, LEN %d", "ProcessRawPacket",
		      int(packet.checksum), int(size));
		return;
	}

	// A peer claiming to have received nothing after data was exchanged is ignored,
	// unless this side still waits for its chunk 0 to be acknowledged.
	if (packet.ackNumber < 0 && lastInOrder >= 0 && (chunksInFlight.empty() || chunksInFlight.front()->number > 0)) {
		LOG_L(L_WARNING, "\t[%s] discarding superfluous reconnection attempt", "ProcessRawPacket");
		return;
	}

	AckChunks(packet.ackNumber);
	UpdateResendRequests();
	HandleNaks(packet);

	for (const ChunkRef& chunk : packet.chunks) {
		if (chunk.number != JoinCookieChunk)
			StoreChunk(chunk);
	}
	ReassembleInOrder();
}

void UDPConnection::TakeJoinCookie(const ChunkRef& chunk)
{
	Chunk cookie;
	cookie.number = JoinCookieChunk;
	cookie.size = chunk.size;
	std::memcpy(cookie.data.data(), chunk.data, chunk.size);
	joinCookie = cookie;
	// A link that already hears its peer keeps the cookie for a reconnection attempt only.
	if (lastInOrder >= 0)
		return;
	for (const ChunkPtr& c : chunksInFlight)
		RequestResend(c, true);
	UpdateResendRequests();
	helloDue = true;
}

bool UDPConnection::MayCarryHello() const
{
	return joinCookie.has_value() && lastInOrder < 0;
}

void UDPConnection::StoreChunk(const ChunkRef& chunk)
{
	// No sender following the protocol makes an empty chunk; kept, it would stall the stream.
	if (chunk.size == 0)
		return;

	const int64_t ahead = int64_t(chunk.number) - lastInOrder;
	if (ahead <= 0 || ahead > MaxChunksAhead) {
		++chunksDropped;
		return;
	}

	const auto pos = std::lower_bound(outOfOrder.begin(), outOfOrder.end(), chunk.number,
	                                  [](const Chunk& c, int32_t number) { return c.number < number; });
	if (pos != outOfOrder.end() && pos->number == chunk.number) {
		++chunksDropped;
		return;
	}

	Chunk& stored = *outOfOrder.emplace(pos);
	stored.number = chunk.number;
	stored.size = chunk.size;
	std::memcpy(stored.data.data(), chunk.data, chunk.size);
}

void UDPConnection::ReassembleInOrder()
{
	size_t taken = 0;
	while (taken < outOfOrder.size() && outOfOrder[taken].number == lastInOrder + 1) {
		const Chunk& chunk = outOfOrder[taken];
		reassembly.insert(reassembly.end(), chunk.data.begin(), chunk.data.begin() + chunk.size);
		++lastInOrder;
		++taken;
		CutMessages();
	}
	outOfOrder.erase(outOfOrder.begin(), outOfOrder.begin() + ptrdiff_t(taken));
}

void UDPConnection::CutMessages()
{
	const ProtocolDef* proto = ProtocolDef::GetInstance();
	while (reassemblyStart < reassembly.size()) {
		const uint8_t* begin = reassembly.data() + reassemblyStart;
		const uint32_t available = static_cast<uint32_t>(reassembly.size() - reassemblyStart);
		const int length = proto->PacketLength(begin, available);

		if (ProtocolDef::IsValidLength(length, available)) {
			incomingMessages.push_back(std::make_shared<RawPacket>(begin, static_cast<uint32_t>(length)));
			if (IsFrameMessage(begin[0]))
				CountFrameMessage();
			if (IsPingPacket(*incomingMessages.back()))
				++numPings;
			reassemblyStart += size_t(length);
			continue;
		}
		if (length >= 0)
			break; // the message continues in a later chunk

		LOG_L(L_ERROR, "\t[%s] discarding incoming invalid packet: ID %d, LEN %d", "ProcessRawPacket", int(begin[0]),
		      length);
		++reassemblyStart;
	}

	// Only the start of an unfinished message stays; later chunks are appended to it in place.
	if (reassemblyStart == reassembly.size()) {
		reassembly.clear();
		reassemblyStart = 0;
	} else if (reassemblyStart > 0) {
		reassembly.erase(reassembly.begin(), reassembly.begin() + ptrdiff_t(reassemblyStart));
		reassemblyStart = 0;
	}
}

void UDPConnection::CountFrameMessage()
{
	const tarnel_time now = clock->Now();
	const float gapMs = float(double((now - lastFrameMessageTime).ToNanoSecsi()) * 1e-6);
	frameGapSum += gapMs;
	frameGapMin = std::min(frameGapMin, gapMs);
	frameGapMax = std::max(frameGapMax, gapMs);
	++frameMessagesReceived;
	++frameMessagesQueued;
	lastFrameMessageTime = now;
	if (logDebugMessages)
		LOG_L(L_INFO, "\t[%s] (received=%u enqueued=%u) packets (dt=%fms mindt=%fms maxdt=%fms sumdt=%fms)",
		      "ProcessRawPacket", frameMessagesReceived, frameMessagesQueued, gapMs, frameGapMin, frameGapMax,
		      frameGapSum);
}
} // namespace netcode
