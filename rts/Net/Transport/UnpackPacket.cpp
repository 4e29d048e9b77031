/*
 * Reads NUL-terminated text from a packet; the text and the read position change only once the
 * terminator is found.
 */
#include "Net/Transport/UnpackPacket.h"

namespace netcode {
UnpackPacket::UnpackPacket(std::shared_ptr<const RawPacket> packet_, size_t skipBytes)
    : packet(std::move(packet_)), pos(skipBytes)
{
	// Tests the member, since `packet_` has already been moved from.
	if (packet->length < skipBytes)
		throw UnpackPacketException("Unpack failure (byte skip)");
}

UnpackPacket& UnpackPacket::operator>>(std::string& text)
{
	if (pos >= packet->length)
		throw UnpackPacketException("Unpack failure (string)");

	const uint8_t* begin = packet->data + pos;
	const void* nul = std::memchr(begin, 0, packet->length - pos);
	if (nul == nullptr)
		throw UnpackPacketException("Unpack failure (string)");

	const size_t size = static_cast<const uint8_t*>(nul) - begin;
	text.assign(reinterpret_cast<const char*>(begin), size);
	// With pos 2 and "ab" plus its NUL, the next read starts at 5.
	pos += size + 1;
	return *this;
}
} // namespace netcode
