/*
 * Computes SHA-512 digests and converts them to and from hexadecimal text. calc_digest feeds the
 * whole blocks of the input to dm_compress, then one or two padded blocks built on the stack, and
 * writes the state out in big-endian order. dm_compress picks between two builds of the same
 * scalar code by what the processor supports. The whole message must be in memory at once, since
 * no state is kept between calls.
 */
#include "System/Sync/SHA512.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {
constexpr std::array<uint64_t, 8> InitialState = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};

constexpr std::array<uint64_t, 80> RoundConsts = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull, 0x3956c25bf348b538ull,
    0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull, 0xd807aa98a3030242ull, 0x12835b0145706fbeull,
    0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull, 0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull,
    0xc19bf174cf692694ull, 0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull, 0x983e5152ee66dfabull,
    0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull, 0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull,
    0x06ca6351e003826full, 0x142929670a0e6e70ull, 0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull,
    0x53380d139d95b3dfull, 0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull, 0xd192e819d6ef5218ull,
    0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull, 0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull,
    0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull, 0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull,
    0x682e6ff3d6b2b8a3ull, 0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull, 0xca273eceea26619cull,
    0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull, 0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull,
    0x113f9804bef90daeull, 0x1b710b35131c471bull, 0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull,
    0x431d67c49c100d4cull, 0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};
} // namespace

namespace sha512 {
// Named copies of the internal tables; the compression itself reads the constexpr arrays above.
const std::array<uint64_t, 8> STATE_CONSTS = InitialState;
const std::array<uint64_t, 80> ROUND_CONSTS = RoundConsts;
} // namespace sha512

namespace {
using sha512::BLOCK_LEN;

// The memcpy allows p to have any alignment; the swap turns the big-endian message bytes into a
// native number.
inline uint64_t LoadBigEndian(const uint8_t* p)
{
	uint64_t v;
	std::memcpy(&v, p, sizeof(v));
	if constexpr (std::endian::native == std::endian::little)
		v = __builtin_bswap64(v);
	return v;
}

inline void StoreBigEndian(uint8_t* p, uint64_t v)
{
	if constexpr (std::endian::native == std::endian::little)
		v = __builtin_bswap64(v);
	std::memcpy(p, &v, sizeof(v));
}

// Schedule word j of the 16-word ring, for rounds 16 and later.
[[gnu::always_inline]] inline uint64_t Expand(uint64_t* w, int j)
{
	// Modulo 16, j + 14 is j - 2, j + 1 is j - 15 and j + 9 is j - 7. Slot j still holds the word
	// from 16 rounds ago, so the += below turns it into the new one. Round 16, with j = 0, reads
	// slots 14, 1, 9 and 0. Each word must be expanded once and in ascending order, because the
	// old one is overwritten.
	const uint64_t w2 = w[(j + 14) & 15];
	const uint64_t w15 = w[(j + 1) & 15];
	const uint64_t s1 = std::rotr(w2, 19) ^ std::rotr(w2, 61) ^ (w2 >> 6);
	const uint64_t s0 = std::rotr(w15, 1) ^ std::rotr(w15, 8) ^ (w15 >> 7);
	return w[j & 15] += s1 + w[(j + 9) & 15] + s0;
}

// One round; the caller rotates the roles of the eight working variables
// instead of moving their values, so only d and h change here. The additions
// that wait for e come last, which shortens the chain from round to round.
[[gnu::always_inline]] inline void Round(uint64_t a, uint64_t b, uint64_t c, uint64_t& d, uint64_t e, uint64_t f,
                                         uint64_t g, uint64_t& h, uint64_t kw)
{
	h += kw;
	// Takes the bits of f where e has a 1 and those of g where it has a 0.
	h += g ^ (e & (f ^ g));
	h += std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);
	// d must receive h before the next line adds the terms from a; those belong only to the new a,
	// which is left in h.
	d += h;
	// The last part is the bitwise majority of a, b and c.
	h += (std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39)) + ((a & b) | (c & (a | b)));
}

// Rounds 0 to 15 use the loaded words as they are; later ones replace each word in the ring just
// before its use.
template <bool Expanding> [[gnu::always_inline]] inline uint64_t Word(uint64_t* w, int j)
{
	if constexpr (Expanding)
		return Expand(w, j);
	return w[j];
}

