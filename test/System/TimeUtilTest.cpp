/*
 * Checks the CTimeUtil conversions and file-name formatting against times built with timegm and
 * against tick counts worked out separately, so the expected values do not come from the class
 * under test. The fixture pins TZ to UTC before a test and puts the caller's setting back
 * afterwards. A test that needs another zone calls SetZone itself, and TearDown undoes that as
 * well.
 */
#include "System/TimeUtil.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {
/// Runs a test in a fixed time zone and restores the previous one.
class CTimeUtilTest : public testing::Test {
protected:
	void SetZone(const char* zone)
	{
		setenv("TZ", zone, 1);
		// The C library keeps its own copy of the zone rules, so a changed TZ counts reliably only
		// after tzset.
		tzset();
	}
	void SetUp() override
	{
		// The text is copied because the setenv in SetZone may invalidate what getenv returned.
		// With TZ unset, saved stays empty and TearDown removes the variable instead of setting it
		// to "".
		if (const char* tz = std::getenv("TZ"))
			saved = tz;
		SetZone("UTC0");
	}
	void TearDown() override
	{
		if (saved)
			setenv("TZ", saved->c_str(), 1);
		else
			unsetenv("TZ");
		tzset();
	}

private:
	std::optional<std::string> saved;
};

/// Unix seconds of a UTC calendar time.
std::int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
	std::tm t{};
	t.tm_year = year - 1900;
	t.tm_mon = month - 1;
	t.tm_mday = day;
	t.tm_hour = hour;
	t.tm_min = minute;
	t.tm_sec = second;
	// timegm reads the fields as UTC whatever TZ says, so the result holds after SetZone too;
	// mktime would shift it.
	return timegm(&t);
}

/// NTFS ticks (100 ns since 1601) of Unix seconds, as its two halves.
std::pair<std::uint32_t, std::uint32_t> Ntfs(std::int64_t unixSeconds)
{
	// The offset is added before the cast to unsigned, which keeps dates before 1970 valid: 1
	// March 1900 is -2203891200, and the sum is 9440582400.
	const std::uint64_t ticks = std::uint64_t(unixSeconds + 11644473600LL) * 10000000ULL;
	return {std::uint32_t(ticks), std::uint32_t(ticks >> 32)};
}
} // namespace

TEST_F(CTimeUtilTest, FormatsLocalAndUtcTimeForFileNames)
{
	SetZone("XYZ-2"); // two hours east of UTC
	// 45000000 ns are 45 ms, which must print padded as "045"; hour 5 in UTC becomes 07 in the
	// local form.
	const std::int64_t ns = Utc(2024, 3, 5, 5, 8, 9) * 1000000000LL + 45000000LL;
	EXPECT_EQ(CTimeUtil::FormatTimeStr(ns, false), "2024-03-05_07-08-09-045");
	EXPECT_EQ(CTimeUtil::FormatTimeStr(ns, true), "2024-03-05_05-08-09-045");
	const std::string now = CTimeUtil::GetCurrentTimeStr();
	const std::string shape = "dddd-dd-dd_dd-dd-dd-ddd";
	ASSERT_EQ(now.size(), shape.size()) << now;
	for (std::size_t i = 0; i < shape.size(); ++i)
		EXPECT_EQ(shape[i] == 'd', std::isdigit(static_cast<unsigned char>(now[i])) != 0) << now;
}

TEST_F(CTimeUtilTest, ConvertsNtfsTimes)
{
	struct Case {
		std::int64_t unixSeconds;
		const char* why;
	};
	const Case cases[] = {
	    {Utc(2000, 2, 29), "2000 is a leap year"},
	    {Utc(1900, 3, 1), "1900 is not a leap year"},
	    {Utc(2023, 12, 31, 23, 59, 58), "the last day of a year"},
	    {Utc(1970, 1, 1), "the epoch"},
	    {Utc(2021, 1, 31, 12), "the last day of January"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const auto [low, high] = Ntfs(c.unixSeconds);
		EXPECT_EQ(CTimeUtil::NTFSTimeToTime64(low, high), c.unixSeconds);
	}
	// The high half supplies bits 32 to 63, so 0x80000000 sets bit 63 of the joined tick count,
	// and the expected answer is 0.
	EXPECT_EQ(CTimeUtil::NTFSTimeToTime64(0xFFFFFFFFu, 0x80000000u), 0) << "top bit set";
}

TEST_F(CTimeUtilTest, ConvertsDosTimes)
{
	const auto dos = [](unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
		// Seconds are stored halved, so only even ones survive: 10 is packed as 5 and read back as
		// 10. The year counts from 1980, so 2024 is packed as 44.
		return std::uint32_t(((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) |
		                     (second / 2));
	};
	EXPECT_EQ(CTimeUtil::DosTimeToTime64(dos(2024, 3, 5, 7, 8, 10)), Utc(2024, 3, 5, 7, 8, 10));
	EXPECT_EQ(CTimeUtil::DosTimeToTime64(dos(2024, 0, 5, 0, 0, 0)), Utc(2023, 12, 5))
	    << "month 0 becomes December of the year before";
}
