// The request throttle, the retry decisions and delays, and the run's summary texts.
#include "Downloader/Download.h"
#include "Downloader/Http/DownloadData.h"
#include "Downloader/Http/RequestPolicy.h"
#include "DovrelTestUtil.h"
#include "Hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {
using namespace std::chrono_literals;

// The fixture puts the downloader on a hand-driven clock, so throttle refills and retry times
// follow from the test's own steps and not from real time. Clock, seed and environment variable
// are process-wide, which is why the destructor undoes all three even for tests that set only one.
class RequestPolicy : public testing::Test {
protected:
	RequestPolicy() { DownloaderHooks::SetClock(SManualClock::Read); }
	~RequestPolicy() override
	{
		DownloaderHooks::SetClock(nullptr);
		DownloaderHooks::SetSeed(std::nullopt);
		unsetenv("DVL_MAX_HTTP_REQS_PER_SEC");
	}
	// The retry functions reach this record through DownloadData::download, and its first argument
	// is the path that the retry-limit message prints.
	IDownload record{"/w/maps/m.qd7", "m", DownloadEnum::CAT_MAP, IDownload::DOWNLOAD_HTTP};
};

// Refills once, then counts tokens until the bucket is empty, so each call leaves a limited
// throttler drained. The stop at 1000 ends the loop for a throttler that never runs out.
int Tokens(Throttler& throttler)
{
	throttler.refill_bucket();
	int n = 0;
	while (throttler.get_token() && n < 1000)
		++n;
	return n;
}
} // namespace

TEST_F(RequestPolicy, LimitFromTheEnvironment)
{
	// An unset variable and an empty one are separate rows, and both mean no limit without a
	// complaint. The expected burst is a tenth of the limit but at least 5: 20 gives 5, 100 gives
	// 10. The largest 32-bit value is accepted; one more is an error and falls back to 0 and 5.
	const struct {
		std::optional<std::string> value;
		uint32_t limit;
		uint32_t burst;
		bool error;
	} cases[] = {
	    {std::nullopt, 0, 5, false}, {"", 0, 5, false},           {"0", 0, 5, false},
	    {"20", 20, 5, false},        {"100", 100, 10, false},     {"4294967295", 4294967295u, 429496729, false},
	    {"12abc", 0, 5, true},       {"-1", 0, 5, true},          {"4294967296", 0, 5, true},
	    {"99999999999999999999999", 0, 5, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.value.value_or("<unset>"));
		if (c.value)
			setenv("DVL_MAX_HTTP_REQS_PER_SEC", c.value->c_str(), 1);
		else
			unsetenv("DVL_MAX_HTTP_REQS_PER_SEC");
		CStdCapture capture;
		const auto [limit, burst] = getMaxReqsPerSecLimit();
		EXPECT_EQ(limit, c.limit);
		EXPECT_EQ(burst, c.burst);
		EXPECT_EQ(capture.Err().find("DVL_MAX_HTTP_REQS_PER_SEC env variable value is not valid.") != std::string::npos,
		          c.error);
	}
}

TEST_F(RequestPolicy, ThrottleGrantsItsBurstThenOneTokenPerInterval)
{
	// At 100 requests per second, one token takes 10 ms to earn.
	Throttler throttler(100, 10);
	EXPECT_EQ(Tokens(throttler), 10);
	SManualClock::now += 5ms;
	// This call refills with only half a token earned. The fraction has to survive it, or the next
	// 5 ms would yield nothing either.
	EXPECT_EQ(Tokens(throttler), 0);
	SManualClock::now += 5ms;
	EXPECT_EQ(Tokens(throttler), 1) << "the half token of 5 ms was kept";
	SManualClock::now += 30ms;
	EXPECT_EQ(Tokens(throttler), 3);
	// Ten seconds would earn 1000 tokens, but the bucket holds 10.
	SManualClock::now += 10s;
	EXPECT_EQ(Tokens(throttler), 10) << "never more than the burst";

	// A limit of 0 switches throttling off, so the count is simply the helper's own stop.
	Throttler unlimited(0, 5);
	EXPECT_EQ(Tokens(unlimited), 1000);
}

