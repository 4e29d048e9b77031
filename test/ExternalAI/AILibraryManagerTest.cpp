/*
 * Checks how the catalogue of AIs and interfaces is built and searched. The first tests feed plain
 * values to the version comparison, the interface matching and the key types, on whose order the
 * catalogue's sets and maps rest. The others write info files into temporary data directories, let
 * the catalogue gather them, and compare its keys, infos, duplicates, log messages or printed
 * listings. Files have to be written before the catalogue is asked for, because gathering reads
 * them at that moment.
 */
#include "ExternalAI/AILibraryManager.h"

#include "AICatalogueFixture.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A newline at the end does not add an empty last line: "a\nb\n" gives two lines. The listing
// tests count and compare lines on that basis.
std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

// Returns the messages of exactly the given level, in the order logged; despite the name it serves
// for warnings too.
std::vector<std::string> ErrorTexts(const CLogCapture& log, int level)
{
	std::vector<std::string> texts;
	// The text is cut after the first ": ", so "Error: x" becomes "x". Use this just for levels
	// whose name the log puts in front; without that separator the cut would fall inside the
	// message.
	for (const SCapturedRecord& record : log.Records()) {
		// the level's name before the text is the log's, not the message's
		if (record.level == level)
			texts.push_back(record.text.substr(record.text.find(": ") + 2));
	}
	return texts;
}

using CatalogueTest = CAICatalogueFixture;
} // namespace

TEST(AILibraryManager, VersionCompareComparesDottedPiecesAsText)
{
	// Versions are split at the dots, empty pieces are dropped, and a missing piece counts as "0".
	// So "1" equals "1.0", but is below "1.00", because "0" sorts before "00" as text. "1.10" is
	// below "1.9" because the character 1 sorts before 9. "" and "." both have no pieces and are
	// equal.
	struct Case {
		const char* a;
		const char* b;
		int expected;
	} const cases[] = {
	    {"0.2", "0.1", 1},  {"1", "1.0", 0}, {"2.0", "1.9", 1}, {"1.10", "1.9", -1}, {"1", "1.00", -1},
	    {"1..2", "1.2", 0}, {"", ".", 0},    {"0.1", "", 1},    {"\xe9", "z", 1}, // bytes compare unsigned
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.a) + " against " + c.b);
		EXPECT_EQ(AILibraryManager::VersionCompare(c.a, c.b), c.expected);
		// Swapping the arguments must exactly flip the sign; a comparison that failed this would
		// give an answer that depends on the order in which versions are met.
		EXPECT_EQ(AILibraryManager::VersionCompare(c.b, c.a), -c.expected);
	}
}

