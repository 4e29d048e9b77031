/*
 * Calls the functions of SAIInterfaceCallback the way an interface library would, through the
 * pointers that aiInterfaceCallback_getInstanceFor puts into the table. In most tests an info is
 * made from a small Lua file, registered to get an id, and that id is then passed to the calls
 * until aiInterfaceCallback_release ends it. Answers come back as return values, in a caller's
 * buffer or as log records, so the tests check all three. The last test takes the other way round:
 * it goes through the catalogue and a real interface library to load an AI and play events through
 * it.
 */
#include "ExternalAI/AIInterfaceCallback.h"

#include "AICatalogueFixture.h"
#include "ExternalAI/AIInterfaceLibraryInfo.h"
#include "ExternalAI/SkirmishAILibrary.h"
#include "System/Log/ILog.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
// Adds a directory for loose info files and an empty callback table to the catalogue fixture. The
// infos made here are handed straight to the callback and do not come from the catalogue, so a
// test that needs catalogue entries must install those separately.
class InterfaceCallbackTest : public CAICatalogueFixture {
protected:
	/// An interface info of that short name (and version, unless empty) in a file of its own.
	CAIInterfaceLibraryInfo MakeInfo(const std::string& shortName, const std::string& version)
	{
		// The outer brace stays open until the last line, so that a version can still be appended.
		// The name is the same 'N' for all infos, which is why log lines read <N-2> and not
		// <Talker-2>.
		std::string body = "return {{key='shortName', value='" + shortName + "'}, {key='name', value='N'}";
		// Without a version the key is left out altogether instead of being given an empty value.
		if (!version.empty())
			body += ", {key='version', value='" + version + "'}";
		// Short name plus version names the file, so First and Second of one test do not overwrite
		// each other.
		return CAIInterfaceLibraryInfo(infoDir.Write(shortName + version + ".lua", body + "}"));
	}

	CTempDir infoDir;
	// Value-initialised, so the slots start out null and the check for filled slots means
	// something.
	SAIInterfaceCallback table{};
};
} // namespace

TEST_F(InterfaceCallbackTest, TheTableHas33SlotsAndFixedAnswers)
{
	// 33 pointers of 8 bytes make 264; the last slot, index 32, starts at 32 * 8 = 256. Both
	// numbers hold for 64-bit pointers, and a slot added, removed or moved past the end changes
	// what a compiled interface library reads.
	EXPECT_EQ(sizeof(SAIInterfaceCallback), 264u);
	EXPECT_EQ(offsetof(SAIInterfaceCallback, DataDirs_Roots_locatePath), 256u);
	const CAIInterfaceLibraryInfo info = MakeInfo("Fixed", "1");
	const int id = aiInterfaceCallback_getInstanceFor(&info, &table);
	// Reading the table as an array works because it holds nothing but pointers of one size; the
	// size check above backs this up.
	const void* const* slots = reinterpret_cast<const void* const*>(&table);
	for (size_t slot = 0; slot < 33; ++slot)
		EXPECT_NE(slots[slot], nullptr) << "slot " << slot;
	EXPECT_EQ(table.Engine_AIInterface_ABIVersion_getFailPart(id), 675379);
	EXPECT_EQ(table.Engine_AIInterface_ABIVersion_getWarningPart(id), 0);
	EXPECT_STREQ(table.Engine_Version_getBuildTime(id), "");
	EXPECT_EQ(table.getMaxSkirmishAIs(id), 255);
	// The separator does not depend on an interface, so even the id -1 gets an answer.
	EXPECT_EQ(table.DataDirs_getPathSeparator(-1), '/');
	EXPECT_EQ(table.AIInterface_Info_getSize(id), 3);
	// The info has three entries, so -1 and 3 lie just outside the valid positions 0 to 2. Both
	// yield an empty string, not null.
	EXPECT_STREQ(table.AIInterface_Info_getKey(id, -1), "");
	EXPECT_STREQ(table.AIInterface_Info_getKey(id, 3), "");
	// Position 0 is the entry written first in the Lua file, although "name" would sort before
	// "shortName".
	EXPECT_STREQ(table.AIInterface_Info_getValue(id, 0), "Fixed");
	EXPECT_STREQ(table.AIInterface_Info_getValueByKey(id, "SHORTNAME"), "Fixed");
	aiInterfaceCallback_release(id);
}

