// Life cycle of a UDP connection: construction, settings, the periodic update
// that reads an owned socket, muting and closing, timeouts, reconnection and
// statistics. The transport engine is in UDPConnectionTransport.cpp.
#include "Net/Transport/UDPConnection.h"

#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/Socket.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <fmt/printf.h>
#include <typeinfo>

CONFIG(bool, UDPConnectionLogDebugMessages)
    .defaultValue(false)
    .description(
        "Log debug messages for each UDP connection: frame message rates and checksums of incoming datagrams.");

namespace netcode {
namespace {
	// Big enough for any UDP payload, so no datagram is ever cut.
	constexpr size_t ReceiveBufferBytes = 65536;
	constexpr int64_t ReceiveBudgetMs = 10;
	constexpr float NoFrameGapYetMs = 1000000.0f;

	bool ReadLogDebugMessages()
	{
		// Tools and tests run without settings; they get the declared default.
		if (configHandler == nullptr)
			return cfgdataUDPConnectionLogDebugMessages.defaultValue.Get();
		return configHandler->Get<bool>("UDPConnectionLogDebugMessages");
	}

	std::shared_ptr<IDatagramSocket> OpenOwnSocket(int sourcePort, const asio::ip::udp::endpoint& peer)
	{
		// The wildcard address follows the peer's family, so that the socket and the endpoint it
		// sends to agree. A source port of 0 lets the system pick one.
		const asio::ip::udp::endpoint local(GetAnyAddress(!peer.address().is_v4()),
		                                    static_cast<unsigned short>(sourcePort));
		asio::ip::udp::socket socket(netservice);
		std::error_code error;
		socket.open(local.protocol(), error);
		// Failures to open or bind leave as asio's system error, not as network_error; the local
		// socket closes itself while the stack unwinds.
		asio::detail::throw_error(error, "open");
		socket.bind(local, error);
		asio::detail::throw_error(error, "bind");
		return std::make_shared<CUDPSocket>(std::move(socket));
	}

	asio::ip::udp::endpoint ResolvePeer(const std::string& address, int port)
	{
		std::error_code error;
		const asio::ip::udp::endpoint peer = ResolveAddr(address, port, &error);
		// Going on with 0.0.0.0 would only end in the initial timeout, with no word on why.
		if (error)
			throw network_error(fmt::sprintf("could not resolve host \"%s\": %s", address, error.message()));
		return peer;
	}

