// One game message as an owned byte buffer whose first byte is the message id,
// with the write operators the message builders use. Built once by one thread,
// then shared read-only as std::shared_ptr<const RawPacket> by queues, relays
// and replay records on any thread; never copied after it is shared.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "System/TarnelAssert.h"

namespace netcode {
class RawPacket {
public:
	/// Allocates `length` bytes, writes `msgID` at index 0 and starts writing at 1.
	RawPacket(uint32_t length, uint8_t msgID);
	/// Copies `length` bytes; `id` stays 0 (readers take the id from data[0]).
	RawPacket(const uint8_t* bytes, uint32_t length);
	~RawPacket() { Delete(); }

	RawPacket(const RawPacket&) = delete;
	RawPacket& operator=(const RawPacket&) = delete;

	/// Frees the buffer; the packet is empty afterwards.
	void Delete();

	/// Stores a fixed-width value; the builder sized the buffer for it.
	template <typename T>
	requires std::is_arithmetic_v<T> || std::is_enum_v<T> RawPacket& operator<<(const T& value)
	{
		TARNEL_ASSERT(pos + sizeof(T) <= length);
		std::memcpy(data + pos, &value, sizeof(T));
		pos += sizeof(T);
		return *this;
	}

	/// Stores all elements back to back.
	template <typename T>
	requires std::is_arithmetic_v<T> RawPacket& operator<<(const std::vector<T>& values)
	{
		const size_t bytes = values.size() * sizeof(T);
		TARNEL_ASSERT(pos + bytes <= length);
		if (bytes != 0)
			std::memcpy(data + pos, values.data(), bytes);
		pos += static_cast<uint32_t>(bytes);
		return *this;
	}

	/// Stores the text and one NUL. An embedded NUL cuts the text there, and a
	/// text that does not fit loses its tail and its NUL; both log a warning.
	RawPacket& operator<<(const std::string& text);

	/// Set by the building constructor only; labels the builder's warnings.
	uint8_t id = 0;
	/// The whole message, id at index 0; null when `length` is 0.
	uint8_t* data = nullptr;
	/// Next byte to write.
	uint32_t pos = 0;
	uint32_t length = 0;
};
} // namespace netcode
