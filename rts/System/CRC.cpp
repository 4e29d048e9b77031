#include "System/CRC.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {
constexpr uint32_t Polynomial = 0xEDB88320u;
constexpr size_t SliceBytes = 16;

using SliceTables = std::array<std::array<uint32_t, 256>, SliceBytes>;

// Table k advances a byte through k further zero bytes, so sixteen input bytes
// can be folded in with independent lookups instead of one dependent chain.
constexpr SliceTables MakeTables()
{
	SliceTables tables{};
	for (uint32_t i = 0; i < 256; ++i) {
		uint32_t c = i;
		for (int bit = 0; bit < 8; ++bit)
			c = (c & 1u) ? (c >> 1) ^ Polynomial : (c >> 1);
		tables[0][i] = c;
	}
	for (size_t k = 1; k < SliceBytes; ++k) {
		for (size_t i = 0; i < 256; ++i) {
			const uint32_t prev = tables[k - 1][i];
			tables[k][i] = (prev >> 8) ^ tables[0][prev & 0xFFu];
		}
	}
	return tables;
}

constexpr SliceTables Tables = MakeTables();

// The tables are built at compile time; the flag only keeps the promise that
// InitTable reports whether anyone prepared the checksum code before.
std::atomic<bool> tableReady{false};

inline uint32_t UpdateBytes(uint32_t crc, const uint8_t* p, size_t size)
{
	for (size_t i = 0; i < size; ++i)
		crc = Tables[0][(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
	return crc;
}

// The eight bytes of v, the first of them still to pass through first + 7
// further bytes, the last through first.
inline uint32_t Slice8(uint64_t v, size_t first)
{
	return Tables[first + 7][v & 0xFF] ^ Tables[first + 6][(v >> 8) & 0xFF] ^ Tables[first + 5][(v >> 16) & 0xFF] ^
	       Tables[first + 4][(v >> 24) & 0xFF] ^ Tables[first + 3][(v >> 32) & 0xFF] ^
	       Tables[first + 2][(v >> 40) & 0xFF] ^ Tables[first + 1][(v >> 48) & 0xFF] ^ Tables[first + 0][v >> 56];
}

uint32_t UpdateSliced(uint32_t crc, const uint8_t* p, size_t size)
{
	if constexpr (std::endian::native != std::endian::little)
		return UpdateBytes(crc, p, size);

	for (; size >= SliceBytes; size -= SliceBytes, p += SliceBytes) {
		uint64_t lo;
		uint64_t hi;
		std::memcpy(&lo, p, sizeof(lo));
		std::memcpy(&hi, p + sizeof(lo), sizeof(hi));
		lo ^= crc;
		crc = Slice8(lo, 8) ^ Slice8(hi, 0);
	}
	return UpdateBytes(crc, p, size);
}

#if defined(__x86_64__)
// Folding constants x^e mod P in the bit-reflected order the carry-less
// multiplier works in (shifted left by one because the product of two
// reflected operands comes out one bit low).
constexpr uint64_t FoldConstant(int e)
{
	uint64_t r = 1;
	for (int i = 0; i < e; ++i) {
		r <<= 1;
		if (r & (uint64_t(1) << 32))
			r ^= 0x104C11DB7ull;
	}
	uint64_t reflected = 0;
	for (int bit = 0; bit < 32; ++bit)
		reflected |= ((r >> bit) & 1u) << (31 - bit);
	return reflected << 1;
}

constexpr uint64_t Fold512Low = FoldConstant(4 * 128 + 32);
constexpr uint64_t Fold512High = FoldConstant(4 * 128 - 32);
constexpr uint64_t Fold128Low = FoldConstant(128 + 32);
constexpr uint64_t Fold128High = FoldConstant(128 - 32);
constexpr uint64_t Fold64 = FoldConstant(64);
// Barrett reduction: the reflected polynomial (33 bits) and floor(x^64 / P).
constexpr uint64_t PolyReflected = 0x1DB710641ull;
constexpr uint64_t BarrettMu = 0x1F7011641ull;

bool HasCarrylessMultiply()
{
	unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
	return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) != 0;
}

const bool hasClmul = HasCarrylessMultiply();

[[gnu::target("pclmul")]] inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
	const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
	const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
	return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

inline __m128i Load(const uint8_t* p)
{
	return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds four 16-byte lanes forward by 64 bytes at a time, then the lanes into
// one, then 128 bits down to the 32-bit remainder. Needs size >= 64 and takes
// the bytes up to the last multiple of 16; the caller feeds the rest.
[[gnu::target("pclmul")]] uint32_t UpdateClmul(uint32_t crc, const uint8_t* p, size_t size)
{
	__m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
	__m128i x1 = Load(p + 16);
	__m128i x2 = Load(p + 32);
	__m128i x3 = Load(p + 48);
	p += 64;
	size -= 64;

	const __m128i k512 = _mm_set_epi64x(Fold512High, Fold512Low);
	for (; size >= 64; size -= 64, p += 64) {
		x0 = Fold(x0, k512, Load(p));
		x1 = Fold(x1, k512, Load(p + 16));
		x2 = Fold(x2, k512, Load(p + 32));
		x3 = Fold(x3, k512, Load(p + 48));
	}

	const __m128i k128 = _mm_set_epi64x(Fold128High, Fold128Low);
	x0 = Fold(x0, k128, x1);
	x0 = Fold(x0, k128, x2);
	x0 = Fold(x0, k128, x3);
	for (; size >= 16; size -= 16, p += 16)
		x0 = Fold(x0, k128, Load(p));

	const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
	x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, k128, 0x10), _mm_srli_si128(x0, 8));
	const __m128i k64 = _mm_set_epi64x(0, Fold64);
	x0 = _mm_xor_si128(_mm_srli_si128(x0, 4), _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), k64, 0x00));

	const __m128i barrett = _mm_set_epi64x(BarrettMu, PolyReflected);
	__m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), barrett, 0x10);
	t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
	x0 = _mm_xor_si128(x0, t);
	return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x0, 4)));
}
#endif

uint32_t UpdateCrc(uint32_t crc, const uint8_t* p, size_t size)
{
#if defined(__x86_64__)
	// hasClmul reads false until this unit's static initialisers ran; the
	// tables give the same result meanwhile.
	if (hasClmul && size >= 64) {
		const size_t folded = size & ~size_t(15);
		crc = UpdateClmul(crc, p, folded);
		p += folded;
		size -= folded;
	}
#endif
	return UpdateSliced(crc, p, size);
}
} // namespace

CRC::CRC()
{
	InitTable();
}

bool CRC::InitTable()
{
	return tableReady.exchange(true);
}

CRC& CRC::Update(const void* data, size_t size)
{
	crc = UpdateCrc(crc, static_cast<const uint8_t*>(data), size);
	return *this;
}

CRC& CRC::Update(uint32_t value)
{
	const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
	                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
	return Update(bytes, sizeof(bytes));
}

uint32_t CRC::CalcDigest(const void* data, size_t size)
{
	InitTable();
	return ~UpdateCrc(0xFFFFFFFFu, static_cast<const uint8_t*>(data), size);
}
