/*
 * Checks how category names turn into bits of a 32-bit mask. A name seen for the first time takes
 * the next free bit, and the cases read bits back as names or names as bits, so they depend on the
 * order of earlier calls in the same test. The fixture builds a new instance before each test,
 * which is why every test can count from bit 1.
 */
#include "Sim/Units/CategoryHandler.h"

#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
/// A fresh instance per test, removed afterwards.
class CategoryHandlerTest : public testing::Test {
protected:
	void SetUp() override { CCategoryHandler::CreateInstance(); }
	void TearDown() override { CCategoryHandler::RemoveInstance(); }

	// Bound while the fixture is constructed, before SetUp runs, and used again after instances
	// are recreated, so it relies on Instance() naming the same storage throughout.
	CCategoryHandler& handler = *CCategoryHandler::Instance();
};
} // namespace

TEST_F(CategoryHandlerTest, ListsOrTheBitsOfNewNamesInOrder)
{
	EXPECT_EQ(handler.GetCategories("Tank Ground  Fast"), 7u);
	EXPECT_EQ(handler.GetCategory("tank"), 1u);
	EXPECT_EQ(handler.GetCategory("GROUND"), 2u);
	EXPECT_EQ(handler.GetCategory("fast"), 4u);
	EXPECT_EQ(handler.GetCategory(" Tank\t"), 1u);

	// The rows share one handler and must stay in this order: the tab-joined name takes bit 8, so
	// the last row gets 16 + 32 = 48.
	const struct {
		const char* list;
		unsigned int bits;
		const char* why;
	} cases[] = {
	    {"", 0u, "an empty list"},
	    {"   ", 0u, "only spaces"},
	    {"\t", 0u, "a blank piece registers nothing"},
	    {"fast tank", 5u, "known names in any order"},
	    {"Fast\tAir", 8u, "a tab stays inside the piece: one new name"},
	    {"air ship", 48u, "the tab-joined name took bit 8, air and ship the next two"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(handler.GetCategories(c.list), c.bits);
	}
	EXPECT_EQ(handler.GetCategoryNames(5u), (std::vector<std::string>{"tank", "fast"}));
	EXPECT_EQ(handler.GetCategoryNames(8u), (std::vector<std::string>{"fast\tair"}));
	EXPECT_EQ(handler.GetCategoryNames(0u), std::vector<std::string>{});
}

TEST_F(CategoryHandlerTest, NamesBeyondThe32ndGetNoBit)
{
	for (int i = 0; i < CCategoryHandler::MaxCategories; ++i)
		ASSERT_EQ(handler.GetCategory("cat" + std::to_string(i)), 1u << i);

	CLogCapture capture;
	EXPECT_EQ(handler.GetCategory("late"), 0u);
	// Names are stored in lower case even without a bit, so this repeat logs nothing; "later" then
	// finds 33 names counted.
	EXPECT_EQ(handler.GetCategory("LATE"), 0u);
	EXPECT_EQ(handler.GetCategory("later"), 0u);
	EXPECT_EQ(capture.Texts(),
	          (std::vector<std::string>{"Warning: [GetCategory] too many unit categories (32), skipping late",
	                                    "Warning: [GetCategory] too many unit categories (33), skipping later"}));
	// names without a bit never show up
	EXPECT_EQ(handler.GetCategoryNames(0xFFFFFFFFu).size(), 32u);
	EXPECT_EQ(handler.GetCategoryNames(1u << 31), std::vector<std::string>{"cat31"});
}

TEST_F(CategoryHandlerTest, ANewGameStartsFromTheFirstBit)
{
	handler.GetCategories("a b c");
	// a reload whose teardown never ran must still hand out bit 0 first
	CCategoryHandler::CreateInstance();
	EXPECT_EQ(handler.GetCategory("c"), 1u);
	EXPECT_EQ(handler.GetCategoryNames(2u), std::vector<std::string>{});

	CCategoryHandler::RemoveInstance();
	CCategoryHandler::CreateInstance();
	EXPECT_EQ(handler.GetCategory("b"), 1u);
}
