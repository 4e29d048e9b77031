/*
 * Pairs zlib::deflate and zlib::inflate with the zlib library's own compress and uncompress, so
 * that an error shared by both wrappers could not cancel out. The remaining tests feed inflate
 * damaged streams and output limits. There failure shows as an empty vector, and no partial output
 * is returned.
 */
#include "System/ZlibUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {
// Mildly compressible bytes: runs of a slowly changing value with noise.
std::vector<uint8_t> Sample(size_t size)
{
	std::vector<uint8_t> bytes(size);
	uint32_t x = 2463534242u;
	// The seed is fixed, so a given size yields the same bytes on each run. The base value is i /
	// 64 cut to a byte: index 130 starts from 2, and the values repeat after 256 * 64 = 16384
	// bytes. Noise is added when the low three bits of x are zero.
	for (size_t i = 0; i < size; ++i) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		bytes[i] = static_cast<uint8_t>((i / 64) + ((x & 0x7) == 0 ? x >> 24 : 0));
	}
	return bytes;
}

std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& bytes)
{
	// compressBound gives the worst-case size. compress then replaces size with the length really
	// written, and the resize below trims the buffer to it.
	uLongf size = compressBound(bytes.size());
	std::vector<uint8_t> out(size);
	EXPECT_EQ(compress(out.data(), &size, bytes.data(), bytes.size()), Z_OK);
	out.resize(size);
	return out;
}

std::vector<uint8_t> ZlibUncompress(const std::vector<uint8_t>& compressed, size_t expectedSize)
{
	// The spare byte gives the buffer storage even for an expected size of 0, and it lets output
	// that is one byte too long show up in the comparison.
	std::vector<uint8_t> out(expectedSize + 1);
	uLongf size = out.size();
	EXPECT_EQ(uncompress(out.data(), &size, compressed.data(), compressed.size()), Z_OK);
	out.resize(size);
	return out;
}
} // namespace

TEST(ZlibUtil, DeflateOutputIsAZlibStream)
{
	const size_t sizes[] = {0, 1, 1000, 300 * 1024};
	for (const size_t size : sizes) {
		SCOPED_TRACE(size);
		const auto original = Sample(size);
		const auto compressed = zlib::deflate(original);
		// Holds for size 0 as well: a zlib stream has a header and a checksum even without data.
		ASSERT_FALSE(compressed.empty());
		EXPECT_EQ(ZlibUncompress(compressed, size), original);
	}
}

// An empty result also means failure, so a size of 0 could not tell success from an error here.
TEST(ZlibUtil, InflateReadsZlibStreamsOfAnySize)
{
	// 256 KiB is the first output buffer; the larger sizes need it to grow.
	const size_t sizes[] = {1, 1000, 256 * 1024, 256 * 1024 + 1, 3 * 1024 * 1024 + 5};
	for (const size_t size : sizes) {
		SCOPED_TRACE(size);
		const auto original = Sample(size);
		EXPECT_EQ(zlib::inflate(ZlibCompress(original)), original);
	}
}

TEST(ZlibUtil, InflateRejectsDamagedInput)
{
	const auto compressed = ZlibCompress(Sample(5000));
	// A zlib stream ends in a four-byte checksum, so cutting ten bytes also removes compressed
	// data. Flipping a bit in the last byte damages only the checksum: the data still decodes, but
	// the result must be dropped.
	std::vector<uint8_t> truncated(compressed.begin(), compressed.end() - 10);
	std::vector<uint8_t> badChecksum = compressed;
	badChecksum.back() ^= 0x01;
	const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};

	EXPECT_TRUE(zlib::inflate(truncated).empty());
	EXPECT_TRUE(zlib::inflate(badChecksum).empty());
	EXPECT_TRUE(zlib::inflate(garbage).empty());
	EXPECT_TRUE(zlib::inflate(std::vector<uint8_t>{}).empty());
}

TEST(ZlibUtil, InflateStopsAtTheOutputLimit)
{
	const auto original = Sample(10000);
	const auto compressed = ZlibCompress(original);
	// The limit is inclusive: exactly 10000 bytes pass, while a limit of 9999 gives nothing
	// instead of a shortened result.
	EXPECT_EQ(zlib::inflate(compressed, original.size()), original);
	EXPECT_TRUE(zlib::inflate(compressed, original.size() - 1).empty());
	EXPECT_TRUE(zlib::inflate(compressed.data(), compressed.size(), 100).empty());
}

TEST(ZlibUtil, InflateRefusesABombPastTheDefaultLimit)
{
	// Zeros compress about a thousand to one: a small message that would
	// otherwise demand more memory than any legitimate payload.
	const std::vector<uint8_t> zeros(zlib::DefaultInflateLimitBytes + 1, 0);
	const auto bomb = ZlibCompress(zeros);
	// Below 1 MiB the compressed message is itself small, so the refusal must come from counting
	// the output, which is one byte over the limit.
	ASSERT_LT(bomb.size(), 1u << 20);
	EXPECT_TRUE(zlib::inflate(bomb).empty());
}
