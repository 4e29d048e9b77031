/*
 * Exercises CVFSHandler against small directory archives that the fixture writes to a temporary
 * tree and registers in its own catalogue. A test maps archives by catalogue name, which sorts
 * their files into sections by mod type, and then reads, lists, swaps, parks or removes them.
 * Lookups go by section and normalised path, and the first archive to enter a path keeps it, which
 * explains many of the expected contents. The plain tests at the end need no archives and cover
 * the static helpers, the global instance and a missing catalogue.
 */
#include "System/FileSystem/VFSHandler.h"

#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {
/// Two games that both hold gamedata/defs.lua, a map and the base content.
class VFSHandlerTest : public CVFSTestBase {
protected:
	// Only writes and registers the archives; nothing is mapped until a test calls AddArchive. Mod
	// types 1 and 0 both lead to the Mod section, 3 to Map and 4 to Base, so the three copies of
	// gamedata/defs.lua compete only between the two games.
	VFSHandlerTest()
	{
		AddDirArchive({"first.qdd", "First Game 1", 1, {}},
		              {{"gamedata/defs.lua", "first"}, {"Units/Tank.lua", "tank"}, {"first.txt", "1"}});
		AddDirArchive({"second.qdd", "Second Game 1", 0, {}},
		              {{"gamedata/defs.lua", "second"}, {"gamedata/extra.lua", "extra"}});
		AddDirArchive({"map.qdd", "Some Map 1", 3, {}}, {{"maps/some.qmf", "map"}, {"gamedata/defs.lua", "map"}});
		AddDirArchive({"base.qdd", "Tarnel content v1", 4, {}}, {{"shaders/a.glsl", "glsl"}});
	}

	CVFSHandler vfs;
};

// Counts repeats, since a listing can name the same file more than once.
size_t CountOf(const std::vector<std::string>& list, const std::string& name)
{
	return static_cast<size_t>(std::count(list.begin(), list.end(), name));
}
} // namespace

TEST_F(VFSHandlerTest, FirstMappedArchiveSuppliesASharedPath)
{
	for (const bool overwrite : {false, true}) {
		SCOPED_TRACE(overwrite ? "with overwrite" : "without overwrite");
		CVFSHandler handler;
		ASSERT_TRUE(handler.AddArchive("First Game 1", overwrite));
		ASSERT_TRUE(handler.AddArchive("Second Game 1", overwrite));

		EXPECT_EQ(Load(handler, "gamedata/defs.lua", CVFSHandler::Mod), "first");
		EXPECT_EQ(handler.GetFileArchiveName("gamedata/defs.lua", CVFSHandler::Mod), "First Game 1");
		EXPECT_EQ(Load(handler, "gamedata/extra.lua", CVFSHandler::Mod), "extra");
		// Overwrite enters the later copy too: listed again, still shadowed for reads.
		EXPECT_EQ(CountOf(handler.GetFilesInDir("gamedata", false, CVFSHandler::Mod), "defs.lua"), overwrite ? 2u : 1u);
	}
}

TEST_F(VFSHandlerTest, PathSpellingsFindTheLowerCasedEntry)
{
	ASSERT_TRUE(vfs.AddArchive("First Game 1", false));

	// The expected text "<-1>" is how Load spells a failed read with code -1; the loop below also
	// uses it to choose the expected FileExists result.
	const struct {
		const char* path;
		const char* expected;
		const char* why;
	} cases[] = {
	    {"GameData\\Defs.lua", "first", "capitals and backslashes"},
	    {"./gamedata/defs.lua", "first", "leading dot component"},
	    {"gamedata//x/../defs.lua", "first", "repeated separator and parent component"},
	    {"units/tank.lua", "tank", "archive stores the name with capitals"},
	    {"Units/Tank.lua", "tank", "same capitals as the archive"},
	    {"gamedata/defs.lu", "<-1>", "prefix of a mapped name"},
	    {"gamedata", "<-1>", "a directory is no file"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Load(vfs, c.path, CVFSHandler::Mod), c.expected);
		EXPECT_EQ(vfs.FileExists(c.path, CVFSHandler::Mod), std::string(c.expected) == "<-1>" ? -1 : 1);
	}
}

