// The reliable message link over UDP between a client and the game server:
// messages are cut into numbered chunks, packed into checksummed datagrams,
// acknowledged, asked for again when missing and resent, and delivered to the
// owner complete, once and in order. A client's connection answers the server
// listener's challenge: its hello goes out again with the cookie. A connection holds no lock and no thread:
// one thread at a time drives it (the client link serialises its users; the
// listener's connections run on the server thread). Time comes from an
// injected clock, datagrams go through an injected socket. Unsynced.
#pragma once

#include "Net/Transport/Clock.h"
#include "Net/Transport/Connection.h"
#include "Net/Transport/DatagramSocket.h"
#include "Net/Transport/Packet.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace netcode {
class UDPConnection : public CConnection {
public:
	using Endpoint = asio::ip::udp::endpoint;

	/// A client's connection with a socket of its own bound to `sourcePort`
	/// (0: the system chooses). Throws network_error naming the host when the
	/// address does not resolve, and asio's system error naming "open" or
	/// "bind" when the socket cannot be made.
	UDPConnection(int sourcePort, const std::string& address, int port);
	/// A connection to `peer` through `socket`. A shared socket (the listener's)
	/// is neither read nor closed by the connection; an owned one is both.
	UDPConnection(std::shared_ptr<IDatagramSocket> socket, const Endpoint& peer, const IClock& clock = SystemClock(),
	              bool sharedSocket = true);
	/// Fresh link state on the socket and peer of `other`, which must be a UDP
	/// connection (std::bad_cast otherwise); the socket counts as shared. The join
	/// cookie `other` was given comes along, for a reconnection from a new address.
	explicit UDPConnection(CConnection& other);
	/// Releases the kept chunks, then sends what is due unless muted.
	~UDPConnection() override;

	UDPConnection(const UDPConnection&) = delete;
	UDPConnection& operator=(const UDPConnection&) = delete;

	void SendData(std::shared_ptr<const RawPacket> packet) override;
	void SendPackets(std::span<const std::shared_ptr<const RawPacket>> packets) override;
	bool HasIncomingData() const override { return !incomingMessages.empty(); }
	std::shared_ptr<const RawPacket> Peek(unsigned ahead) const override;
	unsigned ScanIncoming(unsigned first, const std::function<bool(const RawPacket&)>& visit) const override;
	std::shared_ptr<const RawPacket> GetData() override;
	void DeleteBufferPacketAt(unsigned index) override;
	/// Cuts queued messages into chunks (small ones wait up to 33 ms to share a
	/// chunk unless forced) and sends what is due. Does nothing while muted.
	void Flush(bool forced) override;
	bool CheckTimeout(int seconds = 0, bool initial = false) const override;
	void ReconnectTo(CConnection& other) override;
	bool CanReconnect() const override;
	bool NeedsReconnect() override;
	unsigned GetPacketQueueSize() const override { return static_cast<unsigned>(incomingMessages.size()); }
	bool HasUnacknowledgedData() const override
	{
		return !outgoingMessages.empty() || !chunksToSend.empty() || !chunksInFlight.empty();
	}
	std::string Statistics() const override;
	std::string GetFullAddress() const override;
	void Unmute() override { muted = false; }
	void Close(bool flush) override;
	/// Clamped to 0..2.
	void SetLossFactor(int factor) override;
	/// Reads an owned socket (at most about 10 ms), then flushes.
	void Update() override;

	/// Takes one datagram that came from the peer's address.
	void ProcessRawPacket(const Packet& packet);

	const Endpoint& GetEndpoint() const { return peerAddress; }
	/// The silence in seconds after which the next reconnection is due.
	int GetReconnectSecs() const { return reconnectTime; }

private:
	/// Bytes sent per 100-millisecond window and their smoothed rate.
	class BandwidthUsage {
	public:
		void DataSent(uint32_t bytes, bool provisional);
		/// Bytes per second of the past windows plus this window's bytes.
		float GetAverage(bool provisional) const;
		void UpdateTime(uint32_t ms);

	private:
		uint32_t windowStart = 0;
		uint32_t windowBytes = 1;
		uint32_t provisionalBytes = 0;
		float average = 0.0f;
	};

	using ChunkPtr = std::shared_ptr<const Chunk>;

	/// Where the resends of one SendIfNecessary call are taken from.
	struct SResendCursors {
		size_t budget = 0;
		size_t front = 0;
		ptrdiff_t back = -1;
		size_t mid = 0;
		size_t windowStart = 0;
		size_t windowStop = 0;
		/// 0 front, 1 back, 2 and 3 middle; moves on with every resend taken.
		unsigned mode = 0;
	};

