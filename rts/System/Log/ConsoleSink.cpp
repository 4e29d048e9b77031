/*
 * Prints log records to standard output, one flushed line each, coloured by level if enabled. The
 * registrator's lifetime decides when the backend calls the sink, which takes no lock until it
 * writes.
 */
#include "System/Log/ConsoleSink.h"

#include "System/Log/Backend.h"
#include "System/Log/FramePrefixer.h"
#include "System/Log/ILog.h"
#include "System/Log/LogUtil.h"

#include <atomic>
#include <cstdio>

namespace {
constexpr size_t PrefixSize = 128;

constinit std::atomic<bool> colorizedOutput{false};

/// The escapes before the time prefix, before the text and after it.
struct SColours {
	const char* prefix = "";
	const char* text = "";
	const char* end = "";
};

SColours ChooseColours(int level)
{
	if (!colorizedOutput.load())
		return {};
	if (level >= LOG_LEVEL_ERROR)
		return {"\x1b[90m", "\x1b[31m", "\x1b[39m"};
	if (level == LOG_LEVEL_DEPRECATED)
		return {"\x1b[90m", "\x1b[34m", "\x1b[39m"};
	// Code 39 already restores the default text colour, so these lines need no closing escape.
	if (level < LOG_LEVEL_WARNING)
		return {"\x1b[90m", "\x1b[39m", ""};
	return {"\x1b[90m", "\x1b[33m", "\x1b[39m"};
}
} // namespace

extern "C" {

void log_sink_record_console(int level, const char* section, const char* text)
{
	(void)section;
	char prefix[PrefixSize];
	log_framePrefixer_createPrefix(prefix, sizeof(prefix));

	// Chosen once per line, so a concurrent colour switch cannot leave an opening escape without
	// its matching end.
	const SColours colours = ChooseColours(level);
	// One line in three writes: held together against other threads' lines.
	flockfile(stdout);
	std::fprintf(stdout, "%s%s%s", colours.prefix, prefix, colours.text);
	log_util_writeEscaped(stdout, text);
	std::fprintf(stdout, "%s\n", colours.end);
	std::fflush(stdout);
	funlockfile(stdout);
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
	// A delivery already running on another thread uses its own copy of the sink table, so the
	// sink may still be called after this returns.
	log_backend_unregisterSink(&log_sink_record_console);
}
