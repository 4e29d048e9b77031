/*
 * Checks which log records the filter lets through, by section, by global minimum and while muted,
 * and how its fixed-size tables behave when full. Most tests change a level, log through the front
 * end and compare the texts that CLogCapture received, including the filter's own warnings.
 * Sections and levels live as long as the process, so tests put levels back to their defaults.
 * Tests that fill a table run in a child process, which reports the failed expectation as its exit
 * code.
 */
#include "System/Log/DefaultFilter.h"
#include "LogCapture.h"
#include "System/Log/ILog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Sections cannot be unregistered, so every test uses names of its own.
constexpr const char* NamedSection = "FilterTest.Named";
constexpr const char* LevelSection = "FilterTest.Level";
LOG_REGISTER_SECTION_GLOBAL(NamedSection)

const std::string CompileTimeWarning(int level)
{
	// The compile-time minimum of 30 is part of the text, so the tests that compare with it depend
	// on a build that uses this value.
	return "Warning: [log_filter_checkCompileTimeMinLevel] tried to set minimum log level " + std::to_string(level) +
	       ", but it was set to 30 at compile-time -> effective min-level is 30.";
}

std::vector<std::string> RegisteredNames()
{
	std::vector<std::string> names;
	for (int i = 0; i < log_filter_section_getNumRegisteredSections(); ++i)
		names.emplace_back(log_filter_section_getRegisteredIndex(i));
	return names;
}

size_t IndexOf(const std::vector<std::string>& names, const std::string& name)
{
	// A missing name gives names.size(), one past the last valid index.
	return std::find(names.begin(), names.end(), name) - names.begin();
}

TEST(LogFilter, NamedSectionsShowNoticeAndUpUntilEnabled)
{
	CLogCapture capture;
	LOG_SL(NamedSection, L_INFO, "named info");
	LOG("default info");
	LOG_SL(NamedSection, L_NOTICE, "named notice");
	// A null section follows the rule for named sections, with Notice as its minimum, and not that
	// of the default section, which shows Info.
	log_frontend_record(L_INFO, nullptr, "null-section info");
	log_frontend_record(L_NOTICE, nullptr, "null-section notice");

	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"default info", "[FilterTest.Named] named notice",
	                                                     "[<default>] null-section notice"}));
	// The query must agree with what was delivered above, since callers can ask it before they
	// build a message.
	EXPECT_FALSE(log_frontend_isEnabled(L_INFO, NamedSection));
	EXPECT_TRUE(log_frontend_isEnabled(L_INFO, ""));
	EXPECT_FALSE(log_frontend_isEnabled(L_INFO, nullptr));
}

TEST(LogFilter, SectionLevelIsStoredOnlyWhileItDiffersFromTheDefault)
{
	log_frontend_register_section(LevelSection);
	CLogCapture capture;

	log_filter_section_setMinLevel(L_INFO, LevelSection);
	EXPECT_EQ(log_filter_section_getMinLevel(LevelSection), L_INFO);
	LOG_SL(LevelSection, L_INFO, "now visible");

	// Notice is the default of a named section, so setting it takes the stored entry away again;
	// reading the level back still has to give Notice.
	log_filter_section_setMinLevel(L_NOTICE, LevelSection);
	EXPECT_EQ(log_filter_section_getMinLevel(LevelSection), L_NOTICE);
	LOG_SL(LevelSection, L_INFO, "hidden again");

	log_filter_section_setMinLevel(L_ERROR, LevelSection);
	LOG_SL(LevelSection, L_WARNING, "below error");
	// Back to the default, so that no level of this section stays behind in the process.
	log_filter_section_setMinLevel(L_NOTICE, LevelSection);

	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"[FilterTest.Level] now visible"}));
}

