/*
 * Follows libraries from loading to unloading: the catalogue loads an interface library when it is
 * first needed, the interface supplies the AI libraries, and use counts decide when either goes
 * away. The test libraries note the calls they receive, and TakeRecords() returns those notes, so
 * a test can compare the exact order of calls. Other tests wrap a hand-made function table in
 * CSkirmishAILibrary to check missing, failing and throwing entry points. The remaining ones check
 * how info properties are stored, looked up and refused.
 */
#include "ExternalAI/AIInterfaceLibrary.h"

#include "AICatalogueFixture.h"
#include "ExternalAI/AIInterfaceLibraryInfo.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "ExternalAI/SkirmishAILibrary.h"
#include "ExternalAI/SkirmishAILibraryInfo.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <string>
#include <vector>

namespace {
using LoadingTest = CAICatalogueFixture;

// Looks for a part of the whole log, for tests where other messages may be logged as well; where
// the log must hold nothing else, the tests compare Texts() instead.
bool LogHas(const CLogCapture& log, const std::string& text)
{
	return log.AllText().find(text) != std::string::npos;
}
} // namespace

TEST_F(LoadingTest, AMissingInterfaceLibraryIsRecordedNullAndNeverTriedAgain)
{
	// No library is named here, so just the info file is installed and loading must fail on the
	// missing file.
	InstallInterface(0, "NoLib", "0.1");
	InstallAI(0, "E", "1", "NoLib", "0.1");
	CLogCapture log;
	AILibraryManager& catalogue = Catalogue();
	EXPECT_EQ(catalogue.FetchInterface({"NoLib", "0.1"}), nullptr);
	EXPECT_TRUE(LogHas(log, "Loading AI Interface library from file \"" + dirs.Dir(0) +
	                            "AI/Interfaces/NoLib/0.1/libAIInterface.so\"."));

	// Cleared so that the check below sees a second attempt to load, if there were one.
	log.Clear();
	// Fetching an AI needs its interface first, so this too runs into the recorded null and gives
	// null without touching the disk again.
	EXPECT_EQ(catalogue.FetchSkirmishAILibrary({"E", "1", {"NoLib", "0.1"}}), nullptr);
	EXPECT_EQ(catalogue.FetchInterface({"NoLib", "0.1"}), nullptr);
	EXPECT_FALSE(LogHas(log, "Loading AI Interface library"));
	EXPECT_EQ(catalogue.FetchInterface({"Unknown", "0.1"}), nullptr);
}

TEST_F(LoadingTest, AnInterfaceWithoutUnloadIsNamedNeverInitialisedButReleased)
{
	InstallInterface(0, "NoUnload", "0.1", TEST_AI_INTERFACE_NO_UNLOAD);
	CLogCapture log;
	EXPECT_EQ(Catalogue().FetchInterface({"NoUnload", "0.1"}), nullptr);
	EXPECT_TRUE(LogHas(log, "Loading AI Interface library from file \"" + dirs.Dir(0) +
	                            "AI/Interfaces/NoUnload/0.1/libAIInterface.so\". No \"unloadSkirmishAILibrary\" "
	                            "function exported."));
	// The exports are checked before initStatic is called, hence no record of it. releaseStatic
	// still runs on this half-accepted library.
	EXPECT_EQ(TakeRecords(), (std::vector<std::string>{"releaseStatic"}));
}

