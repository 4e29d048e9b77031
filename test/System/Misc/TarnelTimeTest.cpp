/*
 * Exercises the tarnel_time value type: unit conversion, the engine clock, saving and loading
 * through a serializer, and the sleeping calls. A timer holds nanoseconds in x, while its saved
 * form is a 32-bit count of milliseconds relative to the moment of the call, so tests compare
 * against clock readings taken around each call instead of fixed numbers. IntSerializer plays the
 * save file in both directions. The start reference and the sleep average are static, so the tests
 * that overwrite them put the earlier value back.
 */
#include "System/Misc/TarnelTime.h"

#include "System/creg/ISerializer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {
/// Hands one 4-byte integer to or from tarnel_time::Serialize.
class IntSerializer : public creg::ISerializer {
public:
	// The value only matters when loading; a writing serializer overwrites it with what Serialize
	// hands over.
	explicit IntSerializer(bool writing, std::int32_t value = 0) : writing(writing), value(value) {}
	bool IsWriting() override { return writing; }
	void Serialize(void*, int) override {}
	void SerializeInt(void* data, int byteSize) override
	{
		// A fatal assertion returns from this function, so a field of another size is reported and
		// not copied.
		ASSERT_EQ(byteSize, 4);
		if (writing)
			std::memcpy(&value, data, 4);
		else
			std::memcpy(data, &value, 4);
	}
	void SerializeObjectPtr(void**, creg::Class*) override {}
	void SerializeObjectInstance(void*, creg::Class*) override {}
	void AddPostLoadCallback(void (*)(void*), void*) override {}

	bool writing;
	std::int32_t value;
};

/// The milliseconds written for a timer `fromNowNs` away, with the bounds
/// the moving clock allows.
struct Written {
	std::int32_t ms, atLeast, atMost;
};
Written WriteTimer(std::int64_t fromNowNs)
{
	// The deadline is fixed first, then the two clock readings bracket the Serialize call, which
	// takes its own reading somewhere between them.
	tarnel_time timer(tarnel_time::GetTime().x + fromNowNs);
	const std::int64_t before = tarnel_time::GetTime().x;
	IntSerializer s(true);
	timer.Serialize(&s);
	const std::int64_t after = tarnel_time::GetTime().x;
	// The later reading leaves less time and so gives the lower bound. If 1 ms passes after a 2.5
	// s timer is made, the bound is (2500000000 - 1000000) / 1000000 = 2499.
	return {s.value, std::int32_t((timer.x - after) / 1000000), std::int32_t((timer.x - before) / 1000000)};
}
} // namespace

TEST(tarnel_time, ConvertsBetweenUnitsTruncatingTowardZero)
{
	EXPECT_EQ(tarnel_time::FromSecs(2).x, 2000000000);
	EXPECT_EQ(tarnel_time::FromMilliSecs(-3).ToMicroSecsi(), -3000);
	// Rounding down would give -2 here; truncation drops the fraction of -1.999999 ms and leaves
	// -1.
	EXPECT_EQ(tarnel_time(-1999999).ToMilliSecsi(), -1);
	EXPECT_EQ(tarnel_time(1999999).ToMilliSecsi(), 1);
	EXPECT_FLOAT_EQ(tarnel_time::FromMilliSecs(1500).ToSecsf(), 1.5f);
	EXPECT_EQ(tarnel_time(), tarnel_notime);
	EXPECT_LT(tarnel_time(1), tarnel_time(2));
	EXPECT_EQ((tarnel_time(5) - tarnel_time(7)).x, -2);
}

TEST(tarnel_time, EngineTimeIsTheClockMinusTheStartReference)
{
	const std::int64_t saved = tarnel_time::xs;
	// Moving the reference to the present makes engine time restart near zero, which is what makes
	// the 60 s upper bound meaningful.
	tarnel_time::xs = tarnel_clock::GetTicks();
	const tarnel_time now = tarnel_time::GetTime();
	EXPECT_GE(now.x, 0);
	EXPECT_LT(now.x, tarnel_time::FromSecs(60).x);
	EXPECT_LE(now, tarnel_time::GetTime()) << "the clock never runs backwards";
	tarnel_time::xs = saved;
}