template <bool Expanding>
[[gnu::always_inline]] inline void SixteenRounds(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d, uint64_t& e,
                                                 uint64_t& f, uint64_t& g, uint64_t& h, uint64_t* w, const uint64_t* k)
{
#pragma GCC unroll 2
	// Each call shifts the arguments by one place: the new a was left in h, so the next round
	// passes h first. After eight rounds each variable is back in its own role, which lets the
	// body repeat and the next group start with the same order.
	for (int j = 0; j < 16; j += 8) {
		Round(a, b, c, d, e, f, g, h, k[j + 0] + Word<Expanding>(w, j + 0));
		Round(h, a, b, c, d, e, f, g, k[j + 1] + Word<Expanding>(w, j + 1));
		Round(g, h, a, b, c, d, e, f, k[j + 2] + Word<Expanding>(w, j + 2));
		Round(f, g, h, a, b, c, d, e, k[j + 3] + Word<Expanding>(w, j + 3));
		Round(e, f, g, h, a, b, c, d, k[j + 4] + Word<Expanding>(w, j + 4));
		Round(d, e, f, g, h, a, b, c, k[j + 5] + Word<Expanding>(w, j + 5));
		Round(c, d, e, f, g, h, a, b, k[j + 6] + Word<Expanding>(w, j + 6));
		Round(b, c, d, e, f, g, h, a, k[j + 7] + Word<Expanding>(w, j + 7));
	}
}

// Forced inlining compiles this body separately into each caller, so the BMI2 caller gets it with
// its own instruction set. A remainder shorter than a block is ignored; padding is the job of
// calc_digest.
[[gnu::always_inline]] inline void CompressBlocksScalar(uint64_t state[8], const uint8_t* p, size_t size)
{
	for (; size >= BLOCK_LEN; size -= BLOCK_LEN, p += BLOCK_LEN) {
		uint64_t w[16];
#pragma GCC unroll 16
		for (int j = 0; j < 16; ++j)
			w[j] = LoadBigEndian(p + 8 * j);

		uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
		uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
		SixteenRounds<false>(a, b, c, d, e, f, g, h, w, &RoundConsts[0]);
#pragma GCC unroll 4
		// The ring w carries the last 16 words from group to group, so only the constants move on;
		// j can restart at 0 because slots matter modulo 16.
		for (int r = 16; r < 80; r += 16)
			SixteenRounds<true>(a, b, c, d, e, f, g, h, w, &RoundConsts[r]);
		// The working variables are added to the state the block started with, and the sum is the
		// starting state for the next block.
		state[0] += a;
		state[1] += b;
		state[2] += c;
		state[3] += d;
		state[4] += e;
		state[5] += f;
		state[6] += g;
		state[7] += h;
	}
}

void CompressBlocksPortable(uint64_t state[8], const uint8_t* p, size_t size)
{
	CompressBlocksScalar(state, p, size);
}

#if defined(__x86_64__)
// The same code with non-destructive rotates, which spares a copy per rotate.
[[gnu::target("bmi2")]] void CompressBlocksBmi2(uint64_t state[8], const uint8_t* p, size_t size)
{
	CompressBlocksScalar(state, p, size);
}

// Must be true before CompressBlocksBmi2 runs, as a processor without BMI2 cannot execute its
// instructions. The query returns 0 when leaf 7 does not exist, and then ebx is not consulted.
bool HasBmi2()
{
	unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
	return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_BMI2) != 0;
}
#endif

// Accepts both letter cases. Any other character yields 0 with no sign of an error.
inline uint8_t HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return static_cast<uint8_t>(c - '0');
	if (c >= 'a' && c <= 'f')
		return static_cast<uint8_t>(c - 'a' + 10);
	if (c >= 'A' && c <= 'F')
		return static_cast<uint8_t>(c - 'A' + 10);
	return 0;
}

// Reads two characters per byte, high half first: "4f" becomes 4 * 16 + 15 = 79. The text must
// hold 2 * SHA_LEN characters, as no length is checked here.
void ReadHex(const char* text, sha512::raw_digest& out)
{
	for (size_t i = 0; i < sha512::SHA_LEN; ++i)
		out[i] = static_cast<uint8_t>((HexValue(text[2 * i]) << 4) | HexValue(text[2 * i + 1]));
}
} // namespace