	void Init();
	void ReceiveOwnSocket(tarnel_time start);
	/// Keeps the cookie of a listener's challenge; the hello goes out again with it.
	void TakeJoinCookie(const ChunkRef& chunk);
	/// Whether a datagram being filled should lead with the cookie: it may carry the hello.
	bool MayCarryHello() const;

	// sending
	void CutChunks(bool forced);
	void CreateChunk(const uint8_t* data, unsigned length);
	void SendIfNecessary(bool flushed);
	SResendCursors PrepareResendCursors();
	const Chunk* ResendCandidate(const SResendCursors& cursors) const;
	void FillDatagram(Packet& datagram, SResendCursors& cursors);
	/// Advances the cursors past `chunk`; false when the chunk is passed over.
	bool TakeResend(SResendCursors& cursors, const Chunk& chunk);
	int8_t NextNakCode(tarnel_time now);
	void BuildMissingChunks();
	void SendPacket(const Packet& datagram);
	void RequestResend(const ChunkPtr& chunk, bool noSort);
	void UpdateResendRequests();
	void AckChunks(int32_t lastAck);
	void HandleNaks(const Packet& packet);

	// receiving
	void StoreChunk(const ChunkRef& chunk);
	void ReassembleInOrder();
	void CutMessages();
	void CountFrameMessage();

	tarnel_time ResendInterval() const { return tarnel_time::FromMilliSecs(400 >> lossFactor); }
	tarnel_time NakInterval() const { return tarnel_time::FromMilliSecs(200 >> lossFactor); }

	const IClock* clock;
	Endpoint peerAddress;
	std::shared_ptr<IDatagramSocket> socket;
	bool sharedSocket;

	// sending side
	std::deque<std::shared_ptr<const RawPacket>> outgoingMessages;
	/// Bytes of the front outgoing message already cut into chunks.
	uint32_t frontMessageOffset = 0;
	int32_t nextChunkNumber = 0;
	std::deque<ChunkPtr> chunksToSend;
	/// Consecutive numbers, oldest first.
	std::deque<ChunkPtr> chunksInFlight;
	std::vector<std::pair<int32_t, ChunkPtr>> resendRequests;
	std::vector<int32_t> cancelledResends;
	int32_t midResendMark = -1;
	bool lastChunkWasResend = false;
	std::vector<int32_t> missingChunks;
	Packet outgoingDatagram;
	std::vector<uint8_t> sendBuffer;
	BandwidthUsage outgoingUsage;
	uint32_t mtu = 0;
	unsigned lossFactor = 0;
	bool muted = true;
	/// From the listener's challenge; leads every datagram holding chunk 0 until the peer's
	/// stream starts.
	std::optional<Chunk> joinCookie;
	/// A challenge came in: the hello is sent again at the next flush.
	bool helloDue = false;

	// receiving side
	int32_t lastInOrder = -1;
	/// Chunks beyond a gap, sorted by number, at most 256 ahead of lastInOrder.
	std::vector<Chunk> outOfOrder;
	/// The in-order stream not yet cut into messages, from reassemblyStart on.
	std::vector<uint8_t> reassembly;
	size_t reassemblyStart = 0;
	std::deque<std::shared_ptr<const RawPacket>> incomingMessages;
	std::vector<uint8_t> recvBuffer;
	Packet incomingDatagram;

	tarnel_time lastChunkTime;
	tarnel_time lastSendTime;
	tarnel_time lastReceiveTime;
	tarnel_time lastTailResendTime;
	tarnel_time lastNakTime;

	bool closed = false;
	bool logDebugMessages = false;
	int reconnectTime = 0;

	uint32_t datagramsSent = 0;
	uint32_t datagramsReceived = 0;
	uint32_t sentOverhead = 0;
	uint32_t receivedOverhead = 0;
	uint32_t chunksResent = 0;
	uint32_t chunksDropped = 0;

	// frame-message statistics for the debug lines
	tarnel_time statsWindowStart;
	tarnel_time lastFrameMessageTime;
	float frameGapSum = 0.0f;
	float frameGapMin = 0.0f;
	float frameGapMax = 0.0f;
	uint32_t frameMessagesReceived = 0;
	uint32_t frameMessagesQueued = 0;
	uint32_t getDataCalls = 0;
	uint32_t emptyGetDataCalls = 0;
};
} // namespace netcode
