// One chat line between players (NETMSG_CHAT): sender, destination and text,
// cut to 127 characters when it is made, and its reading back from a received
// message. A value type; each object belongs to one thread. Unsynced.
#pragma once

#include "Net/Transport/RawPacket.h"

#include <memory>
#include <string>

class ChatMessage {
public:
	/// Destinations besides a player number.
	static constexpr int TO_ALLIES = 252;
	static constexpr int TO_SPECTATORS = 253;
	static constexpr int TO_EVERYONE = 254;
	/// The sender number of the server.
	static constexpr int SERVER_PLAYER = 255;
	static constexpr size_t MaxTextChars = 127;

	ChatMessage(int fromPlayer, int destination, const std::string& chat);
	/// Throws netcode::UnpackPacketException on a short or damaged message.
	explicit ChatMessage(std::shared_ptr<const netcode::RawPacket> packet);

	/// A new message the caller owns.
	std::unique_ptr<netcode::RawPacket> Pack() const;

	int fromPlayer;
	int destination;
	std::string msg;
};
