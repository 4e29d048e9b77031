/*
 * Converts a chat line to and from its wire form: id, one-byte size, sender, destination and
 * NUL-terminated text.
 */
#include "Net/Protocol/ChatMessage.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/UnpackPacket.h"

ChatMessage::ChatMessage(int fromPlayer_, int destination_, const std::string& chat)
    : fromPlayer(fromPlayer_), destination(destination_), msg(chat.substr(0, MaxTextChars))
{
}

ChatMessage::ChatMessage(std::shared_ptr<const netcode::RawPacket> packet)
{
	// Offset 2 skips the id and the one-byte size.
	netcode::UnpackPacket reader(std::move(packet), 2);
	// Sender and destination are single bytes on the wire, so they are read into uint8_t and
	// widened; reading straight into the int members would consume four bytes each.
	uint8_t sender = 0;
	uint8_t dest = 0;
	reader >> sender >> dest >> msg;
	fromPlayer = sender;
	destination = dest;
}

std::unique_ptr<netcode::RawPacket> ChatMessage::Pack() const
{
	// The constructor's cut keeps the message within its u8 size field; msg may have been replaced since.
	const uint64_t length = netcode::WireTextSize(msg) + 4;
	if (length > 255)
		throw netcode::PackPacketException("[ChatMessage::Pack] maximum packet-size exceeded");
	auto packet = std::make_unique<netcode::RawPacket>(static_cast<uint32_t>(length), NETMSG_CHAT);
	*packet << static_cast<uint8_t>(length) << static_cast<uint8_t>(fromPlayer) << static_cast<uint8_t>(destination)
	        << msg;
	return packet;
}
