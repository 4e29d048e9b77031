/*
 * Feeds the profiler through scoped timers, tick timers and direct AddTime and QueueTime calls,
 * then reads the result back as records, thread slices, the sorted list or log text. The profiler
 * is one instance shared by the whole process, so the fixture resets it around each of its tests.
 * A record's total is up to date whenever it is looked up, whereas shares and the sorted list are
 * worked out by Update(). Exact figures are expected where durations are handed in or the clock is
 * frozen; spans of real time are checked against bounds.
 */
#include "System/TimeProfiler.h"

#include "System/Log/LogCapture.h"
#include "System/ProfilerClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

namespace {
// Durations are in nanoseconds throughout, so 2 * Ms is 2000000.
constexpr std::int64_t Ms = 1000000;

class TimeProfilerTest : public testing::Test {
protected:
	void SetUp() override
	{
		// Also leaves the profiler disabled, so a test that wants plain timers recorded sets
		// enabled itself, and does so again after a reset of its own.
		profiler.ResetState();
		// Set by hand because a test below ends in SortByTotal.
		profiler.sortMode = CTimeProfiler::SortByName;
	}
	void TearDown() override { profiler.ResetState(); }

	// Busy until the profiler's clock has moved by ns; the region must take real time.
	static void Work(std::int64_t ns)
	{
		// Must not run while the clock is frozen: NowNs() would never reach end and the loop would
		// not finish.
		const std::int64_t end = profiler_clock::NowNs() + ns;
		while (profiler_clock::NowNs() < end) {
		}
	}

	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
};

// Lives at namespace scope and so outlasts the scoped timers that add to it; sums not yet
// collected stay with it between tests until a read or a reset.
CTickTimer tickTimer("Prof::Tick");
} // namespace

