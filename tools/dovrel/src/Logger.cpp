/*
 * Writes log entries and the progress bar to the standard streams. One atomic switch silences both
 * and may be flipped from another thread. The progress line remembers its last time, fraction and
 * count to drop draws that come too soon or repeat the last one.
 */
#include "Logger.h"

#include "Hooks.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<bool> logEnabled{true};

// The progress line's own state: read and written by the driving thread only.
std::chrono::steady_clock::time_point lastProgressTime{};
double lastProgressFraction = 0.0;
// No real count is -1, so a first draw at 0 is not taken for a repeat.
int64_t lastProgressDone = -1;

const char* LevelPrefix(L_LEVEL level)
{
	switch (level) {
	case LEVEL_INFO:
		return "[Info]";
	case LEVEL_WARN:
		return "[Warn]";
	case LEVEL_DEBUG:
		return "[Debug]";
	default:
		return "[Error]";
	}
}

/// Whether the progress call goes on: the interval passed, or it is forced.
bool ProgressIntervalPassed(bool force)
{
	const auto now = DownloaderHooks::Now();
	// A forced draw inside the interval leaves the stored time alone, so it does not delay the
	// next regular one.
	if (now - lastProgressTime > std::chrono::milliseconds(150)) {
		lastProgressTime = now;
		return true;
	}
	return force;
}
} // namespace

void L_LOG(const char* fileName, int line, const char* funcName, L_LEVEL level, const char* format, ...)
{
	if (!logEnabled)
		return;
	va_list args;
	va_start(args, format);
	if (level == LEVEL_RAW) {
		vfprintf(stdout, format, args);
		// Raw text has no line end, so without the flush a line-buffered terminal would not show
		// it yet.
		fflush(stdout);
		va_end(args);
		return;
	}
	FILE* out = (level == LEVEL_INFO || level == LEVEL_WARN || level == LEVEL_DEBUG) ? stdout : stderr;
	fprintf(out, "%s %s:%d:%s():", LevelPrefix(level), fileName, line, funcName);
	vfprintf(out, format, args);
	fputc('\n', out);
	va_end(args);
}

void LOG_PROGRESS(int64_t done, int64_t total, bool forceOutput)
{
	if (!logEnabled || !ProgressIntervalPassed(forceOutput))
		return;
	double fraction = 0.0;
	if (total > 0) {
		fraction = static_cast<double>(done) / static_cast<double>(total);
		if (fraction == lastProgressFraction && done == lastProgressDone)
			return;
	} else if (lastProgressFraction == 0.0 && done == lastProgressDone) {
		return;
	}
	lastProgressFraction = fraction;
	lastProgressDone = done;

	constexpr int BarWidth = 30;
	double shown = fraction;
	if (shown < 0.0 || shown > 1.0)
		shown = 0.5; // a count past its total still draws a sane bar
	// One of four gives (1.0 - 0.25) * 30 = 22.5, cut to 22 blanks and so 8 "=" signs. Without a
	// total the bar stays blank.
	const int blanks = total > 0 ? static_cast<int>((1.0 - shown) * BarWidth) : BarWidth;
	char bar[BarWidth + 1];
	for (int i = 0; i < BarWidth; ++i)
		bar[i] = i < BarWidth - blanks ? '=' : ' ';
	bar[BarWidth] = '\0';
	const double percent = total > 0 ? shown * 100.0 : 0.0;
	LOG_RAW("[Progress] %3.0f%% [%.30s] %lli/%lli \r", percent, bar, static_cast<long long>(done),
	        static_cast<long long>(total));
}

void LOG_DISABLE(bool disable)
{
	logEnabled = !disable;
}
