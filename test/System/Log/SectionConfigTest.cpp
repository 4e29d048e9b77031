/*
 * Applies pairs of a setting text and an environment variable, then checks both the returned list
 * of enabled sections and the level the filter holds for each. Levels are layered: built-in first,
 * then the setting, then the environment, and the last one given for a section wins. Filter levels
 * and the environment are shared by the whole process, so the fixture resets the former and
 * restores the latter around each test.
 */
#include "System/Log/SectionConfig.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr const char* AlphaSection = "CfgTest.Alpha";
// The three registrations run during static initialization, before any test. Results carry the
// spelling registered here: "vfs:40" comes back as "VFS".
LOG_REGISTER_SECTION_GLOBAL("Sound")
const int vfsRegistration = (log_frontend_register_section("VFS"), 0);
// The comma operator discards the call's result and yields 0, which lets a constant at namespace
// scope run the call.
const int alphaRegistration = (log_frontend_register_section(AlphaSection), 0);

using EnabledList = std::vector<std::pair<std::string, int>>;

class LogSectionConfig : public testing::Test {
protected:
	void SetUp() override
	{
		// Copied at once, because setenv and unsetenv may invalidate the pointer from getenv. The
		// optional keeps an unset variable apart from an empty one.
		if (const char* env = std::getenv("TARNEL_LOG_SECTIONS"); env != nullptr)
			savedEnv = env;
		unsetenv("TARNEL_LOG_SECTIONS");
		ResetLevels();
	}

	void TearDown() override
	{
		ResetLevels();
		if (savedEnv)
			setenv("TARNEL_LOG_SECTIONS", savedEnv->c_str(), 1);
		else
			unsetenv("TARNEL_LOG_SECTIONS");
	}

	// Notice is also what a section missing from the result must have, so each row starts from
	// that state and inherits no level from the row before.
	static void ResetLevels()
	{
		for (const char* section : {"Sound", "VFS", AlphaSection})
			log_filter_section_setMinLevel(L_NOTICE, section);
	}

	static EnabledList Apply(const char* setting, const char* env)
	{
		if (env != nullptr)
			setenv("TARNEL_LOG_SECTIONS", env, 1);
		else
			unsetenv("TARNEL_LOG_SECTIONS");
		EnabledList enabled;
		for (const SLogSectionLevel& item : ApplyLogSectionConfig(setting))
			enabled.emplace_back(item.section, item.level);
		return enabled;
	}

	std::optional<std::string> savedEnv;
};

// In the third row VFS goes from the built-in 30 to 40 by the setting and ends at 20 by the
// environment, while Sound keeps 35. The order of the result counts too: Alpha comes before the
// built-in sections although the setting is applied after them.
TEST_F(LogSectionConfig, BuiltInThenSettingThenEnvironment)
{
	struct SCase {
		const char* setting;
		const char* env;
		EnabledList expected;
		const char* why;
	} const cases[] = {
	    {"", nullptr, {{"Sound", 35}, {"VFS", 30}}, "built-in defaults"},
	    {"VFS:40", nullptr, {{"Sound", 35}, {"VFS", 40}}, "the setting overrides the built-in level"},
	    {"vfs:40", "VFS:20", {{"Sound", 35}, {"VFS", 20}}, "the environment overrides the setting"},
	    {"vfs:40,cfgtest.alpha:30", "NoNe", {}, "none in the environment clears everything"},
	    {"none", nullptr, {{"Sound", 35}, {"VFS", 30}}, "none in the setting is just a name"},
	    {"", "vfs:50\r\n", {{"Sound", 35}, {"VFS", 50}}, "the text is trimmed at its ends"},
	    {"vfs:40, cfgtest.alpha:30", nullptr, {{"Sound", 35}, {"VFS", 40}}, "names are not trimmed"},
	    {"CfgTest.Alpha:31", nullptr, {{AlphaSection, 30}, {"Sound", 35}, {"VFS", 30}}, "case-blind, rounded down"},
	    {"cfgtest.alpha", nullptr, {{AlphaSection, 35}, {"Sound", 35}, {"VFS", 30}}, "no level means Notice"},
	    {"cfgtest.alpha:", nullptr, {{AlphaSection, 35}, {"Sound", 35}, {"VFS", 30}}, "empty level means Notice"},
	    {"cfgtest.alpha:  45xyz", nullptr, {{AlphaSection, 40}, {"Sound", 35}, {"VFS", 30}}, "number prefix read"},
	    {"cfgtest.alpha:-7", nullptr, {{AlphaSection, 35}, {"Sound", 35}, {"VFS", 30}}, "below Debug means Notice"},
	    {"sound:abc", nullptr, {{"Sound", 35}, {"VFS", 30}}, "a non-number reads as 0, which means Notice"},
	    {"sound:300", nullptr, {{"VFS", 30}}, "255 and above are ignored"},
	    {"cfgtest.alpha:99999999999", nullptr, {{"Sound", 35}, {"VFS", 30}}, "out of range clamps, then ignored"},
	    {"cfgtest.alpha:20,,", nullptr, {{AlphaSection, 20}, {"Sound", 35}, {"VFS", 30}}, "empty pieces skipped"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		ResetLevels();
		const EnabledList enabled = Apply(c.setting, c.env);
		EXPECT_EQ(enabled, c.expected);

		// The filter must agree with the list: "sound:300" drops Sound from it, so the filter has
		// to answer Notice for Sound.
		for (const char* section : {"Sound", "VFS", AlphaSection}) {
			const auto it = std::find_if(enabled.begin(), enabled.end(), [&](auto& e) { return e.first == section; });
			EXPECT_EQ(log_filter_section_getMinLevel(section), it == enabled.end() ? L_NOTICE : it->second) << section;
		}
	}
}

TEST_F(LogSectionConfig, EnabledSectionPassesInfoRecords)
{
	// VFS is built in at 30, which lets Info (30) through; Sound and Alpha stand at 35 and reject
	// it.
	Apply("", nullptr);
	EXPECT_TRUE(log_frontend_isEnabled(L_INFO, "VFS"));
	EXPECT_FALSE(log_frontend_isEnabled(L_INFO, "Sound"));
	EXPECT_FALSE(log_frontend_isEnabled(L_INFO, AlphaSection));
}
} // namespace
