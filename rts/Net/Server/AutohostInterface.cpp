/*
 * Turns server events into single datagrams whose first byte is the event id, and hands back text
 * lines received over the same connected UDP socket. The typed senders build a byte vector and all
 * end in Send, the one place that writes to the socket. The constructor sets the link up through
 * TryBindSocket and BindAndConnect. Afterwards a null `socket` means closed: Send and
 * GetChatMessage test for it first, Fail makes it null and nothing here opens it again.
 * `initialized` keeps its value then, so it tells only whether the start succeeded.
 */
#include "Net/Server/AutohostInterface.h"

#include "Net/Transport/Socket.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <asio/error.hpp>
#include <asio/socket_base.hpp>

#include <cstring>
#include <limits>

LOG_REGISTER_SECTION_GLOBAL("AutohostInterface")

namespace {
/// The largest UDP payload over IPv4; a larger datagram can never be sent.
constexpr size_t MaxDatagramBytes = 65507;
/// The game-over datagram counts its own length in one byte.
constexpr size_t MaxWinners = 252;
/// Above the largest datagram: a line is never cut short.
constexpr size_t ReceiveBufferBytes = 65536 + 1;

// Adds the characters with neither a length nor a NUL, so a text runs to the end of its datagram
// and has to be the last field.
void Append(std::vector<uint8_t>& datagram, const std::string& text)
{
	datagram.insert(datagram.end(), text.begin(), text.end());
}

// Reports unusable addresses as text, but lets a failed open, bind or connect throw; TryBindSocket
// turns the exception into text too.
std::string BindAndConnect(asio::ip::udp::socket& socket, const asio::ip::address& remote, int remotePort,
                           const std::string& localIP, int localPort, bool supportsIPv6)
{
	const auto port = static_cast<unsigned short>(localPort);
	if (!localIP.empty()) {
		std::error_code ec;
		const asio::ip::address local = netcode::WrapIP(localIP, &ec);
		if (ec)
			return "Failed to parse local IP " + localIP + ": " + ec.message();
		if (local.is_v6() != remote.is_v6())
			return "Local IP " + local.to_string() + " and remote IP " + remote.to_string() + " are IP v4/v6 mixed";
		socket.bind(asio::ip::udp::endpoint(local, port));
	} else if (remote.is_v4() || !supportsIPv6) {
		// A socket's protocol is fixed when it is opened, so one already open is closed and opened
		// anew for IPv4. When the IPv6 attempt failed there is nothing to close.
		if (socket.is_open())
			socket.close();
		socket.open(asio::ip::udp::v4());
		socket.bind(asio::ip::udp::endpoint(netcode::GetAnyAddress(false), port));
	} else {
		socket.bind(asio::ip::udp::endpoint(netcode::GetAnyAddress(true), port));
	}
	// Makes a receive with nothing waiting return would_block at once, so GetChatMessage can be
	// polled; Send has to handle the same code when the send buffer is full.
	socket.non_blocking(true);
	// Connecting a UDP socket sends nothing: it fixes the peer, so later calls need no address and
	// the system drops datagrams from other senders.
	socket.connect(asio::ip::udp::endpoint(remote, static_cast<unsigned short>(remotePort)));
	return {};
}
} // namespace

AutohostInterface::AutohostInterface(const std::string& remoteIP, int remotePort, const std::string& localIP,
                                     int localPort)
    : socket(std::make_unique<asio::ip::udp::socket>(netcode::netservice))
{
	const std::string error = TryBindSocket(*socket, remoteIP, remotePort, localIP, localPort);
	if (!error.empty()) {
		LOG_SL("AutohostInterface", L_ERROR, "Failed to open socket: %s", EscapeForLog(error).c_str());
		socket.reset();
		return;
	}
	initialized = true;
}

AutohostInterface::~AutohostInterface() = default;

std::string AutohostInterface::TryBindSocket(asio::ip::udp::socket& socket, const std::string& remoteIP,
                                             int remotePort, const std::string& localIP, int localPort)
{
	std::string error;
	try {
		bool supportsIPv6 = true;
		if (!socket.is_open()) {
			std::error_code ec;
			socket.open(asio::ip::udp::v6(), ec);
			supportsIPv6 = !ec;
		}
		std::error_code ec;
		const asio::ip::address remote = netcode::WrapIP(remoteIP, &ec);
		if (ec)
			error = "Failed to parse address " + remoteIP + ": " + ec.message();
		else if (!supportsIPv6 && remote.is_v6())
			error = "IP v6 not supported, can not use address " + remote.to_string();
		else
			error = BindAndConnect(socket, remote, remotePort, localIP, localPort, supportsIPv6);
	} catch (const std::system_error& e) {
		// asio names the failed step in its text.
		error = e.what();
		// An empty result means success to the caller, so an exception without text must still
		// yield one.
		if (error.empty())
			error = "Unknown problem";
	}
	return error;
}

void AutohostInterface::Fail(const char* what, const std::string& error)
{
	LOG_SL("AutohostInterface", L_ERROR, "Failed to %s; the autohost may not be reachable: %s", what, error.c_str());
	socket.reset();
}

