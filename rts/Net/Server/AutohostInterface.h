// The server's link to a controlling autohost program: event datagrams out,
// text lines in. The socket end is not built yet: the server never creates a
// link, so these senders are only where its events will leave, and no line
// ever arrives. Server thread only. Unsynced.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class AutohostInterface {
public:
	virtual ~AutohostInterface() = default;

	void SendStart() {}
	void SendQuit() {}
	void SendStartPlaying(const std::array<uint8_t, 16>& /*gameID*/, const std::string& /*demoName*/) {}
	void SendGameOver(uint8_t /*playerNum*/, const std::vector<uint8_t>& /*winningAllyTeams*/) {}
	void Message(const std::string& /*text*/) {}
	void SendPlayerJoined(uint8_t /*playerNum*/, const std::string& /*name*/) {}
	void SendPlayerLeft(uint8_t /*playerNum*/, uint8_t /*reason*/) {}
	void SendPlayerReady(uint8_t /*playerNum*/, uint8_t /*readyState*/) {}
	void SendPlayerChat(uint8_t /*playerNum*/, uint8_t /*destination*/, const std::string& /*text*/) {}
	void SendPlayerDefeated(uint8_t /*playerNum*/) {}
	void SendLuaMsg(const uint8_t* /*bytes*/, size_t /*length*/) {}
	void Send(const uint8_t* /*bytes*/, size_t /*length*/) {}
	/// The next line from the autohost; empty when none waits.
	std::string GetChatMessage() { return {}; }
};