TEST(TimerNameHash, IsDjb2OverSignedBytes)
{
	struct Case {
		const char* name;
		std::uint32_t expected;
		const char* why;
	};
	// Each step is hash * 33 + byte, modulo 2^32, from the seed 5381. For "ab" that is 177670 * 33
	// + 98 = 5863208. The byte 0xff counts as -1, giving 177573 - 1 = 177572; read as unsigned it
	// would give 177828.
	const Case cases[] = {
	    {"", 5381u, "empty name keeps the seed"},
	    {"a", 177670u, "one byte: 5381 * 33 + 97"},
	    {"ab", 5863208u, "bytes fold in order"},
	    {"\xff", 177572u, "bytes above 0x7f count as negative"},
	    {"ThreadPool::RunTask", 1751407891u, "a pool timer name"},
	    {"Misc::Profiler::AddTime", 2449443604u, "the profiler's own timer"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(TimerNameHash(c.name), c.expected);
	}
	static_assert(TimerNameHash("a") == 177670u, "usable at compile time");
}

TEST_F(TimeProfilerTest, RegisteringANameTwiceSucceedsAndACollisionIsRefusedAndLogged)
{
	// The names share a prefix and their last two bytes fold to the same value: 'a' * 33 + 'B' =
	// 97 * 33 + 66 = 3267 and 'b' * 33 + '!' = 98 * 33 + 33 = 3267.
	ASSERT_EQ(TimerNameHash("Prof::aB"), TimerNameHash("Prof::b!"));
	EXPECT_TRUE(CTimeProfiler::RegisterTimer("Prof::aB"));
	EXPECT_TRUE(CTimeProfiler::RegisterTimer("Prof::aB"));

	CLogCapture capture;
	EXPECT_FALSE(CTimeProfiler::RegisterTimer("Prof::b!"));
	EXPECT_NE(capture.AllText().find("[RegisterTimer] timer hash collision: Prof::b! <=> Prof::aB"), std::string::npos);

	// Removing the refused name takes out the entry of "Prof::aB", since both have one hash. The
	// next removal therefore finds nothing, and "Prof::b!" can then be registered.
	EXPECT_TRUE(CTimeProfiler::UnRegisterTimer("Prof::b!")) << "the hash is what is removed";
	EXPECT_FALSE(CTimeProfiler::UnRegisterTimer("Prof::aB"));
	EXPECT_TRUE(CTimeProfiler::RegisterTimer("Prof::b!"));
	// Frees the hash again, so that the first registration above also succeeds when the test is
	// repeated in one process.
	CTimeProfiler::UnRegisterTimer("Prof::b!");
}

TEST_F(TimeProfilerTest, NestedScopedTimersOfOneNameRecordOnlyTheOutermostSpan)
{
	constexpr std::uint32_t hash = TimerNameHash("Prof::Nested");
	profiler.enabled = true;

	const std::int64_t before = profiler_clock::NowNs();
	{
		ScopedTimer outer(hash);
		ScopedTimer middle(hash);
		ScopedTimer inner(hash);
		Work(2 * Ms);
	}
	// Read outside the block, so it can't be shorter than the outer span. Three spans added
	// together would come to about 6 ms against a bound of little more than 2 ms.
	const std::int64_t outerBound = profiler_clock::NowNs() - before;

	const CTimeProfiler::TimeRecord& record = profiler.GetTimeRecord("Prof::Nested");
	EXPECT_GE(record.total, 2 * Ms);
	EXPECT_LE(record.total, outerBound) << "inner spans were added as well";
}

TEST_F(TimeProfilerTest, TimersOfOneNameNestWhetherTheyNameItBySlotOrByHash)
{
	struct Case {
		const char* label;
		bool outerBySlot;
		bool innerBySlot;
	};
	const Case cases[] = {
	    {"slot around hash", true, false},
	    {"hash around slot", false, true},
	    {"slot around slot", true, true},
	};
	const CTimerSlot slot("Prof::SlotNested");
	// With the clock standing still between the explicit advances, the totals can be compared
	// exactly.
	profiler_clock::FreezeForTests(true);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		// Records add up across cases, so each case starts from nothing; the reset also disables
		// the profiler, hence the next line.
		profiler.ResetState();
		profiler.enabled = true;
		{
			// An optional lets the constructor be picked at run time while the timer still ends
			// with its block.
			std::optional<ScopedTimer> outer;
			c.outerBySlot ? outer.emplace(slot) : outer.emplace(slot.NameHash());
			profiler_clock::AdvanceForTests(2 * Ms);
			{
				std::optional<ScopedTimer> inner;
				c.innerBySlot ? inner.emplace(slot) : inner.emplace(slot.NameHash());
				profiler_clock::AdvanceForTests(Ms);
			}
			profiler_clock::AdvanceForTests(Ms);
		}
		// The outer span is 2 + 1 + 1 = 4 ms; counting the inner one as well would give 5 ms.
		EXPECT_EQ(profiler.GetTimeRecord("Prof::SlotNested").total, 4 * Ms) << "the inner span was added as well";
		{
			// The count went back to zero: a later timer alone records again.
			const ScopedTimer again(slot);
			profiler_clock::AdvanceForTests(Ms);
		}
		// 4 ms from the nested pair plus 1 ms from the later timer. A nesting count left above
		// zero would keep the total at 4 ms.
		EXPECT_EQ(profiler.GetTimeRecord("Prof::SlotNested").total, 5 * Ms);
	}
	// The clock is shared by all tests, and Work() depends on it running again.
	profiler_clock::FreezeForTests(false);
}

