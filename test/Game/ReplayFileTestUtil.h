// Reading the replays the engine writes, for tests: the inflated bytes of a
// replay file, its little-endian header fields, where each record's message
// lies, and the closing record (winners and the teams' statistics rows).
// Plain functions; any thread.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace replay_file {
constexpr size_t HeaderBytes = 352;
constexpr size_t ScriptBytesOffset = 304;
constexpr size_t StreamBytesOffset = 308;
constexpr size_t GameSecondsOffset = 312;
constexpr size_t PlayerCountOffset = 320;
constexpr size_t PlayerStatsBytesOffset = 324;
constexpr size_t TeamCountOffset = 332;
constexpr size_t WinnerBytesOffset = 348;
constexpr size_t RecordHeadBytes = 8;
constexpr size_t TeamStatRecordBytes = 80;
/// Offsets in a team statistics row (after the frame and twelve resource figures).
constexpr size_t UnitsDiedOffset = 56;
constexpr size_t UnitsKilledOffset = 76;

/// The whole inflated stream; empty when the file cannot be read.
inline std::string Inflate(const std::string& path)
{
	std::string bytes;
	gzFile in = gzopen(path.c_str(), "rb");
	if (in == nullptr)
		return bytes;
	char buffer[65536];
	for (int n = gzread(in, buffer, sizeof(buffer)); n > 0; n = gzread(in, buffer, sizeof(buffer)))
		bytes.append(buffer, static_cast<size_t>(n));
	gzclose(in);
	return bytes;
}

/// Writes the bytes as a replay file (compressed); false when it cannot.
inline bool Deflate(const std::string& path, const std::string& bytes)
{
	gzFile out = gzopen(path.c_str(), "wb9");
	if (out == nullptr)
		return false;
	const bool written = gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
	return (gzclose(out) == Z_OK) && written;
}

/// 0 past the end.
inline uint32_t LittleU32(const std::string& bytes, size_t at)
{
	if (at + 4 > bytes.size())
		return 0;
	uint32_t value = 0;
	for (int i = 3; i >= 0; --i)
		value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
	return value;
}

/// Where each record's message starts, with its length.
inline std::vector<std::pair<size_t, uint32_t>> Records(const std::string& bytes)
{
	std::vector<std::pair<size_t, uint32_t>> records;
	size_t at = HeaderBytes + LittleU32(bytes, ScriptBytesOffset);
	while (at + RecordHeadBytes <= bytes.size()) {
		const uint32_t length = LittleU32(bytes, at + 4);
		if (length == 0 || at + RecordHeadBytes + length > bytes.size())
			break;
		records.emplace_back(at + RecordHeadBytes, length);
		at += RecordHeadBytes + length;
	}
	return records;
}

/// The closing record: the winning ally teams, then player statistics, then per team a row count and the rows.
struct STrailer {
	std::vector<uint8_t> winners;
	/// Each team's statistics rows, oldest first, as raw 80-byte records.
	std::vector<std::vector<std::string>> teamRows;
};

inline STrailer Trailer(const std::string& bytes)
{
	STrailer t;
	size_t at = HeaderBytes + LittleU32(bytes, ScriptBytesOffset) + LittleU32(bytes, StreamBytesOffset);
	const uint32_t winners = LittleU32(bytes, WinnerBytesOffset);
	for (uint32_t i = 0; i < winners && at < bytes.size(); ++i)
		t.winners.push_back(static_cast<uint8_t>(bytes[at++]));
	at += LittleU32(bytes, PlayerStatsBytesOffset);
	const uint32_t teams = LittleU32(bytes, TeamCountOffset);
	std::vector<uint32_t> rows;
	for (uint32_t i = 0; i < teams; ++i, at += 4)
		rows.push_back(LittleU32(bytes, at));
	for (const uint32_t n : rows) {
		t.teamRows.emplace_back();
		for (uint32_t r = 0; r < n && at + TeamStatRecordBytes <= bytes.size(); ++r, at += TeamStatRecordBytes)
			t.teamRows.back().push_back(bytes.substr(at, TeamStatRecordBytes));
	}
	return t;
}
} // namespace replay_file