TEST_F(RequestPolicy, RetryAfterTheServerAsked)
{
	// 30 s is the last wait accepted. The refusal text checked below contains 31s, so another
	// refused row would need its own text.
	const struct {
		int64_t retryAfter;
		bool scheduled;
		std::chrono::milliseconds delay;
	} cases[] = {{2, true, 2000ms}, {30, true, 30000ms}, {31, false, 0ms}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.retryAfter);
		DownloadData data;
		data.download = &record;
		data.retry_after = c.retryAfter;
		CStdCapture capture;
		EXPECT_EQ(computeRetry(data), c.scheduled);
		if (c.scheduled) {
			// Exact equality works because the manual clock stands still during the call, and a
			// wait named by the server gets no jitter.
			EXPECT_EQ(data.next_retry - SManualClock::now, c.delay);
		} else {
			EXPECT_NE(capture.Err().find("Server asked us to retry after 31s which is longer then max of 30s, aborting"),
			          std::string::npos);
		}
	}
}

TEST_F(RequestPolicy, TheEleventhFailureStops)
{
	DownloadData data;
	data.download = &record;
	for (int i = 1; i <= 10; ++i)
		EXPECT_TRUE(computeRetry(data)) << i;
	// Capturing starts after the ten granted retries, so the message must come from the eleventh
	// call.
	CStdCapture capture;
	EXPECT_FALSE(computeRetry(data));
	EXPECT_NE(capture.Err().find("Limit of retried (10) reached for /w/maps/m.qd7, aborting"), std::string::npos);
}

TEST_F(RequestPolicy, BackOffGrowsWithJitterUpToFiveSeconds)
{
	DownloaderHooks::SetSeed(12345);
	seedRetryJitter();
	EXPECT_EQ(retryAfter(0, 100, 5, 2.0), 0);
	for (int round = 0; round < 50; ++round) {
		for (int attempt = 1; attempt <= 10; ++attempt) {
			const int64_t delay = retryAfter(attempt, 100, 5, 2.0);
			// The delay doubles from 100 ms and varies from 0.7 to 1.2 times: attempt 3 lies in
			// 280 to 479. From attempt 8 even the low end, 8960, passes the cap, so the delay must
			// be exactly 5000. The upper bound is exclusive, hence 5001.
			const int64_t low = std::min<int64_t>(70 << (attempt - 1), 5000);
			const int64_t high = std::min<int64_t>(120 << (attempt - 1), 5001);
			EXPECT_GE(delay, low) << attempt;
			EXPECT_LT(delay, high) << attempt;
		}
	}
	DownloaderHooks::SetSeed(12345);
	seedRetryJitter();
	// Both compared values are the first draw after seeding; an extra draw in between would shift
	// the sequence.
	const int64_t first = retryAfter(3, 100, 5, 2.0);
	DownloaderHooks::SetSeed(12345);
	seedRetryJitter();
	EXPECT_EQ(retryAfter(3, 100, 5, 2.0), first) << "a fixed seed repeats the delays";
}

TEST_F(RequestPolicy, WhichFailuresAreRetried)
{
	// With curl code 22 the HTTP status decides: 404 and 400 are final, while 429, 500 and 503 are
	// tried again. In the other rows the curl code decides, so 18 is retried despite status 200.
	const struct {
		int curlCode;
		long httpCode;
		bool retried;
	} cases[] = {
	    {22, 404, false}, {22, 400, false}, {22, 429, true}, {22, 503, true}, {22, 500, true},
	    {7, 0, true},     {28, 0, true},    {18, 200, true}, {23, 0, false},  {42, 0, false},
	    {6, 0, false},    {60, 0, false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(isRetryable(c.curlCode, c.httpCode), c.retried) << c.curlCode << " " << c.httpCode;
}

TEST(TransferStatistics, SummaryTexts)
{
	EXPECT_EQ(computeStats({1500}), "1.500ms");
	// Samples are in microseconds. With an even count the median is the lower middle value, 2000
	// here, not the average 2500.
	EXPECT_EQ(computeStats({1000, 2000, 3000, 4000}), "[max: 4.000ms 95%: 4.000ms median: 2.000ms mean: 2.500ms]");
	// The samples come in descending order, so the function can't rely on sorted input.
	EXPECT_EQ(computeStats({3000, 1000}), "[max: 3.000ms 95%: 3.000ms median: 1.000ms mean: 2.000ms]");
	const struct {
		long code;
		const char* text;
	} versions[] = {{1, "HTTP/1.0"}, {2, "HTTP/1.1"}, {3, "HTTP/2"}, {30, "HTTP/3"}, {0, "HTTP/Unknown(0)"},
	                {-1, "HTTP/Unknown(-1)"}};
	for (const auto& v : versions)
		EXPECT_EQ(curlHttpVersionToString(v.code), v.text);
}
