// A text command (an Action) that a player sends to every client as
// NETMSG_CCOMMAND, and its reading back from a received message. A value
// type; each object belongs to one thread. Unsynced until it is executed.
#pragma once

#include "Net/Protocol/Action.h"
#include "Net/Transport/RawPacket.h"

#include <cstdint>
#include <memory>
#include <string>

class CommandMessage {
public:
	CommandMessage(const Action& action, int32_t playerID);
	/// The action parsed from a command line.
	CommandMessage(const std::string& line, int32_t playerID) : CommandMessage(Action(line), playerID) {}
	/// Throws netcode::UnpackPacketException on a short or damaged message.
	explicit CommandMessage(std::shared_ptr<const netcode::RawPacket> packet);

	/// A new message the caller owns; throws netcode::PackPacketException past 65535 bytes.
	std::unique_ptr<netcode::RawPacket> Pack() const;

	int32_t GetPlayerID() const { return playerID; }
	const Action& GetAction() const { return action; }

private:
	Action action;
	int32_t playerID;
};
