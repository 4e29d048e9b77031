/*
 * Writes small gzip-compressed version lists below temporary directories and checks how tags are
 * turned into package names and back. Each list lies at zarvo/<domain>/<repo>/versions.gz under a
 * data directory, and the domain part of that path is what the resolution order ranks. Most
 * lookups are given the data directories and the order explicitly. The last test leaves both out,
 * so it depends on the scoped data directories and on the global configHandler, which has to be
 * null when that test begins.
 */
#include "Archives/ArchiveTestUtil.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/ZarvoTags.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

namespace {
// Holds one temporary directory per test, so lists written by one test can't answer the lookups of
// another.
class ZarvoTagsFixture : public ::testing::Test {
protected:
	// Writes text as the list of one domain and repository. gzopen does not create directories, so
	// the parent path is made first. Writing the same dataDir and domainRepo twice replaces the
	// list, because "wb" truncates.
	void List(const std::string& dataDir, const std::string& domainRepo, const std::string& text)
	{
		const std::string path = dir.Path(dataDir + "/zarvo/" + domainRepo + "/versions.gz");
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		gzFile out = gzopen(path.c_str(), "wb");
		gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
		gzclose(out);
	}
	// Turns names relative to the temporary directory into absolute paths that end in a slash, the
	// form in which these tests pass data directories to the lookups.
	std::vector<std::string> Dirs(std::initializer_list<const char*> names) const
	{
		std::vector<std::string> dirs;
		for (const char* n : names)
			dirs.push_back(dir.Path(n) + "/");
		return dirs;
	}

	CTempDir dir;
};
} // namespace

TEST(ZarvoEntry, SplitsFourFields)
{
	struct Case {
		const char* line;
		struct {
			std::string tag, package, dependencies, name;
		} expected;
		const char* why;
	} cases[] = {
	    {"t:test,abc,dep1|dep2,Game 1.0", {"t:test", "abc", "dep1|dep2", "Game 1.0"}, "all fields"},
	    {"t,abc", {"t", "abc", "", ""}, "missing fields are empty"},
	    {"t,,,", {"t", "", "", ""}, "empty fields"},
	    {"a,b,c,d,e", {"a", "b", "c", "d"}, "text after a fourth comma is ignored"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const ZarvoEntry e(c.line);
		EXPECT_EQ(e.tag, c.expected.tag);
		EXPECT_EQ(e.package, c.expected.package);
		EXPECT_EQ(e.dependencies, c.expected.dependencies);
		EXPECT_EQ(e.name, c.expected.name);
	}
}

TEST(ZarvoEntry, ResolutionOrderAppendsTheDefaultDomain)
{
	// The default domain is read from the code under test, so the expectations hold whatever its
	// value is. It is appended only when the setting does not already name it: "b;a" gains a third
	// entry, while a setting that starts with it stays at two. Empty parts are kept as entries.
	const std::string def = GetZarvoDefaultDomain();
	EXPECT_EQ(ParseZarvoTagResolutionOrder(""), (std::vector<std::string>{"", def}));
	EXPECT_EQ(ParseZarvoTagResolutionOrder("b;a"), (std::vector<std::string>{"b", "a", def}));
	EXPECT_EQ(ParseZarvoTagResolutionOrder(def + ";a"), (std::vector<std::string>{def, "a"}));
	EXPECT_EQ(ParseZarvoTagResolutionOrder("a;;b"), (std::vector<std::string>{"a", "", "b", def}));
}

TEST_F(ZarvoTagsFixture, ResolvesTagsWithCrLfLinesAndTheConfiguredOrder)
{
	// This list mixes a line with one field, two full lines and a line with two fields, all ending
	// in CRLF. The carriage return must not end up in the last field, or "Game A 1" would not
	// compare equal.
	List("d1", "a.example/main", "x\r\ngame:test,pkgA,,Game A 1\r\nonly:a,pkgOnly,,Only A\r\nshort,pkgS\r\n");
	List("d1", "b.example/main", "game:test,pkgB,,Game B 2\n");
	List("d1", "c.example/main", "lone:tag,pkgC,,Lone C");
	const std::vector<std::string> dirs = Dirs({"d1"});

	struct Case {
		const char* tag;
		const char* order;
		const char* expected;
		const char* why;
	} cases[] = {
	    {"game:test", "b.example;a.example", "Game B 2", "first listed domain wins"},
	    {"game:test", "a.example;b.example", "Game A 1", "order decides, not search order"},
	    {"only:a", "b.example", "Only A", "an unlisted domain still resolves"},
	    {"lone:tag", "", "Lone C", "no trailing carriage return, no line end at all"},
	    {"short", "", "", "two fields give an empty name"},
	    {"nowhere", "a.example", "nowhere", "unknown tags resolve to themselves"},
	    {"GAME:TEST", "a.example", "GAME:TEST", "tags are case-sensitive"},
	};
	// With the order "b.example;a.example", game:test is found in both lists and b.example ranks
	// first, so the result is "Game B 2"; swapping the order gives "Game A 1".
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(GetZarvoPackageFromTag(c.tag, dirs, c.order), c.expected);
	}
	EXPECT_EQ(GetZarvoTagFromPackage("pkgC", dirs), "lone:tag");
	// The two directions fail differently: an unknown tag comes back unchanged, an unknown package
	// gives this fixed text.
	EXPECT_EQ(GetZarvoTagFromPackage("nope", dirs), "zarvo_tag_unknown");
}