TEST_F(VFSHandlerTest, EachArchiveGoesToTheSectionOfItsModType)
{
	for (const char* name : {"First Game 1", "Some Map 1", "Tarnel content v1"})
		ASSERT_TRUE(vfs.AddArchive(name, false));

	// The game and the map hold the same path, yet neither shadows the other because each section
	// has its own table. Base has no such file and does not fall back to another section.
	EXPECT_EQ(Load(vfs, "gamedata/defs.lua", CVFSHandler::Mod), "first");
	EXPECT_EQ(Load(vfs, "gamedata/defs.lua", CVFSHandler::Map), "map");
	EXPECT_EQ(Load(vfs, "gamedata/defs.lua", CVFSHandler::Base), "<-1>");
	EXPECT_EQ(Load(vfs, "shaders/a.glsl", CVFSHandler::Base), "glsl");
	EXPECT_TRUE(vfs.HasArchive("Some Map 1", CVFSHandler::Map));
	EXPECT_FALSE(vfs.HasArchive("Some Map 1", CVFSHandler::Mod));
	EXPECT_FALSE(vfs.HasArchive("", CVFSHandler::Map));

	// The names are sorted first, so the test does not depend on the order in which the sections
	// are walked.
	std::vector<std::string> names = vfs.GetAllArchiveNames();
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"First Game 1", "Some Map 1", "Tarnel content v1"}));
}

TEST_F(VFSHandlerTest, ModTypeOutsideTheSectionsFailsWithoutMapping)
{
	// 2 is a gap between the known types, 6 lies just past them, and the other two would be far
	// outside any table if used as an index.
	for (const int modType : {2, 6, -1, 1 << 30}) {
		SCOPED_TRACE(modType);
		const std::string name = "Odd " + std::to_string(modType);
		AddDirArchive({"odd" + std::to_string(modType) + ".qdd", name, modType, {}}, {{"odd.txt", "odd"}});

		CLogCapture capture;
		EXPECT_FALSE(vfs.AddArchive(name, false));
		EXPECT_NE(capture.AllText().find("maps to no section"), std::string::npos);
		// Removing an archive that was never mapped still reports success.
		EXPECT_TRUE(vfs.RemoveArchive(name));
	}
	EXPECT_TRUE(vfs.GetAllArchiveNames().empty());
	// An empty directory with recursion lists a whole section, so this shows that no slot received
	// odd.txt.
	for (int slot = 0; slot < CVFSHandler::NumSlots; ++slot)
		EXPECT_TRUE(vfs.GetFilesInDir("", true, static_cast<CVFSHandler::Section>(slot)).empty());
}

TEST_F(VFSHandlerTest, UnknownOrUnopenableArchiveFailsAndLeavesNoTableEntry)
{
	// Registered but never written to disk: the catalogue lookup succeeds and the opening fails.
	// The second name already fails in the catalogue, and callers see the same result for both.
	Register({"missing.qdz", "Missing 1", 1, {}});
	for (const char* name : {"Missing 1", "Not In The Catalogue"}) {
		SCOPED_TRACE(name);
		CLogCapture capture;
		EXPECT_FALSE(vfs.AddArchive(name, false));
		EXPECT_NE(capture.AllText().find("failed to open archive"), std::string::npos);
		EXPECT_FALSE(vfs.HasArchive(name, CVFSHandler::Mod));
	}
	EXPECT_TRUE(vfs.GetAllArchiveNames().empty());
}

TEST_F(VFSHandlerTest, SectionsOutsideTheTablesFindNothing)
{
	ASSERT_TRUE(vfs.AddArchive("First Game 1", false));
	for (const int section : {-1, 9, int(CVFSHandler::Error), 1000}) {
		SCOPED_TRACE(section);
		const auto s = static_cast<CVFSHandler::Section>(section);
		// Filled beforehand so that a failed load which cleared or resized the buffer would show
		// up below.
		std::vector<uint8_t> buffer{1, 2};
		EXPECT_EQ(vfs.LoadFile("gamedata/defs.lua", buffer, s), -1);
		EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2}));
		EXPECT_EQ(vfs.FileExists("gamedata/defs.lua", s), -1);
		EXPECT_TRUE(vfs.GetFilesInDir("", true, s).empty());
		EXPECT_TRUE(vfs.GetDirsInDir("", true, s).empty());
		EXPECT_FALSE(vfs.HasArchive("First Game 1", s));
		// Swapping with or deleting a section that does not exist must leave the real one alone;
		// the read after the loop confirms that Mod still has its files.
		vfs.SwapArchiveSections(CVFSHandler::Mod, s);
		vfs.DeleteArchives(s);
	}
	EXPECT_EQ(Load(vfs, "gamedata/defs.lua", CVFSHandler::Mod), "first");
}

