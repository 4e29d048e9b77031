// What tests put in place of the downloader's outside world so that they never
// wait: the steady clock, the free-space query, the seeds of the random
// generators and the transfer time-outs. The defaults are the real ones. Set
// only while no download runs; read from the driving thread. Unsynced.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace DownloaderHooks {
using Clock = std::chrono::steady_clock::time_point (*)();
/// Free bytes for the caller on the file system holding the path; sets outError when unknown.
using FreeSpaceQuery = uint64_t (*)(const std::string& path, std::error_code& outError);

/// Null restores the steady clock.
void SetClock(Clock clock);
std::chrono::steady_clock::time_point Now();

/// Null restores the file system's own query.
void SetFreeSpaceQuery(FreeSpaceQuery query);
uint64_t FreeSpace(const std::string& path, std::error_code& outError);

/// A fixed seed for every generator created or re-seeded from now on (back-off, mirror choice,
/// shuffle, I/O worker choice); empty draws each seed from the random device again.
void SetSeed(std::optional<uint32_t> seed);
/// The fixed seed, or one from the random device.
uint32_t NextSeed();

/// Also the C interface's settings of the same names (CONFIG_LOW_SPEED_LIMIT ...).
struct STimeouts {
	long connectSeconds = 30;
	/// A transfer below lowSpeedBytesPerSecond for lowSpeedSeconds fails.
	long lowSpeedSeconds = 30;
	long lowSpeedBytesPerSecond = 10;
	/// The longest a download may take, its retries included; 0 for no limit.
	long transferSeconds = 3600;
};
void SetTimeouts(const STimeouts& timeouts);
STimeouts Timeouts();
} // namespace DownloaderHooks