	// A zero divisor returns the dividend, so a link with 0 bytes in 0 packets reports 0 instead
	// of NaN.
	float Quotient(uint32_t dividend, uint32_t divisor)
	{
		return (divisor == 0) ? float(dividend) : float(dividend) / float(divisor);
	}
} // namespace

// OpenOwnSocket reads peerAddress, and members are initialised in declaration order, so
// peerAddress must stay declared before socket in the class.
UDPConnection::UDPConnection(int sourcePort, const std::string& address, int port)
    : clock(&SystemClock()), peerAddress(ResolvePeer(address, port)), socket(OpenOwnSocket(sourcePort, peerAddress)),
      sharedSocket(false)
{
	Init();
}

// Only the address of the clock is kept, so the clock must outlive the connection. With
// sharedSocket_ true this object neither reads the socket nor closes it; that is left to whoever
// owns it.
UDPConnection::UDPConnection(std::shared_ptr<IDatagramSocket> socket_, const Endpoint& peer, const IClock& clock_,
                             bool sharedSocket_)
    : clock(&clock_), peerAddress(peer), socket(std::move(socket_)), sharedSocket(sharedSocket_)
{
	Init();
}

// Uses the other connection's clock, peer and socket, and counts the socket as shared whatever it
// was for the other. An argument that is not a UDPConnection throws std::bad_cast.
UDPConnection::UDPConnection(CConnection& other)
    : clock(dynamic_cast<UDPConnection&>(other).clock), peerAddress(dynamic_cast<UDPConnection&>(other).peerAddress),
      socket(dynamic_cast<UDPConnection&>(other).socket), sharedSocket(true)
{
	Init();
	joinCookie = dynamic_cast<UDPConnection&>(other).joinCookie;
}

UDPConnection::~UDPConnection()
{
	outOfOrder.clear();
	reassembly.clear();
	Flush(true);
}

void UDPConnection::Init()
{
	ProtocolDef::LoadCatalogue();

	const tarnel_time now = clock->Now();
	// All timers start from one reading of the clock, so a peer that never answers is timed from
	// construction.
	lastChunkTime = lastSendTime = lastReceiveTime = lastTailResendTime = lastNakTime = now;
	statsWindowStart = lastFrameMessageTime = now;
	frameGapMin = NoFrameGapYetMs;

	constexpr size_t ReservedEntries = 256;
	outOfOrder.reserve(ReservedEntries);
	resendRequests.reserve(ReservedEntries);
	cancelledResends.reserve(ReservedEntries);
	missingChunks.reserve(ReservedEntries);
	// Only ReceiveOwnSocket fills this buffer, and Update skips it for a shared socket.
	if (!sharedSocket)
		recvBuffer.resize(ReceiveBufferBytes);

	reconnectTime = globalConfig.reconnectTimeout;
	mtu = static_cast<uint32_t>(globalConfig.mtu);
	logDebugMessages = ReadLogDebugMessages();
	SetLossFactor(globalConfig.networkLossFactor);
}

void UDPConnection::SetLossFactor(int factor)
{
	lossFactor = static_cast<unsigned>(std::clamp(factor, 0, 2));
}

// Reading comes before Flush, so Flush already works with the state that the new arrivals left
// behind. The one-second counters restart whether or not they are logged.
void UDPConnection::Update()
{
	const tarnel_time now = clock->Now();
	outgoingUsage.UpdateTime(static_cast<uint32_t>(now.ToMilliSecsi()));

	const float windowMs = (now - statsWindowStart).ToMilliSecsf();
	if (windowMs >= 1000.0f) {
		if (logDebugMessages) {
			LOG_L(L_INFO,
			      "[UDPConnection::%s] %u NETMSG_*FRAME packets received (%fms : %fp/ms) during (empty=%u total=%u) "
			      "GetData calls",
			      "Update", frameMessagesReceived, windowMs, frameMessagesReceived / windowMs, emptyGetDataCalls,
			      getDataCalls);
		}
		statsWindowStart = now;
		frameGapSum = 0.0f;
		frameGapMin = NoFrameGapYetMs;
		frameGapMax = 0.0f;
		frameMessagesReceived = emptyGetDataCalls = getDataCalls = 0;
	}

	if (!sharedSocket && !closed)
		ReceiveOwnSocket(now);

	Flush(false);
}

void UDPConnection::ReceiveOwnSocket(tarnel_time start)
{
	DrainSocket(*socket, recvBuffer, *clock, start, ReceiveBudgetMs, Packet::HeaderSize,
	            [this](const Endpoint& sender, size_t size) {
		            // Other senders on this port are not the server; they get no say in the link.
		            if (sender != peerAddress)
			            return;
		            // The parsed chunks point into recvBuffer, which the next datagram overwrites,
		            // so ProcessRawPacket must copy any bytes it keeps.
		            incomingDatagram.Read(recvBuffer.data(), size);
		            ProcessRawPacket(incomingDatagram);
	            });
}

// A positive argument is the limit in seconds and a negative one selects the reconnect timeout.
// Zero selects the normal network timeout once data has arrived, but the initial one before that
// or when the caller asks for it. A limit of 0 or less turns the check off.
bool UDPConnection::CheckTimeout(int seconds, bool initial) const
{
	int limit = seconds;
	if (seconds < 0)
		limit = globalConfig.reconnectTimeout;
	else if (seconds == 0)
		limit = (dataRecv != 0 && !initial) ? globalConfig.networkTimeout : globalConfig.initialNetworkTimeout;

	if (limit <= 0)
		return false;
	return (clock->Now() - lastReceiveTime) > tarnel_time::FromSecs(limit);
}

bool UDPConnection::CanReconnect() const
{
	return globalConfig.reconnectTimeout > 0;
}

// Each true result raises the next threshold by a second, so polling does not report the same
// silence endlessly. With a reconnectTimeout of 15, the first true comes after more than 15
// seconds without data and the next needs more than 16. Once silence is back within the timeout,
// the threshold returns to 15.
bool UDPConnection::NeedsReconnect()
{
	if (!CanReconnect())
		return false;
	if (!CheckTimeout(-1, false)) {
		reconnectTime = globalConfig.reconnectTimeout;
		return false;
	}
	if (!CheckTimeout(reconnectTime, false))
		return false;
	++reconnectTime;
	return true;
}

// Only the address and the socket are replaced; chunk numbers and queued messages stay, so the
// stream continues instead of starting over.
void UDPConnection::ReconnectTo(CConnection& other)
{
	UDPConnection& udp = dynamic_cast<UDPConnection&>(other);
	peerAddress = udp.peerAddress;
	socket = udp.socket;
}

void UDPConnection::Close(bool flush)
{
	if (closed)
		return;

	// Must precede closing the socket, since nothing can be sent through it afterwards.
	Flush(flush);
	muted = true;

	// Other connections may still use a shared socket, so only an owner closes it.
	if (!sharedSocket) {
		std::error_code error;
		socket->Close(error);
		if (error)
			LOG_L(L_ERROR, "[UDPConnection::%s] error \"%s\" closing socket", "Close", error.message().c_str());
	}
	closed = true;
}

std::string UDPConnection::GetFullAddress() const
{
	return fmt::sprintf("[%s]:%u", peerAddress.address().to_string(), unsigned(peerAddress.port()));
}

std::string UDPConnection::Statistics() const
{
	const uint32_t sent = dataSent;
	const uint32_t recv = dataRecv;
	std::string text = "[UDPConnection::Statistics]\n";
	text += fmt::sprintf("\t%u bytes sent   in %u packets (%.3f bytes/packet)\n", sent, datagramsSent,
	                     Quotient(sent, datagramsSent));
	text += fmt::sprintf("\t%u bytes recv'd in %u packets (%.3f bytes/packet)\n", recv, datagramsReceived,
	                     Quotient(recv, datagramsReceived));
	text += fmt::sprintf("\t{%.3fx, %.3fx} relative protocol overhead {up, down}\n", Quotient(sentOverhead, sent),
	                     Quotient(receivedOverhead, recv));
	text += fmt::sprintf("\t%u incoming chunks dropped, %u outgoing chunks resent\n", chunksDropped, chunksResent);
	// Stream chunks count from 0, so a last number of 9 means 10 processed, and -1 means none.
	text += fmt::sprintf("\t%u incoming chunks processed\n", unsigned(lastInOrder + 1));
	return text;
}

std::shared_ptr<const RawPacket> UDPConnection::Peek(unsigned ahead) const
{
	return (ahead < incomingMessages.size()) ? incomingMessages[ahead] : nullptr;
}

unsigned UDPConnection::ScanIncoming(unsigned first, const std::function<bool(const RawPacket&)>& visit) const
{
	return ScanQueue(incomingMessages, first, visit);
}

std::shared_ptr<const RawPacket> UDPConnection::GetData()
{
	++getDataCalls;
	if (incomingMessages.empty()) {
		++emptyGetDataCalls;
		return nullptr;
	}

	std::shared_ptr<const RawPacket> next = std::move(incomingMessages.front());
	incomingMessages.pop_front();
	if (IsPingPacket(*next))
		--numPings;
	// The id comes from the bytes because a packet copied from a buffer keeps its id member at 0.
	// Ids 1 and 2 are those counted in frameMessagesQueued, and the test against 0 stops the
	// counter from going below zero.
	const uint8_t id = next->data[0];
	if ((id == 1 || id == 2) && frameMessagesQueued > 0)
		--frameMessagesQueued;
	return next;
}

// Later messages move down by one index, so a caller deleting during a walk must look at the same
// index again.
void UDPConnection::DeleteBufferPacketAt(unsigned index)
{
	if (index >= incomingMessages.size())
		return;
	if (IsPingPacket(*incomingMessages[index]))
		--numPings;
	incomingMessages.erase(incomingMessages.begin() + index);
}

void UDPConnection::BandwidthUsage::DataSent(uint32_t bytes, bool provisional)
{
	if (provisional)
		provisionalBytes += bytes;
	else
		windowBytes += bytes;
}

float UDPConnection::BandwidthUsage::GetAverage(bool provisional) const
{
	// Adds the bytes not yet folded into the average. With an average of 500, 200 window bytes and
	// 300 provisional ones, the result is 800 if provisional and 700 otherwise.
	return average + float(provisional ? std::max(windowBytes, provisionalBytes) : windowBytes);
}

void UDPConnection::BandwidthUsage::UpdateTime(uint32_t ms)
{
	// At least 101 ms must have passed, which also keeps the divisor below from being zero.
	if (windowStart + 100 >= ms)
		return;
	// The new rate in bytes per second weighs one tenth: 500 bytes in 200 ms are 2500, which moves
	// an average of 1000 to 1150. Provisional bytes never enter it and are dropped with the
	// window.
	average = (float(windowBytes) / float(ms - windowStart) * 1000.0f + average * 9.0f) / 10.0f;
	windowStart = ms;
	windowBytes = 0;
	provisionalBytes = 0;
}
} // namespace netcode
