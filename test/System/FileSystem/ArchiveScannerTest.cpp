#include "Archives/ArchiveTestUtil.h"
#include "System/Log/LogCapture.h"

#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using ArchiveData = CArchiveScanner::ArchiveData;

namespace {
ArchiveData NamedData(const std::string& name, int modType, std::vector<std::string> deps = {})
{
	ArchiveData ad;
	ad.SetInfoItemValueString("name", name);
	ad.SetInfoItemValueString("name_pure", name);
	ad.SetInfoItemValueInteger("modtype", modType);
	ad.GetDependencies() = std::move(deps);
	return ad;
}

std::string ContentErrorText(const std::function<void()>& call)
{
	try {
		call();
	} catch (const content_error& e) {
		return e.what();
	}
	return "(no content_error)";
}

/// A catalogue filled by hand, installed as the global one for the name resolution it uses.
class ArchiveScannerFixture : public ::testing::Test {
protected:
	void SetUp() override { archiveScanner = &scanner; }
	void TearDown() override { archiveScanner = nullptr; }

	CArchiveScanner::ArchiveInfo& Add(const std::string& origName, const ArchiveData& ad,
	                                  const std::string& path = "/data/games/")
	{
		std::string lower = origName;
		std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
		CArchiveScanner::ArchiveInfo& ai = scanner.GetAddArchiveInfo(lower);
		ai.origName = origName;
		ai.path = path;
		ai.modified = 100;
		ai.archiveData = ad;
		return ai;
	}

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
};
} // namespace