void AutohostInterface::Send(const uint8_t* bytes, size_t length)
{
	if (socket == nullptr)
		return;
	if (length > MaxDatagramBytes) {
		// One oversized event (a big Lua message) must not cost the autohost every later one.
		LOG_SL("AutohostInterface", L_WARNING, "[%s] skipped a datagram of %zu bytes (id %d): above the UDP limit",
		       "Send", length, (length > 0) ? int(bytes[0]) : -1);
		return;
	}
	// Goes round again only after a full send buffer has become writable; success and every other
	// error leave at the end of the first pass.
	while (true) {
		std::error_code ec;
		socket->send(asio::buffer(bytes, length), 0, ec);
		if (ec == asio::error::would_block) {
			// Blocks the calling thread until there is room. The wait overwrites `ec`, so a failed
			// wait falls through to the check below and closes the link.
			socket->wait(asio::socket_base::wait_write, ec);
			if (!ec)
				continue;
		}
		if (ec)
			Fail("send buffer", ec.message());
		return;
	}
}

// Takes at most one datagram a call. An empty datagram, or one that begins with a NUL, gives the
// same empty text as no datagram at all.
std::string AutohostInterface::GetChatMessage()
{
	if (socket == nullptr)
		return {};
	// Always a receive, not only when bytes are announced: an empty datagram announces
	// none and would otherwise hold up every line behind it.
	receiveBuffer.resize(ReceiveBufferBytes);
	std::error_code ec;
	const size_t received = socket->receive(asio::buffer(receiveBuffer.data(), receiveBuffer.size() - 1), 0, ec);
	// Has to be tested before the general error: it is the normal idle case, and treating it as a
	// failure would close the link at the first quiet poll.
	if (ec == asio::error::would_block)
		return {};
	if (ec) {
		// Typically a refusal once the autohost is gone: the link ends, the server does not.
		Fail("receive", ec.message());
		return {};
	}
	// The length is bounded by `received` because a datagram need not hold a NUL and the buffer
	// still has bytes of earlier ones behind it. The five bytes 'a', 'b', NUL, 'c', 'd' give "ab".
	return std::string(receiveBuffer.data(), strnlen(receiveBuffer.data(), received));
}

void AutohostInterface::SendStart()
{
	SendDatagram({AH_START});
}

void AutohostInterface::SendQuit()
{
	SendDatagram({AH_QUIT});
}

void AutohostInterface::SendStartPlaying(const std::array<uint8_t, 16>& gameID, const std::string& demoName)
{
	constexpr size_t HeadBytes = 1 + 4 + 16;
	// Subtracts on the constant's side, so the sum below cannot overflow 32 bits. A shorter name
	// can still exceed the UDP limit, and Send then skips the datagram.
	if (demoName.size() > std::numeric_limits<uint32_t>::max() - HeadBytes) {
		LOG_SL("AutohostInterface", L_ERROR, "Path to demofile too long.");
		return;
	}
	// Counts the whole datagram, id and size field included, and is sent lowest byte first: a name
	// of 10 characters gives 31, sent as 31, 0, 0, 0.
	const auto size = static_cast<uint32_t>(HeadBytes + demoName.size());
	std::vector<uint8_t> datagram = {AH_START_PLAYING, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
	                                 uint8_t(size >> 24)};
	datagram.insert(datagram.end(), gameID.begin(), gameID.end());
	Append(datagram, demoName);
	SendDatagram(datagram);
}

void AutohostInterface::SendGameOver(uint8_t playerNum, const std::vector<uint8_t>& winningAllyTeams)
{
	if (winningAllyTeams.size() > MaxWinners) {
		// Its size byte would wrap and the autohost would misread the winners.
		LOG_SL("AutohostInterface", L_ERROR, "[%s] %zu winning ally teams do not fit the datagram", "SendGameOver",
		       winningAllyTeams.size());
		return;
	}
	// The 3 stands for the id, the size byte and the player number: two winners give 5, and
	// MaxWinners gives 255, the most a byte holds.
	std::vector<uint8_t> datagram = {AH_GAME_OVER, uint8_t(winningAllyTeams.size() + 3), playerNum};
	datagram.insert(datagram.end(), winningAllyTeams.begin(), winningAllyTeams.end());
	SendDatagram(datagram);
}

void AutohostInterface::Message(const std::string& text)
{
	std::vector<uint8_t> datagram = {AH_SERVER_TEXT};
	Append(datagram, text);
	SendDatagram(datagram);
}

void AutohostInterface::SendPlayerJoined(uint8_t playerNum, const std::string& name)
{
	std::vector<uint8_t> datagram = {AH_JOINED, playerNum};
	Append(datagram, name);
	SendDatagram(datagram);
}

void AutohostInterface::SendPlayerLeft(uint8_t playerNum, uint8_t reason)
{
	SendDatagram({AH_LEFT, playerNum, reason});
}

void AutohostInterface::SendPlayerReady(uint8_t playerNum, uint8_t readyState)
{
	SendDatagram({AH_READY, playerNum, readyState});
}

void AutohostInterface::SendPlayerChat(uint8_t playerNum, uint8_t destination, const std::string& text)
{
	std::vector<uint8_t> datagram = {AH_CHAT, playerNum, destination};
	Append(datagram, text);
	SendDatagram(datagram);
}

void AutohostInterface::SendPlayerDefeated(uint8_t playerNum)
{
	SendDatagram({AH_DEFEATED, playerNum});
}

void AutohostInterface::SendLuaMsg(const uint8_t* bytes, size_t length)
{
	// The id byte counts towards the limit in Send: a packet of 65506 bytes still goes out, one of
	// 65507 is skipped.
	std::vector<uint8_t> datagram = {AH_LUA_MESSAGE};
	datagram.insert(datagram.end(), bytes, bytes + length);
	SendDatagram(datagram);
}
