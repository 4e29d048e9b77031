/*
 * Tests the SHA-512 functions from three sides: digests against known values, the hex text form in
 * both directions, and the block compression on its own. The expected digests belong to inputs
 * that Pattern regenerates from a size, so the generator and the table only make sense together.
 * The hex tests build on dump_digest and read_digest being inverses, and the last test rebuilds
 * the padding by hand to tie dm_compress to calc_digest.
 */
#include "System/Sync/SHA512.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {
// The same xorshift byte stream was written to files and hashed with the
// system's sha512sum to obtain the expected digests below.
std::vector<uint8_t> Pattern(size_t size)
{
	std::vector<uint8_t> bytes(size);
	// The state starts nonzero and xorshift then never reaches zero. Changing the seed, a shift or
	// the order of the shifts changes the bytes and makes the table below useless. Each step
	// contributes its low byte.
	uint32_t x = 0x9E3779B9u;
	for (auto& b : bytes) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		b = static_cast<uint8_t>(x);
	}
	return bytes;
}

struct KnownDigest {
	size_t size;
	const char* hex;
};

// Sizes around the padding limits: 111 bytes still fit the length field into
// one block, 112 need a second; 128 is exactly one block.
const KnownDigest knownDigests[] = {
    {0, "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a"
        "81a538327af927da3e"},
    {1, "b275c2d0e39bd0de204a30a3dd11bb446fade7fb7b7fe27a19cd4854bc97d7b4091b9186e88f49bf1def813d8cab44623a41dfe96866e7"
        "6a90700ba46152ca7b"},
    {111, "50ed1f8bdad749a3e183d1ce87d9439b8c6fced6c5bfac1a4fb178c04b35a4d6e1ec1aa80e0796dd8d909821c0b3763fa168bf9a5d49"
          "58f50c13ab2d0ee5115c"},
    {112, "ad95e550ff062a5862eb7df2ef52646e1440e80a9a086fb8d821744a58873d0b856c164999120f02ff2621cd539f249e433d17616acf"
          "0e591c84248163ae0790"},
    {127, "b27e0f8a40ee9c075d940fabcc5ec7e679715a6c355e7bc4127b65b45cb3575f1d10fea7d224adc4e33d405d42b7d74da2508df22c59"
          "edae05b77f6d6ac9f182"},
    {128, "8a0db3a79c04e1678ef4d50eeef6c6328c37200251187f018c1963d825e4cb0ad998c53f5aa3f3c849c54d80bcbcf24b18fad446dedd"
          "e6a3d5e600d4b36f72da"},
    {129, "ec2d374686b44aefbf59851611d082eca737649a0e8d3202ee8ce4e1fdb5228c8239b083e2bbd5b105af5e81356717649b9bc8f4c3ee"
          "d7f7b7534658ec90e996"},
    {239, "49f7159a893ff33593f91b3fda7c180a69047205bf1eae434996ddfe5605f1daaecc15b0880426da5b804328bbe0dd625760d8756ba8"
          "2d4314781e51d6ebbdb4"},
    {240, "a4a345d09253c93801bf338b56b1ad211eff70e3f493ae2f074e6cd8177cf11085a3e5300e2dd781a0d5e90c55edea115a283477ac19"
          "8a32645c4bea72fbdedd"},
    {255, "c773854ec2bf4268fd6e9bde10e3b80c3d2ed49f63d09d60be2fc938da795abf5b30e4744247a4a812c54b04aa801bc44b870f0aa645"
          "0897941f2fcc9eb52505"},
    {256, "532c8c0c51442215e159968668d637f5b31bad7eb82c1bb00c989f5c913bdc6c81e8ecbade379059d7535097f26f3a542e6f0d791b9c"
          "f5e6996be5ace7b2bd5e"},
    {(3u << 20) + 17, "c121567378b6c010353fa203a29a2386ad3b3dec748fb57a7b081ed113c9ca8dc14071b83adc150917d005719ad85614"
                      "a92c3d477a750547082fa5cc398ff57d"},
};

const std::string abcHex = "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3f"
                           "eebbd454d4423643ce80e2a9ac94fa54ca49f";

std::string ToUpper(std::string text)
{
	// The parameter is unsigned char because std::toupper is undefined for negative values other
	// than EOF. Digits pass through unchanged.
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
	return text;
}
} // namespace

TEST(SHA512, DigestsMatchTheSystemTool)
{
	for (const KnownDigest& known : knownDigests) {
		SCOPED_TRACE(known.size);
		const auto bytes = Pattern(known.size);
		sha512::raw_digest digest;
		sha512::calc_digest(bytes, digest);
		EXPECT_EQ(sha512::dump_digest(digest), known.hex);
	}
}

