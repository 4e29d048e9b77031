// Calendar helpers: the current date and time as a file-name-safe text, and
// the NTFS and DOS file times of archives as Unix times. Stateless; any thread
// (they use the C library's time-zone state, which the program never changes
// after start-up). Unsynced.
#pragma once

#include <cstdint>
#include <string>

class CTimeUtil {
public:
	/// "YYYY-MM-DD_hh-mm-ss-mmm" of now, in local time or in UTC.
	static std::string GetCurrentTimeStr(bool utc = false);
	/// The same text for `nanoSecs` since the Unix epoch.
	static std::string FormatTimeStr(std::int64_t nanoSecs, bool utc);
	/// NTFS file time (100 ns ticks since 1601, in two halves) as Unix seconds,
	/// read as local standard time; 0 when the top bit is set.
	static std::int64_t NTFSTimeToTime64(std::uint32_t low, std::uint32_t high);
	/// Packed DOS date and time as Unix seconds, read as local standard time.
	static std::int64_t DosTimeToTime64(std::uint32_t dosTime);
};
