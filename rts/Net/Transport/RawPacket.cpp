#include "Net/Transport/RawPacket.h"

#include "System/Log/ILog.h"

#include <algorithm>

namespace netcode {
RawPacket::RawPacket(uint32_t length_, uint8_t msgID) : id(msgID), length(length_)
{
	if (length == 0)
		return;
	// Value-initialised: bytes a builder leaves unwritten never carry old heap contents onto the wire.
	data = new uint8_t[length]();
	data[0] = msgID;
	pos = 1;
}

RawPacket::RawPacket(const uint8_t* bytes, uint32_t length_) : length(length_)
{
	if (length == 0) {
		LOG_L(L_ERROR, "[%s] tried to pack a zero-length packet", "RawPacket");
		return;
	}
	data = new uint8_t[length];
	std::memcpy(data, bytes, length);
}

void RawPacket::Delete()
{
	if (length == 0)
		return;
	delete[] data;
	data = nullptr;
	length = 0;
}

RawPacket& RawPacket::operator<<(const std::string& text)
{
	size_t wanted = text.size() + 1;
	const size_t nul = text.find('\0');
	if (nul != std::string::npos) {
		LOG_L(L_WARNING, "[RawPacket::%s][id=%u] text must not contain a '\\0' inside, truncating", "operator<<",
		      unsigned(id));
		wanted = nul + 1;
	}

	const size_t left = (pos < length) ? length - pos : 0;
	size_t stored = wanted;
	if (wanted > left) {
		LOG_L(L_WARNING, "[RawPacket::%s][id=%u] text truncated (pos=%u length=%u #text=%u)", "operator<<",
		      unsigned(id), pos, length, unsigned(wanted));
		stored = left;
	}

	// c_str() ends in a NUL, so the terminator is copied with the characters.
	if (stored != 0)
		std::memcpy(data + pos, text.c_str(), stored);
	pos += static_cast<uint32_t>(stored);
	return *this;
}
} // namespace netcode
