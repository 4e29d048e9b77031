/*
 * Converts a datagram between wire bytes and fields: 4 bytes of ack, 1 of nak code, 1 of checksum,
 * the offsets, then the chunks. Serialize writes the stored checksum without computing it, so a
 * sender must set it from GetChecksum after the last change to the other fields. Read stores the
 * received checksum without comparing it, which leaves that test to the caller.
 */
#include "Net/Transport/Packet.h"

#include "System/CRC.h"

#include <algorithm>
#include <cstring>

namespace netcode {
void ChunkRef::UpdateChecksum(CRC& crc) const
{
	crc.Update(static_cast<uint32_t>(number));
	crc.Update(static_cast<uint32_t>(size));
	crc.Update(data, size);
}

void Packet::Reset(int32_t ack, int8_t nak)
{
	ackNumber = ack;
	nakCode = nak;
	checksum = 0;
	nakOffsets.clear();
	chunks.clear();
}

void Packet::Read(const uint8_t* data, size_t length)
{
	int8_t nak;
	std::memcpy(&ackNumber, data, 4);
	std::memcpy(&nak, data + 4, 1);
	Reset(ackNumber, nak);
	checksum = data[5];

	size_t pos = HeaderSize;
	if (nakCode > 0) {
		// With a nakCode of 10 and 4 bytes left, 4 offsets are taken. This keeps pos at or below
		// length, so the unsigned subtractions below cannot wrap.
		const size_t count = std::min<size_t>(size_t(nakCode), length - pos);
		nakOffsets.assign(data + pos, data + pos + count);
		pos += count;
	}

	// Exactly 5 bytes left end the loop; 6 can hold a header and a one-byte chunk.
	while (length - pos > ChunkHeaderSize) {
		ChunkRef chunk;
		std::memcpy(&chunk.number, data + pos, 4);
		chunk.size = data[pos + 4];
		pos += ChunkHeaderSize;
		if (length - pos < chunk.size)
			break;
		chunk.data = data + pos;
		chunks.push_back(chunk);
		pos += chunk.size;
	}
}

size_t Packet::GetSize() const
{
	size_t size = HeaderSize + nakOffsets.size();
	for (const ChunkRef& c : chunks)
		size += ChunkHeaderSize + c.size;
	return size;
}

uint8_t Packet::GetChecksum() const
{
	CRC crc;
	crc.Update(static_cast<uint32_t>(ackNumber));
	crc.Update(static_cast<uint32_t>(static_cast<int32_t>(nakCode)));
	crc.Update(nakOffsets.data(), nakOffsets.size());
	for (const ChunkRef& c : chunks)
		c.UpdateChecksum(crc);
	return static_cast<uint8_t>(crc.GetDigest());
}

void Packet::Serialize(std::vector<uint8_t>& out) const
{
	out.resize(GetSize());
	uint8_t* p = out.data();
	std::memcpy(p, &ackNumber, 4);
	std::memcpy(p + 4, &nakCode, 1);
	p[5] = checksum;
	p += HeaderSize;
	if (!nakOffsets.empty())
		std::memcpy(p, nakOffsets.data(), nakOffsets.size());
	p += nakOffsets.size();
	for (const ChunkRef& c : chunks) {
		std::memcpy(p, &c.number, 4);
		p[4] = c.size;
		if (c.size != 0)
			std::memcpy(p + ChunkHeaderSize, c.data, c.size);
		p += ChunkHeaderSize + c.size;
	}
}

bool IsJoinChallenge(const Packet& datagram)
{
	return datagram.ackNumber == -1 && datagram.nakCode == 0 && datagram.chunks.size() == 1 &&
	       datagram.chunks.front().number == JoinCookieChunk && datagram.chunks.front().size == JoinCookieBytes;
}
} // namespace netcode