TEST_F(InterfaceCallbackTest, IdsArePositionsThatReleaseNeverMoves)
{
	const CAIInterfaceLibraryInfo first = MakeInfo("First", "1");
	const CAIInterfaceLibraryInfo second = MakeInfo("Second", "1");
	const int firstId = aiInterfaceCallback_getInstanceFor(&first, &table);
	// Registering the same info again finds its existing id and does not take a new position.
	EXPECT_EQ(aiInterfaceCallback_getInstanceFor(&first, &table), firstId);
	const int secondId = aiInterfaceCallback_getInstanceFor(&second, &table);
	EXPECT_EQ(secondId, firstId + 1);

	// The lower id goes first on purpose: if release closed the gap, secondId would now point past
	// its info.
	aiInterfaceCallback_release(firstId);
	EXPECT_STREQ(table.AIInterface_Info_getValueByKey(secondId, "shortName"), "Second");
	CLogCapture log;
	EXPECT_EQ(table.AIInterface_Info_getSize(firstId), 0);
	EXPECT_EQ(table.DataDirs_getConfigDir(firstId), nullptr);
	// The two calls above log one error each. The maximum is the number of positions, released
	// ones included: with ids 0 and 1 it reads 2, so a released id can lie inside the printed
	// range and still be refused.
	const std::string expected = "Error: Bad AI Interface ID supplied by an interface.\nIs " + std::to_string(firstId) +
	                             ", but should be between min 0 and max " + std::to_string(secondId + 1) + ".";
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{expected, expected}));
	EXPECT_NE(aiInterfaceCallback_getInstanceFor(&first, &table), firstId) << "a released id is never found again";
	aiInterfaceCallback_release(secondId);
}

TEST_F(InterfaceCallbackTest, LogLinesNameTheInterface)
{
	const CAIInterfaceLibraryInfo info = MakeInfo("Talker", "2");
	const int id = aiInterfaceCallback_getInstanceFor(&info, &table);
	CLogCapture log;
	table.Log_log(id, "hello");
	// The flag picks the bracketed words; the severity number goes into the text, and both calls
	// come out as errors.
	table.Log_exception(id, "broken", 3, true);
	table.Log_exception(id, "odd", 1, false);
	// This call takes the level from the caller and passes the text on without the interface's
	// name in front.
	table.Log_logsl(id, "Any", L_WARNING, "plain");
	const std::vector<SCapturedRecord> records = log.Records();
	ASSERT_EQ(records.size(), 4u);
	EXPECT_EQ(records[0].level, L_NOTICE);
	EXPECT_EQ(records[0].text, "AI Interface <N-2>: hello");
	EXPECT_EQ(records[1].level, L_ERROR);
	EXPECT_EQ(records[1].text, "Error: AI Interface <N-2>: severety 3: [AI Interface shutting down] broken");
	EXPECT_EQ(records[2].text, "Error: AI Interface <N-2>: severety 1: [AI Interface still running] odd");
	EXPECT_EQ(records[3].level, L_WARNING);
	EXPECT_EQ(records[3].text, "Warning: plain");
	aiInterfaceCallback_release(id);
}