TEST_F(TimeProfilerTest, QueuedSpansOfManyThreadsReachTheRecordsAndThreadSlicesOnce)
{
	constexpr std::uint32_t hash = TimerNameHash("Prof::Queued");
	constexpr int Threads = 4;
	// More spans than a thread's queue holds, so that a full queue is emptied on the way.
	constexpr int SpansPerThread = 5000;
	constexpr std::int64_t Span = 1000;
	CTimeProfiler::RegisterTimer("Prof::Queued");

	const auto queueFromThreads = [&](bool readMeanwhile) {
		// Counts the threads still queueing, which tells the reading loop below when to stop.
		std::atomic<int> running{Threads};
		std::vector<std::thread> threads;
		for (int t = 0; t < Threads; ++t) {
			threads.emplace_back([&, t] {
				// Start times are unique across threads, and the spans lie end to end: thread 1
				// begins at 5000 * 1000 = 5000000 ns, just where the last span of thread 0 ends.
				for (int i = 0; i < SpansPerThread; ++i)
					profiler.QueueTime(hash, (t * SpansPerThread + i) * Span, Span, false, false, true);
				running.fetch_sub(1);
			});
		}
		// The reader takes the queues in while they are being filled.
		while (readMeanwhile && running.load() > 0) {
			(void)profiler.GetTimeRecord("Prof::Queued").total;
			profiler.ToggleLock(true);
			profiler.ToggleLock(false);
		}
		for (std::thread& thread : threads)
			thread.join();
	};

	for (const bool readMeanwhile : {true, false}) {
		SCOPED_TRACE(readMeanwhile ? "read while queueing" : "read after the threads ended");
		profiler.ResetState();
		profiler.enabled = true;
		queueFromThreads(readMeanwhile);

		// 4 * 5000 * 1000 = 20000000 ns. The second lookup has to find the same sum, not one grown
		// by spans already taken in.
		EXPECT_EQ(profiler.GetTimeRecord("Prof::Queued").total, Threads * SpansPerThread * Span);
		EXPECT_EQ(profiler.GetTimeRecord("Prof::Queued").total, Threads * SpansPerThread * Span)
		    << "a span is taken in once";
		profiler.ToggleLock(true);
		// Threads outside the pool have thread number 0.
		ASSERT_FALSE(profiler.GetThreadProfiles().empty());
		// Copied while the lock is held, so that sorting and checking can go on after it is
		// released.
		std::vector<CTimeProfiler::TimeSlice> slices(profiler.GetThreadProfiles()[0].begin(),
		                                             profiler.GetThreadProfiles()[0].end());
		profiler.ToggleLock(false);
		ASSERT_EQ(slices.size(), static_cast<std::size_t>(Threads * SpansPerThread));
		// The threads' spans arrive interleaved. Once sorted, slice i has to be exactly [i * 1000,
		// (i + 1) * 1000), so a lost or doubled span shows even where the total happens to agree.
		std::sort(slices.begin(), slices.end());
		for (std::size_t i = 0; i < slices.size(); ++i) {
			const std::int64_t start = static_cast<std::int64_t>(i) * Span;
			ASSERT_EQ(slices[i], CTimeProfiler::TimeSlice(start, start + Span)) << "slice " << i;
		}
	}
}

TEST_F(TimeProfilerTest, AResetDropsQueuedSpansAndADisabledProfilerQueuesOnlySpecialOnes)
{
	constexpr std::uint32_t hash = TimerNameHash("Prof::Dropped");
	profiler.enabled = true;
	profiler.QueueTime(hash, 0, Ms, false, false, false);
	profiler.ResetState();
	EXPECT_EQ(profiler.GetTimeRecord("Prof::Dropped").total, 0);

	// The reset has disabled the profiler, so this plain span is refused. The next call differs in
	// its fifth argument, which marks the span as special, and its 2 ms are all that is recorded.
	profiler.QueueTime(hash, 0, Ms, false, false, false);
	profiler.QueueTime(hash, 0, 2 * Ms, false, true, false);
	EXPECT_EQ(profiler.GetTimeRecord("Prof::Dropped").total, 2 * Ms);
	profiler.Update();
	EXPECT_EQ(profiler.GetTimeRecord("Prof::Dropped").updateSlots[0], 0)
	    << "a record's first measurement is not in the slot of its step";
}

TEST_F(TimeProfilerTest, DisabledProfilerRecordsOnlySpecialTimersWithItsOwnCost)
{
	{
		ScopedTimer plain(TimerNameHash("Prof::Plain"));
		ScopedMtTimer threaded(TimerNameHash("Prof::Threaded"));
		ScopedTimer special(TimerNameHash("Prof::Special"), false, true);
		Work(Ms / 10);
	}
	EXPECT_EQ(profiler.GetTimeRecord("Prof::Plain").total, 0);
	EXPECT_EQ(profiler.GetTimeRecord("Prof::Threaded").total, 0);
	EXPECT_GT(profiler.GetTimeRecord("Prof::Special").total, 0);
	// Compared by address, because an entry of its own could also have a total of zero.
	const CTimeProfiler::TimeRecord* zero = &profiler.GetTimeRecord("Prof::Unknown");
	EXPECT_EQ(&profiler.GetTimeRecord("Prof::Plain"), zero) << "unknown names share the zero record";
	EXPECT_NE(&profiler.GetTimeRecord("Misc::Profiler::AddTime"), zero) << "the profiler's own cost is kept";
}