TEST_F(LoadingTest, SkirmishAILibrariesAreLoadedOnceAndUnloadedWithTheirLastUser)
{
	const std::string info = InstallInterface(0, "Counting", "0.1", TEST_AI_INTERFACE);
	InstallAI(0, "E", "1", "Counting", "0.1");
	InstallAI(0, "F", "2", "Counting", "0.1");
	const std::string libPath = dirs.Dir(0) + "AI/Interfaces/Counting/0.1/libAIInterface.so";
	AILibraryManager& catalogue = Catalogue();
	// Resolving with an empty version picks the installed one and fills in the interface, which
	// the fetches below need.
	const SkirmishAIKey e = catalogue.ResolveSkirmishAIKey({"E", ""});
	const SkirmishAIKey f = catalogue.ResolveSkirmishAIKey({"F", ""});

	const CSkirmishAILibrary* first = catalogue.FetchSkirmishAILibrary(e);
	ASSERT_NE(first, nullptr);
	// The second fetch returns the same object and raises the count; it does not load the AI
	// again.
	EXPECT_EQ(catalogue.FetchSkirmishAILibrary(e), first);
	EXPECT_TRUE(first->IsProvided());
	ASSERT_NE(catalogue.FetchSkirmishAILibrary(f), nullptr);
	CAIInterfaceLibrary* lib = catalogue.FetchInterface(e.GetInterface());
	ASSERT_NE(lib, nullptr);
	// Two fetches of E and one of F make 2 for E and 3 for the interface. Calling FetchInterface
	// adds nothing to either count.
	EXPECT_EQ(lib->GetSkirmishAILibraryLoadCount(e), 2);
	EXPECT_EQ(lib->GetLoadCount(), 3);
	EXPECT_EQ(first->HandleEvent(0, 3, nullptr), 0);

	catalogue.ReleaseSkirmishAILibrary(e);
	catalogue.ReleaseSkirmishAILibrary(e);
	// The two releases above took E from 2 to 0 and the interface from 3 to 1. One release too
	// many returns 0 again and must not eat into the hold that F has.
	EXPECT_EQ(lib->ReleaseSkirmishAILibrary(e), 0);
	EXPECT_TRUE(IsLoaded(libPath)) << "F still holds the interface";
	// F was the last user, so the interface library goes with it, and lib and first must not be
	// used after this line.
	catalogue.ReleaseSkirmishAILibrary(f);
	EXPECT_FALSE(IsLoaded(libPath));
	// One load and one unload for E, although it was fetched and released twice; releaseStatic
	// comes last, after the AIs are unloaded.
	EXPECT_EQ(TakeRecords(), (std::vector<std::string>{
	                             "initStatic table",
	                             "loadSkirmishAILibrary E 1",
	                             "loadSkirmishAILibrary F 2",
	                             "handleEvent 0 3",
	                             "unloadSkirmishAILibrary E 1",
	                             "unloadSkirmishAILibrary F 2",
	                             "releaseStatic",
	                         }));
}

TEST_F(LoadingTest, AnAITheInterfaceCannotProvideGoesOnDoingNothing)
{
	InstallInterface(0, "Haunted", "0.1", TEST_AI_INTERFACE);
	InstallAI(0, "Ghost", "1", "Haunted", "0.1");
	AILibraryManager& catalogue = Catalogue();
	CLogCapture log;
	const CSkirmishAILibrary* ghost = catalogue.FetchSkirmishAILibrary({"Ghost", "1", {"Haunted", "0.1"}});
	ASSERT_NE(ghost, nullptr);
	EXPECT_TRUE(LogHas(log, "Skirmish AI Ghost-1 not found!\nThe game will go on without it.\nThis usually indicates "
	                        "a problem in the used AI Interface library (Haunted-0.1),\nor the Skirmish AI library "
	                        "is not in the same place as its AIInfo.lua."));
	// a stand-in: the wrapper refuses to play a team through it
	EXPECT_FALSE(ghost->IsProvided());
	EXPECT_EQ(ghost->HandleEvent(0, 3, nullptr), 0);
	EXPECT_TRUE(ghost->Init(0, nullptr));
	EXPECT_EQ(ghost->GetLevelOfSupportFor("1", 1, {"Haunted", "0.1"}), 5);
	EXPECT_EQ(catalogue.FetchInterface({"Haunted", "0.1"})->GetLoadCount(), 1);
}