TEST_F(InterfaceCallbackTest, RootsAreTheDataDirectoriesAndPathsResolveInThem)
{
	const CAIInterfaceLibraryInfo info = MakeInfo("Roots", "1");
	const int id = aiInterfaceCallback_getInstanceFor(&info, &table);
	dirs.Write(1, "AI/found.txt");
	ASSERT_EQ(table.DataDirs_Roots_getSize(id), 2);
	char out[256];
	// A known filling shows whether a failing call touches the buffer.
	std::memset(out, 'x', sizeof(out));
	// Two roots mean positions 0 and 1, so 2 is the first one refused, and the buffer stays as it
	// was.
	EXPECT_FALSE(table.DataDirs_Roots_getDir(id, out, sizeof(out), 2));
	EXPECT_EQ(out[0], 'x');
	EXPECT_TRUE(table.DataDirs_Roots_getDir(id, out, sizeof(out), 1));
	EXPECT_EQ(std::string(out), dirs.Dir(1));
	// Four bytes hold three characters and the terminating zero. The call still returns true, so
	// the result does not tell a caller that the path was cut.
	EXPECT_TRUE(table.DataDirs_Roots_getDir(id, out, 4, 1));
	EXPECT_EQ(std::string(out), dirs.Dir(1).substr(0, 3)) << "the bounded copy";

	struct Case {
		const char* relPath;
		bool writeable, create, dir;
		bool expectedResult;
		std::string expectedPath;
		const char* why;
	} const cases[] = {
	    {"AI/x/y.txt", true, false, false, true, dirs.Dir(0) + "AI/x/y.txt", "writing goes to the writable directory"},
	    {"AI/found.txt", false, false, false, true, dirs.Dir(1) + "AI/found.txt", "reading finds the data directory"},
	    {"AI/none.txt", false, false, false, false, "AI/none.txt", "found nowhere: the path itself"},
	    {"AI/../../etc", true, true, true, false, "", "a climbing path is refused, and that is no success"},
	};
	// All cases share one buffer. The last one therefore also shows that a refused path empties
	// it: otherwise "AI/none.txt" from the case before would still be there.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(table.DataDirs_Roots_locatePath(id, out, sizeof(out), c.relPath, c.writeable, c.create, c.dir),
		          c.expectedResult);
		EXPECT_EQ(std::string(out), c.expectedPath);
	}
	// With the directory flag set, the path itself is created as a directory, in the writable
	// root.
	EXPECT_TRUE(table.DataDirs_Roots_locatePath(id, out, sizeof(out), "AI/made", true, true, true));
	EXPECT_TRUE(std::filesystem::is_directory(dirs.Dir(0) + "AI/made"));
	aiInterfaceCallback_release(id);
}

TEST_F(InterfaceCallbackTest, InterfacePathsLieInTheInterfacesOwnDirectory)
{
	const CAIInterfaceLibraryInfo unversioned = MakeInfo("Common", "");
	const int id = aiInterfaceCallback_getInstanceFor(&unversioned, &table);
	char out[256];
	CLogCapture log;
	// The last argument asks for the common directory, so "common" stands where the version would.
	EXPECT_TRUE(table.DataDirs_locatePath(id, out, sizeof(out), "cfg.txt", true, false, false, true));
	EXPECT_EQ(std::string(out), dirs.Dir(0) + "AI/Interfaces/Common/common/cfg.txt");
	// Asking this info for its version would log a warning, since it has none; an empty log shows
	// that it was not asked.
	EXPECT_EQ(log.AllText(), "") << "the common directory never asks for the version";
	aiInterfaceCallback_release(id);
}

TEST_F(InterfaceCallbackTest, AFailedWritableDirectoryIsReportedAndTriedAgain)
{
	const CAIInterfaceLibraryInfo info = MakeInfo("Blocked", "1");
	const int id = aiInterfaceCallback_getInstanceFor(&info, &table);
	// a file where the directory belongs
	const std::string blocker = dirs.Write(0, "AI/Interfaces/Blocked/1", "file");
	CLogCapture log;
	EXPECT_EQ(table.DataDirs_getWriteableDir(id), nullptr);
	EXPECT_NE(log.AllText().find("AI Interface <N-1>: severety 1: [AI Interface shutting down] Unable to create "
	                             "writable data-dir for interface " +
	                             std::to_string(id) + ": " + dirs.Dir(0) + "AI/Interfaces/Blocked/1/"),
	          std::string::npos);
	// With the blocking file gone the same call succeeds, so a failure must not be remembered as
	// the answer for this id.
	std::filesystem::remove(blocker);
	const char* dir = table.DataDirs_getWriteableDir(id);
	ASSERT_NE(dir, nullptr);
	EXPECT_EQ(std::string(dir), dirs.Dir(0) + "AI/Interfaces/Blocked/1/");
	EXPECT_TRUE(std::filesystem::is_directory(dir));
	aiInterfaceCallback_release(id);
}