TEST(LogFilter, LevelBelowCompileTimeMinimumWarnsButIsStored)
{
	constexpr const char* section = "FilterTest.Debug";
	log_frontend_register_section(section);
	CLogCapture capture;

	// Debug is 20 and so lies below the compile-time minimum of 30. The call warns about that, but
	// the section still takes the level.
	log_filter_section_setMinLevel(L_DEBUG, section);
	// Goes to the front-end function directly, so the compile-time minimum of the LOG macros does
	// not stand in the way and the stored level alone decides.
	log_frontend_record(L_DEBUG, section, "run-time debug");
	log_filter_section_setMinLevel(L_NOTICE, section);

	EXPECT_EQ(capture.Texts(),
	          (std::vector<std::string>{CompileTimeWarning(20), "[FilterTest.Debug] Debug: run-time debug"}));
}

TEST(LogFilter, UnregisteredSectionLevelWarnsAndChangesNothing)
{
	struct SCase {
		const char* section;
		const char* printed;
		// The level read back afterwards: still the built-in default, which is Info for the empty
		// name and Notice for the other two.
		int expectedMin;
		const char* why;
	} const cases[] = {
	    {"FilterTest.NeverRegistered", "FilterTest.NeverRegistered", L_NOTICE, "unknown name"},
	    {"", "", L_INFO, "the default section is never registered"},
	    {nullptr, "<default>", L_NOTICE, "a null name cannot be registered"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture capture;
		// Warning differs from both defaults, so a value that was stored by mistake would show in
		// the level read back below.
		log_filter_section_setMinLevel(L_WARNING, c.section);
		EXPECT_EQ(capture.Texts(),
		          (std::vector<std::string>{std::string("Warning: [log_filter_section_setMinLevel] section \"") +
		                                    c.printed + "\" is not registered"}));
		EXPECT_EQ(log_filter_section_getMinLevel(c.section), c.expectedMin);
	}
}

TEST(LogFilter, RegisteredSectionsSortByteWise)
{
	// Other tests and global registrations may have added names already, so the count is compared
	// with this starting value.
	const int before = log_filter_section_getNumRegisteredSections();
	log_frontend_register_section("FilterTest.Zeta");
	log_frontend_register_section("FilterTest.alpha");
	log_frontend_register_section("FilterTest.Beta");
	log_frontend_register_section("FilterTest.Zeta");
	log_frontend_register_section("");
	log_frontend_register_section(nullptr);
	// Six calls add three names: the second "FilterTest.Zeta", the empty name and null leave the
	// table as it is.
	ASSERT_EQ(log_filter_section_getNumRegisteredSections(), before + 3);

	const std::vector<std::string> names = RegisteredNames();
	EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
	EXPECT_LT(IndexOf(names, "FilterTest.Beta"), IndexOf(names, "FilterTest.Zeta"));
	// Bytes are compared, not letters by alphabet: 'Z' is 0x5A and 'a' is 0x61, so Zeta comes
	// before alpha.
	EXPECT_LT(IndexOf(names, "FilterTest.Zeta"), IndexOf(names, "FilterTest.alpha"));
	EXPECT_EQ(log_filter_section_getRegisteredIndex(-1), nullptr);
	// Valid indices run from 0 to before + 2, so this is the first one past the end.
	EXPECT_EQ(log_filter_section_getRegisteredIndex(before + 3), nullptr);

	const char** set = log_filter_section_getRegisteredSet();
	EXPECT_STREQ(set[IndexOf(names, "FilterTest.Beta")], "FilterTest.Beta");
	// The set has 64 places, and an unused one holds an empty string; this expects the last place
	// to be still unused.
	EXPECT_STREQ(set[63], "");
}

// Fills the section registry and the level table past their 64 entries; the
// exit code tells the parent which expectation failed.
[[noreturn]] void FillTablesAndExit()
{
	static std::vector<std::string> names;
	for (int i = 0; i < 70; ++i)
		names.push_back("FilterTest.Fill" + std::to_string(100 + i));
	// Names are handed out after the vector is complete, so its growth cannot move a string whose
	// address was passed on. Being static, they also stay valid until the process ends.
	for (const std::string& name : names)
		log_frontend_register_section(name.c_str());
	if (log_filter_section_getNumRegisteredSections() != 64)
		std::exit(1);
	// The 70th name found no place; asking for its level must still give the default of a named
	// section.
	if (log_filter_section_getMinLevel(names.back().c_str()) != L_NOTICE)
		std::exit(2);

	CLogCapture capture;
	// Warning is not the default of these sections, so each call needs an entry of its own and the
	// 64 calls fill the level table.
	for (int i = 0; i < 64; ++i)
		log_filter_section_setMinLevel(L_WARNING, log_filter_section_getRegisteredIndex(i));
	if (log_filter_section_getMinLevel(log_filter_section_getRegisteredIndex(63)) != L_WARNING)
		std::exit(3);

	// A full level table refuses every change, even one back to a section's default.
	capture.Clear();
	// Section 0 has an entry, yet the change is refused with a warning and its level stays at
	// Warning.
	log_filter_section_setMinLevel(L_NOTICE, log_filter_section_getRegisteredIndex(0));
	const std::vector<std::string> expected = {"Warning: [log_filter_section_setMinLevel] too many section-levels"};
	if (capture.Texts() != expected ||
	    log_filter_section_getMinLevel(log_filter_section_getRegisteredIndex(0)) != L_WARNING)
		std::exit(4);
	std::exit(0);
}

[[noreturn]] void FillRuntimeStoreAndExit()
{
	// Numbers 0 to 63 take all 64 places, which relies on a child process where no name was stored
	// before.
	for (int i = 0; i < 64; ++i) {
		const std::string name = "FilterTest.Runtime" + std::to_string(i);
		if (name != log_filter_section_getSectionCString(name.c_str()))
			std::exit(1);
	}
	// The 65th name gets the empty string, which is the name of the default section.
	if (std::strcmp(log_filter_section_getSectionCString("FilterTest.Runtime64"), "") != 0)
		std::exit(2);
	// A full store still has to find the names it already holds.
	if (std::strcmp(log_filter_section_getSectionCString("FilterTest.Runtime3"), "FilterTest.Runtime3") != 0)
		std::exit(3);
	std::exit(0);
}

/// Names that fall back to the default section (too long, or past the 64th) must not change
/// its level; the fall-back is reported once.
[[noreturn]] void RegisterFallbackNamesAndExit()
{
	CLogCapture capture;
	// One character too many: the longest name that is kept has 1023.
	const std::string tooLong(1024, 'x');
	// Fatal is chosen because it would be noticed: if it were applied to the default section, the
	// Info line logged below would vanish.
	log_frontend_register_runtime_section(L_FATAL, tooLong.c_str());
	// With 64 places, at least the last six of these names fall back as well. Together with the
	// long name that makes seven or more cases, of which a single one may be reported.
	for (int i = 0; i < 70; ++i)
		log_frontend_register_runtime_section(L_FATAL, ("FilterTest.Fallback" + std::to_string(i)).c_str());
	LOG_L(L_INFO, "engine line");
	int warnings = 0;
	bool engineLine = false;
	for (const std::string& text : capture.Texts()) {
		warnings += (text.find("log_frontend_register_runtime_section") != std::string::npos) ? 1 : 0;
		engineLine = engineLine || text == "engine line";
	}
	if (warnings != 1)
		std::exit(1);
	// Two signs that the default section kept its level: the line came through, and the stored
	// minimum is still Info.
	if (!engineLine || log_filter_section_getMinLevel(LOG_SECTION_DEFAULT) != L_INFO)
		std::exit(2);
	std::exit(0);
}

// The tables are process-wide and never shrink, so capacity tests run in a child process.
TEST(LogFilterDeathTest, TablesIgnoreEntriesPastSixtyFour)
{
	// The child starts the binary anew in this style, so names registered by earlier tests do not
	// take up table places.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(FillTablesAndExit(), testing::ExitedWithCode(0), "");
}

TEST(LogFilterDeathTest, RuntimeSectionStoreFallsBackToDefaultWhenFull)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(FillRuntimeStoreAndExit(), testing::ExitedWithCode(0), "");
}

