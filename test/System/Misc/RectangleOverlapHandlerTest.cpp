// CRectangleOverlapHandler: deduplication, merging, cutting overlaps apart and
// splitting large rectangles, always covering the same squares; consumption
// through front/pop_front; the statistics line of the destructor; the registry.
#include "System/Misc/RectangleOverlapHandler.h"

#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "System/creg/Class.h"
#include "System/creg/RuntimeTest.h"
#include "System/creg/Type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
using ::testing::HasSubstr;
using Rects = std::vector<SRectangle>;

// Saves the class-wide statistics and puts them back, so tests can set them.
class StatsGuard {
public:
	StatsGuard() : total(CRectangleOverlapHandler::statsTotalSize), optim(CRectangleOverlapHandler::statsOptimSize) {}
	// Being a destructor, this also runs when a failed assertion leaves the test early.
	~StatsGuard()
	{
		CRectangleOverlapHandler::statsTotalSize = total;
		CRectangleOverlapHandler::statsOptimSize = optim;
	}

private:
	std::uint64_t total;
	std::uint64_t optim;
};

// Takes everything out and sorts it by x1, y1, x2, y2, so tests can compare results without
// depending on the order of the queue.
Rects Drain(CRectangleOverlapHandler& handler)
{
	Rects out;
	while (!handler.empty()) {
		// Copied before the pop, because pop_front zeroes the rectangle it consumes.
		out.push_back(handler.front());
		handler.pop_front();
	}
	std::sort(out.begin(), out.end(), [](const SRectangle& a, const SRectangle& b) {
		return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
	});
	return out;
}

// Runs the input through a handler of its own. Processing also adds to the class-wide statistics,
// so each call changes them.
Rects Processed(const Rects& input, bool noSplit = false)
{
	CRectangleOverlapHandler handler;
	for (const SRectangle& r : input)
		handler.push_back(r);
	handler.Process(noSplit);
	return Drain(handler);
}

// Lists the unit squares covered, with x2 and y2 exclusive: {0, 0, 2, 2} covers four. As a set, it
// counts a square once however many rectangles share it.
std::set<std::pair<int, int>> Squares(const Rects& rects)
{
	std::set<std::pair<int, int>> squares;
	for (const SRectangle& r : rects)
		for (int x = r.x1; x < r.x2; x++)
			for (int y = r.y1; y < r.y2; y++)
				squares.insert({x, y});
	return squares;
}

