// The seeded 64-bit XXH3 of inputs of up to 16 bytes, written out so that the
// sync checksum's single values (4, 8 and 12 bytes, and headings of 2) hash inline
// with their length folded at compile time. The values are the xxHash library's,
// bit for bit (the sync checker's test compares them). Stateless; any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace SyncHash {
static_assert(std::endian::native == std::endian::little, "the short hashes read their input as little-endian words");

/// Words of XXH3's default secret at byte offsets 8 to 48, as the short inputs use them.
inline constexpr uint64_t Secret8 = 0x1CAD21F72C81017Cull;
inline constexpr uint64_t Secret16 = 0xDB979083E96DD4DEull;
inline constexpr uint64_t Secret24 = 0x1F67B3B7A4A44072ull;
inline constexpr uint64_t Secret32 = 0x78E5C0CC4EE679CBull;
inline constexpr uint64_t Secret40 = 0x2172FFCC7DD05A82ull;
inline constexpr uint64_t Secret48 = 0x8E2443F7744608B8ull;

/// 4 to 8 bytes: `first` is the input's first 4-byte word, `last` its last one.
constexpr uint64_t Hash4To8(uint32_t first, uint32_t last, uint64_t len, uint64_t seed)
{
	seed ^= static_cast<uint64_t>(__builtin_bswap32(static_cast<uint32_t>(seed))) << 32;
	const uint64_t bitflip = (Secret8 ^ Secret16) - seed;
	const uint64_t input = last + (static_cast<uint64_t>(first) << 32);
	uint64_t h = input ^ bitflip;
	h ^= std::rotl(h, 49) ^ std::rotl(h, 24);
	h *= 0x9FB21C651E98DF25ull;
	h ^= (h >> 35) + len;
	h *= 0x9FB21C651E98DF25ull;
	return h ^ (h >> 28);
}

/// Hash4To8 of one 4-byte value seeded with a 32-bit checksum, the sync chain's commonest
/// step, with the same bits: the chain runs through the seed alone, so its path is kept short.
/// A 32-bit seed's upper half is its bytes reversed, which makes the whole seed word the seed
/// plus its 64-bit byte swap; and the first mixing step is linear over xor, so the value's
/// share of it is mixed apart from the seed's, off the chain.
inline uint64_t Hash4Seed32(uint32_t value, uint32_t seed)
{
	const uint64_t input = value + (static_cast<uint64_t>(value) << 32);
	const uint64_t mixedInput = input ^ std::rotl(input, 49) ^ std::rotl(input, 24);
	// The empty statements make their operands opaque to the compiler, which would otherwise
	// fold the two subtractions back into one after an or, and order the xors so that those
	// waiting for the seed come first: each adds a step to the chain.
	uint64_t keyLessSeed = (Secret8 ^ Secret16) - seed;
	asm("" : "+r"(keyLessSeed));
	const uint64_t bitflip = keyLessSeed - __builtin_bswap64(static_cast<uint64_t>(seed));
	uint64_t keyed = mixedInput ^ bitflip;
	asm("" : "+r"(keyed));
	uint64_t h = keyed ^ std::rotl(bitflip, 49) ^ std::rotl(bitflip, 24);
	h *= 0x9FB21C651E98DF25ull;
	h ^= (h >> 35) + 4;
	h *= 0x9FB21C651E98DF25ull;
	return h ^ (h >> 28);
}

/// Words of XXH3's default secret that inputs of up to 3 bytes use: bytes 0 to 8, and 56 to 72.
inline constexpr uint32_t Secret0 = 0x396CFEB8u;
inline constexpr uint32_t Secret4 = 0xBE4BA423u;
inline constexpr uint64_t Secret56 = 0x4C263A81E69035E0ull;
inline constexpr uint64_t Secret64 = 0xCB00C391BB52283Cull;

constexpr uint64_t Avalanche64(uint64_t h)
{
	h ^= h >> 33;
	h *= 0xC2B2AE3D27D4EB4Full;
	h ^= h >> 29;
	h *= 0x165667B19E3779F9ull;
	return h ^ (h >> 32);
}

/// 0 to 3 bytes (a heading, a flag, nothing): the short paths the sync checker feeds without
/// a call into the library.
inline uint64_t Tiny(const void* data, uint32_t size, uint64_t seed)
{
	if (size == 0)
		return Avalanche64(seed ^ (Secret56 ^ Secret64));
	const auto* bytes = static_cast<const unsigned char*>(data);
	const uint32_t combined = (static_cast<uint32_t>(bytes[0]) << 16) |
	                          (static_cast<uint32_t>(bytes[size >> 1]) << 24) | static_cast<uint32_t>(bytes[size - 1]) |
	                          (size << 8);
	return Avalanche64(combined ^ (static_cast<uint64_t>(Secret0 ^ Secret4) + seed));
}

/// 9 to 16 bytes: `first` is the input's first 8-byte word, `last` its last one.
constexpr uint64_t Hash9To16(uint64_t first, uint64_t last, uint64_t len, uint64_t seed)
{
	const uint64_t lo = first ^ ((Secret24 ^ Secret32) + seed);
	const uint64_t hi = last ^ ((Secret40 ^ Secret48) - seed);
	const unsigned __int128 product = static_cast<unsigned __int128>(lo) * hi;
	uint64_t h =
	    len + __builtin_bswap64(lo) + hi + (static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64));
	h ^= h >> 37;
	h *= 0x165667919E3779F9ull;
	return h ^ (h >> 32);
}

/// The hash of size bytes at data, for 4 <= size <= 16.
inline uint64_t Short(const void* data, uint32_t size, uint64_t seed)
{
	const auto* bytes = static_cast<const unsigned char*>(data);
	if (size <= 8) {
		uint32_t first;
		uint32_t last;
		std::memcpy(&first, bytes, sizeof(first));
		std::memcpy(&last, bytes + size - sizeof(last), sizeof(last));
		return Hash4To8(first, last, size, seed);
	}
	uint64_t first;
	uint64_t last;
	std::memcpy(&first, bytes, sizeof(first));
	std::memcpy(&last, bytes + size - sizeof(last), sizeof(last));
	return Hash9To16(first, last, size, seed);
}
} // namespace SyncHash
