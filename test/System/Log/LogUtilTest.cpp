/*
 * Feeds tables of levels and section names to the log helpers and compares the results;
 * SCOPED_TRACE names the row that failed.
 */
#include "System/Log/LogUtil.h"
#include "System/Log/Level.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The result is the highest named level not above the input: 45 lies between Warning (40) and
// Error (50) and gives Warning. Numbers below Debug are the exception, as they go up to Notice: 19
// gives 35, not 20.
TEST(LogUtil, NearestLevelRoundsDownToANamedLevel)
{
	struct SCase {
		int input;
		int expected;
		const char* why;
	} const cases[] = {
	    {0, LOG_LEVEL_NOTICE, "zero is below Debug: named sections' default"},
	    {-5, LOG_LEVEL_NOTICE, "negative numbers are below Debug"},
	    {19, LOG_LEVEL_NOTICE, "just below Debug"},
	    {20, LOG_LEVEL_DEBUG, "Debug itself"},
	    {29, LOG_LEVEL_DEBUG, "just below Info"},
	    {30, LOG_LEVEL_INFO, "Info itself"},
	    {34, LOG_LEVEL_INFO, "just below Notice"},
	    {36, LOG_LEVEL_NOTICE, "between Notice and Deprecated"},
	    {38, LOG_LEVEL_DEPRECATED, "between Deprecated and Warning"},
	    {45, LOG_LEVEL_WARNING, "between Warning and Error"},
	    {59, LOG_LEVEL_ERROR, "just below Fatal"},
	    {99, LOG_LEVEL_FATAL, "above Fatal"},
	    {INT32_MAX, LOG_LEVEL_FATAL, "largest number"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(log_util_getNearestLevel(c.input), c.expected) << c.input;
	}
}

// Naming needs an exact match, unlike rounding: 25 is unknown here though it rounds to Debug. The
// letter '?' stands for Deprecated as well as for unknown numbers, so it does not tell them apart.
TEST(LogUtil, LevelNamesAndLettersFollowTheScale)
{
	struct SCase {
		int level;
		const char* name;
		char letter;
	} const cases[] = {
	    {LOG_LEVEL_DEBUG, "Debug", 'D'},
	    {LOG_LEVEL_INFO, "Info", 'I'},
	    {LOG_LEVEL_NOTICE, "Notice", 'N'},
	    {LOG_LEVEL_DEPRECATED, "Deprecated", '?'},
	    {LOG_LEVEL_WARNING, "Warning", 'W'},
	    {LOG_LEVEL_ERROR, "Error", 'E'},
	    {LOG_LEVEL_FATAL, "Fatal", 'F'},
	    {25, "<unknown>", '?'},
	    {61, "<unknown>", '?'},
	    {19, "<unknown>", '?'},
	    {-1, "<unknown>", '?'},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.level);
		EXPECT_STREQ(log_util_levelToString(c.level), c.name);
		EXPECT_EQ(log_util_levelToChar(c.level), c.letter);
	}
}

TEST(LogUtil, NullSectionPrintsAsDefault)
{
	EXPECT_STREQ(log_util_prepareSection(nullptr), "<default>");
	EXPECT_STREQ(log_util_prepareSection("VFS"), "VFS");
	EXPECT_STREQ(log_util_prepareSection(""), "");
}
} // namespace
