#include "System/CRC.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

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
	crc = UpdateSliced(crc, static_cast<const uint8_t*>(data), size);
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
	return ~UpdateSliced(0xFFFFFFFFu, static_cast<const uint8_t*>(data), size);
}
