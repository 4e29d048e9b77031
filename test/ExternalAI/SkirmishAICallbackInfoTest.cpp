// What a skirmish AI learns of itself through its callback functions: its info
// from the catalogue, its options from its roster record in start-script order,
// its log lines, and its data directories below its own "AI/Skirmish" folder.
#include "ExternalAI/SkirmishAICallbackInfo.h"

#include "AICatalogueFixture.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "System/Log/ILog.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
// Slot 3 rather than 0, so a callback that ignored its id and read the first slot would answer
// wrongly; the slot after it stays free for the size check on an empty one.
constexpr int InfoAIId = 3;

// Installs one interface and one AI in data directory 1 and enters the AI in the roster without
// creating it. No wrapper exists for the slot, so what the callbacks answer comes from the
// catalogue and the roster record.
class SkirmishAIInfoTest : public CAICatalogueFixture {
protected:
	void SetUp() override
	{
		CAICatalogueFixture::SetUp();
		InstallInterface(1, "C", "0.1");
		// The order of the entries matters: url is the sixth, so the info test finds it at index
		// 5, and it is the one entry with a desc to read back.
		dirs.Write(1, "AI/Skirmish/Foo/1.0/AIInfo.lua",
		           "return {{key='shortName', value='Foo'}, {key='version', value='1.0'}, {key='name', value='Foo AI'},"
		           "{key='interfaceShortName', value='C'}, {key='interfaceVersion', value='0.1'},"
		           "{key='url', value='here', desc='where it lives'}}");
		SkirmishAIData ai;
		ai.shortName = "Foo";
		ai.team = 1;
		// the start script sets them in this order
		for (const char* key : {"zeal", "aim", "Mode"}) {
			// An option lives in two places, the key list that holds the order and the map that
			// holds the value, so both are filled. The keys are deliberately unsorted: a sorted
			// list would put Mode, not zeal, at index 0.
			ai.optionKeys.push_back(key);
			ai.options[key] = std::string("v_") + key;
		}
		// The roster is global and outlasts a test, so it is emptied before slot 3 is claimed as
		// well as in TearDown.
		skirmishAIHandler.ResetState();
		ASSERT_TRUE(skirmishAIHandler.AddSkirmishAI(ai, InfoAIId));
		// Comes last, when the AI's info file has been written.
		Catalogue();
	}
	void TearDown() override
	{
		skirmishAIHandler.ResetState();
		CAICatalogueFixture::TearDown();
	}
};

// Keeps a null answer apart from an empty string, which matters here because info lookups fail
// with "" and option lookups with null. It also avoids building a std::string from null, which is
// undefined.
std::string Text(const char* text)
{
	return (text != nullptr) ? text : "(null)";
}
} // namespace

TEST_F(SkirmishAIInfoTest, InfoComesFromTheCatalogueOfTheResolvedAI)
{
	EXPECT_EQ(skirmishAiCallback_SkirmishAI_getTeamId(InfoAIId), -1) << "no wrapper bound the slot to a team";
	// The info file spells the key in lower case, so this lookup must ignore case, unlike the one
	// for option keys.
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_Info_getValueByKey(InfoAIId, "VERSION")), "1.0")
	    << "the record names no version: the installed one is taken";
	const int size = skirmishAiCallback_SkirmishAI_Info_getSize(InfoAIId);
	ASSERT_GT(size, 6);
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_Info_getKey(InfoAIId, 5)), "url");
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_Info_getDescription(InfoAIId, 5)), "where it lives");
	// An index equal to the size is the first one past the end; it and the negative index below
	// answer "" and not null.
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_Info_getKey(InfoAIId, size)), "");
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_Info_getValue(InfoAIId, -1)), "");
	// The AI was installed in directory 1, and that is the one named, without the trailing slash
	// that the writeable directory has.
	EXPECT_EQ(Text(skirmishAiCallback_DataDirs_getConfigDir(InfoAIId)), dirs.Dir(1) + "AI/Skirmish/Foo/1.0");
}

TEST_F(SkirmishAIInfoTest, OptionsKeepTheStartScriptsOrder)
{
	EXPECT_EQ(skirmishAiCallback_SkirmishAI_OptionValues_getSize(InfoAIId), 3);
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_OptionValues_getKey(InfoAIId, 0)), "zeal");
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_OptionValues_getValue(InfoAIId, 2)), "v_Mode");
	// Index 3 is one past the three options; here the failure value is null.
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_OptionValues_getKey(InfoAIId, 3)), "(null)");
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_OptionValues_getValueByKey(InfoAIId, "mode")), "(null)")
	    << "option keys match exactly";
	EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_OptionValues_getValueByKey(InfoAIId, "aim")), "v_aim");
}