TEST(LogFilterDeathTest, FallbackNamesLeaveTheDefaultLevelAndAreReportedOnce)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(RegisterFallbackNamesAndExit(), testing::ExitedWithCode(0), "");
}

TEST(LogFilter, RuntimeSectionNamesAreStableCopies)
{
	std::string name = "FilterTest.Lua";
	const char* stable = log_filter_section_getSectionCString(name.c_str());
	// The pointer must not be the caller's own, or changing the name below would change the
	// section too.
	EXPECT_NE(stable, name.c_str());
	// Asking again for the same name yields the same pointer, so repeated lookups use up no
	// further places.
	EXPECT_EQ(log_filter_section_getSectionCString(name.c_str()), stable);
	name[0] = 'X';
	EXPECT_STREQ(stable, "FilterTest.Lua");

	// The limit lies between these two lengths: 1024 characters fall back to the default section,
	// 1023 are kept in full.
	EXPECT_STREQ(log_filter_section_getSectionCString(std::string(1024, 'a').c_str()), "");
	EXPECT_STREQ(log_filter_section_getSectionCString(std::string(1023, 'b').c_str()), std::string(1023, 'b').c_str());
}

TEST(LogFilter, RuntimeSectionRegistersWithItsLevel)
{
	const std::string name = "FilterTest.Widget";
	log_frontend_register_runtime_section(L_INFO, name.c_str());
	CLogCapture capture;
	// Without the level given at registration this Info record would be dropped, as a named
	// section starts at Notice.
	log_frontend_record(L_INFO, log_filter_section_getSectionCString(name.c_str()), "from lua");
	log_filter_section_setMinLevel(L_NOTICE, log_filter_section_getSectionCString(name.c_str()));

	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"[FilterTest.Widget] from lua"}));
}