TEST(CRectangleOverlapHandler, ProcessRewritesTheQueue)
{
	struct Case {
		const char* why;
		Rects input;
		bool noSplit;
		Rects expected;
	};
	// Expected lists must be in the sorted order of Drain. Read as areas, the last cases place the
	// split limit between 250,000, which is kept, and 300,000, which is halved: 1000 x 1000 goes
	// through 500,000 to four pieces of 250,000.
	const Case cases[] = {
	    {"identical rectangles come out once", {{0, 0, 10, 10}, {0, 0, 10, 10}}, false, {{0, 0, 10, 10}}},
	    {"same x range merges into the union", {{0, 0, 10, 10}, {0, 5, 10, 20}}, false, {{0, 0, 10, 20}}},
	    {"same y range merges into the union", {{5, 0, 20, 10}, {0, 0, 10, 10}}, false, {{0, 0, 20, 10}}},
	    {"a corner overlap is cut into three",
	     {{0, 0, 10, 10}, {5, 5, 15, 15}},
	     false,
	     {{0, 0, 10, 10}, {5, 10, 15, 15}, {10, 5, 15, 10}}},
	    {"a rectangle inside another disappears", {{2, 2, 4, 4}, {0, 0, 10, 10}}, false, {{0, 0, 10, 10}}},
	    {"the outer one is kept whatever the order", {{0, 0, 10, 10}, {2, 2, 4, 4}}, false, {{0, 0, 10, 10}}},
	    {"disjoint rectangles stay", {{0, 0, 5, 5}, {10, 10, 20, 20}}, false, {{0, 0, 5, 5}, {10, 10, 20, 20}}},
	    {"a large rectangle is halved in height until small enough",
	     {{0, 0, 1000, 1000}},
	     false,
	     {{0, 0, 1000, 250}, {0, 250, 1000, 500}, {0, 500, 1000, 750}, {0, 750, 1000, 1000}}},
	    {"noSplit keeps a large rectangle whole", {{0, 0, 1000, 1000}}, true, {{0, 0, 1000, 1000}}},
	    {"a single row wider than the limit is split in width",
	     {{0, 0, 300000, 1}},
	     false,
	     {{0, 0, 150000, 1}, {150000, 0, 300000, 1}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.expected, Processed(c.input, c.noSplit));
	}
}

TEST(CRectangleOverlapHandler, ProcessKeepsTheCoverageAndRemovesEveryOverlap)
{
	// A fixed pseudo-random jumble of overlapping rectangles.
	Rects input;
	unsigned seed = 12345;
	const auto next = [&seed](int range) {
		// Unsigned arithmetic wraps, so the sequence is the same on every run. The result uses the
		// upper bits, as the low bits of such a generator repeat after a few steps.
		seed = seed * 1103515245u + 12345u;
		return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
	};
	for (int i = 0; i < 40; i++) {
		const int x = next(60), y = next(60);
		// The added 1 keeps width and height between 1 and 25, so no rectangle is empty and
		// skipped on insertion.
		input.push_back({x, y, x + 1 + next(25), y + 1 + next(25)});
	}
	const Rects output = Processed(input);
	EXPECT_EQ(Squares(input), Squares(output));
	// The comparison above cannot notice an overlap, since shared squares are merged in the set;
	// hence this check of every pair.
	for (size_t i = 0; i < output.size(); i++)
		for (size_t j = i + 1; j < output.size(); j++)
			EXPECT_EQ(0, output[i].OverlapArea(output[j])) << i << " " << j;
}

TEST(CRectangleOverlapHandler, ProcessDoesNothingWithoutNewRectangles)
{
	CRectangleOverlapHandler handler;
	handler.push_back({0, 0, 1000, 1000});
	// Leaves the large rectangle whole and marks the queue as processed.
	handler.Process(true);
	// Nothing was added since: the large rectangle is not split now.
	handler.Process(false);
	// An empty rectangle is not added and does not ask for processing either.
	handler.push_back({5, 0, 5, 10});
	// Empty as well, with y2 below y1. Had either of these asked for processing, the next call
	// would split the large rectangle into four and the size would not be 1.
	handler.push_back({0, 10, 10, 0});
	handler.Process(false);
	EXPECT_EQ(1u, handler.size());
	EXPECT_EQ((Rects{{0, 0, 1000, 1000}}), Drain(handler));
}

TEST(CRectangleOverlapHandler, ConsumedRectanglesAreZeroedAndAFinalPopClears)
{
	CRectangleOverlapHandler handler;
	handler.push_back({0, 0, 2, 2});
	handler.push_back({5, 5, 8, 8});
	// 2 * 2 + 3 * 3 = 13; once the first is consumed and zeroed, 9 remains.
	EXPECT_EQ(13u, handler.GetTotalArea());
	EXPECT_EQ(SRectangle(0, 0, 2, 2), handler.front());
	handler.pop_front();
	EXPECT_FALSE(handler.empty());
	EXPECT_EQ(2u, handler.size()) << "consumed rectangles still count";
	EXPECT_EQ(9u, handler.GetTotalArea());
	handler.pop_front();
	EXPECT_TRUE(handler.empty());
	EXPECT_EQ(2u, handler.size());
	// One pop more than there are rectangles is allowed, and it is this one that drops the
	// consumed entries. Until then size() reports them although empty() is true.
	handler.pop_front();
	EXPECT_EQ(0u, handler.size());
	EXPECT_TRUE(handler.empty());
	// The cleared handler takes new work.
	handler.push_back({1, 1, 3, 3});
	handler.Process();
	EXPECT_EQ((Rects{{1, 1, 3, 3}}), Drain(handler));
}

TEST(CRectangleOverlapHandler, StatisticsSumAreasBeforeAndAfterProcessing)
{
	StatsGuard guard;
	// Processing adds to these totals, and earlier tests may have left amounts in them.
	CRectangleOverlapHandler::statsTotalSize = 0;
	CRectangleOverlapHandler::statsOptimSize = 0;
	Processed({{0, 0, 10, 10}, {0, 0, 10, 10}, {5, 5, 15, 15}});
	EXPECT_EQ(300u, CRectangleOverlapHandler::statsTotalSize) << "measured before the duplicate is dropped";
	// The duplicate goes, and the corner overlap leaves 100 + 50 + 25 = 175 of the 300 squares put
	// in.
	EXPECT_EQ(175u, CRectangleOverlapHandler::statsOptimSize);
}

TEST(CRectangleOverlapHandler, DestructorLogsTheOverlapReduction)
{
	struct Case {
		const char* why;
		std::uint64_t total, optim;
		const char* expected;
	};
	// The percentage is the share saved: 200 down to 150 is 50 of 200, or 25%. A total of 0 has to
	// be handled apart, as it cannot be divided by.
	const Case cases[] = {
	    {"nothing processed logs 0", 0, 0, "[~CRectangleOverlapHandler] 0% overlap reduction"},
	    {"a quarter saved", 200, 150, "[~CRectangleOverlapHandler] 25% overlap reduction"},
	    {"nothing saved", 100, 100, "[~CRectangleOverlapHandler] 0% overlap reduction"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		StatsGuard guard;
		CRectangleOverlapHandler::statsTotalSize = c.total;
		CRectangleOverlapHandler::statsOptimSize = c.optim;
		CLogCapture capture;
		{
			// An unused handler is enough, because the figures belong to the class. The inner
			// block destroys it while the capture is still listening.
			CRectangleOverlapHandler handler;
		}
		const std::vector<SCapturedRecord> records = capture.Records();
		// Must stop the test on a mismatch, since records[0] is read next.
		ASSERT_EQ(1u, records.size());
		EXPECT_EQ(LOG_LEVEL_NOTICE, records[0].level);
		EXPECT_THAT(records[0].text, HasSubstr(c.expected));
	}
}

TEST(CRectangleOverlapHandler, IsRegisteredWithItsLayout)
{
	const creg::Class* cls = creg::System::GetClass("CRectangleOverlapHandler");
	// Also ensures that cls is not null before it is used below.
	ASSERT_EQ(&CRectangleOverlapHandler::creg_class, cls);
	EXPECT_EQ(40, cls->size);
	EXPECT_EQ(8, cls->alignment);
	struct Member {
		const char* name;
		std::string kind;
		std::uint32_t offset;
		int alignment;
	};
	// The kind "int" does not tell the width: frontIdx is aligned to 8 bytes and needsUpdate to 1.
	// The flag sits at offset 32, and padding to the alignment of 8 brings the size to 40. The
	// offsets assume a vector of 24 bytes.
	const Member members[] = {
	    {"rectangles", "SRectangle[]", 0, 8}, {"frontIdx", "int", 24, 8}, {"needsUpdate", "int", 32, 1}};
	// Guards the indexing in the loop below.
	ASSERT_EQ(3u, cls->members.size());
	for (unsigned i = 0; i < 3; i++) {
		SCOPED_TRACE(members[i].name);
		EXPECT_STREQ(members[i].name, cls->members[i].name);
		EXPECT_EQ(members[i].kind, cls->members[i].type->GetName());
		EXPECT_EQ(members[i].offset, cls->members[i].offset);
		EXPECT_EQ(members[i].alignment, cls->members[i].alignment);
	}
	// Nothing reads these records; the object matters for its lifetime, as any handler destroyed
	// during the run logs its statistics line.
	CLogCapture quiet;
	std::string findings;
	EXPECT_TRUE(creg::RuntimeTest({&CRectangleOverlapHandler::creg_class}, [&](int, const std::string& line) {
		findings += line + "\n";
	})) << findings;
}
} // namespace