TEST(AILibraryManager, FittingInterfacePrefersTheExactVersionThenTheFirstNewer)
{
	struct Case {
		std::vector<AIInterfaceKey> installed;
		std::string expectedVersion;
		const char* why;
	} const cases[] = {
	    {{{"C", "0.1"}, {"C", "0.2"}}, "0.1", "the exact version wins over a newer one"},
	    {{{"C", "0.3"}, {"C", "0.2"}}, "0.2", "without it the first newer one in key order"},
	    {{{"C", "0.05"}}, "", "0.05 is older: the piece 05 sorts below 1"},
	    {{{"Java", "0.1"}}, "", "another short name never fits"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The set sorts the keys, so the order in which a case lists them plays no part: 0.3
		// before 0.2 still finds 0.2 first.
		const AILibraryManager::T_interfaceSpecs keys(c.installed.begin(), c.installed.end());
		const AIInterfaceKey found = AILibraryManager::FindFittingInterfaceKey("C", "0.1", keys);
		// When nothing fits, the result is an unspecified key, not an error; callers have to test
		// for it.
		EXPECT_EQ(found.IsUnspecified(), c.expectedVersion.empty());
		EXPECT_EQ(found.GetVersion(), c.expectedVersion);
	}
}

TEST(AILibraryManager, KeysOrderByteWiseAndSkirmishKeysIgnoreTheirInterface)
{
	// The short name is compared first, then the version, byte by byte and not by number: "10"
	// comes before "2". This order decides which newer interface counts as the first.
	EXPECT_LT(AIInterfaceKey("C", "0.1"), AIInterfaceKey("C", "0.1a"));
	EXPECT_LT(AIInterfaceKey("C", "1"), AIInterfaceKey("C", "10"));
	EXPECT_LT(AIInterfaceKey("C", "10"), AIInterfaceKey("C", "2"));
	EXPECT_GT(AIInterfaceKey("D", ""), AIInterfaceKey("C", "9"));
	// A key without a short name is unspecified, whatever its version says.
	EXPECT_TRUE(AIInterfaceKey("", "0.1").IsUnspecified());
	EXPECT_EQ(AIInterfaceKey("C", "0.1").ToString(), "C 0.1");

	const SkirmishAIKey viaC("E", "1", {"C", "0.1"});
	const SkirmishAIKey viaJava("E", "1", {"Java", "0.1"});
	// Neither is less than the other, so a set or map treats them as the same key. An AI offered
	// through two interfaces therefore takes up one entry.
	EXPECT_FALSE(viaC < viaJava);
	EXPECT_FALSE(viaJava < viaC);
	EXPECT_LT(SkirmishAIKey("E", ""), SkirmishAIKey("E", "1"));
	EXPECT_EQ(SkirmishAIKey(viaC, {"Java", "0.1"}).GetInterface().GetShortName(), "Java");
}

TEST_F(CatalogueTest, AnInterfaceInTwoDataDirectoriesKeepsTheLaterWithSixErrorLines)
{
	// The differing url values tell which of the two files ended up in the catalogue.
	const std::string first = InstallInterface(0, "C", "0.1", "", "  {key = 'url', value = 'first'},\n");
	const std::string second = InstallInterface(1, "C", "0.1", "", "  {key = 'url', value = 'second'},\n");
	CLogCapture log;
	const AILibraryManager& catalogue = Catalogue();

	ASSERT_EQ(catalogue.GetInterfaceKeys().size(), 1u);
	const CAIInterfaceLibraryInfo& info = catalogue.GetInterfaceInfos().at({"C", "0.1"});
	EXPECT_EQ(info.GetURL(), "second");
	// The data directory follows the file that was kept, and has no slash at its end.
	EXPECT_EQ(info.GetDataDir(), dirs.Dir(1) + "AI/Interfaces/C/0.1");
	EXPECT_EQ(info.GetDataDirCommon(), dirs.Dir(1) + "AI/Interfaces/C/common");
	EXPECT_EQ(catalogue.GetDuplicateInterfaceInfos().at({"C", "0.1"}), (std::set<std::string>{first, second}));
	// The messages list the files in the sorted order of a set of paths and name the last as the
	// one used, hence min and max here instead of first and second.
	const std::string last = std::max(first, second);
	EXPECT_EQ(
	    ErrorTexts(log, L_ERROR),
	    (std::vector<std::string>{"[GatherInterfaceLibInfo] duplicate AI Interface Info found", "\tfor interface C 0.1",
	                              "\tin files", "\t" + std::min(first, second), "\t" + last, "\tusing dir " + last}));
}

TEST_F(CatalogueTest, SkirmishAIsFindTheirInterfaceOrAreLeftOut)
{
	InstallInterface(0, "C", "0.1");
	InstallInterface(0, "C", "0.2");
	InstallAI(0, "Exact", "1", "C", "0.1");
	// No 0.05 is installed, so the first newer version in key order is taken. That is 0.1, not the
	// newest, 0.2.
	InstallAI(0, "Newer", "1", "C", "0.05");
	// No interface with this short name exists, so the AI is left out and one error is logged.
	InstallAI(0, "Orphan", "1", "Java", "0.1");
	// A version directory without an info file, and an info file one level too high, are passed
	// over without an error.
	dirs.MakeDir(0, "AI/Skirmish/Empty/1");
	dirs.Write(0, "AI/Skirmish/Flat/AIInfo.lua", "return {}");
	CLogCapture log;
	const AILibraryManager& catalogue = Catalogue();

	std::vector<std::string> listed;
	for (const SkirmishAIKey& key : catalogue.GetSkirmishAIKeys())
		listed.push_back(key.ToString() + " via " + key.GetInterface().ToString());
	EXPECT_EQ(listed, (std::vector<std::string>{"Exact 1 via C 0.1", "Newer 1 via C 0.1"}));
	EXPECT_EQ(ErrorTexts(log, L_ERROR),
	          (std::vector<std::string>{
	              "[StoreSkirmishAILibInfo] required AI Interface for Skirmish AI Orphan 1 not found"}));
	const CSkirmishAILibraryInfo& exact = catalogue.GetSkirmishAIInfos().at({"Exact", "1"});
	EXPECT_FALSE(exact.IsLuaAI());
	EXPECT_EQ(exact.GetInfo("isLuaAI"), "no");
	EXPECT_EQ(exact.GetDataDir(), dirs.Dir(0) + "AI/Skirmish/Exact/1");
}

TEST_F(CatalogueTest, TheSameAIThroughTwoInterfacesIsOneEntryListedAsDuplicate)
{
	InstallInterface(0, "C", "0.1");
	InstallInterface(0, "D", "0.1");
	const std::string viaC = InstallAI(0, "Twin", "1", "C", "0.1");
	// The directory is called "other", yet the AI is Twin 1: short name and version come from the
	// info file, not from the path.
	const std::string viaD =
	    dirs.Write(1, "AI/Skirmish/Twin/other/AIInfo.lua",
	               "return {{key='shortName', value='Twin'}, {key='version', value='1'},"
	               "{key='interfaceShortName', value='D'}, {key='interfaceVersion', value='0.1'}}");
	CLogCapture log;
	const AILibraryManager& catalogue = Catalogue();

	ASSERT_EQ(catalogue.GetSkirmishAIKeys().size(), 1u);
	// The key set and the info map disagree here. Inserting an equal key leaves the one already in
	// the set, so the key still says C, while the info stored under it is the later one and says
	// D. Code that needs the interface must mind which of the two it asks.
	EXPECT_EQ(catalogue.GetSkirmishAIKeys().begin()->GetInterface().GetShortName(), "C");
	EXPECT_EQ(catalogue.GetSkirmishAIInfos().at({"Twin", "1"}).GetInterfaceShortName(), "D");
	EXPECT_EQ(catalogue.GetDuplicateSkirmishAIInfos().at({"Twin", "1"}), (std::set<std::string>{viaC, viaD}));
	// A duplicate AI is logged as a warning, whereas a duplicate interface is logged as errors.
	const std::vector<std::string> warnings = ErrorTexts(log, L_WARNING);
	EXPECT_NE(std::find(warnings.begin(), warnings.end(),
	                    "[FilterDuplicateSkirmishAILibInfo] duplicate Skirmish AI Info found"),
	          warnings.end());
}

TEST_F(CatalogueTest, ResolvingTakesTheNewestFittingVersion)
{
	InstallInterface(0, "C", "0.1");
	InstallAI(0, "E", "1.2", "C", "0.1");
	InstallAI(0, "E", "1.10", "C", "0.1");
	const AILibraryManager& catalogue = Catalogue();

	struct Case {
		SkirmishAIKey asked;
		std::string expectedVersion;
		const char* why;
	} const cases[] = {
	    {{"E", ""}, "1.2", "pieces compare as text: 2 is above 10"},
	    {{"E", "1.10"}, "1.10", "a given version is taken as it is"},
	    {{"E", "3"}, "", "a version not installed"},
	    {{"F", ""}, "", "a short name not installed"},
	    {{"", "1.2"}, "", "no short name"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const SkirmishAIKey resolved = catalogue.ResolveSkirmishAIKey(c.asked);
		EXPECT_EQ(resolved.GetVersion(), c.expectedVersion);
		// A failed resolve returns an empty key; its interface prints as an empty name, a blank
		// and an empty version, so " ".
		EXPECT_EQ(resolved.GetInterface().ToString(), c.expectedVersion.empty() ? " " : "C 0.1");
	}
	// Without a version both installed ones fit; choosing between them is left to
	// ResolveSkirmishAIKey.
	EXPECT_EQ(catalogue.FittingSkirmishAIKeys({"E", ""}).size(), 2u);
}

TEST_F(CatalogueTest, ListingsPrintTheCatalogue)
{
	InstallInterface(0, "C", "0.1");
	InstallAI(0, "E", "1.2", "C", "0.1");
	// Capturing has to start before the listings print, and GetCapturedStdout() ends it.
	// Catalogue() is not called here: the listing functions get at the catalogue on their own.
	testing::internal::CaptureStdout();
	AILibraryManager::OutputSkirmishAIInfo();
	AILibraryManager::OutputAIInterfacesInfo();
	const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
	// Compared blank by blank, so column widths count. AI rows start with "#" and interface rows
	// with a blank; of the two lone "#" lines in the middle, the first closes the AI listing and
	// the second opens the other.
	EXPECT_EQ(lines, (std::vector<std::string>{
	                     "# Available Tarnel Skirmish AIs",
	                     "# -----------------------------",
	                     "# [Name]               [Version]            [Interface-name]     [Interface-version]",
	                     "# E                    1.2                  C                    0.1",
	                     "#",
	                     "#",
	                     "# Available AI Interfaces",
	                     "# -----------------------------",
	                     "# [Name]               [Version]",
	                     "  C                    0.1",
	                     "#",
	                 }));
}

TEST_F(CatalogueTest, AnEmptySkirmishListingIsFourLines)
{
	testing::internal::CaptureStdout();
	AILibraryManager::OutputSkirmishAIInfo();
	// Title, rule, column heads and the closing "#" remain when there is no AI to list.
	EXPECT_EQ(Lines(testing::internal::GetCapturedStdout()).size(), 4u);
}

TEST_F(CatalogueTest, AnArchiveOrAFileOutsideTheTwoLevelsIsNoAI)
{
	// The interface these infos ask for is installed, so a missing interface cannot be the reason
	// why the catalogue stays empty.
	InstallInterface(0, "C", "0.1");
	// a file where a version directory belongs, one level too deep, and a packed archive
	dirs.Write(0, "AI/Skirmish/Flat/AIInfo.lua",
	           "return {{key='shortName', value='Flat'}, {key='version', value='1'},"
	           "{key='interfaceShortName', value='C'}, {key='interfaceVersion', value='0.1'}}");
	dirs.Write(0, "AI/Skirmish/Deep/1/x/AIInfo.lua",
	           "return {{key='shortName', value='Deep'}, {key='version', value='1'},"
	           "{key='interfaceShortName', value='C'}, {key='interfaceVersion', value='0.1'}}");
	dirs.Write(0, "AI/Skirmish/Packed/1/AIInfo.qdz", "PK");
	EXPECT_TRUE(Catalogue().GetSkirmishAIKeys().empty());
}

TEST_F(CatalogueTest, ABrokenInfoFileReachesTheCaller)
{
	// The chunk runs without error but returns a number instead of a table, so this is about wrong
	// content, not wrong syntax.
	dirs.Write(0, "AI/Interfaces/C/0.1/InterfaceInfo.lua", "return 42");
	EXPECT_THROW(Catalogue(), content_error);
	// After the failed gathering the instance can still be had with false, which a teardown relies
	// on to call Kill.
	EXPECT_NO_THROW(AILibraryManager::GetInstance(false));
}