TEST_F(LoadingTest, KillReleasesEveryLibraryAndForgetsTheCatalogue)
{
	InstallInterface(0, "Killed", "0.1", TEST_AI_INTERFACE);
	InstallAI(0, "E", "1", "Killed", "0.1");
	AILibraryManager& catalogue = Catalogue();
	ASSERT_NE(catalogue.FetchSkirmishAILibrary(catalogue.ResolveSkirmishAIKey({"E", ""})), nullptr);
	// Nothing was released before this, so Kill has to clean up while an AI is still held;
	// pointers fetched earlier end here.
	catalogue.Kill();
	EXPECT_TRUE(catalogue.GetSkirmishAIKeys().empty());
	// The interface is told to unload all its AIs in one call, so there is no
	// "unloadSkirmishAILibrary E 1".
	EXPECT_EQ(TakeRecords(), (std::vector<std::string>{"initStatic table", "loadSkirmishAILibrary E 1",
	                                                   "unloadAllSkirmishAILibraries", "releaseStatic"}));
	// The installed files are still on disk, and asking for the instance with true reads them
	// anew.
	EXPECT_EQ(AILibraryManager::GetInstance(true)->GetSkirmishAIKeys().size(), 1u) << "gathered again";
}

TEST_F(LoadingTest, InterfacesThatSupportLookupAreLoadedWhileGathering)
{
	// Both interfaces use the same library and differ just in this property, so the single record
	// below can come from Lookup alone.
	InstallInterface(0, "Lookup", "0.1", TEST_AI_INTERFACE, "  {key = 'supportsLookup', value = 'yes'},\n");
	InstallInterface(0, "Plain", "0.1", TEST_AI_INTERFACE, "  {key = 'supportsLookup', value = 'no'},\n");
	Catalogue();
	const std::vector<std::string> records = TakeRecords();
	ASSERT_EQ(records.size(), 1u);
	EXPECT_EQ(records[0], "initStatic table");
}

TEST(SkirmishAILibrary, EventsRunAsTheCurrentAIAndAbsentEntryPointsSucceed)
{
	// Static because a lambda stored in a plain function pointer cannot capture a local variable.
	static int seenCurrent = -1;
	SSkirmishAILibrary table{};
	CLogCapture log;
	// All entry points are null here. The missing handleEvent is reported on construction, not
	// when the first event arrives.
	const CSkirmishAILibrary quiet(table, {"Q", "1", {"C", "0.1"}});
	EXPECT_TRUE(LogHas(log, "AI-library Q-1 (using interface C-0.1) has no handleEvent function"));
	// A missing init or release has nothing that could fail, so it counts as success.
	EXPECT_TRUE(quiet.Init(3, nullptr));
	EXPECT_TRUE(quiet.Release(3));
	EXPECT_EQ(quiet.HandleEvent(3, 1, nullptr), -1) << "nothing to call: no success to report";
	EXPECT_EQ(quiet.GetLevelOfSupportFor("x", 0, {}), 5);

	table.handleEvent = [](int, int, const void*) {
		seenCurrent = skirmishAIHandler.currentAIId;
		return 7;
	};
	table.init = [](int, const SSkirmishAICallback*) { return 2; };
	const CSkirmishAILibrary failing(table, {"F", "1"});
	log.Clear();
	// The entry point's own result, 7, is handed on unchanged and also logged as a warning.
	EXPECT_EQ(failing.HandleEvent(4, 9, nullptr), 7);
	EXPECT_EQ(seenCurrent, 4);
	// The current id is 4 just while the entry point runs and is put back afterwards.
	EXPECT_EQ(skirmishAIHandler.currentAIId, CSkirmishAIHandler::NoSkirmishAIId);
	// Anything but 0 from init is a failure, so 2 becomes false. No AI with ID 4 is registered in
	// this test, and the messages give its team as -1.
	EXPECT_FALSE(failing.Init(4, nullptr));
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Warning: AI for team -1 (ID: 4) failed handling event with topic 9, error: 7",
	                           "Error: Failed to initialize an AI for team -1 (ID: 4), error: 2",
	                       }));
}