TEST_F(TimeProfilerTest, TickTimersAreAlwaysOnAndTheirSumsReachTheRecordWhenItIsRead)
{
	// The ticks are converted by a measured rate, so the sums are close, not exact.
	const auto expectNear = [](std::int64_t measured, std::int64_t low, std::int64_t high) {
		// One per cent of slack either way: an expected 3 ms passes from 2.97 ms upwards.
		EXPECT_GE(measured, low - low / 100);
		EXPECT_LE(measured, high + high / 100);
	};
	ASSERT_FALSE(profiler.enabled.load());
	const std::int64_t start = profiler_clock::NowNs();
	{
		ScopedTickTimer outer(tickTimer);
		ScopedTickTimer inner(tickTimer);
		Work(2 * Ms);
	}
	const std::int64_t firstEnd = profiler_clock::NowNs();
	{
		ScopedTickTimer second(tickTimer);
		Work(Ms);
	}
	const std::int64_t bothEnd = profiler_clock::NowNs();

	const CTimeProfiler::TimeRecord& record = profiler.GetTimeRecord("Prof::Tick");
	// 2 ms from the nested pair, counted once, plus 1 ms from the second block. The upper bound is
	// the real time that passed around both.
	expectNear(record.total, 3 * Ms, bothEnd - start);
	// A thread switched out in the shorter span makes that one the longest: each
	// span is bounded by the clock readings around it, never by the other's.
	const std::int64_t longestBound = std::max(firstEnd - start, bothEnd - firstEnd);
	// longestMs is a float in milliseconds, so it is scaled back to nanoseconds for the
	// comparison.
	expectNear(static_cast<std::int64_t>(record.longestMs * 1e6f), 2 * Ms, longestBound);
	EXPECT_GT(profiler.GetTimeRecord("Misc::Profiler::AddTime").total, 0) << "the collection's own cost is kept";
	// A copy, since record refers to the live entry and grows with the next collection.
	const std::int64_t collected = record.total;
	EXPECT_EQ(profiler.GetTimeRecord("Prof::Tick").total, collected) << "a sum is collected once";

	// A step collects as well, before the update slot moves on.
	{
		ScopedTickTimer third(tickTimer);
		Work(Ms);
	}
	profiler.Update();
	expectNear(record.total - collected, Ms, profiler_clock::NowNs() - start);

	// A reset drops what was measured and not yet collected, the longest span with
	// it: a shorter span after the reset is the longest one then.
	{
		ScopedTickTimer dropped(tickTimer);
		Work(2 * Ms);
	}
	profiler.ResetState();
	EXPECT_EQ(profiler.GetTimeRecord("Prof::Tick").total, 0);
	const std::int64_t afterReset = profiler_clock::NowNs();
	{
		ScopedTickTimer after(tickTimer);
		Work(Ms / 10);
	}
	const std::int64_t afterBound = profiler_clock::NowNs() - afterReset;
	// The 2 ms span dropped by the reset would normally lie far above this bound, which covers
	// little more than the 0.1 ms of work.
	expectNear(static_cast<std::int64_t>(profiler.GetTimeRecord("Prof::Tick").longestMs * 1e6f), Ms / 10, afterBound);
}