TEST_F(InterfaceCallbackTest, SkirmishAIInfoIsFoundByShortNameAndVersion)
{
	// The files have to exist before Catalogue() runs, because that is when they are gathered.
	InstallInterface(0, "C", "0.1");
	InstallAI(0, "E", "1", "C", "0.1");
	Catalogue();
	const CAIInterfaceLibraryInfo info = MakeInfo("Asker", "1");
	const int id = aiInterfaceCallback_getInstanceFor(&info, &table);
	EXPECT_STREQ(table.SkirmishAI_Info_getValueByKey(id, "E", "1", "INTERFACESHORTNAME"), "C");
	// The lookup goes by the AI's short name and version, so the id -1 does no harm. An unknown
	// version and a null short name both give an empty string.
	EXPECT_STREQ(table.SkirmishAI_Info_getValueByKey(-1, "E", "2", "shortName"), "");
	EXPECT_STREQ(table.SkirmishAI_Info_getValueByKey(-1, nullptr, "1", "shortName"), "");
	aiInterfaceCallback_release(id);
}

TEST_F(InterfaceCallbackTest, TheEnginesInterfaceLoadsAnAIFromItsOwnDirectoryOnly)
{
	const std::string interfaceDir = dirs.Dir(1) + "AI/Interfaces/C/0.1/";
	std::filesystem::create_directories(interfaceDir);
	std::filesystem::copy_file(C_AI_INTERFACE_INFO, interfaceDir + "InterfaceInfo.lua");
	std::filesystem::copy_file(C_AI_INTERFACE, interfaceDir + "libAIInterface.so");
	// the info file's own "dataDir" cannot send the interface elsewhere: the catalogue sets it
	const std::string aiDir = dirs.Dir(1) + "AI/Skirmish/Rec/1.0/";
	dirs.Write(1, "AI/Skirmish/Rec/1.0/AIInfo.lua",
	           "return {{key='shortName', value='Rec'}, {key='version', value='1.0'},"
	           "{key='interfaceShortName', value='C'}, {key='interfaceVersion', value='0.1'},"
	           "{key='DataDir', value='/tmp'}}");
	std::filesystem::copy_file(TEST_RECORDING_AI, aiDir + "libSkirmishAI.so");

	AILibraryManager& catalogue = Catalogue();
	const SkirmishAIKey key = catalogue.ResolveSkirmishAIKey({"Rec", ""});
	ASSERT_EQ(key.GetInterface().ToString(), "C 0.1");
	const CSkirmishAILibrary* ai = catalogue.FetchSkirmishAILibrary(key);
	ASSERT_NE(ai, nullptr);
	EXPECT_TRUE(IsLoaded(aiDir + "libSkirmishAI.so"));

	// The event data is passed as a bare pointer; the record "data 42" below proves that it
	// arrived at the AI unchanged.
	const int frame = 42;
	EXPECT_TRUE(ai->Init(2, reinterpret_cast<const SSkirmishAICallback*>(&table)));
	EXPECT_EQ(ai->HandleEvent(2, 3, &frame), 0);
	EXPECT_TRUE(ai->Release(2));
	EXPECT_EQ(TakeRecords(), (std::vector<std::string>{"init 2 1", "handleEvent 2 3", "data 42", "release 2"}));

	// This was the interface's only AI, so releasing it unloads both the AI library and the
	// interface library.
	catalogue.ReleaseSkirmishAILibrary(key);
	EXPECT_FALSE(IsLoaded(aiDir + "libSkirmishAI.so"));
	EXPECT_FALSE(IsLoaded(interfaceDir + "libAIInterface.so"));
}