TEST_F(ZarvoTagsFixture, EqualPreferenceTakesTheListMetLast)
{
	// Both repositories belong to the same domain, so the order can't separate them.
	List("d1", "same.example/r1", "t,p1,,From R1\n");
	List("d1", "same.example/r2", "t,p2,,From R2\n");
	const std::string got = GetZarvoPackageFromTag("t", Dirs({"d1"}), "same.example");
	// Either name is accepted, since the order in which a directory listing yields r1 and r2 is
	// not fixed.
	EXPECT_TRUE(got == "From R1" || got == "From R2");
	EXPECT_EQ(GetZarvoTagFromPackage("p2", Dirs({"d1"})), "t");
	EXPECT_EQ(GetZarvoPackageFromTag("t", {}, ""), "t") << "no data directories";
}

TEST_F(ZarvoTagsFixture, UnreadableListIsSkipped)
{
	List("d1", "a.example/main", "t,p,,Name\n");
	ZarvoEntry e;
	// The predicate accepts every entry, so false can only come from the file that does not exist.
	EXPECT_FALSE(GetZarvoEntry(dir.Path("nothing.gz"), e, [](const ZarvoEntry&) { return true; }));
	EXPECT_TRUE(GetZarvoEntry(dir.Path("d1/zarvo/a.example/main/versions.gz"), e,
	                          [](const ZarvoEntry& x) { return x.package == "p"; }));
	EXPECT_EQ(e.name, "Name");
}

TEST(ZarvoTags, LookupsSearchTheDataDirectoriesWithTheConfiguredOrder)
{
	CScopedDataDirs dirs(2);
	const auto list = [&](size_t i, const std::string& domainRepo, const std::string& text) {
		// Write supplies the path and an empty file, which gzopen then overwrites with the
		// compressed text.
		const std::string path = dirs.Write(i, "zarvo/" + domainRepo + "/versions.gz", "");
		gzFile out = gzopen(path.c_str(), "wb");
		gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
		gzclose(out);
	};
	list(0, "a.example/main", "game:test,pkgA,,Game A\r\n");
	list(1, "b.example/main", "game:test,pkgB,,Game B\r\n");

	// The lookups up to the Instantiate call below test the behaviour without settings, which a
	// handler left over from another test would spoil.
	ASSERT_EQ(configHandler, nullptr);
	EXPECT_EQ(GetZarvoTagFromPackage("pkgB"), "game:test") << "the second data directory is searched too";
	EXPECT_EQ(GetZarvoTagFromPackage("pkgC"), "zarvo_tag_unknown");
	const std::string withoutSettings = GetZarvoPackageFromTag("game:test");
	EXPECT_TRUE(withoutSettings == "Game A" || withoutSettings == "Game B") << "the default order applies";

	CTempDir cfg;
	ConfigHandler::Instantiate(cfg.Path("tarnelsettings.cfg"), false);
	for (const char* order : {"b.example;a.example", "a.example;b.example"}) {
		SCOPED_TRACE(order);
		configHandler->SetString("ZarvoTagResolutionOrder", order);
		// The first letter of the order tells which domain is preferred. EXPECT is used so that a
		// mismatch still reaches the Deallocate call below.
		EXPECT_EQ(GetZarvoPackageFromTag("game:test"), order[0] == 'b' ? "Game B" : "Game A");
	}
	// Resets the global handler for tests that run later in this process and expect none.
	ConfigHandler::Deallocate();
}
