// The policies of a parallel HTTP run apart from its loop: how fast requests
// may start (a token bucket), which failed transfers are tried again and when,
// and the summary texts of a run. Used by the thread that drives the run.
// Unsynced.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DownloadData;

/// The request limit per second (0: none) and the burst, from DVL_MAX_HTTP_REQS_PER_SEC.
std::pair<uint32_t, uint32_t> getMaxReqsPerSecLimit();

class Throttler {
public:
	Throttler(uint32_t maxReqsPerSec, uint32_t burst);
	/// Adds the tokens earned since the start that were not added yet.
	void refill_bucket();
	/// True when a request may start now; a token is taken.
	bool get_token();

private:
	/// Tokens per millisecond; 0 means no limit.
	double rate;
	uint32_t capacity;
	uint32_t tokens;
	uint32_t earned = 0;
	std::chrono::steady_clock::time_point start;
};

/// Schedules the next attempt of a failed download; false (logged) when the run must stop.
bool computeRetry(DownloadData& data);
/// Milliseconds before retry `attempt`: base * factor^(attempt-1), jittered by [0.7, 1.2), at most maxSeconds.
int64_t retryAfter(int attempt, int64_t baseMs, int64_t maxSeconds, double factor);
/// Reseeds the back-off generator (the first use seeds it too).
void seedRetryJitter();
/// Durations in microseconds as "%.3fms", or max, 95th percentile, median and mean of several.
std::string computeStats(std::vector<int64_t> samplesUs);
std::string curlHttpVersionToString(long version);
/// Whether a transfer that ended with this libcurl code and HTTP status may be tried again.
bool isRetryable(int curlCode, long httpCode);
