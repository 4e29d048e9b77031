// The downloader's own log: lines go straight to standard output (standard
// error for errors), not to the engine's log, and can be switched off as a
// whole; beside it the one-line progress bar. Any thread may log; the progress
// line belongs to the thread that drives the transfers. Unsynced.
#pragma once

#include <cstdint>

enum L_LEVEL : int {
	LEVEL_ERROR = 1,
	/// The message alone, no prefix and no line end.
	LEVEL_RAW = 2,
	LEVEL_INFO = 3,
	LEVEL_WARN = 4,
	LEVEL_DEBUG = 5,
};

/// One entry: "[Level] file:line:function():" and the message; nothing while logging is off.
void L_LOG(const char* fileName, int line, const char* funcName, L_LEVEL level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

/// Draws the progress bar, at most every 150 ms unless forced, and never the same line twice.
void LOG_PROGRESS(int64_t done, int64_t total, bool forceOutput = false);

/// Switches every log and progress output off (true) or on again.
void LOG_DISABLE(bool disable);

#define LOG_ERROR(...) L_LOG(__FILE__, __LINE__, __FUNCTION__, LEVEL_ERROR, __VA_ARGS__)
#define LOG_RAW(...) L_LOG(__FILE__, __LINE__, __FUNCTION__, LEVEL_RAW, __VA_ARGS__)
#define LOG_INFO(...) L_LOG(__FILE__, __LINE__, __FUNCTION__, LEVEL_INFO, __VA_ARGS__)
#define LOG_WARN(...) L_LOG(__FILE__, __LINE__, __FUNCTION__, LEVEL_WARN, __VA_ARGS__)
#define LOG_DEBUG(...) L_LOG(__FILE__, __LINE__, __FUNCTION__, LEVEL_DEBUG, __VA_ARGS__)