TEST_F(TimeProfilerTest, LongestDurationGrowsAndFlagsOnlyALaterLongerMeasurement)
{
	constexpr std::uint32_t hash = TimerNameHash("Prof::Longest");
	profiler.enabled = true;

	profiler.AddTime(hash, 0, 10 * Ms, false, false, false);
	// Stays a reference to the live record, so the checks below see each later AddTime without
	// another lookup.
	const CTimeProfiler::TimeRecord& record = profiler.GetTimeRecord("Prof::Longest");
	EXPECT_FLOAT_EQ(record.longestMs, 10.0f);
	EXPECT_FALSE(record.newLongest) << "the first measurement sets no flag";

	profiler.AddTime(hash, 0, 20 * Ms, false, false, false);
	EXPECT_FLOAT_EQ(record.longestMs, 20.0f);
	EXPECT_TRUE(record.newLongest);

	// A measurement that is not the longest keeps the maximum and takes the flag back; the total
	// still grows, to 10 + 20 + 5 = 35 ms.
	profiler.AddTime(hash, 0, 5 * Ms, false, false, false);
	EXPECT_FLOAT_EQ(record.longestMs, 20.0f);
	EXPECT_FALSE(record.newLongest);
	EXPECT_EQ(record.total, 35 * Ms);
}

TEST_F(TimeProfilerTest, SharesOfAHalfSecondStepAddUpToTheBusyFraction)
{
	struct Timer {
		const char* name;
		std::int64_t spentNs;
		float share;
	};
	// Each share is the time spent over the 600 ms the clock is advanced: 150 / 600 = 0.25, 60 /
	// 600 = 0.10 and 30 / 600 = 0.05, together 0.40.
	const Timer timers[] = {
	    {"Prof::ShareA", 150 * Ms, 0.25f},
	    {"Prof::ShareB", 60 * Ms, 0.10f},
	    {"Prof::ShareC", 30 * Ms, 0.05f},
	};
	profiler_clock::FreezeForTests(true);
	// Repeated after freezing, so that the interval starts at the frozen time and the 600 ms below
	// are its whole length.
	profiler.ResetState();
	profiler.enabled = true;
	for (const Timer& t : timers) {
		CTimeProfiler::RegisterTimer(t.name);
		profiler.AddTime(TimerNameHash(t.name), 0, t.spentNs, false, false, false);
	}
	profiler_clock::AdvanceForTests(600 * Ms);
	profiler.Update();

	float sum = 0.0f;
	for (const Timer& t : timers) {
		SCOPED_TRACE(t.name);
		const CTimeProfiler::TimeRecord& record = profiler.GetTimeRecord(t.name);
		EXPECT_NEAR(record.share, t.share, 0.002f);
		EXPECT_FLOAT_EQ(record.peakShare, record.share);
		EXPECT_TRUE(record.newPeak);
		EXPECT_EQ(record.intervalSum, 0);
		sum += record.share;
	}
	EXPECT_NEAR(sum, 0.40f, 0.005f);

	// A second interval with no time added: the sum was cleared when the first one closed, so the
	// share falls to zero while the peak is kept.
	profiler_clock::AdvanceForTests(600 * Ms);
	profiler.Update();
	const CTimeProfiler::TimeRecord& idle = profiler.GetTimeRecord("Prof::ShareA");
	EXPECT_EQ(idle.share, 0.0f) << "an idle interval has no share";
	EXPECT_NEAR(idle.peakShare, 0.25f, 0.002f) << "the peak stays";
	EXPECT_FALSE(idle.newPeak);
	profiler_clock::FreezeForTests(false);
}

