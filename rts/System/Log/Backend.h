// The log backend: the tables of sink and clean-up functions, and delivery of
// one accepted record (format once per thread, repeat filter, every sink).
// The tables are process-wide and guarded; any thread may log or change them.
// Sinks are called with no lock held, so a sink may itself log. Unsynced.
#pragma once

#include <cstdarg>

/// One record in the making; every thread owns two (current and previous).
struct SLogRecord {
	static constexpr int TextSize = 32768;

	char text[TextSize];
	const char* section;
	const char* format;
	int level;
	/// How many times in a row the text repeated the previous record's.
	int repeats;
};

using log_sink_ptr = void (*)(int level, const char* section, const char* text);
using log_cleanup_ptr = void (*)();

#ifdef __cplusplus
extern "C" {
#endif

/// Adds a sink in the first free of 8 slots; ignored when all are used.
void log_backend_registerSink(log_sink_ptr sink);
/// Removes the first slot holding the sink; later sinks move down one slot.
void log_backend_unregisterSink(log_sink_ptr sink);
void log_backend_registerCleanup(log_cleanup_ptr func);
void log_backend_unregisterCleanup(log_cleanup_ptr func);
/// Runs every clean-up function in slot order.
void log_backend_cleanup();
/// Formats the record and hands it to every sink unless it is a repeat past the limit.
void log_backend_record(int level, const char* section, const char* format, va_list args);
/// Builds the record's text: section brackets, level name, message.
void log_formatter_format(SLogRecord* record, va_list args);

#ifdef __cplusplus
}
#endif

namespace log_formatter {
/// The register and unregister functions above, telling whether a slot was filled or emptied.
bool insert_sink(log_sink_ptr sink);
bool remove_sink(log_sink_ptr sink);
bool insert_func(log_cleanup_ptr func);
bool remove_func(log_cleanup_ptr func);
} // namespace log_formatter