TEST(ArchiveData, VersionIsAppendedToTheNameOnce)
{
	const struct {
		const char* name;
		const char* namePure;
		const char* version;
		bool fromCache;
		const char* expectedName;
		const char* expectedPure;
		bool warns;
		const char* why;
	} cases[] = {
	    {"Foo", nullptr, "1.2", false, "Foo 1.2", "Foo", false, "the suffix is added"},
	    {"Foo 1.2", "Foo", "1.2", true, "Foo 1.2", "Foo", false, "a cached name keeps its one suffix, silently"},
	    {"Foo 1.2", nullptr, "1.2", false, "Foo 1.2", "Foo 1.2", true, "a version inside the name is warned about"},
	    {"Foo1", nullptr, "1", false, "Foo1", "Foo1", true, "containment is a substring test"},
	    {"Foo", nullptr, nullptr, false, "Foo", "Foo", false, "without a version only name_pure is filled"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture log;
		ArchiveData ad;
		ad.SetInfoItemValueString("name", c.name);
		if (c.namePure != nullptr)
			ad.SetInfoItemValueString("name_pure", c.namePure);
		if (c.version != nullptr)
			ad.SetInfoItemValueString("version", c.version);

		ad.ApplyVersionSuffix(c.fromCache);

		EXPECT_EQ(ad.GetNameVersioned(), c.expectedName);
		EXPECT_EQ(ad.GetName(), c.expectedPure);
		const std::string warning = std::string("[ArchiveData] version \"") + (c.version ? c.version : "") +
		                            "\" included in name \"" + c.name + "\"";
		EXPECT_EQ(log.AllText().find(warning) != std::string::npos, c.warns) << log.AllText();
	}
}

TEST(ArchiveData, ItemsStaySortedByLowerCaseKeyAndKeepTheirFirstKey)
{
	ArchiveData ad;
	ad.SetInfoItemValueString("name", "Game");
	ad.SetInfoItemValueInteger("ModType", 1);
	ad.SetInfoItemValueString("foo", "bar");
	ad.SetInfoItemValueInteger("MODTYPE", 4);

	const std::vector<InfoItem> items = ad.GetInfoItems();
	ASSERT_EQ(items.size(), 3u);
	EXPECT_EQ(items[0].key, "foo");
	EXPECT_EQ(items[0].desc, "<custom property>");
	EXPECT_EQ(items[1].key, "ModType");
	EXPECT_EQ(items[1].desc, "0=hidden, 1=primary, (2=unused), 3=map, 4=base, 5=menu");
	EXPECT_EQ(items[2].key, "name");
	EXPECT_EQ(items[2].desc, CArchiveScanner::knownTags[0].desc);
	EXPECT_EQ(ad.GetModType(), 4);
	EXPECT_EQ(ad.GetInfoItem("FOO")->stringValue, "bar");
	EXPECT_EQ(ad.GetInfoItem("fo"), nullptr);
}

TEST(ArchiveData, ReservedKeysAreRefusedWithTheKeyAsGiven)
{
	ArchiveData ad;
	EXPECT_EQ(ContentErrorText([&] { ad.SetInfoItemValueString("Depend", "x"); }),
	          "You may not use key Depend in archive info, as it is reserved.");
	EXPECT_EQ(ContentErrorText([&] { ad.SetInfoItemValueBool("REPLACE", true); }),
	          "You may not use key REPLACE in archive info, as it is reserved.");
	EXPECT_TRUE(ad.IsEmpty());
	EXPECT_FALSE(ArchiveData::IsReservedKey("Depend")) << "the check itself takes lower-case keys";
}

TEST(ArchiveData, TypedGettersAnswerOnlyForTheirType)
{
	ArchiveData ad;
	ad.SetInfoItemValueFloat("onlyLocal", 1.0f);
	ad.SetInfoItemValueBool("flag", true);
	ad.SetInfoItemValueInteger("count", -5);
	ad.SetInfoItemValueString("text", "7");

	EXPECT_FALSE(ad.GetInfoValueBool("onlyLocal"));
	EXPECT_EQ(ad.GetInfoValueString("onlyLocal"), "1.000000");
	EXPECT_EQ(ad.GetInfoValueFloat("ONLYLOCAL"), 1.0f);
	EXPECT_EQ(ad.GetInfoValueString("flag"), "1");
	EXPECT_TRUE(ad.GetInfoValueBool("flag"));
	EXPECT_EQ(ad.GetInfoValueString("count"), "-5");
	EXPECT_EQ(ad.GetInfoValueInteger("text"), 0) << "a numeric string is not an integer item";
	EXPECT_EQ(ad.GetInfoValueString("missing"), "");
	EXPECT_EQ(ad.GetInfoValueInteger("missing"), 0);
}

TEST(ArchiveData, IsValidReportsTheFirstMissingRequiredKey)
{
	const struct {
		bool hasName;
		bool hasModType;
		bool valid;
		const char* error;
		const char* why;
	} cases[] = {
	    {true, true, true, "", "both required keys present"},
	    {true, false, false, "Missing required tag \"modtype\".", "modtype missing"},
	    {false, true, false, "Missing required tag \"name\".", "name missing"},
	    {false, false, false, "Missing required tag \"name\".", "name is checked first"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		ArchiveData ad;
		if (c.hasName)
			ad.SetInfoItemValueString("name", "");
		if (c.hasModType)
			ad.SetInfoItemValueInteger("modtype", 0);
		std::string error;
		EXPECT_EQ(ad.IsValid(error), c.valid);
		EXPECT_EQ(error, c.error);
	}
}

TEST(ArchiveData, KeyDescriptionsIgnoreCase)
{
	EXPECT_EQ(ArchiveData::GetKeyDescription("onlylocal"), "if true tarnel will not listen for incoming connections");
	EXPECT_EQ(ArchiveData::GetKeyDescription("VERSION"), "example: v2.3");
	EXPECT_EQ(ArchiveData::GetKeyDescription("colour"), "<custom property>");
}

TEST_F(ArchiveScannerFixture, DependenciesResolveDepthFirstInFirstVisitOrder)
{
	Add("G.qdz", NamedData("G v1", 1, {"A v1", "B v1"}));
	Add("a.qdz", NamedData("A v1", 0, {"C v1"}));
	Add("b.qdz", NamedData("B v1", 0));
	Add("c.qdz", NamedData("C v1", 4));

	const std::vector<std::string> expected = {"G v1", "B v1", "A v1", "C v1"};
	EXPECT_EQ(scanner.GetAllArchivesUsedBy("G v1"), expected);
	EXPECT_EQ(scanner.GetAllArchivesUsedBy("g.qdz"), expected) << "the root may be given by file name";
	EXPECT_EQ(scanner.GetAllArchivesUsedBy("c.qdz"), std::vector<std::string>{"C v1"});
}

TEST_F(ArchiveScannerFixture, SharedAndRepeatedDependenciesAreVisitedOnce)
{
	Add("g.qdz", NamedData("G v1", 1, {"A v1", "B v1", "B v1"}));
	Add("a.qdz", NamedData("A v1", 0, {"B v1"}));
	Add("b.qdz", NamedData("B v1", 0));

	EXPECT_EQ(scanner.GetAllArchivesUsedBy("G v1"), (std::vector<std::string>{"G v1", "B v1", "A v1"}));
}

TEST_F(ArchiveScannerFixture, DependencyCyclesEndTheWalk)
{
	Add("a.qdz", NamedData("A v1", 1, {"B v1"}));
	Add("b.qdz", NamedData("B v1", 0, {"A v1"}));

	EXPECT_EQ(scanner.GetAllArchivesUsedBy("A v1"), (std::vector<std::string>{"A v1", "B v1"}));
}

TEST_F(ArchiveScannerFixture, MissingArchivesAndReplacementsAreNamed)
{
	Add("g.qdz", NamedData("G v1", 1, {"Missing v2"}));
	Add("h.qdz", NamedData("H v1", 1, {"old.qdz"}));
	Add("old.qdz", ArchiveData()).replaced = "new.qdz";

	EXPECT_EQ(ContentErrorText([&] { scanner.GetAllArchivesUsedBy("G v1"); }),
	          "Dependent archive \"missing v2\" (resolved to \"Missing v2\") not found");
	EXPECT_EQ(ContentErrorText([&] { scanner.GetAllArchivesUsedBy("H v1"); }),
	          "Replacement \"new.qdz\" for archive \"old.qdz\" not found");

	Add("New.qdz", NamedData("New v1", 0));
	EXPECT_EQ(scanner.GetAllArchivesUsedBy("H v1"), (std::vector<std::string>{"H v1", "New v1"}));
}

TEST_F(ArchiveScannerFixture, ReplacementLoopsFailInsteadOfSpinning)
{
	Add("h.qdz", NamedData("H v1", 1, {"x.qdz"}));
	Add("x.qdz", ArchiveData()).replaced = "y.qdz";
	Add("y.qdz", ArchiveData()).replaced = "x.qdz";

	EXPECT_EQ(ContentErrorText([&] { scanner.GetAllArchivesUsedBy("H v1"); }),
	          "Replacements of archive \"x.qdz\" form a loop");
}

TEST_F(ArchiveScannerFixture, MoreDependenciesThanArchivesFailLoudly)
{
	Add("g.qdz", NamedData("G v1", 1, {"X v1", "Y v1", "Z v1"}));
	Add("a.qdz", NamedData("A v1", 0));

	const std::string text = ContentErrorText([&] { scanner.GetAllArchivesUsedBy("G v1"); });
	EXPECT_NE(text.find("Dependencies of archive \"G v1\" cannot be resolved"), std::string::npos) << text;
}

TEST_F(ArchiveScannerFixture, NameLookupsMatchFileNamesInAnyCaseAndArchiveNamesExactly)
{
	ArchiveData map = NamedData("Hills v1", 3);
	map.SetInfoItemValueString("mapfile", "maps/hills.qmf");
	Add("Hills.qdz", map, "/data/maps/");
	Add("g.qdz", NamedData("G v1", 1));

	const struct {
		std::string actual;
		std::string expected;
		const char* why;
	} cases[] = {
	    {scanner.ArchiveFromName("Hills v1"), "Hills.qdz", "the file name as found on disk"},
	    {scanner.ArchiveFromName("hills v1"), "hills v1", "archive names are case-sensitive"},
	    {scanner.NameFromArchive("HILLS.QDZ"), "Hills v1", "file names are not"},
	    {scanner.NameFromArchive("/data/maps/hills.qdz"), "/data/maps/hills.qdz", "a path is not a file name"},
	    {scanner.GetArchivePath("/elsewhere/hills.qdz"), "/data/maps/", "the path's file-name part is looked up"},
	    {scanner.GetArchivePath("nothere.qdz"), "", "unknown archives have no path"},
	    {scanner.MapNameToMapFile("Hills v1"), "maps/hills.qmf", "the map's own file"},
	    {scanner.MapNameToMapFile("G v1"), "", "an archive without a map file"},
	    {scanner.GetArchiveData("G v1").GetNameVersioned(), "G v1", "info by archive name"},
	    {scanner.GetArchiveDataByArchive("G.QDZ").GetNameVersioned(), "G v1", "info by file name"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.actual, c.expected);
	}
	EXPECT_TRUE(scanner.GetArchiveDataByArchive("/data/games/g.qdz").IsEmpty());
	EXPECT_TRUE(scanner.GetArchiveData("g v1").IsEmpty());
}

TEST_F(ArchiveScannerFixture, UnknownMapFileIsWarnedAbout)
{
	Add("hills.qdz", NamedData("Hills v1", 3));
	CLogCapture log;
	EXPECT_EQ(scanner.MapNameToMapFile("Hills v1"), "");
	EXPECT_EQ(log.AllText(), "");
	EXPECT_EQ(scanner.MapNameToMapFile("Dunes v1"), "Dunes v1");
	EXPECT_NE(log.AllText().find("map file of Dunes v1 not found"), std::string::npos) << log.AllText();
}

TEST_F(ArchiveScannerFixture, ListsPickByModTypeAndSortByName)
{
	Add("z.qdz", NamedData("Zeta v1", 1, {"Base v1"}));
	Add("hidden.qdz", NamedData("Hidden v1", 0));
	Add("a.qdz", NamedData("Alpha v1", 1));
	Add("m2.qdz", NamedData("Map Two", 3));
	Add("m1.qdz", NamedData("Map One", 3));
	Add("base.qdz", NamedData("Base v1", 4));
	Add("old.qdz", ArchiveData()).replaced = "a.qdz";

	const std::vector<ArchiveData> primary = scanner.GetPrimaryMods();
	ASSERT_EQ(primary.size(), 2u);
	EXPECT_EQ(primary[0].GetNameVersioned(), "Alpha v1");
	EXPECT_EQ(primary[0].GetDependencies(), std::vector<std::string>{"a.qdz"});
	EXPECT_EQ(primary[1].GetDependencies(), (std::vector<std::string>{"z.qdz", "Base v1"}));

	std::vector<std::string> names;
	for (const ArchiveData& ad : scanner.GetAllMods())
		names.push_back(ad.GetNameVersioned());
	EXPECT_EQ(names, (std::vector<std::string>{"Alpha v1", "Hidden v1", "Zeta v1"}));

	const std::vector<ArchiveData> all = scanner.GetAllArchives();
	ASSERT_EQ(all.size(), 7u);
	EXPECT_EQ(all[0].GetNameVersioned(), "") << "the placeholder's empty name sorts first";
	EXPECT_EQ(all[0].GetDependencies(), std::vector<std::string>{"old.qdz"});

	EXPECT_EQ(scanner.GetMaps(), (std::vector<std::string>{"Map Two", "Map One"})) << "maps keep catalogue order";
}

TEST_F(ArchiveScannerFixture, GetAddArchiveInfoReturnsTheIndexedRecord)
{
	CArchiveScanner::ArchiveInfo& first = scanner.GetAddArchiveInfo("a.qdz");
	first.origName = "A.qdz";
	EXPECT_EQ(&scanner.GetAddArchiveInfo("a.qdz"), &first);
	EXPECT_EQ(first.modified, 0u);
	EXPECT_FALSE(first.hashed);
	EXPECT_EQ(first.checksum, sha512::NULL_RAW_DIGEST);

	scanner.GetAddBrokenArchive("b.qdz").problem = "Unable to open archive";
	EXPECT_EQ(scanner.GetAddBrokenArchive("b.qdz").problem, "Unable to open archive");
}

namespace {
/// Records that point at real files, for the reuse decisions that compare file times.
class ArchiveScannerFilesFixture : public ArchiveScannerFixture {
protected:
	std::string File(const std::string& name)
	{
		const std::string path = dir.Write(name, "x");
		std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
		return path;
	}
	uint32_t TimeOf(const std::string& path) const { return FileSystem::GetFileModificationTime(path); }

	CTempDir dir;
};
} // namespace

TEST_F(ArchiveScannerFilesFixture, CurrentRecordsAreKeptAndStaleOnesDropped)
{
	const std::string current = File("one/current.qdz");
	const std::string stale = File("one/stale.qdz");
	Add("stale.qdz", NamedData("Stale v1", 1), dir.Path("one/")).modified = TimeOf(stale) - 10;
	Add("current.qdz", NamedData("Current v1", 1), dir.Path("one/")).modified = TimeOf(current);
	Add("other.qdz", NamedData("Other v1", 1));

	scanner.ScanArchive(current, false);
	EXPECT_TRUE(scanner.GetAddArchiveInfo("current.qdz").updated);

	scanner.ScanArchive(stale, false);
	EXPECT_TRUE(scanner.GetArchiveDataByArchive("stale.qdz").IsEmpty()) << "a stale record is removed for a rescan";
	EXPECT_EQ(scanner.NameFromArchive("other.qdz"), "Other v1") << "the record moved into its place stays indexed";
	EXPECT_EQ(scanner.NameFromArchive("current.qdz"), "Current v1");
}

TEST_F(ArchiveScannerFilesFixture, SecondBaseContentCopyStopsTheScan)
{
	const std::string first = File("one/tarnelcontent.qdz");
	const std::string second = File("two/tarnelcontent.qdz");
	Add("tarnelcontent.qdz", NamedData("Tarnel content v1", 4), dir.Path("one/")).modified = TimeOf(first);
	scanner.ScanArchive(first, false);

	CLogCapture log;
	try {
		scanner.ScanArchive(second, false);
		ADD_FAILURE() << "no user_error";
	} catch (const user_error& e) {
		EXPECT_EQ(std::string(e.what()), "duplicate base content detected:\n\t" + dir.Path("one/") + "\n\t" +
		                                     dir.Path("two/") +
		                                     "\nPlease fix your configuration/installation as this can cause desyncs!");
	}
	EXPECT_NE(log.AllText().find("found a \"" + second + "\" already in"), std::string::npos) << log.AllText();
}