TEST_F(VFSHandlerTest, TemporaryMappingHidesGameFilesUntilRemapped)
{
	ASSERT_TRUE(vfs.AddArchive("First Game 1", false));
	ASSERT_TRUE(vfs.AddArchive("Tarnel content v1", false));

	// Parks the game's archives but leaves the base content mapped, as the two checks below show.
	vfs.UnMapArchives(false);
	EXPECT_EQ(vfs.FileExists("gamedata/defs.lua", CVFSHandler::Mod), -1);
	EXPECT_EQ(vfs.FileExists("shaders/a.glsl", CVFSHandler::Base), 1);

	// With the first game parked, its paths are free again, so the second game's copy of defs.lua
	// is entered instead of being shadowed.
	ASSERT_TRUE(vfs.AddArchive("Second Game 1", false));
	EXPECT_EQ(Load(vfs, "gamedata/defs.lua", CVFSHandler::Mod), "second");
	EXPECT_TRUE(vfs.RemoveArchive("Second Game 1"));
	EXPECT_EQ(vfs.FileExists("gamedata/extra.lua", CVFSHandler::Mod), -1);

	// Brings the parked files back without another AddArchive. The second game was removed before
	// this, so nothing of it may remain.
	vfs.ReMapArchives(false);
	EXPECT_EQ(Load(vfs, "gamedata/defs.lua", CVFSHandler::Mod), "first");
	EXPECT_EQ(vfs.FileExists("gamedata/extra.lua", CVFSHandler::Mod), -1);
	EXPECT_EQ(vfs.FileExists("shaders/a.glsl", CVFSHandler::Base), 1);
	EXPECT_FALSE(vfs.HasArchive("Second Game 1", CVFSHandler::Mod));
}

TEST_F(VFSHandlerTest, RemovingAnArchiveUnmapsOnlyItsFiles)
{
	ASSERT_TRUE(vfs.AddArchive("First Game 1", false));
	ASSERT_TRUE(vfs.AddArchive("Second Game 1", false));

	EXPECT_TRUE(vfs.RemoveArchive("First Game 1"));
	EXPECT_FALSE(vfs.HasArchive("First Game 1", CVFSHandler::Mod));
	EXPECT_EQ(vfs.FileExists("first.txt", CVFSHandler::Mod), -1);
	// The second archive's copy was never entered, so the path is gone as well.
	EXPECT_EQ(vfs.FileExists("gamedata/defs.lua", CVFSHandler::Mod), -1);
	EXPECT_EQ(Load(vfs, "gamedata/extra.lua", CVFSHandler::Mod), "extra");
	// The archive is already gone, and removing it again still counts as success.
	EXPECT_TRUE(vfs.RemoveArchive("First Game 1"));

	// Mapping again with the entries gone brings the later archive's copy in.
	ASSERT_TRUE(vfs.AddArchive("Second Game 1", false));
	EXPECT_EQ(Load(vfs, "gamedata/defs.lua", CVFSHandler::Mod), "second");
}