TEST(LogFilter, MuteLetsOnlyFatalPassAndRestoreReturnsTheSavedLevel)
{
	// A known starting level that the second restore has to bring back.
	log_filter_global_setMinLevel(L_INFO);
	CLogCapture capture;

	log_enable_and_disable(false);
	EXPECT_EQ(log_filter_global_getMinLevel(), L_FATAL);
	// Each mute saves the level it finds, first Info and then Fatal. The restores hand them back
	// in reverse order, so the first one leaves logging muted and the second returns to Info.
	log_enable_and_disable(false);
	LOG_L(L_WARNING, "muted warning");
	LOG_L(L_FATAL, "fatal passes");
	log_enable_and_disable(true);
	EXPECT_EQ(log_filter_global_getMinLevel(), L_FATAL);
	log_enable_and_disable(true);
	EXPECT_EQ(log_filter_global_getMinLevel(), L_INFO);
	LOG_L(L_WARNING, "warning again");

	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"Fatal: fatal passes", "Warning: warning again"}));
	capture.Clear();

	// Restoring a level below the compile-time minimum (the start value 0) warns.
	log_filter_global_setMinLevel(0);
	log_enable_and_disable(false);
	log_enable_and_disable(true);
	EXPECT_EQ(log_filter_global_getMinLevel(), 0);
	// One warning comes from setting 0 and the other from the restore; muting to Fatal in between
	// adds none.
	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{CompileTimeWarning(0), CompileTimeWarning(0)}));
}

TEST(LogFilter, GlobalMinimumDropsLowerLevelsEverywhere)
{
	CLogCapture capture;
	log_filter_global_setMinLevel(L_WARNING);
	LOG_L(L_NOTICE, "dropped notice");
	LOG_SL(NamedSection, L_ERROR, "kept error");
	// Going back to the start value 0 warns by itself, which is why the expected texts end with
	// that warning.
	log_filter_global_setMinLevel(0);

	EXPECT_EQ(capture.Texts(),
	          (std::vector<std::string>{"[FilterTest.Named] Error: kept error", CompileTimeWarning(0)}));
}
} // namespace
