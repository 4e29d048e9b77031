/*
 * Turns clock readings into text and archive file times into Unix seconds. Formatting splits
 * nanoseconds into calendar fields and a millisecond remainder. Both archive conversions fill a
 * std::tm and end in LocalStandardTime, so their results depend on the machine's time zone.
 */
#include "System/TimeUtil.h"

#include <fmt/printf.h>

#include <chrono>
#include <ctime>

namespace {
bool IsLeapYear(unsigned year)
{
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int64_t LocalStandardTime(std::tm fields)
{
	// Zero makes mktime read the fields as standard time even on summer dates, so no
	// daylight-saving hour shifts the result. The parameter is a copy because mktime normalises it
	// in place.
	fields.tm_isdst = 0;
	return static_cast<std::int64_t>(std::mktime(&fields));
}
} // namespace

std::string CTimeUtil::GetCurrentTimeStr(bool utc)
{
	// A calendar text needs the wall clock; engine time is monotonic.
	const auto now = std::chrono::system_clock::now().time_since_epoch();
	return FormatTimeStr(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), utc);
}

std::string CTimeUtil::FormatTimeStr(std::int64_t nanoSecs, bool utc)
{
	const std::time_t seconds = static_cast<std::time_t>(nanoSecs / 1000000000);
	std::tm fields{};
	if (utc)
		gmtime_r(&seconds, &fields);
	else
		localtime_r(&seconds, &fields);

	// With utc set, 1500000000 ns gives 1970-01-01_00-00-01-500.
	return fmt::sprintf("%04i-%02i-%02i_%02i-%02i-%02i-%03i", fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
	                    fields.tm_hour, fields.tm_min, fields.tm_sec, static_cast<int>((nanoSecs / 1000000) % 1000));
}

std::int64_t CTimeUtil::NTFSTimeToTime64(std::uint32_t low, std::uint32_t high)
{
	if ((high & 0x80000000u) != 0)
		return 0;
	const std::uint64_t ticks = (std::uint64_t(high) << 32) | low;
	const std::uint64_t secs = ticks / 10000000;
	std::uint64_t days = secs / 86400;
	const unsigned secOfDay = static_cast<unsigned>(secs % 86400);

	// Whole years are peeled off by their length: 134774 days from the start of 1601 end at 1970
	// with 0 left.
	unsigned year = 1601;
	for (unsigned len = IsLeapYear(year) ? 366 : 365; days >= len; len = IsLeapYear(year) ? 366 : 365) {
		days -= len;
		++year;
	}
	constexpr unsigned MonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	unsigned month = 0;
	if (days > 30) {
		for (; month < 11; ++month) {
			// With 59 days left, a leap year stops at February with 28 over, the 29th; a common
			// year passes February and gives March 1st.
			const unsigned len = MonthLengths[month] + ((month == 1 && IsLeapYear(year)) ? 1 : 0);
			if (days < len)
				break;
			days -= len;
		}
	}

	std::tm fields{};
	fields.tm_sec = static_cast<int>(secOfDay % 60);
	fields.tm_min = static_cast<int>((secOfDay % 3600) / 60);
	fields.tm_hour = static_cast<int>(secOfDay / 3600);
	fields.tm_mday = static_cast<std::uint16_t>(days + 1);
	fields.tm_mon = static_cast<int>(month);
	fields.tm_year = static_cast<std::uint16_t>(year) - 1900;
	return LocalStandardTime(fields);
}

std::int64_t CTimeUtil::DosTimeToTime64(std::uint32_t dosTime)
{
	std::tm fields{};
	fields.tm_year = static_cast<int>((dosTime >> 25) & 0x7F) + 80;
	// tm months count from 0. A zero month field gives -1, which mktime normalises, so an all-zero
	// dosTime reads as 30 November 1979.
	fields.tm_mon = static_cast<int>((dosTime >> 21) & 0x0F) - 1;
	fields.tm_mday = static_cast<int>((dosTime >> 16) & 0x1F);
	fields.tm_hour = static_cast<int>((dosTime >> 11) & 0x1F);
	fields.tm_min = static_cast<int>((dosTime >> 5) & 0x3F);
	// The field counts two-second units, so odd seconds never come out.
	fields.tm_sec = static_cast<int>(dosTime & 0x1F) * 2;
	return LocalStandardTime(fields);
}
