/*
 * Checks how names are looked up, listed and vetted across several data directories in order of
 * priority. Tests place files through the scoped directories and then ask the global
 * dataDirsAccess, so the directories have to be set up before the first query. Lookups give a full
 * path when something is found, the name unchanged when nothing is, and an empty string when the
 * name is refused. Listings differ in direction: LocateDirs starts at the highest priority,
 * FindFiles at the lowest.
 */
#include "System/FileSystem/DataDirsAccess.h"

#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/ScopedDataDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {
using Flags = DataDirsAccess::LocateFlags;
namespace fs = std::filesystem;

/// Three data directories: 0 is listed first and is the writable one.
class DataDirsAccessTest : public testing::Test {
protected:
	// Constructed before each test body, so the global object already answers for these empty
	// directories when the body starts.
	CScopedDataDirs dirs{3};
};

// For results whose order within one directory is not part of the check. Tests about priority
// compare the list as it comes, because sorting would hide a wrong order.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
	std::sort(v.begin(), v.end());
	return v;
}
} // namespace

// A missing file and a refused name must stay distinguishable: "maps/none.txt" returns as given,
// while a name with ".." returns empty, even if it would lead back to an existing file.
TEST_F(DataDirsAccessTest, LocateFileTakesTheFirstDataDirectoryHoldingAReadableFile)
{
	dirs.Write(1, "maps/both.txt");
	dirs.Write(2, "maps/both.txt");
	dirs.Write(2, "maps/last.txt");
	// Puts a directory in the way at the highest priority; the search has to pass over it and
	// reach the file in directory 2.
	dirs.MakeDir(0, "maps/dir.txt");
	dirs.Write(2, "maps/dir.txt");

	const struct {
		std::string path;
		std::string expected;
		const char* why;
	} cases[] = {
	    {"maps/both.txt", dirs.Dir(1) + "maps/both.txt", "the higher-priority copy wins"},
	    {"maps/last.txt", dirs.Dir(2) + "maps/last.txt", "found in the last directory only"},
	    {"maps/dir.txt", dirs.Dir(2) + "maps/dir.txt", "a directory of that name is no file"},
	    {"maps/none.txt", "maps/none.txt", "a missing file comes back unchanged"},
	    {"maps/../maps/both.txt", "", "\"..\" is refused"},
	    {"../escape.txt", "", "\"..\" at the start is refused"},
	    {"/no/such/file.txt", "/no/such/file.txt", "an absolute path is kept even when missing"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(dataDirsAccess.LocateFile(c.path), c.expected);
	}
}

// Reading asks whether the file exists, writing only whether the name is acceptable. So
// "missing.txt" is false for reading and true for writing, and a name with ".." is false for both
// even though the file it leads to exists.
TEST_F(DataDirsAccessTest, ReadAndWriteDirTestsAcceptOnlyRelativePathsWithoutParentSteps)
{
	dirs.Write(2, "found.txt");

	const struct {
		std::string path;
		bool inRead;
		bool inWrite;
		const char* why;
	} cases[] = {
	    {"found.txt", true, true, "present in a data directory"},
	    {"missing.txt", false, true, "the write location need not exist"},
	    {"a/../found.txt", false, false, "\"..\" is refused"},
	    {dirs.Dir(2) + "found.txt", false, false, "an absolute path is outside both"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(dataDirsAccess.InReadDir(c.path), c.inRead);
		EXPECT_EQ(dataDirsAccess.InWriteDir(c.path), c.inWrite);
	}
}

TEST_F(DataDirsAccessTest, WriteLocationIsInTheWritableDirectoryAndCreatesOnlyWhatIsAsked)
{
	// The file exists only in directory 1, so an answer in directory 0 shows that the write
	// location does not depend on where a copy already lies.
	dirs.Write(1, "demos/old.sdf");

	EXPECT_EQ(dataDirsAccess.LocateFile("demos/old.sdf", Flags::LOCATE_WRITE), dirs.Dir(0) + "demos/old.sdf")
	    << "writing never targets the directory that holds the file";
	EXPECT_FALSE(fs::exists(dirs.Dir(0) + "demos")) << "no directories without LOCATE_CREATE_DIRS";

	// For a file only the folders above it are created: "demos/new" appears, "x.sdf" does not.
	const std::string file =
	    dataDirsAccess.LocateFile("demos/new/x.sdf", Flags::LOCATE_WRITE | Flags::LOCATE_CREATE_DIRS);
	EXPECT_EQ(file, dirs.Dir(0) + "demos/new/x.sdf");
	EXPECT_TRUE(fs::is_directory(dirs.Dir(0) + "demos/new"));
	EXPECT_EQ(fs::status(dirs.Dir(0) + "demos/new").permissions(), fs::perms(0755));
	EXPECT_FALSE(fs::exists(file)) << "the file itself is not created";

	// Here the last part of the name is itself a directory, so "today" is created along with
	// "shots".
	const std::string dir = dataDirsAccess.LocateDir("shots/today", Flags::LOCATE_WRITE | Flags::LOCATE_CREATE_DIRS);
	EXPECT_EQ(dir, dirs.Dir(0) + "shots/today");
	EXPECT_TRUE(fs::is_directory(dir)) << "LocateDir creates the directory itself";

	// The refusal has to come before any directory is made; creating step by step would leave "x"
	// behind.
	EXPECT_EQ(dataDirsAccess.LocateFile("x/../../y", Flags::LOCATE_WRITE | Flags::LOCATE_CREATE_DIRS), "");
	EXPECT_FALSE(fs::exists(dirs.Dir(0) + "x"));
}

TEST_F(DataDirsAccessTest, LocateDirAndLocateDirsFollowThePriorityOrder)
{
	// A regular file named "games" at the highest priority must not end the search for a
	// directory.
	dirs.Write(0, "games");
	dirs.MakeDir(1, "games/a");
	dirs.MakeDir(2, "games/a");

	EXPECT_EQ(dataDirsAccess.LocateDir("games"), dirs.Dir(1) + "games") << "a file of that name is no directory";
	EXPECT_EQ(dataDirsAccess.LocateDir("games/b"), "games/b");
	EXPECT_EQ(dataDirsAccess.LocateDir("games/../games"), "");
	// Directory 1 comes before directory 2, the reverse of what FindFiles does.
	EXPECT_EQ(dataDirsAccess.LocateDirs("games/a"),
	          (std::vector<std::string>{dirs.Dir(1) + "games/a", dirs.Dir(2) + "games/a"}));
	EXPECT_TRUE(dataDirsAccess.LocateDirs(dirs.Dir(1) + "games").empty()) << "absolute paths give nothing";
	EXPECT_TRUE(dataDirsAccess.LocateDirs("games/../games").empty());
}

// Copies are not merged: the same relative name appears once for each data directory that holds
// it. A caller that lets later entries replace earlier ones therefore ends up with the copy of
// highest priority.
TEST_F(DataDirsAccessTest, FindFilesListsEveryCopyLowestPriorityFirst)
{
	dirs.Write(0, "maps/shared.qdz");
	dirs.Write(2, "maps/shared.qdz");

	const std::vector<std::string> expected{"maps/shared.qdz", "maps/shared.qdz"};
	EXPECT_EQ(dataDirsAccess.FindFiles("maps", "*.qdz", 0), expected);
	EXPECT_EQ(dataDirsAccess.FindFiles("maps/", "*.qdz", 0), expected) << "a trailing separator changes nothing";
	EXPECT_EQ(dataDirsAccess.FindFiles("./maps", "*.qdz", 0), expected) << "a leading \"./\" is dropped";

	// Distinct names show the order: the first data directory's file comes last.
	dirs.Write(0, "maps/first.qdz");
	dirs.Write(2, "maps/last.qdz");
	EXPECT_EQ(dataDirsAccess.FindFiles("maps", "{first,last}.qdz", 0),
	          (std::vector<std::string>{"maps/last.qdz", "maps/first.qdz"}));
}

TEST_F(DataDirsAccessTest, FindFilesMatchesGlobsAndFlagsAcrossDirectories)
{
	dirs.Write(0, "maps/a.qdz");
	dirs.Write(1, "maps/b.qd7");
	dirs.Write(1, "maps/c.txt");
	// Reached only with FIND_RECURSE; the plain search above it in the checks lists two files and
	// not this one.
	dirs.Write(2, "maps/deep/d.qdz");

	EXPECT_EQ(Sorted(dataDirsAccess.FindFiles("maps", "*.{qdz,qd7}", 0)),
	          (std::vector<std::string>{"maps/a.qdz", "maps/b.qd7"}));
	EXPECT_EQ(Sorted(dataDirsAccess.FindFiles("maps", "*.qdz", FileSystem::FIND_RECURSE)),
	          (std::vector<std::string>{"maps/a.qdz", "maps/deep/d.qdz"}));
	// Directories come back with a slash at the end, which tells them from files in the same list.
	EXPECT_EQ(dataDirsAccess.FindFiles("maps", "*", FileSystem::FIND_ONLY_DIRS), std::vector<std::string>{"maps/deep/"})
	    << "directories only, without asking for FIND_INCLUDE_DIRS as well";
	// All three spellings mean the data directory itself. Each of the three directories has its
	// own "maps", so the name is expected three times.
	for (const char* root : {"", ".", "./"}) {
		SCOPED_TRACE(root);
		EXPECT_EQ(Sorted(dataDirsAccess.FindFiles(root, "*", 0)), std::vector<std::string>{})
		    << "the data directories hold no files themselves";
		EXPECT_EQ(dataDirsAccess.FindFiles(root, "m*", FileSystem::FIND_ONLY_DIRS),
		          (std::vector<std::string>{"maps/", "maps/", "maps/"}))
		    << "the current directory is the data directory itself";
	}
	// A refused path and a missing directory both give an empty list; the caller cannot tell them
	// apart here.
	EXPECT_TRUE(dataDirsAccess.FindFiles("maps/../maps", "*", 0).empty());
	EXPECT_TRUE(dataDirsAccess.FindFiles("nothing", "*", 0).empty());
}

TEST_F(DataDirsAccessTest, FindFilesInAnAbsoluteDirectorySearchesOnlyThatDirectory)
{
	dirs.Write(1, "maps/x.qdz");
	dirs.Write(2, "maps/y.qdz");

	// Results repeat the absolute directory in front, whereas a relative search gives names
	// relative to the data directories. The file in directory 1 must not appear.
	EXPECT_EQ(dataDirsAccess.FindFiles(dirs.Dir(2) + "maps", "*.qdz", 0),
	          std::vector<std::string>{dirs.Dir(2) + "maps/y.qdz"});

	// The function appends, so what the caller already had in the list stays in front. The data
	// directory is passed separately and is left out of the result, giving "maps/x.qdz".
	std::vector<std::string> single{"kept"};
	dataDirsAccess.FindFilesSingleDir(single, dirs.Dir(1), "maps/", "*", 0);
	EXPECT_EQ(single, (std::vector<std::string>{"kept", "maps/x.qdz"}));
}

TEST_F(DataDirsAccessTest, FindDirsInDirectSubDirsGivesTheSecondLevelOfEveryCopy)
{
	dirs.MakeDir(0, "AI/Skirmish/Alpha/1.0");
	dirs.MakeDir(0, "AI/Skirmish/Alpha/0.9");
	dirs.Write(0, "AI/Skirmish/Alpha/readme.txt");
	dirs.MakeDir(2, "AI/Skirmish/Beta/2.0");
	dirs.MakeDir(2, "AI/Skirmish/Empty");

	EXPECT_EQ(dataDirsAccess.FindDirsInDirectSubDirs("AI/Skirmish"), (std::vector<std::string>{
	                                                                     dirs.Dir(0) + "AI/Skirmish/Alpha/0.9/",
	                                                                     dirs.Dir(0) + "AI/Skirmish/Alpha/1.0/",
	                                                                     dirs.Dir(2) + "AI/Skirmish/Beta/2.0/",
	                                                                 }));
	EXPECT_TRUE(dataDirsAccess.FindDirsInDirectSubDirs("AI/Skirmish/Alpha").empty())
	    << "sub-directories without sub-directories of their own give nothing";
	EXPECT_TRUE(dataDirsAccess.FindDirsInDirectSubDirs("AI/../AI").empty());
}

TEST(DataDirsAccess, WithoutAWritableDirectoryTheWritePathStaysAsGiven)
{
	CScopedDataDirs dirs(1);
	// A directory below a regular file can be neither found nor created, even by root.
	const std::string blocker = dirs.Write(0, "blocker");
	// Replaces the list with a path below a regular file, which leaves no directory that could
	// take writes.
	CScopedDataDirs::Install(blocker + "/data");

	// A failed write lookup returns the name as given, not the empty string, so an empty result
	// alone does not tell whether a write can succeed.
	EXPECT_EQ(dataDirsAccess.LocateFile("demos/x.sdf", DataDirsAccess::LOCATE_WRITE), "demos/x.sdf");
	// The same kind of name gives true in the test above where a writable directory exists, even
	// for a missing file.
	EXPECT_FALSE(dataDirsAccess.InWriteDir("demos/x.sdf"));
}

// The one check of every file content names, for reading and for writing, over the tricks
// a stranger's archive or widget would try: absolute paths, "..", links placed in the data
// directories (leading in or out, at the file or a folder on the way, inside the handle's own
// folder), settings files under any case, and the case of the write folder itself.
TEST_F(DataDirsAccessTest, ContentPathsStayInsideTheDataDirectoriesLinksIncluded)
{
	// A separate temporary tree that belongs to no data directory; whatever leads here counts as
	// outside.
	const CTempDir outside;
	const std::string secret = outside.Write("secret.txt", "secret");
	dirs.Write(0, "LuaUI/Config/own.lua");
	dirs.Write(1, "LuaUI/widgets/w.lua");
	dirs.Write(0, "tarnelsettings.cfg");
	// Links to the outside in three positions: at the file, at a folder inside the writer's own
	// folder, and at a top folder.
	fs::create_symlink(secret, dirs.Dir(0) + "LuaUI/Config/out.txt");
	fs::create_directory_symlink(outside.Dir(), dirs.Dir(0) + "LuaUI/Config/outdir");
	fs::create_directory_symlink(outside.Dir(), dirs.Dir(0) + "linked");
	// Leads from directory 0 into directory 1. Reading through it is allowed because the target is
	// still inside a data directory; writing through it is refused because it is a link at all.
	fs::create_symlink(dirs.Dir(1) + "LuaUI/widgets/w.lua", dirs.Dir(0) + "LuaUI/Config/in.lua");
	// The name "s.txt" is harmless, so this is refused only if the check looks at where the link
	// ends.
	fs::create_symlink(dirs.Dir(0) + "tarnelsettings.cfg", dirs.Dir(0) + "LuaUI/Config/s.txt");
	// A hard link has no target to follow: it is the outside file under a second name, and writing
	// here would change that file. Only its count of names gives it away.
	fs::create_hard_link(secret, dirs.Dir(0) + "LuaUI/Config/hard.txt");

	using A = EContentAccess;
	const std::string own = "LuaUI/Config/";
	// Three outcomes are possible. Accepted: a path and no refusal. Found nowhere: both empty.
	// Refused: an empty path and the reason. Write cases expect directory 0 even when the file or
	// its folder does not exist yet.
	const struct {
		// A std::string and not a char pointer, so that one case can carry a NUL byte. Its length
		// of 14 counts the 11 characters of "LuaUI/w.lua", the NUL and "/x"; without the length
		// the name would end at the NUL and look ordinary.
		std::string name;
		A access;
		// Limits a write to this folder, compared with its letter case and without accepting the
		// folder itself. Empty means anywhere in the write directory.
		std::string folder;
		std::string path; // "" when refused or found nowhere
		std::string refusal;
		const char* why;
	} cases[] = {
	    {"LuaUI/widgets/w.lua", A::Read, "", dirs.Dir(1) + "LuaUI/widgets/w.lua", "", "found in a lower directory"},
	    {"LuaUI/none.lua", A::Read, "", "", "", "found nowhere: no refusal"},
	    {secret, A::Read, "", "", "is no relative path without \"..\"", "absolute"},
	    {"/etc/passwd", A::Write, "", "", "is no relative path without \"..\"", "absolute, writing"},
	    {"\\etc\\passwd", A::Read, "", "", "is no relative path without \"..\"", "a backslash root"},
	    {"C:/x.txt", A::Read, "", "", "is no relative path without \"..\"", "a drive letter"},
	    {"~/x.txt", A::Read, "", "", "is no relative path without \"..\"", "home"},
	    {"LuaUI/../../x", A::Read, "", "", "is no relative path without \"..\"", "steps up"},
	    {"LuaUI/Config/..", A::Write, own, "", "is no relative path without \"..\"", "steps up, writing"},
	    {std::string("LuaUI/w.lua\0/x", 14), A::Read, "", "", "is no relative path without \"..\"", "a NUL byte"},
	    {"LuaUI/Config/out.txt", A::Read, "", "", "leads outside every data directory", "a link at the file"},
	    {"LuaUI/Config/outdir/secret.txt", A::Read, "", "", "leads outside every data directory", "a linked folder"},
	    {"linked/secret.txt", A::Read, "", "", "leads outside every data directory", "a linked top folder"},
	    {"LuaUI/Config/in.lua", A::Read, "", dirs.Dir(0) + "LuaUI/Config/in.lua", "",
	     "a link into another data directory reads"},
	    {"LuaUI/Config/s.txt", A::Read, "", "", "leads to a settings file", "a link to the settings file"},
	    {"TarnelSettings.CFG", A::Read, "", "", "names a settings file", "the settings file in any case"},
	    {"LuaUI/Config/tarnelrc", A::Write, own, "", "names a settings file", "a settings name in the folder"},
	    {"LuaUI/Config/new.lua", A::Write, own, dirs.Dir(0) + "LuaUI/Config/new.lua", "", "its own folder"},
	    {"./LuaUI//Config/./a/b.txt", A::Write, own, dirs.Dir(0) + "LuaUI/Config/a/b.txt", "", "normalised"},
	    {"luaui/config/new.lua", A::Write, own, "", "lies outside the folder \"LuaUI/Config/\"", "case variant"},
	    {"LuaUI/widgets/w.lua", A::Write, own, "", "lies outside the folder \"LuaUI/Config/\"", "another folder"},
	    {"LuaUI/Config", A::Write, own, "", "lies outside the folder \"LuaUI/Config/\"", "the folder itself"},
	    {"LuaUI/Config/in.lua", A::Write, own, "", "is a link", "a link at the file, even one leading in"},
	    {"LuaUI/Config/outdir/new.txt", A::Write, own, "", "passes a link", "a linked folder on the way"},
	    {"LuaUI/Config/own.lua/x", A::Write, own, "", "passes a file that is no folder", "a file as a folder"},
	    {"LuaUI/Config/lib.SO", A::Write, own, "", "has an executable or library extension", "a library"},
	    {"LuaUI/Config/x.dll ", A::Write, own, "",
	     "has a name part that begins or ends with a blank, or ends with a dot", "a library behind a blank"},
	    {"LuaUI/Config/x.dll.", A::Write, own, "",
	     "has a name part that begins or ends with a blank, or ends with a dot", "a library behind a dot"},
	    {"LuaUI/Config/ sub/x.txt", A::Write, own, "",
	     "has a name part that begins or ends with a blank, or ends with a dot", "a folder behind a blank"},
	    {"LuaUI/Config/hard.txt", A::Write, own, "", "is a file with more than one name (a hard link)",
	     "a hard link to a file outside"},
	    {"screenshots/a.png", A::Write, "", dirs.Dir(0) + "screenshots/a.png", "", "anywhere, when no folder"},
	    {"linked/a.png", A::Write, "", "", "passes a link", "anywhere, but through no link"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const SContentPath checked = dataDirsAccess.CheckContentPath(c.name, c.access, c.folder);
		EXPECT_EQ(checked.path, c.path);
		// The exact reason is compared, not just that there is one, so a case also fails when a
		// different rule turns the name away.
		EXPECT_EQ(checked.refusal, c.refusal);
	}
	// "outdir/new.txt" is the case that would have landed in this directory.
	EXPECT_FALSE(fs::exists(outside.Dir() + "new.txt")) << "the check writes nothing";

	// The raw reads of the file handler go through it too; an engine's own absolute path does not.
	EXPECT_EQ(dataDirsAccess.LocateFileInside("LuaUI/Config/out.txt"), "");
	// A name that passes gives the full path, just as LocateFile would.
	EXPECT_EQ(dataDirsAccess.LocateFileInside("LuaUI/widgets/w.lua"), dirs.Dir(1) + "LuaUI/widgets/w.lua");
	// An absolute path comes back untouched here, while CheckContentPath above refuses the very
	// same one. Names that come from content therefore have to go through the check, not through
	// this call.
	EXPECT_EQ(dataDirsAccess.LocateFileInside(secret), secret);
}
