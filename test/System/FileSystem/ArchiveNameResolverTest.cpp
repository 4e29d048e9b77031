/*
 * Checks which names GetGame and GetMap return for exact names, short names, tags, keywords and
 * input that matches nothing. The fixture fills a scanner by hand, without reading an archive, and
 * publishes it through the global archiveScanner pointer. Settings reach the resolver through the
 * global configuration, loaded from a file in a temporary directory. Both are shared state, so
 * they are reset after each test, and a test must call Add and Settings before the lookups that
 * depend on them.
 */
#include "Archives/ArchiveTestUtil.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveNameResolver.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

namespace {
/// A hand-filled catalogue installed as the global one, which the resolver reads.
class ArchiveNameResolverFixture : public ::testing::Test {
protected:
	void SetUp() override { archiveScanner = &scanner; }
	void TearDown() override
	{
		// The scanner is a member and dies with the fixture, so the global pointer must not
		// outlive the test.
		archiveScanner = nullptr;
		ConfigHandler::Deallocate();
	}

	// The running number keeps archive file names distinct even when two entries share a short
	// name. The given name serves as both the versioned and the pure name, so a caller writes the
	// version into it.
	void Add(const std::string& name, int modType, const std::string& shortName = "", const std::string& version = "")
	{
		CArchiveScanner::ArchiveInfo& ai = scanner.GetAddArchiveInfo("archive" + std::to_string(++count) + ".qdz");
		ai.origName = "archive" + std::to_string(count) + ".qdz";
		ai.archiveData.SetInfoItemValueString("name", name);
		ai.archiveData.SetInfoItemValueString("name_pure", name);
		ai.archiveData.SetInfoItemValueInteger("modtype", modType);
		if (!shortName.empty())
			ai.archiveData.SetInfoItemValueString("shortname", shortName);
		if (!version.empty())
			ai.archiveData.SetInfoItemValueString("version", version);
	}
	void Settings(const std::string& text) { ConfigHandler::Instantiate(dir.Write("settings.cfg", text), false); }

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	CTempDir dir;
	int count = 0;
};
} // namespace

