// The replay file's layout and what the recorder and the reader share: the
// fixed 352-byte header at the start of the inflated stream, the 8-byte head
// of each packet record, and their conversion to and from the little-endian
// bytes of the file. Plain values; each object belongs to one thread. Unsynced.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

/// Process exit codes (tarnel::exitCode) of a replay that could not be written
/// whole, and of one whose playback ended at damage or at the end of a cut file.
inline constexpr int ReplayIncompleteExitCode = 1005;
inline constexpr int ReplayDamagedExitCode = 1006;

/// The fixed start of a replay stream. Every field sits at its file offset:
/// the struct is written and read byte for byte (after `swab` on big-endian machines).
struct DemoHeader {
	static constexpr char Magic[16] = "tarnel demofile";
	static constexpr int32_t FormatVersion = 5;
	static constexpr int32_t HeaderBytes = 352;
	static constexpr int32_t PlayerStatRecordBytes = 20;
	static constexpr int32_t TeamStatRecordBytes = 80;
	/// Seconds between two rows of a team's statistics history.
	static constexpr int32_t TeamStatPeriod = 15;

	char magic[16];
	int32_t formatVersion;
	int32_t headerBytes;
	/// NUL-terminated, at most 255 characters, zero after the text.
	char engineVersion[256];
	uint8_t gameId[16];
	int64_t recordingStart;
	int32_t scriptBytes;
	/// 0 while recording: an unfinished replay runs to the end of the stream.
	int32_t streamBytes;
	int32_t gameSeconds;
	int32_t wallSeconds;
	int32_t playerCount;
	int32_t playerStatsBytes;
	int32_t playerStatRecordBytes;
	/// 0: the trailer has no winner list.
	int32_t teamCount;
	int32_t teamStatsBytes;
	int32_t teamStatRecordBytes;
	int32_t teamStatPeriod;
	int32_t winnerBytes;

	/// Zero-filled, as every header starts.
	DemoHeader();

	/// Converts the numbers between host order and the file's little-endian order.
	void swab();
	/// The magic with its NUL, byte for byte.
	bool HasMagic() const;
	/// The engine version text, stopping at the field's end even without a NUL.
	std::string GetEngineVersion() const;
	/// Stores at most 255 characters and clears the rest of the field.
	void SetEngineVersion(const std::string& version);
};
static_assert(sizeof(DemoHeader) == DemoHeader::HeaderBytes, "the header is 352 bytes without gaps");
static_assert(offsetof(DemoHeader, engineVersion) == 24 && offsetof(DemoHeader, gameId) == 280);
static_assert(offsetof(DemoHeader, recordingStart) == 296 && offsetof(DemoHeader, scriptBytes) == 304);
static_assert(offsetof(DemoHeader, playerCount) == 320 && offsetof(DemoHeader, winnerBytes) == 348);

/// The head of one packet record; the message bytes follow it.
struct DemoRecordHead {
	static constexpr int32_t Bytes = 8;

	/// Game seconds at which the message was recorded.
	float recordTime = 0.0f;
	uint32_t recordLength = 0;

	/// Inline: the recorder calls it for every message of the game.
	void swab()
	{
		if constexpr (std::endian::native == std::endian::big) {
			recordTime = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(recordTime)));
			recordLength = __builtin_bswap32(recordLength);
		}
	}
};
static_assert(sizeof(DemoRecordHead) == DemoRecordHead::Bytes, "the record head is 8 bytes without gaps");

/// What the recorder and the reader share: the header and the file's name.
class CDemo {
public:
	virtual ~CDemo() = default;

	const DemoHeader& GetFileHeader() const { return header; }
	/// Relative to the writable data directory for recordings ("demos/..."), as
	/// given for readers; empty until named.
	const std::string& GetFileName() const { return fileName; }

protected:
	DemoHeader header;
	std::string fileName;
};

namespace demo_bytes {
/// A 32-bit value between host order and little-endian order.
inline uint32_t ToLittle(uint32_t v)
{
	if constexpr (std::endian::native == std::endian::big)
		return __builtin_bswap32(v);
	return v;
}

/// Every 4-byte field of a record of such fields (the team statistics row)
/// between host order and little-endian order.
inline void SwabWords(void* record, size_t bytes)
{
	if constexpr (std::endian::native == std::endian::big) {
		auto* words = static_cast<uint32_t*>(record);
		for (size_t i = 0; i < bytes / 4; ++i)
			words[i] = __builtin_bswap32(words[i]);
	}
}
} // namespace demo_bytes
