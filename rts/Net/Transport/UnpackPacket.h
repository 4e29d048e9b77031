// Checked reading of one shared message: every read is tested against the
// message's length and a read past its end throws UnpackPacketException,
// leaving the read position where the failing read began. One reader belongs
// to one thread; the packet it reads may be shared with others.
#pragma once

#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/RawPacket.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace netcode {
class UnpackPacket {
public:
	/// Starts reading after `skipBytes` (the id and size fields); throws when
	/// the packet is shorter than that. A skip equal to the length is allowed.
	UnpackPacket(std::shared_ptr<const RawPacket> packet, size_t skipBytes = 0);

	template <typename T>
	requires std::is_arithmetic_v<T> || std::is_enum_v<T> UnpackPacket& operator>>(T& value)
	{
		if (packet->length < pos + sizeof(T))
			throw UnpackPacketException("Unpack failure (type)");
		std::memcpy(&value, packet->data + pos, sizeof(T));
		pos += sizeof(T);
		return *this;
	}

	/// Reads up to the next NUL, which is consumed but not kept.
	UnpackPacket& operator>>(std::string& text);

	/// Reads exactly as many elements as the vector already holds.
	template <typename T>
	requires std::is_arithmetic_v<T> UnpackPacket& operator>>(std::vector<T>& values)
	{
		const size_t bytes = values.size() * sizeof(T);
		if (bytes == 0)
			return *this;
		if (packet->length < pos + bytes)
			throw UnpackPacketException("Unpack failure (vector)");
		std::memcpy(values.data(), packet->data + pos, bytes);
		pos += bytes;
		return *this;
	}

	/// Fixed arrays are read element by element.
	template <typename T, size_t N> UnpackPacket& operator>>(std::array<T, N>& values)
	{
		for (T& v : values)
			*this >> v;
		return *this;
	}

	size_t GetPosition() const { return pos; }
	/// Bytes not read yet.
	size_t GetRemaining() const { return packet->length - pos; }

private:
	std::shared_ptr<const RawPacket> packet;
	size_t pos;
};
} // namespace netcode