TEST_F(TimeProfilerTest, DisplayListIsSortedByTheChosenKey)
{
	profiler.enabled = true;
	for (const char* name : {"Prof::SortB", "Prof::SortA", "Prof::SortC"})
		CTimeProfiler::RegisterTimer(name);
	profiler.AddTime(TimerNameHash("Prof::SortB"), 0, 3 * Ms, false, false, false);
	profiler.AddTime(TimerNameHash("Prof::SortA"), 0, 1 * Ms, false, false, false);
	profiler.AddTime(TimerNameHash("Prof::SortC"), 0, 2 * Ms, false, false, false);

	const auto namesInOrder = [&] {
		std::vector<std::string> names;
		for (const auto& [name, record] : profiler.GetSortedProfiles()) {
			// Keeps the names that start with the prefix; the list can hold other timers too, such
			// as the profiler's own.
			if (name.rfind("Prof::Sort", 0) == 0)
				names.push_back(name);
		}
		return names;
	};
	profiler.Update();
	EXPECT_EQ(namesInOrder(), (std::vector<std::string>{"Prof::SortA", "Prof::SortB", "Prof::SortC"}));

	profiler.sortMode = CTimeProfiler::SortByTotal;
	profiler.Update();
	// Largest total first: 3 ms, 2 ms, 1 ms.
	EXPECT_EQ(namesInOrder(), (std::vector<std::string>{"Prof::SortB", "Prof::SortC", "Prof::SortA"}));

	// A step that does not resort still copies each entry's own live record over it.
	profiler.sortMode = CTimeProfiler::SortByName;
	// Brings SortA to 11 ms, which puts it first by name and by total alike. Finding it still last
	// shows that the order was left alone, while the loop below checks that the totals were
	// refreshed.
	profiler.AddTime(TimerNameHash("Prof::SortA"), 0, 10 * Ms, false, false, false);
	profiler.Update();
	EXPECT_EQ(namesInOrder(), (std::vector<std::string>{"Prof::SortB", "Prof::SortC", "Prof::SortA"}));
	for (const auto& [name, record] : profiler.GetSortedProfiles()) {
		SCOPED_TRACE(name);
		EXPECT_EQ(record.total, profiler.GetTimeRecord(name.c_str()).total);
	}
}

TEST_F(TimeProfilerTest, UnregisteredTimerIsLoggedThenListedAsUnknown)
{
	constexpr std::uint32_t hash = TimerNameHash("Prof::NeverRegistered");
	profiler.enabled = true;
	// Time is accepted for a hash without a name; the gap comes to light when Update() looks up
	// names for the list.
	profiler.AddTime(hash, 0, Ms, false, false, false);

	CLogCapture capture;
	profiler.Update();
	const std::string log = capture.AllText();
	EXPECT_NE(log.find("[ResortProfilesRaw] timer with hash " + std::to_string(hash) + " wasn't registered"),
	          std::string::npos);
	for (const auto& [name, record] : profiler.GetSortedProfiles())
		EXPECT_NE(name, "???") << "left out of the resort that found it";

	profiler.sortMode = CTimeProfiler::SortByTotal;
	profiler.Update();
	bool listed = false;
	for (const auto& [name, record] : profiler.GetSortedProfiles())
		listed = listed || (name == "???");
	EXPECT_TRUE(listed);
	// Removal goes by hash, so it works for a timer whose name was never registered.
	CTimeProfiler::UnRegisterTimer("Prof::NeverRegistered");
}

TEST_F(TimeProfilerTest, PrintingWithoutEntriesPrintsNothingAndOtherwiseOneLinePerTimer)
{
	{
		// The inner block ends this capture before the second one starts. After SetUp's reset
		// there is nothing to list, and so not even the heading is printed.
		CLogCapture capture;
		profiler.PrintProfilingInfo();
		EXPECT_EQ(capture.AllText(), "");
	}

	profiler.enabled = true;
	CTimeProfiler::RegisterTimer("Prof::Printed");
	// 12500000 ns, printed below as 12.50ms. The share column reads 0.00% because shares are
	// worked out when a half-second interval closes, and none has closed since SetUp.
	profiler.AddTime(TimerNameHash("Prof::Printed"), 0, 12 * Ms + Ms / 2, false, false, false);
	profiler.Update();

	CLogCapture capture;
	profiler.PrintProfilingInfo();
	const std::string log = capture.AllText();
	EXPECT_NE(log.find("                               Part|        Total Time|Time of the last 0.5s"),
	          std::string::npos);
	EXPECT_NE(log.find("                      Prof::Printed            12.50ms  0.00%"), std::string::npos);
}

TEST(ScopedOnceTimer, LogsItsNameAndWholeMilliseconds)
{
	CLogCapture capture;
	{
		// The line is logged by the destructor, so the timer needs a block that ends before the
		// captured text is read.
		ScopedOnceTimer timer(std::string("Loading"));
	}
	// Whole milliseconds, however long a loaded machine took.
	EXPECT_TRUE(std::regex_search(capture.AllText(), std::regex(R"(\[~ScopedOnceTimer\]\[Loading\] \d+ms)")))
	    << capture.AllText();
}
