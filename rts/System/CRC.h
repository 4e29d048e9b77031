// CRC-32 accumulator (the reflected 0xEDB88320 checksum of zip and zlib) used
// for packet, chunk and game checksums. Each CRC object belongs to its user
// and is not synchronised; the lookup tables are constant, so any thread may
// use its own object. Not part of the synced state by itself.
#pragma once

#include <cstddef>
#include <cstdint>

class CRC {
public:
	/// Starts a new checksum; marks the lookup table as ready.
	CRC();

	/// Makes sure the lookup table is ready; true when it already was.
	static bool InitTable();

	/// Feeds size bytes; returns *this for chaining.
	CRC& Update(const void* data, size_t size);
	/// Feeds the 4 bytes of value in little-endian order.
	CRC& Update(uint32_t value);

	/// The checksum of everything fed so far; feeding may continue afterwards.
	uint32_t GetDigest() const { return ~crc; }

	/// The CRC-32 of one buffer.
	static uint32_t CalcDigest(const void* data, size_t size);

private:
	uint32_t crc = 0xFFFFFFFFu;
};
