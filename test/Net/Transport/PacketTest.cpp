/*
 * Checks the datagram format against bytes written out by hand. On the wire come a 6-byte header
 * (ack number, nak code, checksum), one byte per offset when the nak code is positive, then chunks
 * of a 4-byte number, a size byte and the data. A sender fills the packet, stores GetChecksum()
 * and then serializes; the reading constructor keeps the checksum it finds, and comparing is a
 * separate step.
 */
#include "Net/Transport/Packet.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

using netcode::Packet;

namespace {
// The checksum as zlib's crc32 computes it over the documented byte sequence.
uint8_t ZlibChecksum(const std::vector<uint8_t>& sequence)
{
	// Only the low byte of the 32-bit CRC is kept.
	return static_cast<uint8_t>(crc32(0, sequence.data(), static_cast<uInt>(sequence.size())));
}

netcode::Chunk MakeChunk(int32_t number, std::vector<uint8_t> bytes)
{
	netcode::Chunk chunk;
	chunk.number = number;
	chunk.size = static_cast<uint8_t>(bytes.size());
	std::copy(bytes.begin(), bytes.end(), chunk.data.begin());
	return chunk;
}
} // namespace

TEST(Packet, ExampleDatagramByteForByte)
{
	const netcode::Chunk chunk = MakeChunk(7, {0x02});
	Packet packet(4, 0);
	packet.AddChunk(chunk);
	packet.checksum = packet.GetChecksum();

	// The checksum covers the nak code and the chunk size widened to 4 bytes each, 17 bytes in all
	// here, although on the wire each takes one byte and the datagram is 12 bytes long.
	EXPECT_EQ(packet.checksum, ZlibChecksum({4, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 2}));
	std::vector<uint8_t> wire;
	packet.Serialize(wire);
	EXPECT_EQ(wire, (std::vector<uint8_t>{0x04, 0, 0, 0, 0x00, 0x27, 0x07, 0, 0, 0, 0x01, 0x02}));
	EXPECT_EQ(packet.GetSize(), wire.size());
}

TEST(Packet, ChecksumSignExtendsTheNakCodeAndCoversOffsets)
{
	Packet negative(10, -1);
	EXPECT_EQ(negative.GetChecksum(), ZlibChecksum({10, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));

	Packet offsets(-1, 2);
	offsets.nakOffsets = {0, 5};
	EXPECT_EQ(offsets.GetChecksum(), ZlibChecksum({0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0, 0, 5}));
}

TEST(Packet, ReadingKeepsWhatThePayloadHolds)
{
	struct Case {
		std::vector<uint8_t> bytes;
		size_t offsets;
		std::vector<std::pair<int32_t, size_t>> chunks;
		const char* why;
	};
	// The fifth byte is the nak code: 5 asks for five offsets but three bytes remain, so three are
	// read; 0xfd is -3 as a signed byte, so the chunk starts right after the header.
	const Case cases[] = {
	    {{1, 0, 0, 0, 0, 9}, 0, {}, "a bare header is a pure acknowledgement"},
	    {{1, 0, 0, 0, 5, 9, 1, 2, 3}, 3, {}, "offsets stop at the payload's end"},
	    {{1, 0, 0, 0, 0, 9, 3, 0, 0, 0, 0}, 0, {}, "a chunk needs more than 5 bytes left"},
	    {{1, 0, 0, 0, 0xfd, 9, 3, 0, 0, 0, 1, 42}, 0, {{3, 1}}, "a negative code has no offset bytes"},
	    {{1, 0, 0, 0, 0, 9, 3, 0, 0, 0, 1, 42, 4, 0, 0, 0, 9, 1},
	     0,
	     {{3, 1}},
	     "a last chunk claiming more than remains is left out"},
	    {{1, 0, 0, 0, 0, 9, 3, 0, 0, 0, 1, 42, 4, 0, 0, 0, 0}, 0, {{3, 1}}, "five trailing bytes are ignored"},
	    {{1, 0, 0, 0, 1, 9, 0, 3, 0, 0, 0, 2, 42, 43}, 1, {{3, 2}}, "chunks follow the offsets"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const Packet packet(c.bytes.data(), c.bytes.size());
		EXPECT_EQ(packet.ackNumber, 1);
		EXPECT_EQ(packet.checksum, 9);
		EXPECT_EQ(packet.nakOffsets.size(), c.offsets);
		// An ASSERT, because the loop below indexes packet.chunks by the expected count.
		ASSERT_EQ(packet.chunks.size(), c.chunks.size());
		for (size_t i = 0; i < c.chunks.size(); ++i) {
			EXPECT_EQ(packet.chunks[i].number, c.chunks[i].first);
			EXPECT_EQ(packet.chunks[i].size, c.chunks[i].second);
		}
	}
}

TEST(Packet, SerializedDatagramReadsBackTheSame)
{
	// 254 data bytes and offset 255 sit near the top of a byte; were the size misread as signed,
	// chunk 101 would not be found.
	const netcode::Chunk a = MakeChunk(100, std::vector<uint8_t>(254, 7));
	const netcode::Chunk b = MakeChunk(101, {1, 2, 3});
	Packet sent(99, 3);
	sent.nakOffsets = {0, 1, 255};
	sent.AddChunk(a);
	sent.AddChunk(b);
	sent.checksum = sent.GetChecksum();

	std::vector<uint8_t> wire;
	sent.Serialize(wire);
	const Packet received(wire.data(), wire.size());
	EXPECT_EQ(received.GetChecksum(), sent.checksum);
	EXPECT_EQ(received.checksum, sent.checksum);
	EXPECT_EQ(received.nakOffsets, sent.nakOffsets);
	ASSERT_EQ(received.chunks.size(), 2u);
	EXPECT_EQ(received.chunks[1].number, 101);
	EXPECT_EQ(std::vector<uint8_t>(received.chunks[1].data, received.chunks[1].data + 3),
	          (std::vector<uint8_t>{1, 2, 3}));
}
