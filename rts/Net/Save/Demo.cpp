/*
 * Prepares a replay header for the file: zeroed at construction, text stored with a NUL, numbers
 * swapped only on big-endian machines.
 */
#include "Net/Save/Demo.h"

#include <algorithm>
#include <cstring>

DemoHeader::DemoHeader()
{
	// Zero-filled including every byte of the text fields: the whole struct goes to the file.
	std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

void DemoHeader::swab()
{
	if constexpr (std::endian::native == std::endian::big) {
		recordingStart = static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(recordingStart)));
		// An int32_t field added to the header must join this list, or big-endian machines would
		// write it reversed.
		for (int32_t* v : {&formatVersion, &headerBytes, &scriptBytes, &streamBytes, &gameSeconds, &wallSeconds,
		                   &playerCount, &playerStatsBytes, &playerStatRecordBytes, &teamCount, &teamStatsBytes,
		                   &teamStatRecordBytes, &teamStatPeriod, &winnerBytes})
			*v = static_cast<int32_t>(demo_bytes::ToLittle(static_cast<uint32_t>(*v)));
	}
}

bool DemoHeader::HasMagic() const
{
	return std::memcmp(magic, Magic, sizeof(magic)) == 0;
}

std::string DemoHeader::GetEngineVersion() const
{
	const char* end = std::find(engineVersion, engineVersion + sizeof(engineVersion), '\0');
	return std::string(engineVersion, end);
}

void DemoHeader::SetEngineVersion(const std::string& version)
{
	std::memset(engineVersion, 0, sizeof(engineVersion));
	// Copying at most 255 of the 256 bytes keeps the last one zero; a 300-character version loses
	// its final 45.
	std::memcpy(engineVersion, version.data(), std::min(version.size(), sizeof(engineVersion) - 1));
}