TEST(SHA512, PointerFormWritesTheSameDigest)
{
	const std::string abc = "abc";
	sha512::raw_digest digest;
	// This overload gets a bare output pointer, so the caller must supply room for the whole
	// digest. The length is 3, without the terminating null.
	sha512::calc_digest(reinterpret_cast<const uint8_t*>(abc.data()), abc.size(), digest.data());
	EXPECT_EQ(sha512::dump_digest(digest), abcHex);
}

TEST(SHA512, HexFormIsLowerCaseAndReadsBack)
{
	sha512::raw_digest digest;
	// The factor is odd, so all 64 bytes differ. The first is 11, or 0x0B, which would expose a
	// conversion that drops leading zero digits.
	for (size_t i = 0; i < digest.size(); ++i)
		digest[i] = static_cast<uint8_t>(i * 37 + 11);

	sha512::hex_digest buffer;
	sha512::dump_digest(digest, buffer);
	const std::string text = sha512::dump_digest(digest);
	ASSERT_EQ(text.size(), sha512::HEX_LEN);
	// Building a string from data() stops at the first null, so this also requires dump_digest to
	// terminate the buffer after the HEX_LEN digits.
	EXPECT_EQ(std::string(buffer.data()), text);
	EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);

	EXPECT_EQ(sha512::read_digest(text), digest);
	EXPECT_EQ(sha512::read_digest(ToUpper(text)), digest);
	sha512::raw_digest fromBuffer{};
	sha512::read_digest(buffer, fromBuffer);
	EXPECT_EQ(fromBuffer, digest);
}

TEST(SHA512, ReadDigestOfWrongLengthGivesTheNullDigest)
{
	struct Case {
		std::string text;
		const char* why;
	};
	const Case cases[] = {
	    {"", "empty"},
	    {abcHex.substr(0, 127), "one character short"},
	    {abcHex + "0", "one character too many"},
	    {abcHex.substr(0, 64), "half a digest"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		sha512::raw_digest out;
		// The filler shows that read_digest really writes the null digest on a bad length; an
		// output left untouched would still hold 0xAB.
		out.fill(0xAB);
		sha512::read_digest(c.text, out);
		EXPECT_EQ(out, sha512::NULL_RAW_DIGEST);
	}
}

TEST(SHA512, NonHexCharactersReadAsZeroNibbles)
{
	// Two characters make one byte, high nibble first. "gf" reads as 0x0F, "f " as 0xF0, and the
	// untouched third pair as 0xFF, so a bad character costs only its own nibble.
	std::string text(sha512::HEX_LEN, 'f');
	text[0] = 'g';
	text[3] = ' ';
	const sha512::raw_digest digest = sha512::read_digest(text);
	EXPECT_EQ(digest[0], 0x0F);
	EXPECT_EQ(digest[1], 0xF0);
	EXPECT_EQ(digest[2], 0xFF);
}

TEST(SHA512, UnitTestComparesAgainstTheExpectedText)
{
	EXPECT_TRUE(sha512::unit_test("abc", abcHex.c_str()));
	EXPECT_TRUE(sha512::unit_test("abc", ToUpper(abcHex).c_str()));
	EXPECT_FALSE(sha512::unit_test("abd", abcHex.c_str()));
	// Without its first character the text has 127 digits, which must count as a mismatch.
	EXPECT_FALSE(sha512::unit_test("abc", abcHex.substr(1).c_str()));
}

TEST(SHA512, CompressingWholeBlocksFollowsTheDigest)
{
	// 200 bytes padded by hand (message, 0x80, zeros, bit length) fill two
	// blocks; compressing them from the initial state must give the digest.
	const auto bytes = Pattern(200);
	// The zero initialiser supplies the padding and the upper bytes of the 16-byte length field.
	// 200 + 1 + 16 = 217 bytes exceed one block of 128 but fit into two.
	uint8_t blocks[2 * sha512::BLOCK_LEN] = {};
	std::copy(bytes.begin(), bytes.end(), blocks);
	blocks[200] = 0x80;
	// The length is counted in bits and stored big-endian: 200 * 8 = 1600 = 0x0640, so the last
	// two bytes are 0x06 and 0x40.
	blocks[sizeof(blocks) - 2] = (200 * 8) >> 8;
	blocks[sizeof(blocks) - 1] = (200 * 8) & 0xFF;

	uint64_t state[8];
	// dm_compress updates the state in place, so it works on a copy of the initial constants.
	std::copy(sha512::STATE_CONSTS.begin(), sha512::STATE_CONSTS.end(), state);
	sha512::dm_compress(state, blocks, sizeof(blocks));

	sha512::raw_digest expected;
	sha512::calc_digest(bytes, expected);
	// Each state word supplies eight digest bytes, most significant first: b = 0 shifts by 56 and
	// b = 7 by 0.
	for (size_t j = 0; j < 8; ++j) {
		for (size_t b = 0; b < 8; ++b)
			EXPECT_EQ(static_cast<uint8_t>(state[j] >> (56 - 8 * b)), expected[8 * j + b]);
	}
}
