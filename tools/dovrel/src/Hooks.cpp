/*
 * Holds the replaceable clock, free-space query, seed and time-outs in plain globals; each getter
 * uses the replacement when one is set and the real source otherwise.
 */
#include "Hooks.h"

#include <filesystem>
#include <random>

namespace DownloaderHooks {
namespace {
Clock clockHook = nullptr;
FreeSpaceQuery freeSpaceHook = nullptr;
std::optional<uint32_t> fixedSeed;
STimeouts timeouts;

uint64_t FileSystemFreeSpace(const std::string& path, std::error_code& outError)
{
	// The overload with an error code reports trouble without throwing; its fields are then
	// meaningless, so 0 is returned.
	const std::filesystem::space_info info = std::filesystem::space(path, outError);
	return outError ? 0 : info.available;
}
} // namespace

void SetClock(Clock clock)
{
	clockHook = clock;
}

std::chrono::steady_clock::time_point Now()
{
	return clockHook != nullptr ? clockHook() : std::chrono::steady_clock::now();
}

void SetFreeSpaceQuery(FreeSpaceQuery query)
{
	freeSpaceHook = query;
}

uint64_t FreeSpace(const std::string& path, std::error_code& outError)
{
	// A replacement query may set the code only on failure, so an old error must not linger.
	outError.clear();
	return freeSpaceHook != nullptr ? freeSpaceHook(path, outError) : FileSystemFreeSpace(path, outError);
}

void SetSeed(std::optional<uint32_t> seed)
{
	fixedSeed = seed;
}

uint32_t NextSeed()
{
	if (fixedSeed)
		return *fixedSeed;
	std::random_device device;
	return device();
}

void SetTimeouts(const STimeouts& value)
{
	timeouts = value;
}

STimeouts Timeouts()
{
	return timeouts;
}
} // namespace DownloaderHooks