namespace sha512 {
void dm_compress(uint64_t state[8], const uint8_t* blocks, size_t size)
{
#if defined(__x86_64__)
	// The processor is queried on the first call only; initialisation of a local static is
	// thread-safe.
	static const bool hasBmi2 = HasBmi2();
	if (hasBmi2) {
		CompressBlocksBmi2(state, blocks, size);
		return;
	}
#endif
	CompressBlocksPortable(state, blocks, size);
}

void calc_digest(const uint8_t* data, size_t size, uint8_t* out)
{
	uint64_t state[8];
	std::memcpy(state, InitialState.data(), sizeof(state));

	// For 200 bytes with 128-byte blocks, 128 are compressed straight from the input and 72 go
	// through the tail.
	const size_t whole = size - size % BLOCK_LEN;
	dm_compress(state, data, whole);

	uint8_t tail[BLOCK_LEN] = {};
	const size_t rest = size - whole;
	// The guard keeps memcpy from being called with the null pointer that an empty vector may
	// give.
	if (rest > 0)
		std::memcpy(tail, data + whole, rest);
	// rest is below BLOCK_LEN, so the marker byte always fits. The zeros behind it come from the
	// initialiser.
	tail[rest] = 0x80;
	// The 128-bit length field needs the last 16 bytes of a block.
	if (BLOCK_LEN - (rest + 1) < 16) {
		// With 111 bytes left, marker and length just fill the block; with 112 only 15 bytes
		// remain, so this block goes out without a length and a zeroed one follows.
		dm_compress(state, tail, BLOCK_LEN);
		std::memset(tail, 0, sizeof(tail));
	}
	// The length is stored in bits, size * 8 as a 128-bit number: the shift by 3 below loses the
	// top three bits of size, and these are what the shift by 61 saves. For 3 bytes the halves are
	// 0 and 24.
	const uint64_t bitsHigh = static_cast<uint64_t>(size) >> 61;
	StoreBigEndian(tail + BLOCK_LEN - 16, bitsHigh);
	StoreBigEndian(tail + BLOCK_LEN - 8, static_cast<uint64_t>(size) << 3);
	dm_compress(state, tail, BLOCK_LEN);

	for (size_t j = 0; j < 8; ++j)
		StoreBigEndian(out + 8 * j, state[j]);
}

void calc_digest(const std::vector<uint8_t>& bytes, raw_digest& out)
{
	calc_digest(bytes.data(), bytes.size(), out.data());
}

// Writes lower-case digits, high half first, and a terminator, so out holds HEX_LEN + 1
// characters.
void dump_digest(const raw_digest& digest, hex_digest& out)
{
	constexpr char Digits[] = "0123456789abcdef";
	for (size_t i = 0; i < SHA_LEN; ++i) {
		out[2 * i] = Digits[digest[i] >> 4];
		out[2 * i + 1] = Digits[digest[i] & 0xF];
	}
	out[HEX_LEN] = '\0';
}

std::string dump_digest(const raw_digest& digest)
{
	hex_digest text;
	dump_digest(digest, text);
	// The explicit length leaves the terminator out of the string.
	return std::string(text.data(), HEX_LEN);
}

void read_digest(std::string_view text, raw_digest& out)
{
	// ReadHex does not check bounds, so text of another length must stop here; it gives
	// NULL_RAW_DIGEST.
	if (text.size() != HEX_LEN) {
		out = NULL_RAW_DIGEST;
		return;
	}
	ReadHex(text.data(), out);
}

raw_digest read_digest(std::string_view text)
{
	raw_digest out;
	read_digest(text, out);
	return out;
}

// No length test is needed, because the array type fixes the size.
void read_digest(const hex_digest& text, raw_digest& out)
{
	ReadHex(text.data(), out);
}

// The input ends at its first zero byte, so binary data with zeros cannot be tested this way. The
// comparison is on raw bytes, so expected may use either letter case.
bool unit_test(const char* input, const char* expected)
{
	raw_digest actual;
	calc_digest(reinterpret_cast<const uint8_t*>(input), std::strlen(input), actual.data());
	return actual == read_digest(std::string_view(expected));
}
} // namespace sha512
