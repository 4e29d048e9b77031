/*
 * Converts a player's text command to and from its wire form, where command and extra travel as
 * two NUL-terminated texts.
 */
#include "Net/Protocol/CommandMessage.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/UnpackPacket.h"

CommandMessage::CommandMessage(const Action& action_, int32_t playerID_) : action(action_), playerID(playerID_) {}

CommandMessage::CommandMessage(std::shared_ptr<const netcode::RawPacket> packet) : playerID(0)
{
	// Offset 3 skips the id and the two-byte size; the reads follow the order Pack() writes.
	netcode::UnpackPacket reader(std::move(packet), 3);
	reader >> playerID >> action.command >> action.extra;
}

std::unique_ptr<netcode::RawPacket> CommandMessage::Pack() const
{
	// Id 1, size 2 and playerID 4 make 7, so two empty texts give 9.
	const uint64_t length = 7 + netcode::WireTextSize(action.command) + netcode::WireTextSize(action.extra);
	if (length > 65535)
		throw netcode::PackPacketException("[CommandMessage::Pack] maximum packet-size exceeded");

	auto packet = std::make_unique<netcode::RawPacket>(static_cast<uint32_t>(length), NETMSG_CCOMMAND);
	*packet << static_cast<uint16_t>(length) << playerID << action.command << action.extra;
	return packet;
}