TEST(tarnel_time, SavesTheMillisecondsLeftOnTheTimer)
{
	struct Case {
		std::int64_t fromNowNs;
		const char* why;
	};
	const Case cases[] = {
	    {2500000000LL, "2.5 s ahead"},
	    {999900LL, "less than a millisecond ahead"},
	    {-4000000000LL, "4 s in the past"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const Written w = WriteTimer(c.fromNowNs);
		EXPECT_GE(w.ms, w.atLeast);
		EXPECT_LE(w.ms, w.atMost);
	}
	// Less than one whole millisecond is left, so the count truncates to 0 or goes below it once
	// the deadline has passed.
	EXPECT_LE(WriteTimer(999900LL).ms, 0);
	EXPECT_LT(WriteTimer(-4000000000LL).ms, -3000);
}

TEST(tarnel_time, LoadsATimerRelativeToTheTimeOfLoading)
{
	tarnel_time timer;
	const std::int64_t before = tarnel_time::GetTime().x;
	// 2500 ms must come back as 2500000000 ns added to the clock at loading.
	IntSerializer s(false, 2500);
	timer.Serialize(&s);
	const std::int64_t after = tarnel_time::GetTime().x;
	EXPECT_GE(timer.x, before + 2500000000LL);
	EXPECT_LE(timer.x, after + 2500000000LL);
}

TEST(tarnel_time, AnUnsetTimerStaysUnsetAndAFarOneKeepsItsSide)
{
	// Unset: saved and loaded in a process whose clock has run on, still unset.
	IntSerializer unsetOut(true);
	tarnel_time unset = tarnel_notime;
	unset.Serialize(&unsetOut);
	// Starts from a set value, so the comparison below fails if loading leaves the timer
	// untouched.
	tarnel_time loaded(12345);
	IntSerializer unsetIn(false, unsetOut.value);
	loaded.Serialize(&unsetIn);
	EXPECT_EQ(loaded, tarnel_notime);

	struct Case {
		std::int64_t fromNowNs;
		bool ahead;
		const char* why;
	};
	const Case cases[] = {
	    {std::int64_t(1) << 62, true, "a deadline past 32 bits of milliseconds ahead"},
	    {-(std::int64_t(1) << 62), false, "a time past 32 bits of milliseconds back"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// 2^62 ns is about 4.6e12 ms, far over the 2147483647 an int32 holds. The bounds from
		// WriteTimer are cast to 32 bits too and mean nothing at this distance, so only the sign
		// of ms is checked.
		const std::int32_t ms = WriteTimer(c.fromNowNs).ms;
		EXPECT_EQ(ms > 0, c.ahead) << ms;
		tarnel_time back;
		IntSerializer in(false, ms);
		back.Serialize(&in);
		EXPECT_NE(back, tarnel_notime);
		EXPECT_EQ(back > tarnel_time::GetTime(), c.ahead);
	}
}

TEST(tarnel_time, NonPositiveSleepsReturnAtOnce)
{
	const std::int32_t sleepAvg = tarnel_time::avgThreadSleepTimeMicroSecs.load();
	const auto start = std::chrono::steady_clock::now();
	for (bool force : {false, true}) {
		tarnel_time(0).sleep(force);
		tarnel_time(-1).sleep(force);
		// A sleep that took the length of the request as a positive one would last 30 s.
		tarnel_time::FromSecs(-30).sleep(force);
	}
	// The bound is far above any scheduling delay and far below what a real sleep would take.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
	// A forced sleep never samples, and a negative request takes the yield path.
	EXPECT_LE(tarnel_time::avgThreadSleepTimeMicroSecs.load(), sleepAvg);
}

TEST(tarnel_time, ShortWaitsSpinWithoutTouchingTheSleepAverage)
{
	// An average sleep of 2000 microseconds is longer than the 1 ms asked for below, which selects
	// spinning over a real sleep.
	const std::int32_t savedSleep = tarnel_time::avgThreadSleepTimeMicroSecs.exchange(2000);
	const std::int64_t start = tarnel_clock::GetTicks();
	tarnel_time::FromMilliSecs(1).sleep();
	EXPECT_GE(tarnel_clock::GetTicks() - start, 1000000) << "a spun wait still lasts its duration";
	EXPECT_EQ(tarnel_time::avgThreadSleepTimeMicroSecs.load(), 2000);
	tarnel_time::avgThreadSleepTimeMicroSecs.store(savedSleep);
}

TEST(tarnel_time, SleepUntilReachesItsClockReading)
{
	// The target is a raw clock reading 0.2 ms ahead, not an engine time, so it does not depend on
	// the start reference.
	const tarnel_time target(tarnel_clock::GetTicks() + 200000);
	target.sleep_until();
	EXPECT_GE(tarnel_clock::GetTicks(), target.x);
}
