// The file sink: any number of log files, each with a section filter, a
// minimum level and a flush level, and a bounded buffer of the records that
// arrive while no file is open. Process-wide state that lives until exit;
// every function may be called from any thread (one internal mutex). Unsynced.
#pragma once

#include <cstddef>
#include <cstdio>

extern "C" {
/// Opens (truncating) and registers a log file. `sections` is null or a list
/// like ",Sound,VFS," of the only sections the file receives. A path already
/// registered is left alone; a path that cannot be opened logs an Error.
void log_file_addLogFile(const char* filePath, const char* sections, int minLevel, int flushLevel);
/// Closes and forgets the file; no effect when it is not registered.
void log_file_removeLogFile(const char* filePath);
void log_file_removeAllLogFiles();
/// The file's stream, or null when it is not registered.
FILE* log_file_getLogFileStream(const char* filePath);
/// The size past which a log file starts afresh, its older part moved to the path with
/// ".1" after it (replacing the one before): a log never takes more than twice the size.
void log_file_setSizeLimit(unsigned long long bytes);

void log_sink_record_file(int level, const char* section, const char* text);
/// Flushes every open log file.
void log_sink_cleanup_file();
}

namespace log_file {
/// Records kept while no log file is open; the oldest go first past either bound.
constexpr size_t MaxBufferedRecords = 4096;
constexpr size_t MaxBufferedBytes = 4 * 1024 * 1024;
/// Far beyond the log of any real run; a run that logs without end stops at twice it.
constexpr unsigned long long DefaultSizeLimitBytes = 64ULL * 1024 * 1024;

/// Writes one record to every file whose level and filter accept it.
void writeToFiles(int level, const char* section, const char* text);
/// Writes the records kept while no file was open, then forgets them.
void writeBufferToFiles();
/// Writes time prefix, text and a line feed to one stream; the bytes written, or -1.
int writeToFile(FILE* stream, const char* text, bool flush);
void flushFiles();
} // namespace log_file
