// The server's link to a controlling autohost program over one connected UDP
// socket: every notable event leaves as a small binary datagram, text lines
// come back. A failure to send or receive closes the link for good; the
// server runs on without it. Created during server initialisation, then used
// from the server thread only. Unsynced.
#pragma once

#include <asio/ip/udp.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AutohostInterface {
public:
	enum EventType : uint8_t {
		AH_START = 0,
		AH_QUIT = 1,
		AH_START_PLAYING = 2,
		AH_GAME_OVER = 3,
		AH_SERVER_TEXT = 4,
		AH_JOINED = 10,
		AH_LEFT = 11,
		AH_READY = 12,
		AH_CHAT = 13,
		AH_DEFEATED = 14,
		AH_LUA_MESSAGE = 20,
	};

	/// Opens, binds and connects the socket; a failure is logged and leaves the link not initialized.
	AutohostInterface(const std::string& remoteIP, int remotePort, const std::string& localIP = "",
	                  int localPort = 0);
	virtual ~AutohostInterface();
	AutohostInterface(const AutohostInterface&) = delete;
	AutohostInterface& operator=(const AutohostInterface&) = delete;

	bool IsInitialized() const { return initialized; }

	/// Opens (if needed), binds and connects `socket` to the remote address;
	/// the error text, empty on success. Addresses must be numeric.
	static std::string TryBindSocket(asio::ip::udp::socket& socket, const std::string& remoteIP, int remotePort,
	                                 const std::string& localIP, int localPort);

	void SendStart();
	void SendQuit();
	void SendStartPlaying(const std::array<uint8_t, 16>& gameID, const std::string& demoName);
	void SendGameOver(uint8_t playerNum, const std::vector<uint8_t>& winningAllyTeams);
	/// A server text (AH_SERVER_TEXT).
	void Message(const std::string& text);
	void SendPlayerJoined(uint8_t playerNum, const std::string& name);
	void SendPlayerLeft(uint8_t playerNum, uint8_t reason);
	void SendPlayerReady(uint8_t playerNum, uint8_t readyState);
	void SendPlayerChat(uint8_t playerNum, uint8_t destination, const std::string& text);
	void SendPlayerDefeated(uint8_t playerNum);
	/// The complete Lua message packet, behind its own id byte.
	void SendLuaMsg(const uint8_t* bytes, size_t length);
	/// A raw datagram, unchanged.
	void Send(const uint8_t* bytes, size_t length);

	/// The next line from the autohost up to its first NUL; empty when none waits or the link is closed.
	std::string GetChatMessage();

private:
	void SendDatagram(const std::vector<uint8_t>& datagram) { Send(datagram.data(), datagram.size()); }
	/// Closes the link after a failure, with one error line.
	void Fail(const char* what, const std::string& error);

	/// Null once closed.
	std::unique_ptr<asio::ip::udp::socket> socket;
	std::vector<char> receiveBuffer;
	bool initialized = false;
};