TEST_F(ArchiveNameResolverFixture, GameShortNamesPickTheHighestVersion)
{
	const struct {
		const char* olderVersion;
		const char* newerVersion;
		const char* why;
	} cases[] = {
	    {"1.9", "1.10", "1.10 gives 1010, more than 1009"},
	    {"test-9", "test-10", "text around the number is skipped"},
	    {"1.02", "1.2", "equal numbers are decided by the greater text"},
	    {"1", "99999999999999999999", "a number beyond 32 bits counts as the largest"},
	    {"2147483647", "-2147483648", "the most negative number has the larger magnitude"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Without this, the huge version of the fourth case would still compete in the fifth.
		scanner.Clear();
		// The newer version goes in first, so simply keeping the last entry added would give the
		// wrong answer.
		Add(std::string("Abc ") + c.newerVersion, 1, "ABC", c.newerVersion);
		Add(std::string("Abc ") + c.olderVersion, 1, "ABC", c.olderVersion);
		Add("Other 9", 1, "other", "9");
		EXPECT_EQ(ArchiveNameResolver::GetGame("abc"), std::string("Abc ") + c.newerVersion);
	}
}

TEST_F(ArchiveNameResolverFixture, GameNamesResolveByTheFirstRuleThatApplies)
{
	// Of the four entries only this one has modtype 1, which makes the result of "random" certain.
	Add("Game v1", 1, "gm", "1");
	Add("Hidden v1", 0);
	Add("Hills v1", 3, "hills");
	Add("Base v1", 4);
	// Game v0 is not in the catalogue: "last" returns the setting without looking it up.
	Settings("LastSelectedMod = Game v0\n");

	const struct {
		const char* input;
		const char* expected;
		const char* why;
	} cases[] = {
	    {"Game v1", "Game v1", "an exact game name"},
	    {"Hidden v1", "Hidden v1", "hidden games count as games"},
	    {"GM", "Game v1", "a short name in any case"},
	    {"hills", "hills", "maps are no games, not even by short name"},
	    {"Hills v1", "Hills v1", "a map's name comes back unchanged"},
	    {"zarvo://nowhere:test", "nowhere:test", "an unknown tag resolves to itself"},
	    {"random", "Game v1", "the only primary game"},
	    {"Random", "Random", "keywords are case-sensitive"},
	    {"last", "Game v0", "the last selected game"},
	    {"game.qdz", "game.qdz", "file names pass through"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(ArchiveNameResolver::GetGame(c.input), c.expected);
	}
}

TEST_F(ArchiveNameResolverFixture, GameTagsResolveThroughTheVersionLists)
{
	const std::string list = dir.Path("data/zarvo/repo.example/main/versions.gz");
	std::filesystem::create_directories(std::filesystem::path(list).parent_path());
	// The first field is the tag that is looked up, the last the name that GetGame returns.
	const std::string text = "game:test,0123,,Game 2.0\n";
	gzFile out = gzopen(list.c_str(), "wb");
	gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
	// Closing flushes the compressed data, so it must come before the lookup reads the list.
	gzclose(out);
	DataDirLocater::GetInstance()->AddDir(dir.Path("data"));

	EXPECT_EQ(ArchiveNameResolver::GetGame("zarvo://game:test"), "Game 2.0");
	DataDirLocater::FreeInstance();
}

TEST_F(ArchiveNameResolverFixture, RandomWithoutGamesAndLastWithoutSettingFallThrough)
{
	Add("Hills v1", 3);
	EXPECT_EQ(ArchiveNameResolver::GetGame("random"), "random");
	EXPECT_EQ(ArchiveNameResolver::GetGame("last"), "") << "no setting holds a last game";

	archiveScanner = nullptr;
	EXPECT_EQ(ArchiveNameResolver::GetGame("Hills v1"), "Hills v1") << "without a catalogue names pass through";
	EXPECT_EQ(ArchiveNameResolver::GetMap("random"), "random");
}

TEST_F(ArchiveNameResolverFixture, MapNamesResolveByExactNameThenWords)
{
	// Added before the shorter "River Crossing", so that the order of adding cannot explain why
	// the shorter name wins.
	Add("River Crossing Dry v2", 3);
	Add("River Crossing", 3);
	Add("Random Hills", 3);
	Add("Twin Peaks", 3);
	// As short as "Twin Peaks", ten characters, but a game, so it must not win when no words are
	// given.
	Add("River Game", 1);
	Settings("LastSelectedMap = Twin Peaks\n");

	const struct {
		const char* input;
		const char* expected;
		const char* why;
	} cases[] = {
	    {"River Crossing Dry v2", "River Crossing Dry v2", "an exact map name"},
	    {"river crossing", "River Crossing", "every word matches; the shortest name wins"},
	    {"DRY river", "River Crossing Dry v2", "words in any order and case"},
	    {"random", "Random Hills", "a map holding the word comes before the keyword"},
	    {"", "Twin Peaks", "no words match every map; the first shortest wins"},
	    {"  \t", "Twin Peaks", "white space holds no words"},
	    {"River Game", "River Game", "a game's name is no map"},
	    {"last", "Twin Peaks", "the last selected map"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(ArchiveNameResolver::GetMap(c.input), c.expected);
	}
}

TEST_F(ArchiveNameResolverFixture, MapKeywordsApplyWhenNoNameMatches)
{
	EXPECT_EQ(ArchiveNameResolver::GetMap("random"), "random") << "no maps at all";
	Settings("LastSelectedMap = Old Map\n");
	EXPECT_EQ(ArchiveNameResolver::GetMap("last"), "Old Map");

	// The name does not hold the word "random", so the keyword applies, and a single map leaves
	// one possible pick.
	Add("Twin Peaks", 3);
	EXPECT_EQ(ArchiveNameResolver::GetMap("random"), "Twin Peaks");
}