TEST_F(VFSHandlerTest, ReloadReopensDirectoryArchivesOnly)
{
	TARNEL_REQUIRE_ORACLES("zip");
	// Packed from a separate directory that is the working directory of zip, so the entry is named
	// packed.txt without a leading path.
	dir.Write("zipsrc/packed.txt", "packed");
	ASSERT_EQ(RunCommand(dir.Path("zipsrc"), "zip -q -X " + ArchiveDir() + "packed.qdz packed.txt").exitCode, 0);
	Register({"packed.qdz", "Packed 1", 1, {}});

	ASSERT_TRUE(vfs.AddArchive("Packed 1", false));
	ASSERT_TRUE(vfs.AddArchive("First Game 1", false));
	// Unlike the call with false, this makes directory archives be read again when they are next
	// mapped. Until then the archives count as absent, for files and for HasArchive.
	vfs.UnMapArchives(true);
	EXPECT_EQ(vfs.FileExists("packed.txt", CVFSHandler::Mod), -1);
	EXPECT_FALSE(vfs.HasArchive("Packed 1", CVFSHandler::Mod));

	// Reopening would fail now; the parked archive is mapped without it.
	std::filesystem::remove(ArchiveDir() + "packed.qdz");
	// Added after the first mapping, so it can only be found if the directory is scanned again.
	dir.Write("archives/first.qdd/new.txt", "new");

	// Has to be alive before the archives are mapped, or the Info lines searched for below would
	// be filtered out.
	CVFSInfoLog infoLog;
	CLogCapture capture;
	EXPECT_TRUE(vfs.AddArchive("Packed 1", false));
	EXPECT_TRUE(vfs.AddArchive("First Game 1", false));
	// Both archives come from the parked ones, as cached=1 says, even the directory archive whose
	// contents are refreshed.
	EXPECT_NE(capture.AllText().find("(arName=\"Packed 1\", overwrite=false)] section=0 cached=1"), std::string::npos);
	EXPECT_NE(capture.AllText().find("(arName=\"First Game 1\", overwrite=false)] section=0 cached=1"),
	          std::string::npos);
	EXPECT_EQ(vfs.FileExists("packed.txt", CVFSHandler::Mod), 1);
	EXPECT_EQ(Load(vfs, "new.txt", CVFSHandler::Mod), "new");
}

TEST_F(VFSHandlerTest, AddingAMappedArchiveAgainChangesNothing)
{
	ASSERT_TRUE(vfs.AddArchive("First Game 1", false));
	const std::vector<std::string> before = vfs.GetFilesInDir("", true, CVFSHandler::Mod);
	ASSERT_TRUE(vfs.AddArchive("First Game 1", false));
	// Comparing whole listings also catches a file that was entered twice.
	EXPECT_EQ(vfs.GetFilesInDir("", true, CVFSHandler::Mod), before);
}