TEST_F(SkirmishAIInfoTest, BadIdsAreReportedOrAnswerTheirFailureValue)
{
	CLogCapture log;
	// The ids just outside both ends of the range 0 to 254.
	for (const int ai : {-1, 255}) {
		SCOPED_TRACE(ai);
		// One capture serves both ids, so the first id's lines must go before the second's are
		// compared.
		log.Clear();
		EXPECT_EQ(skirmishAiCallback_DataDirs_getConfigDir(ai), nullptr);
		EXPECT_EQ(skirmishAiCallback_DataDirs_getWriteableDir(ai), nullptr);
		skirmishAiCallback_Log_log(ai, "x");
		const std::string id = std::to_string(ai);
		EXPECT_EQ(
		    log.Texts(),
		    (std::vector<std::string>{
		        "Error: [CheckSkirmishAIId][caller=skirmishAiCallback_DataDirs_getConfigDir] illegal skirmish-AI ID " +
		            id,
		        "Error: [CheckSkirmishAIId][caller=skirmishAiCallback_DataDirs_getWriteableDir] illegal skirmish-AI "
		        "ID " +
		            id,
		        "Error: [CheckSkirmishAIId][caller=skirmishAiCallback_Log_log] illegal skirmish-AI ID " + id,
		    }));
		// These three stand after the comparison of the log, so the test fixes their failure
		// values but not whether they log.
		EXPECT_EQ(skirmishAiCallback_SkirmishAI_getTeamId(ai), -1);
		EXPECT_EQ(skirmishAiCallback_SkirmishAI_OptionValues_getSize(ai), 0);
		EXPECT_EQ(Text(skirmishAiCallback_SkirmishAI_Info_getValueByKey(ai, "shortName")), "");
	}
	EXPECT_EQ(skirmishAiCallback_SkirmishAI_Info_getSize(InfoAIId + 1), 0) << "a free roster slot";
}

TEST_F(SkirmishAIInfoTest, LogLinesNameTheAIAndADyingOneAsksToBeStopped)
{
	CLogCapture log;
	skirmishAiCallback_Log_log(InfoAIId, "hello");
	skirmishAiCallback_Log_exception(InfoAIId, "odd", 2, false);
	// -1 means that no kill was asked for: an exception whose last argument is false leaves the AI
	// running.
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(InfoAIId), -1);
	skirmishAiCallback_Log_exception(InfoAIId, "broken", 3, true);
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(InfoAIId), 4);
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Skirmish AI <Foo AI-1.0>: hello",
	                           "Error: Skirmish AI <Foo AI-1.0>: severity 2: [AI still running] odd",
	                           "Error: Skirmish AI <Foo AI-1.0>: severity 3: [AI shutting down] broken",
	                       }));
}

TEST_F(SkirmishAIInfoTest, PathsLieBelowTheAIsOwnDirectory)
{
	char out[512];
	struct Case {
		bool writeable, common;
		std::string expected;
	} const cases[] = {
	    {true, false, dirs.Dir(0) + "AI/Skirmish/Foo/1.0/config.txt"},
	    {true, true, dirs.Dir(0) + "AI/Skirmish/Foo/common/config.txt"},
	    {false, false, "AI/Skirmish/Foo/1.0/config.txt"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.expected);
		// The writeable flag doubles as the expected result. No config.txt is installed for this
		// AI, so the read-only lookup fails, yet it still leaves the relative path in the buffer.
		EXPECT_EQ(skirmishAiCallback_DataDirs_locatePath(InfoAIId, out, sizeof(out), "config.txt", c.writeable, false,
		                                                 false, c.common),
		          c.writeable);
		EXPECT_EQ(std::string(out), c.expected);
	}
	// From AI/Skirmish/Foo/1.0 three steps up lead to AI/x, outside the AI's own folder, so the
	// call must refuse even for a writeable path.
	EXPECT_FALSE(
	    skirmishAiCallback_DataDirs_locatePath(InfoAIId, out, sizeof(out), "../../../x", true, true, false, false));

	const char* first = skirmishAiCallback_DataDirs_getWriteableDir(InfoAIId);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(std::string(first), dirs.Dir(0) + "AI/Skirmish/Foo/1.0/");
	EXPECT_TRUE(std::filesystem::is_directory(first));
	// With the directory gone, a second call that made it again would show in the last check.
	std::filesystem::remove(first);
	EXPECT_EQ(std::string(skirmishAiCallback_DataDirs_getWriteableDir(InfoAIId)), dirs.Dir(0) + "AI/Skirmish/Foo/1.0/");
	EXPECT_FALSE(std::filesystem::exists(dirs.Dir(0) + "AI/Skirmish/Foo/1.0/")) << "made by the first call only";
}