TEST(AIInfoProperties, ShortNameAndVersionRefuseBarredCharactersAndKeysIgnoreCase)
{
	CSkirmishAILibraryInfo info(std::map<std::string, std::string>{{"shortName", "E"}, {"Name", "first"}}, "");
	CLogCapture log;
	// The blank in "0.1 beta" is one of the barred characters. The value is refused and not
	// stored, which is why asking the key for its version further down logs that it is missing.
	EXPECT_FALSE(info.SetInfo("version", "0.1 beta", ""));
	EXPECT_EQ(log.Texts(),
	          (std::vector<std::string>{"Warning: Skirmish AI property (shortName or version) contains illegal "
	                                    "characters (\t _#)."}));
	EXPECT_EQ(info.GetInfo("SHORTNAME"), "E");
	log.Clear();
	EXPECT_EQ(info.GetKey().GetVersion(), "");
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Warning: Skirmish AI property 'version' could not be found."}));

	EXPECT_TRUE(info.SetInfo("name", "second", ""));
	// Name, shortName and now name make three; the refused version is not among them.
	EXPECT_EQ(info.size(), 3u) << "a key differing only in case is a second entry";
	// Lookup ignores case, and of two entries that differ only in case the one set last answers.
	EXPECT_EQ(info.GetInfo("NAME"), "second");
	// Upper case sorts before lower case, so "Name" with its value "first" takes position 0.
	EXPECT_EQ(info.GetValueAt(0), "first") << "the map gives its keys in byte order";
	// One past the last position gives an empty string and no error.
	EXPECT_EQ(info.GetKeyAt(info.size()), "");

	// " Off " shows that blanks around the word and its case do not matter; an empty value counts
	// as no.
	struct Case {
		const char* value;
		bool expected;
	} const lua[] = {{"yes", true}, {"1", true},      {"true", true}, {"no", false},
	                 {"0", false},  {" Off ", false}, {"", false}};
	for (const Case& c : lua) {
		SCOPED_TRACE(c.value);
		info.SetLuaAI(std::string(c.value));
		EXPECT_EQ(info.IsLuaAI(), c.expected);
	}
}

TEST_F(LoadingTest, AnInterfaceInfoWithABarredVersionIsStoredWithoutOne)
{
	const std::string file = dirs.Write(0, "info.lua",
	                                    "return {{key='shortName', value='C'}, {key='version', value='0.1 beta'},"
	                                    "{key='supportsLookup', value=' F '}}");
	// Must exist before the info does, since the warning is logged while the constructor reads the
	// file.
	CLogCapture log;
	const CAIInterfaceLibraryInfo info(file);
	EXPECT_EQ(log.Texts(),
	          (std::vector<std::string>{"Warning: AI interface property (shortName or version)\ncontains illegal "
	                                    "characters (\t _#)."}));
	// A barred version does not make the file unusable: the info keeps its short name and an empty
	// version, printed as the name, a blank and nothing.
	EXPECT_EQ(info.GetKey().ToString(), "C ");
	EXPECT_FALSE(info.IsLookupSupported());
	EXPECT_EQ(info.GetInfo("SHORTNAME"), "C");
}

TEST(SkirmishAILibrary, AnExceptionLeavingAnEntryPointIsItsFailure)
{
	SSkirmishAILibrary table{};
	// A standard exception has a text, which ends up in the log. The thrown int below has none, so
	// that message stops after "threw".
	table.init = [](int, const SSkirmishAICallback*) -> int { throw std::runtime_error("no map"); };
	table.handleEvent = [](int, int, const void*) -> int { throw 3; };
	CLogCapture log;
	const CSkirmishAILibrary throwing(table, {"T", "1"});
	EXPECT_FALSE(throwing.Init(2, nullptr));
	EXPECT_TRUE(LogHas(log, "AI-library T-1: init threw: no map"));
	// The caller gets a failure code instead of the exception, so a throwing AI does not unwind
	// through the engine's own calls.
	EXPECT_NE(throwing.HandleEvent(2, 3, nullptr), 0);
	EXPECT_TRUE(LogHas(log, "AI-library T-1: handleEvent threw"));
	EXPECT_EQ(skirmishAIHandler.currentAIId, CSkirmishAIHandler::NoSkirmishAIId) << "restored on the way out";
}
