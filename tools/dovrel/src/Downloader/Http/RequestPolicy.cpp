/*
 * Turns the DVL_MAX_HTTP_REQS_PER_SEC setting into a rate and a burst, spends them as tokens, and
 * decides if and when a failed transfer starts again. The bucket must be refilled before tokens
 * are asked for, since taking one never looks at the clock. The back-off delays draw their jitter
 * from one generator shared by the whole process.
 */
#include "Downloader/Http/RequestPolicy.h"

#include "Downloader/Download.h"
#include "Downloader/Http/DownloadData.h"
#include "Hooks.h"
#include "Logger.h"
#include "Util.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>

namespace {
constexpr int MaxRetries = 10;
constexpr int64_t MaxRetryAfterSeconds = 30;

std::once_flag jitterSeeded;
std::minstd_rand0 jitterRandom;
std::uniform_real_distribution<double> jitterDistribution(0.7, 1.2);

double DrawJitter()
{
	std::call_once(jitterSeeded, seedRetryJitter);
	return jitterDistribution(jitterRandom);
}

// A rate of 0 lets requests through without touching the bucket, so the burst of 5 has no effect
// here.
constexpr std::pair<uint32_t, uint32_t> NoLimit{0, 5};
} // namespace

std::pair<uint32_t, uint32_t> getMaxReqsPerSecLimit()
{
	const std::optional<std::string> value = getEnvVar("DVL_MAX_HTTP_REQS_PER_SEC");
	if (!value)
		return NoLimit;
	errno = 0;
	char* end = nullptr;
	const unsigned long long parsed = std::strtoull(value->c_str(), &end, 10);
	// strtoull takes "-1" as the largest value; anything past 32 bits would be cut silently
	const bool negative = value->find('-') != std::string::npos;
	// An empty value passes these checks as 0, which means no limit.
	if (errno == ERANGE || *end != '\0' || negative || parsed > std::numeric_limits<uint32_t>::max()) {
		LOG_ERROR("DVL_MAX_HTTP_REQS_PER_SEC env variable value is not valid.");
		return NoLimit;
	}
	const auto limit = static_cast<uint32_t>(parsed);
	// A limit of 200 gives a burst of 20, and one of 49 gives 5.
	return {limit, limit >= 50 ? limit / 10 : 5};
}

Throttler::Throttler(uint32_t maxReqsPerSec, uint32_t burst)
    : rate(maxReqsPerSec / 1000.0), capacity(burst), tokens(burst), start(DownloaderHooks::Now())
{
}

void Throttler::refill_bucket()
{
	const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(DownloaderHooks::Now() - start);
	// Counting from the start keeps fractions that per-call rounding would lose: at 10 requests a
	// second, calls at 150 ms and 250 ms see totals of 1 and 2, one token each.
	const auto total = static_cast<uint32_t>(static_cast<double>(elapsed.count()) * rate);
	// Tokens beyond the capacity are dropped yet still count as earned, so a long idle spell
	// allows one burst at most.
	tokens = static_cast<uint32_t>(std::min<uint64_t>(capacity, static_cast<uint64_t>(tokens) + (total - earned)));
	earned = total;
}

bool Throttler::get_token()
{
	if (rate == 0.0)
		return true;
	if (tokens == 0)
		return false;
	--tokens;
	return true;
}

void seedRetryJitter()
{
	// Reduced by the generator's modulus; a state of 0 would repeat forever, hence the 1.
	const uint32_t seed = DownloaderHooks::NextSeed() % 2147483647u;
	jitterRandom.seed(seed == 0 ? 1 : seed);
	jitterDistribution.reset();
}

bool computeRetry(DownloadData& data)
{
	const auto now = DownloaderHooks::Now();
	data.retry_num += 1;
	if (data.retry_num > MaxRetries) {
		LOG_ERROR("Limit of retried (%d) reached for %s, aborting", MaxRetries, data.download->name.c_str());
		return false;
	}
	if (data.retry_after > MaxRetryAfterSeconds) {
		LOG_ERROR("Server asked us to retry after %ds which is longer then max of 30s, aborting",
		          static_cast<int>(data.retry_after));
		return false;
	}
	// A wait named by the server is used as it is, without jitter. Otherwise attempt 1 waits 70 to
	// 120 ms, and from attempt 8 the cap makes it exactly 5 s.
	const int64_t delayMs = data.retry_after > 0 ? data.retry_after * 1000 : retryAfter(data.retry_num, 100, 5, 2.0);
	data.next_retry = now + std::chrono::milliseconds(delayMs);
	return true;
}

int64_t retryAfter(int attempt, int64_t baseMs, int64_t maxSeconds, double factor)
{
	if (attempt <= 0)
		return 0;
	const double delay = static_cast<double>(baseMs) * std::pow(factor, attempt - 1) * DrawJitter();
	return std::min(static_cast<int64_t>(delay), maxSeconds * 1000);
}

std::string computeStats(std::vector<int64_t> samplesUs)
{
	if (samplesUs.empty())
		return "-";
	char buf[200];
	if (samplesUs.size() == 1) {
		snprintf(buf, sizeof(buf), "%.3fms", static_cast<double>(samplesUs[0]) / 1000.0);
		return buf;
	}
	std::vector<double> ms;
	ms.reserve(samplesUs.size());
	for (const int64_t us : samplesUs)
		ms.push_back(static_cast<double>(us) / 1000.0);
	// Descending order puts the 95th percentile at 5% of the length; below 20 samples that is
	// index 0, the maximum.
	std::sort(ms.begin(), ms.end(), std::greater<>());
	double sum = 0.0;
	for (const double v : ms)
		sum += v;
	const size_t n = ms.size();
	snprintf(buf, sizeof(buf), "[max: %.3fms 95%%: %.3fms median: %.3fms mean: %.3fms]", ms[0],
	         ms[static_cast<size_t>(static_cast<double>(n) * 0.05)], ms[n / 2], sum / static_cast<double>(n));
	return buf;
}

std::string curlHttpVersionToString(long version)
{
	switch (version) {
	case CURL_HTTP_VERSION_1_0:
		return "HTTP/1.0";
	case CURL_HTTP_VERSION_1_1:
		return "HTTP/1.1";
	case CURL_HTTP_VERSION_2_0:
		return "HTTP/2";
	case CURL_HTTP_VERSION_3:
		return "HTTP/3";
	default:
		return "HTTP/Unknown(" + std::to_string(version) + ")";
	}
}

bool isRetryable(int curlCode, long httpCode)
{
	static constexpr int Retryable[] = {7, 8, 16, 18, 22, 28, 35, 52, 55, 56, 92, 95, 96};
	// These client errors are final whatever the curl code; 429, 5xx and a missing status depend
	// on the list.
	if (httpCode >= 400 && httpCode < 500 && httpCode != 429)
		return false;
	return std::find(std::begin(Retryable), std::end(Retryable), curlCode) != std::end(Retryable);
}
