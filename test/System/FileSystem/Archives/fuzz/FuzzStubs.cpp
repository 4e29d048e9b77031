// What the archive fuzz programs need of the rest of the engine, which they do
// not link: logging goes nowhere, one reader thread, a monotonic clock and no
// platform queries.
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"
#include "System/Platform/Misc.h"
#include "System/Threading/ThreadPool.h"

#include <chrono>

void log_frontend_record(int, const char*, const char*, ...) {}
void log_frontend_register_section(const char*) {}

int ThreadPool::GetNumThreads()
{
	return 1;
}

std::int64_t tarnel_clock::GetTicks()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

uint32_t FileSystem::GetFileModificationTime(const std::string&)
{
	return 0;
}
