/*
 * Compares the CRC class with zlib's crc32 over generated bytes, for many sizes and start
 * addresses, and then checks the class against itself: fed in pieces, fed as a word, and read
 * halfway. Zlib serves as the independent reference, so a mistake shared by all of the class's own
 * paths would still show.
 */
#include "System/CRC.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
// A xorshift generator: the same seed gives the same bytes on each run. The seed must not be 0,
// since shifts and xors would then keep producing 0.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
	std::vector<uint8_t> bytes(size);
	uint32_t x = seed;
	for (auto& b : bytes) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		b = static_cast<uint8_t>(x);
	}
	return bytes;
}

// The inner call with a null buffer returns zlib's starting value, which the outer call continues
// from.
uint32_t ZlibCrc(const uint8_t* data, size_t size)
{
	return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(size)));
}
} // namespace

TEST(CRC, MatchesZlibAcrossBlockBoundariesAndLargeBuffers)
{
	// Below 64 bytes every machine takes the table path; above, the folding path
	// where the processor has carry-less multiplication.
	const size_t sizes[] = {
	    0, 1, 15, 16, 17, 40, 63, 64, 65, 79, 80, 111, 112, 127, 128, 129, 255, 256, (3u << 20) + 7};
	for (const size_t size : sizes) {
		SCOPED_TRACE(size);
		const auto bytes = Pattern(size, 0x9E3779B9u);
		EXPECT_EQ(CRC::CalcDigest(bytes.data(), bytes.size()), ZlibCrc(bytes.data(), bytes.size()));
	}
}

TEST(CRC, UnalignedStartGivesSameDigestAsZlib)
{
	const auto bytes = Pattern(4096 + 16, 12345u);
	// Offsets 0 to 15 try each position within a 16-byte block; the 16 spare bytes of the buffer
	// keep the last window inside it.
	for (size_t offset = 0; offset < 16; ++offset) {
		SCOPED_TRACE(offset);
		EXPECT_EQ(CRC::CalcDigest(bytes.data() + offset, 4096), ZlibCrc(bytes.data() + offset, 4096));
	}
}

TEST(CRC, FeedingInPiecesEqualsFeedingAtOnce)
{
	const auto bytes = Pattern(1000, 777u);
	const uint32_t whole = CRC::CalcDigest(bytes.data(), bytes.size());
	// 0 and 1000 make one of the two pieces empty, which must leave the digest unchanged; 7 and 17
	// cut off a 16-byte boundary.
	const size_t splits[] = {0, 1, 7, 16, 17, 500, 999, 1000};
	for (const size_t split : splits) {
		SCOPED_TRACE(split);
		CRC crc;
		crc.Update(bytes.data(), split).Update(bytes.data() + split, bytes.size() - split);
		EXPECT_EQ(crc.GetDigest(), whole);
	}
}

TEST(CRC, KnownValuesAndFreshState)
{
	const std::string check = "123456789";
	// The published check value of CRC-32 for these nine digits, independent of the zlib
	// comparison.
	EXPECT_EQ(CRC::CalcDigest(check.data(), check.size()), 0xCBF43926u);
	EXPECT_EQ(CRC::CalcDigest(nullptr, 0), 0u);
	EXPECT_EQ(CRC().GetDigest(), 0u);
}

TEST(CRC, WordIsFedAsLittleEndianBytes)
{
	const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04};
	CRC fromWord;
	// The lowest byte, 0x01, has to go in first, whatever the byte order of the machine.
	fromWord.Update(uint32_t{0x04030201u});
	EXPECT_EQ(fromWord.GetDigest(), CRC::CalcDigest(bytes, sizeof(bytes)));
}

TEST(CRC, DigestCanBeReadWhileFeedingContinues)
{
	const std::string text = "hello world";
	CRC crc;
	crc.Update(text.data(), 5);
	// Reading the digest must not finish or alter the running state, or the second half would
	// continue from a wrong value.
	EXPECT_EQ(crc.GetDigest(), CRC::CalcDigest(text.data(), 5));
	crc.Update(text.data() + 5, text.size() - 5);
	EXPECT_EQ(crc.GetDigest(), CRC::CalcDigest(text.data(), text.size()));
}

TEST(CRC, InitTableReportsReadyOnceAnObjectExists)
{
	const CRC crc;
	EXPECT_TRUE(CRC::InitTable());
}
