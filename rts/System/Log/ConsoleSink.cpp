#include "System/Log/ConsoleSink.h"

#include "System/Log/Backend.h"
#include "System/Log/FramePrefixer.h"
#include "System/Log/ILog.h"

#include <atomic>
#include <cstdio>

namespace {
constexpr size_t PrefixSize = 128;

constinit std::atomic<bool> colorizedOutput{false};

const char* ChooseFormat(int level)
{
	if (!colorizedOutput.load())
		return "%s%s\n";
	if (level >= LOG_LEVEL_ERROR)
		return "\x1b[90m%s\x1b[31m%s\x1b[39m\n";
	if (level == LOG_LEVEL_DEPRECATED)
		return "\x1b[90m%s\x1b[34m%s\x1b[39m\n";
	if (level < LOG_LEVEL_WARNING)
		return "\x1b[90m%s\x1b[39m%s\n";
	return "\x1b[90m%s\x1b[33m%s\x1b[39m\n";
}
} // namespace

extern "C" {

void log_sink_record_console(int level, const char* section, const char* text)
{
	(void)section;
	char prefix[PrefixSize];
	log_framePrefixer_createPrefix(prefix, sizeof(prefix));

	std::fprintf(stdout, ChooseFormat(level), prefix, text);
	std::fflush(stdout);
}

void log_console_colorizedOutput(bool enable)
{
	colorizedOutput.store(enable);
}
}

ConsoleSinkRegistrator::ConsoleSinkRegistrator()
{
	log_backend_registerSink(&log_sink_record_console);
}

ConsoleSinkRegistrator::~ConsoleSinkRegistrator()
{
	log_backend_unregisterSink(&log_sink_record_console);
}