TEST_F(VFSHandlerTest, DirectoryListingsCoverOnlyTheirDirectory)
{
	AddDirArchive({"tree.qdd", "Tree 1", 1, {}},
	              {{"a/b/c/d.txt", ""}, {"a/b/e.txt", ""}, {"a/top.txt", ""}, {"ab/x", ""}, {"root.txt", ""}});
	ASSERT_TRUE(vfs.AddArchive("Tree 1", false));

	using List = std::vector<std::string>;
	// Results are relative to the directory asked for, and directories end in "/". For "a" without
	// recursion, a/b/e.txt contributes only "b/", while ab/x must not match although its path
	// starts with the same letter.
	const struct {
		const char* dir;
		bool recursive;
		List files;
		List dirs;
		const char* why;
	} cases[] = {
	    {"", false, {"root.txt"}, {"a/", "ab/"}, "top level"},
	    {"a", false, {"top.txt"}, {"b/"}, "no trailing separator; ab is not inside a"},
	    {"A\\", true, {"b/c/d.txt", "b/e.txt", "top.txt"}, {"b/", "b/c/"}, "recursive, written with capitals"},
	    {"a/b/", true, {"c/d.txt", "e.txt"}, {"c/"}, "nested"},
	    {"a/b/c", false, {"d.txt"}, {}, "leaf"},
	    {"nothing", true, {}, {}, "unmapped directory"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(vfs.GetFilesInDir(c.dir, c.recursive, CVFSHandler::Mod), c.files);
		EXPECT_EQ(vfs.GetDirsInDir(c.dir, c.recursive, CVFSHandler::Mod), c.dirs);
	}
}

TEST_F(VFSHandlerTest, AbsolutePathOnlyForFilesOfDirectoryArchives)
{
	ASSERT_TRUE(vfs.AddArchive("First Game 1", false));
	// The lookup uses the lower-cased name, but the result carries the spelling on disk, which
	// matters where file names are case-sensitive.
	EXPECT_EQ(vfs.GetFileAbsolutePath("units/tank.lua", CVFSHandler::Mod), ArchiveDir() + "first.qdd/Units/Tank.lua");
	EXPECT_EQ(vfs.GetFileAbsolutePath("nothing.lua", CVFSHandler::Mod), "");
	// Mapped, but the archive does not know this spelling of the name.
	EXPECT_EQ(vfs.GetFileAbsolutePath("units\\tank.lua", CVFSHandler::Mod), "");
}

TEST_F(VFSHandlerTest, SwappingSectionsMovesFilesAndArchives)
{
	ASSERT_TRUE(vfs.AddArchive("Some Map 1", false));
	// The Mod section is empty here, so after the swap Map is empty in turn. The archive moves
	// along with its files, which lets DeleteArchives on Mod clear both.
	vfs.SwapArchiveSections(CVFSHandler::Map, CVFSHandler::Mod);
	EXPECT_EQ(Load(vfs, "maps/some.qmf", CVFSHandler::Mod), "map");
	EXPECT_EQ(vfs.FileExists("maps/some.qmf", CVFSHandler::Map), -1);
	EXPECT_TRUE(vfs.HasArchive("Some Map 1", CVFSHandler::Mod));

	vfs.DeleteArchives(CVFSHandler::Mod);
	EXPECT_FALSE(vfs.HasArchive("Some Map 1", CVFSHandler::Mod));
	EXPECT_EQ(vfs.FileExists("maps/some.qmf", CVFSHandler::Mod), -1);
}

TEST_F(VFSHandlerTest, ReserveArchivesMapsTheBaseContent)
{
	ASSERT_TRUE(vfs.AddArchive("First Game 1", false));
	// Drops what was mapped and, by default, maps the base content itself; the test never adds
	// that archive.
	vfs.ReserveArchives();
	EXPECT_EQ(vfs.FileExists("first.txt", CVFSHandler::Mod), -1);
	EXPECT_EQ(Load(vfs, "shaders/a.glsl", CVFSHandler::Base), "glsl");

	// The lobby library's handlers start with nothing at all.
	vfs.ReserveArchives(false);
	EXPECT_EQ(vfs.FileExists("shaders/a.glsl", CVFSHandler::Base), -1);
	EXPECT_EQ(vfs.FileExists("first.txt", CVFSHandler::Mod), -1);
}

TEST_F(VFSHandlerTest, DependenciesAreMappedInTheCatalogueOrder)
{
	// G lists A and B, A lists C: the walk gives G, B, A, C, so B's copy of x.txt wins.
	AddDirArchive({"g.qdd", "G 1", 1, {"A 1", "B 1"}}, {{"g.txt", "g"}});
	AddDirArchive({"a.qdd", "A 1", 0, {"C 1"}}, {{"x.txt", "a"}, {"a.txt", "a"}});
	AddDirArchive({"b.qdd", "B 1", 0, {}}, {{"x.txt", "b"}});
	AddDirArchive({"c.qdd", "C 1", 0, {}}, {{"x.txt", "c"}, {"c.txt", "c"}});

	ASSERT_TRUE(vfs.AddArchiveWithDeps("G 1", false));
	EXPECT_EQ(Load(vfs, "x.txt", CVFSHandler::Mod), "b");
	// c.txt comes from a dependency of a dependency, so the walk goes deeper than the direct list.
	EXPECT_EQ(Load(vfs, "c.txt", CVFSHandler::Mod), "c");
	EXPECT_EQ(vfs.GetFileArchiveName("a.txt", CVFSHandler::Mod), "A 1");
	// All four archives stay mapped, even those whose x.txt is shadowed.
	EXPECT_EQ(vfs.GetAllArchiveNames().size(), 4u);
}

TEST_F(VFSHandlerTest, FailingDependencyKeepsEarlierMembersMapped)
{
	// Known to the catalogue but absent on disk, so the dependency list resolves and the failure
	// comes only while mapping.
	Register({"gone.qdz", "Gone 1", 0, {}});
	AddDirArchive({"needs.qdd", "Needs 1", 1, {"Gone 1"}}, {{"needs.txt", "n"}});

	try {
		vfs.AddArchiveWithDeps("Needs 1", false);
		FAIL() << "no error";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "[AddArchiveWithDeps] failed loading archive 'Gone 1', dependency of 'Needs 1'.");
	}
	// Nothing is rolled back: the archive asked for was mapped before its dependency failed, so a
	// caller that catches the error still has its files mapped.
	EXPECT_EQ(Load(vfs, "needs.txt", CVFSHandler::Mod), "n");

	// A dependency missing from the catalogue stops the walk before anything is mapped.
	AddDirArchive({"orphan.qdd", "Orphan 1", 1, {"Nowhere 1"}}, {{"orphan.txt", "o"}});
	EXPECT_THROW(vfs.AddArchiveWithDeps("Orphan 1", false), content_error);
	EXPECT_EQ(vfs.FileExists("orphan.txt", CVFSHandler::Mod), -1);
}

