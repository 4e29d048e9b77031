// The log budget of one source: a burst passes, a flood is cut with one line
// when dropping starts and the count when it ends (lines pass again, the source
// goes quiet, or it closes), and a scope charges the lines its thread logs.
#include "System/Log/LogBudget.h"
#include "LogCapture.h"
#include "System/Log/ILog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr std::int64_t Second = 1'000'000'000;
const int Burst = static_cast<int>(CLogBudget::BurstLines);

std::vector<std::string> Texts(const CLogCapture& capture)
{
	std::vector<std::string> texts;
	for (const SCapturedRecord& r : capture.Records())
		texts.push_back(r.text);
	return texts;
}

bool Contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

/// How many of the lines pass, all at the time.
int AdmitMany(CLogBudget& budget, int lines, std::size_t bytes, std::int64_t nowNs)
{
	int passed = 0;
	for (int i = 0; i < lines; ++i)
		passed += budget.Admit(bytes, nowNs) ? 1 : 0;
	return passed;
}
} // namespace

TEST(LogBudget, ABurstPassesAFloodIsCutWithOneLineAtEachEnd)
{
	const CLogCapture capture;
	CLogBudget budget;
	budget.SetName("LuaRules");
	const std::int64_t t0 = 100 * Second;
	EXPECT_EQ(AdmitMany(budget, Burst, 20, t0), Burst);
	EXPECT_TRUE(capture.Records().empty());
	EXPECT_EQ(AdmitMany(budget, 20000, 20, t0), 0);
	EXPECT_TRUE(budget.IsDropping());
	ASSERT_EQ(capture.Records().size(), 1u) << "one line when dropping starts, none for each dropped line";
	EXPECT_TRUE(Contains(capture.Records()[0].text, "[LuaRules] logs too much: its lines are dropped"));
	EXPECT_EQ(capture.Records()[0].level, LOG_LEVEL_WARNING);

	// Less than a tenth of the burst refilled does not end the drop: a source logging at the
	// rate's edge would switch it on and off with every line.
	EXPECT_FALSE(budget.Admit(20, t0 + Second / 2));
	EXPECT_FALSE(budget.Admit(20, t0 + Second * 9 / 10));
	// Three seconds refill 300 lines: the next line passes, after the count of what was dropped.
	EXPECT_TRUE(budget.Admit(20, t0 + 3 * Second));
	EXPECT_FALSE(budget.IsDropping());
	const std::vector<std::string> texts = Texts(capture);
	ASSERT_EQ(texts.size(), 2u);
	EXPECT_TRUE(Contains(texts[1], "[LuaRules] logs less again: 20002 of its lines (400040 bytes) were dropped"))
	    << texts[1];
}

TEST(LogBudget, BytesCountAsLinesDo)
{
	const CLogCapture capture;
	CLogBudget budget;
	const std::size_t big = 32 * 1024;
	const int fit = static_cast<int>(CLogBudget::BurstBytes / big);
	EXPECT_EQ(AdmitMany(budget, fit + 10, big, Second), fit);
	EXPECT_TRUE(budget.IsDropping());
	// A line larger than any burst is dropped, and the next small one passes with its count.
	CLogBudget fresh;
	EXPECT_FALSE(fresh.Admit(1024 * 1024, Second));
	EXPECT_TRUE(fresh.Admit(10, Second));
	EXPECT_TRUE(Contains(Texts(capture).back(), "1 of its lines (1048576 bytes) were dropped"));
}

TEST(LogBudget, TheEndOfADropIsReportedWhenTheSourceFallsQuietOrCloses)
{
	const CLogCapture capture;
	{
		CLogBudget budget;
		AdmitMany(budget, Burst + 5, 10, Second);
		budget.Settle(Second + Second / 10);
		EXPECT_TRUE(budget.IsDropping()) << "not yet refilled";
		budget.Settle(10 * Second);
		EXPECT_FALSE(budget.IsDropping());
		EXPECT_TRUE(Contains(Texts(capture).back(), "5 of its lines (50 bytes) were dropped"));

		AdmitMany(budget, Burst + 3, 10, 20 * Second);
		EXPECT_TRUE(budget.IsDropping());
	}
	EXPECT_TRUE(Contains(Texts(capture).back(), "[Lua] logs less again: 3 of its lines (30 bytes) were dropped"))
	    << "the budget's end closes the drop";
}

TEST(LogBudget, AScopeChargesEveryLineItsThreadLogs)
{
	const CLogCapture capture;
	CLogBudget budget;
	budget.SetName("LuaGaia");
	{
		const CLogBudgetScope scope(&budget);
		EXPECT_EQ(CLogBudgetScope::Current(), &budget);
		for (int i = 0; i < 3 * Burst; ++i)
			LOG_L(L_NOTICE, "flood line %d", i);
		{
			// Nested without a budget: the engine's own line passes.
			const CLogBudgetScope lifted(nullptr);
			LOG_L(L_NOTICE, "an engine line");
		}
	}
	EXPECT_EQ(CLogBudgetScope::Current(), nullptr);
	LOG_L(L_NOTICE, "after the scope");
	// The bucket refills while the lines are logged (the clock is the real one): a few more
	// than the burst may pass before the drop starts.
	const std::vector<std::string> texts = Texts(capture);
	int flood = 0;
	std::size_t dropStart = texts.size();
	for (std::size_t i = 0; i < texts.size(); ++i) {
		flood += (texts[i].rfind("flood line ", 0) == 0) ? 1 : 0;
		if (dropStart == texts.size() && Contains(texts[i], "[LuaGaia] logs too much"))
			dropStart = i;
	}
	EXPECT_GE(flood, Burst);
	EXPECT_LT(flood, Burst + Burst / 2) << "3000 were logged";
	ASSERT_LT(dropStart, texts.size());
	EXPECT_EQ(texts[dropStart - 1].rfind("flood line ", 0), 0u);
	ASSERT_GE(texts.size(), 2u);
	EXPECT_EQ(texts[texts.size() - 2], "an engine line");
	EXPECT_EQ(texts.back(), "after the scope");
}