TEST(VFSHandler, WithoutACatalogueDependencyListIsEmptyAndFails)
{
	CArchiveScanner* saved = archiveScanner;
	archiveScanner = nullptr;
	CVFSHandler vfs;
	try {
		vfs.AddArchiveWithDeps("Anything", false);
		// ADD_FAILURE rather than FAIL, because FAIL would return from the test here and leave the
		// global catalogue pointer null for later tests.
		ADD_FAILURE() << "no error";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "[AddArchiveWithDeps] could not find any archives for 'Anything'.");
	}
	archiveScanner = saved;
}

TEST(VFSHandler, ModeLettersAndModTypesNameSections)
{
	// Case matters: 'M' is the Mod section and 'm' the Map section, and 'B' names none although
	// 'b' is Base. 'r' stands for the data directories, which are not a section.
	const struct {
		char mode;
		CVFSHandler::Section section;
	} modes[] = {{'M', CVFSHandler::Mod},  {'m', CVFSHandler::Map},   {'b', CVFSHandler::Base},
	             {'e', CVFSHandler::Menu}, {'B', CVFSHandler::Error}, {'r', CVFSHandler::Error}};
	for (const auto& c : modes)
		EXPECT_EQ(CVFSHandler::GetModeSection(c.mode), c.section) << c.mode;

	// Indexed by mod type. Types 0 and 1 share the Mod section, while 2 and 6 have none.
	const CVFSHandler::Section byModType[] = {CVFSHandler::Mod,  CVFSHandler::Mod,  CVFSHandler::Error,
	                                          CVFSHandler::Map,  CVFSHandler::Base, CVFSHandler::Menu,
	                                          CVFSHandler::Error};
	for (int modType = 0; modType < 7; ++modType)
		EXPECT_EQ(CVFSHandler::GetModTypeSection(modType), byModType[modType]) << modType;
	EXPECT_EQ(CVFSHandler::GetModTypeSection(-1), CVFSHandler::Error);
}

TEST(VFSHandler, GlobalInstanceIsClearedWhenFreed)
{
	// The log check below expects no previous handler, so one left installed by an earlier test
	// has to stop this test.
	ASSERT_EQ(CVFSHandler::GetGlobalInstance(), nullptr);
	CVFSInfoLog infoLog;
	CLogCapture capture;
	CVFSHandler::SetGlobalInstance(new CVFSHandler());
	EXPECT_NE(capture.AllText().find("[VFSHandler::SetGlobalInstanceRaw] handler="), std::string::npos);
	EXPECT_NE(capture.AllText().find("(TarnelVFS) global="), std::string::npos);
	EXPECT_NE(capture.AllText().find("(null)"), std::string::npos);
	ASSERT_NE(CVFSHandler::GetGlobalInstance(), nullptr);
	// The handler created above is released here, not by the test, and the global pointer must not
	// keep pointing at it.
	CVFSHandler::FreeGlobalInstance();
	EXPECT_EQ(CVFSHandler::GetGlobalInstance(), nullptr);
	// Freeing a null handler is allowed and does nothing visible.
	CVFSHandler::FreeInstance(nullptr);
}

TEST(VFSHandler, NormalizedPathsAgreeWithTheLexicalNormalisation)
{
	for (const char* path : {"",    "/",   "a",          "A/B/",   "units/Tank.lua", "/abs/Path.txt", "a//b", "//a",
	                         "./a", "a/.", "a/./b",      "a/../b", "../a",           "a/..",          "a\\B", "a/b/.",
	                         ".",   "..",  "a.b/.c/..d", "a/...",  "a/b//",          "a./b"}) {
		SCOPED_TRACE(path);
		// Only the reference gets lower-cased input; the handler's own function receives the raw
		// path and has to fold the capitals itself. "A/B/" must therefore give the same result as
		// "a/b/" does in FileSystem.
		std::string lower = path;
		for (char& c : lower)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		EXPECT_EQ(CVFSHandler::GetNormalizedPath(path), FileSystem::GetNormalizedPath(lower));
	}
}
