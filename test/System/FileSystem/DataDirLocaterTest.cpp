/*
 * Checks which data directories DataDirLocater lists, in what order, and what Check then does with
 * the list. A test first puts markers, a list file and environment variables in place, then
 * locates, then compares complete paths, so setup done after locating has no effect on the result.
 * Environment, working directory and configuration handler belong to the whole process, which is
 * why the fixture puts them back or frees them after each test.
 */
#include "System/FileSystem/DataDirLocater.h"

#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/FileSystem/CacheDir.h"
#include "ScopedEnvironment.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace {
/// A home, an executable directory and a list file in a temporary tree, with
/// the environment variables the locator reads saved and restored.
class DataDirLocaterTest : public testing::Test {
protected:
	// The home directory is only named here, not created, so a test can see what the locator
	// itself creates. The executable directory does exist, because the markers are written into
	// it.
	DataDirLocaterTest()
	{
		// The last argument replaces a HOME that is already set, so expected paths do not depend
		// on the user running the tests.
		setenv("HOME", Home().c_str(), 1);
		std::filesystem::create_directories(ExeDir());
		// Remembered because Check moves the process into the write directory.
		cwd = std::filesystem::current_path();
	}
	~DataDirLocaterTest() override
	{
		// One test creates the global handler from a settings file; left alive, its directories
		// would show up in the lists of later tests.
		ConfigHandler::Deallocate();
		// Runs before the members are destroyed, so the process has left the temporary tree by the
		// time root goes away.
		std::filesystem::current_path(cwd);
	}

	// These names are appended directly, so root.Dir() has to end in a slash. Home has no slash at
	// its end while ExeDir has one: with root "/t/" they give "/t/home" and "/t/inst/bin/".
	std::string Home() const { return root.Dir() + "home"; }
	std::string ExeDir() const { return root.Dir() + "inst/bin/"; }
	std::string ListFile() const { return root.Dir() + "datadir"; }
	std::string Dir(const std::string& relative) const { return root.Dir() + relative; }

	// Builds a new locator for each call, so variables and marker files have to be in place before
	// it. It does not call Check: the result still holds directories that do not exist.
	DataDirLocater Locate()
	{
		DataDirLocater locater(ExeDir(), ListFile());
		locater.LocateDataDirs();
		return locater;
	}

	// As a member it is constructed before the constructor body sets HOME, so it saves the
	// caller's value and not the one made up for the test.
	const CScopedEnvironment environment{"HOME", "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR",
	                                     "TARNEL_ISOLATED"};
	CTempDir root;
	std::filesystem::path cwd;
};
} // namespace

// The order is the configuration home, the older home directory, the list file's entries, then the
// shared directory found from the executable: "inst/bin/" leads to "inst/share/games/tarnel/".
TEST_F(DataDirLocaterTest, DefaultListStartsWithTheCreatedHomeDirectory)
{
	// Written without a slash at the end; the locator adds one, as the expected "listed/" shows.
	WriteFileText(ListFile(), Dir("listed") + "\n");
	const DataDirLocater locater = Locate();
	EXPECT_EQ(locater.GetDataDirPaths(), (std::vector<std::string>{
	                                         Home() + "/.config/tarnel/",
	                                         Home() + "/.tarnel/",
	                                         Dir("listed/"),
	                                         Dir("inst/share/games/tarnel/"),
	                                     }));
	EXPECT_EQ(locater.GetWriteDirPath(), Home() + "/.config/tarnel/");
	EXPECT_EQ(std::filesystem::status(Home() + "/.config/tarnel").permissions(), std::filesystem::perms(0755));
	EXPECT_FALSE(std::filesystem::exists(Home() + "/.tarnel")) << "only the first writable one is created";
}

// The write directory leads, then the configuration home, and the data directories close the list.
// "a::b" gives two entries, not three, which the total of six confirms; the entries at 2 and 3 are
// defaults and are not compared here.
TEST_F(DataDirLocaterTest, EnvironmentListsComeFirstAndLastWithoutEmptyPieces)
{
	setenv("TARNEL_WRITEDIR", Dir("w").c_str(), 1);
	setenv("TARNEL_DATADIR", (Dir("a") + "::" + Dir("b")).c_str(), 1);
	setenv("XDG_CONFIG_HOME", Dir("xdg").c_str(), 1);
	const std::vector<std::string> paths = Locate().GetDataDirPaths();
	// Stops the test here on a shorter list, since the lines below index up to 5.
	ASSERT_EQ(paths.size(), 6u);
	EXPECT_EQ(paths[0], Dir("w/"));
	EXPECT_EQ(paths[1], Dir("xdg/tarnel/"));
	EXPECT_EQ(paths[4], Dir("a/"));
	EXPECT_EQ(paths[5], Dir("b/"));
}

// Neither the home directories nor the shared directory may appear in the list. The forced write
// directory comes before the isolation directory, and TARNEL_DATADIR is still honoured at the end.
TEST_F(DataDirLocaterTest, IsolationUsesOnlyTheGivenDirectoriesAndTheEnvironment)
{
	setenv("TARNEL_ISOLATED", Dir("iso").c_str(), 1);
	setenv("TARNEL_DATADIR", Dir("d").c_str(), 1);
	DataDirLocater locater(ExeDir(), ListFile());
	// Isolation is already known after construction, before any directory has been located.
	EXPECT_TRUE(locater.IsIsolationMode());
	// Has to come before LocateDataDirs, which builds the list that starts with this directory.
	locater.SetWriteDir(Dir("forced"));
	locater.LocateDataDirs();
	EXPECT_EQ(locater.GetDataDirPaths(), (std::vector<std::string>{Dir("forced/"), Dir("iso/"), Dir("d/")}));
}

// The marker counts by its presence; its content is empty.
TEST_F(DataDirLocaterTest, IsolationMarkerUsesTheExecutableDirectory)
{
	WriteFileText(ExeDir() + "isolated.txt", "");
	EXPECT_EQ(Locate().GetDataDirPaths(), (std::vector<std::string>{ExeDir()}));
}

// A variable that is set but empty still turns isolation on and falls back to the executable
// directory. The parent "inst/" is added in front because it holds maps, games and engines;
// without them, as in the marker test above, the executable directory stands alone.
TEST_F(DataDirLocaterTest, EmptyIsolationVariableUsesTheExecutableDirectoryAfterAMultiVersionParent)
{
	setenv("TARNEL_ISOLATED", "", 1);
	for (const char* sub : {"maps", "games", "engines"})
		std::filesystem::create_directories(Dir("inst/") + sub);
	EXPECT_EQ(Locate().GetDataDirPaths(), (std::vector<std::string>{Dir("inst/"), ExeDir()}));
}

TEST_F(DataDirLocaterTest, InstallationAndPortableMarkersBesideTheExecutable)
{
	const struct {
		std::vector<std::string> markers;
		bool install;
		bool portable;
		// "exe" when the executable directory must lead the list, "home" when the configuration
		// home must.
		std::string first;
		const char* why;
	} cases[] = {
	    {{}, false, false, "home", "no marker: the home directory leads"},
	    {{"libmarovine.so"}, true, false, "home", "an installation is searched after the home directories"},
	    {{"libmarovine.so", "tarnelsettings.cfg"}, true, true, "exe", "a portable installation leads"},
	    {{"tarnelsettings.cfg"}, false, false, "home", "settings alone do not make an installation"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// The cases share one directory, so markers from the case before have to go first: the
		// last case would otherwise still find the library. Removing a file that is not there is
		// no error.
		for (const char* name : {"libmarovine.so", "tarnelsettings.cfg"})
			std::filesystem::remove(ExeDir() + name);
		for (const std::string& name : c.markers)
			WriteFileText(ExeDir() + name, "");
		const DataDirLocater locater = Locate();
		EXPECT_EQ(locater.IsInstallDirDataDir(), c.install);
		EXPECT_EQ(locater.IsPortableMode(), c.portable);
		const std::vector<std::string> paths = locater.GetDataDirPaths();
		ASSERT_FALSE(paths.empty());
		EXPECT_EQ(paths.front(), c.first == "exe" ? ExeDir() : Home() + "/.config/tarnel/");
		// In the portable case the directory leads the list and must not appear a second time at
		// the place of an installation.
		EXPECT_EQ(std::count(paths.begin(), paths.end(), ExeDir()), c.install ? 1 : 0);
	}
}

// The directory is really named "$HOME". Were the path expanded like a setting, it would point
// below the home directory and the list would name another place.
TEST_F(DataDirLocaterTest, PathsFromTheExecutableAreNotExpanded)
{
	const std::string literalDir = Dir("$HOME/bin/");
	std::filesystem::create_directories(literalDir);
	WriteFileText(literalDir + "isolated.txt", "");
	DataDirLocater locater(literalDir, ListFile());
	locater.LocateDataDirs();
	EXPECT_EQ(locater.GetDataDirPaths(), (std::vector<std::string>{literalDir}));
}

// Repeats are found by the directory a path leads to, not by its text: "real" and "link" differ as
// strings, but only the first one listed stays.
TEST_F(DataDirLocaterTest, SameDirectoryTwiceIsListedOnceUnderItsFirstPath)
{
	std::filesystem::create_directories(Dir("real"));
	std::filesystem::create_directory_symlink(Dir("real"), Dir("link"));
	setenv("TARNEL_DATADIR", (Dir("real") + ":" + Dir("link")).c_str(), 1);
	const std::vector<std::string> paths = Locate().GetDataDirPaths();
	EXPECT_EQ(std::count(paths.begin(), paths.end(), Dir("real/")), 1);
	EXPECT_EQ(std::count(paths.begin(), paths.end(), Dir("link/")), 0);
}

// The variable carries 2000 directories, one repeat, one link, a missing directory twice and the
// 2000 again, 4004 pieces in all. Expected are 2003 entries: the isolation directory, 2000
// existing ones and the missing one twice.
TEST_F(DataDirLocaterTest, LongEnvironmentListKeepsOrderAndDropsRepeatsOfExistingDirectories)
{
	// Enough to show order and repeats; the time of a start with 10,000 is a
	// figure measured on the engine, not a test.
	constexpr int Count = 2000;
	std::filesystem::create_directories(Dir("many"));
	// Isolation keeps the home and shared directories out, so the expected list can be written
	// down completely.
	std::vector<std::string> expected = {Dir("iso/")};
	std::string list;
	for (int i = 0; i < Count; ++i) {
		const std::string dir = Dir("many/" + std::to_string(i) + "/");
		std::filesystem::create_directory(dir);
		expected.push_back(dir);
		list += dir + ":";
	}
	// Leads to a directory already listed, so "alias" must vanish although its text is new.
	std::filesystem::create_directory_symlink(Dir("many/7"), Dir("alias"));
	// Every existing directory again, one through a link, and a missing one twice.
	list += Dir("many/0") + ":" + Dir("alias") + ":" + Dir("missing") + ":" + Dir("missing") + ":" + list;
	// A directory that does not exist is not recognised as a repeat, so both mentions stay, in the
	// place where they first follow the 2000 others.
	expected.push_back(Dir("missing/"));
	expected.push_back(Dir("missing/"));

	setenv("TARNEL_ISOLATED", Dir("iso").c_str(), 1);
	setenv("TARNEL_DATADIR", list.c_str(), 1);
	EXPECT_EQ(Locate().GetDataDirPaths(), expected);
}

// The six entries are two home directories, the three from the list file and the shared directory.
// Lines of blanks or tabs add nothing, and "y:z" on one line counts as two directories.
TEST_F(DataDirLocaterTest, ListFileSkipsBlankLinesAndSplitsColons)
{
	WriteFileText(ListFile(), "  \n" + Dir("x") + "\n\t\n" + Dir("y") + ":" + Dir("z") + "\n");
	std::vector<std::string> paths = Locate().GetDataDirPaths();
	ASSERT_EQ(paths.size(), 6u);
	EXPECT_EQ(std::vector<std::string>(paths.begin() + 2, paths.begin() + 5),
	          (std::vector<std::string>{Dir("x/"), Dir("y/"), Dir("z/")}));
}

// Locating accepts the relative path and even adds the slash seen in the message; only Check
// rejects it.
TEST_F(DataDirLocaterTest, CheckRefusesARelativeDataDirectory)
{
	setenv("TARNEL_DATADIR", "relative/dir", 1);
	DataDirLocater locater = Locate();
	try {
		locater.Check();
		FAIL() << "no error raised";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "a datadir may not be specified with a relative path: \"relative/dir/\"");
	}
}

// Locating alone gives four entries here. Check drops the older home directory and the shared one,
// which do not exist, and keeps the order of the rest.
TEST_F(DataDirLocaterTest, CheckKeepsExistingDirectoriesMovesIntoTheWritableOneAndTagsItsCache)
{
	std::filesystem::create_directories(Dir("data"));
	setenv("TARNEL_DATADIR", Dir("data").c_str(), 1);
	DataDirLocater locater = Locate();
	locater.Check();
	const std::string writeDir = Home() + "/.config/tarnel/";
	EXPECT_EQ(locater.GetDataDirPaths(), (std::vector<std::string>{writeDir, Dir("data/")}));
	EXPECT_EQ(locater.GetWriteDirPath(), writeDir);
	// current_path ends without a slash, so one is added before comparing.
	EXPECT_EQ(std::filesystem::current_path().string() + "/", writeDir);
	// rfind with position 0 finds a match only at the very start, so this is a prefix test; the
	// tag file may hold more text after it.
	EXPECT_EQ(ReadFileText(writeDir + "cache/CACHEDIR.TAG").rfind(CacheDir::tagFile_content, 0), 0u);
}

TEST_F(DataDirLocaterTest, DirectoryCountsAsWritableOnlyWhenThisUserCanWriteIt)
{
	// A directory that its owner may write but this user may not. Root may
	// write anything, so as root the check runs in a child that gives it up.
	std::filesystem::create_directories(Dir("theirs"));
	std::filesystem::permissions(Dir("theirs"), std::filesystem::perms(0755));
	// The other user must be able to pass through the parent directory. Otherwise the check could
	// fail there and say nothing about "theirs" itself.
	std::filesystem::permissions(root.Dir(), std::filesystem::perms(0755));
	if (geteuid() != 0) {
		// Takes the write bit from the owner and leaves it to group and others. The owner is
		// judged by the owner bits alone, so a check that merely looked for some write bit would
		// wrongly say yes.
		std::filesystem::permissions(Dir("theirs"), std::filesystem::perms(0577));
		DataDir dir(Dir("theirs"));
		EXPECT_FALSE(DataDirLocater::IsWriteableDir(dir));
		return;
	}
	// Dropping root cannot be undone in the same process, so it happens in a child and the parent
	// keeps its rights for the tests that follow.
	const SProcessResult r = RunInChild([this] {
		constexpr uid_t Nobody = 65534;
		// The group has to change first: once the user is no longer root, setgid would be refused.
		if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
			return 2;
		DataDir dir(Dir("theirs"));
		return DataDirLocater::IsWriteableDir(dir) ? 1 : 0;
	});
	// The exit code has a meaning only if the child ended by exiting.
	ASSERT_TRUE(r.exited);
	EXPECT_EQ(r.exitCode, 0) << "1: counted as writable, 2: could not drop privileges";
}

// LocateDataDirs is left out on purpose of the case: with an empty list the write path is the
// empty string, and Check throws rather than going on without a place to write.
TEST_F(DataDirLocaterTest, NoWritableDirectoryFailsTheCheck)
{
	DataDirLocater locater(ExeDir(), ListFile());
	EXPECT_EQ(locater.GetWriteDirPath(), "");
	EXPECT_THROW(locater.Check(), content_error);
}

// The same locator locates twice. The second call rebuilds the list instead of adding to it, so
// the count grows by exactly the one directory from the settings.
TEST_F(DataDirLocaterTest, SettingsAddDirectoriesAndArchiveRootsOnceTheHandlerExists)
{
	DataDirLocater locater(ExeDir(), ListFile());
	locater.LocateDataDirs();
	const size_t withoutSettings = locater.GetDataDirPaths().size();

	WriteFileText(Dir("settings.cfg"), "TarnelData = " + Dir("fromsettings") + "\nTarnelDataRoot = extra\n");
	// Creates the global handler that the locator and the lines below use; the fixture's
	// destructor frees it.
	ConfigHandler::Instantiate(Dir("settings.cfg"), false);
	locater.LocateDataDirs();
	const std::vector<std::string> paths = locater.GetDataDirPaths();
	ASSERT_EQ(paths.size(), withoutSettings + 1);
	EXPECT_EQ(paths.back(), Dir("fromsettings/"));
	EXPECT_EQ(locater.GetDataDirRoots(), (std::vector<std::string>{"base", "maps", "games", "packages", "extra"}));

	// The roots follow the setting without locating again. An empty value still yields an entry,
	// the empty string, after the four fixed roots.
	configHandler->SetString("TarnelDataRoot", "", true);
	EXPECT_EQ(locater.GetDataDirRoots(), (std::vector<std::string>{"base", "maps", "games", "packages", ""}));
}

// Text with a command in it comes back unchanged. In the default-value case the quotes hold the
// tilde back at first, giving "~/.config/t", and a second pass turns the tilde into the home
// directory.
TEST(DataDirLocater, WordExpansionNeverRunsCommands)
{
	setenv("TARNEL_TEST_VAR", "/v", 1);
	// getenv returns null when HOME is unset, and a std::string must not be built from null, hence
	// the fallback in the table.
	const char* home = std::getenv("HOME");
	const struct {
		std::string text;
		std::string expected;
		const char* why;
	} cases[] = {
	    {"$TARNEL_TEST_VAR/x", "/v/x", "variables expand"},
	    {"${TARNEL_TEST_UNSET-\"~/.config\"}/t", std::string(home ? home : "") + "/.config/t",
	     "a default form expands in a second pass"},
	    {"$(touch /tmp/tarnel-wordexp-ran)", "$(touch /tmp/tarnel-wordexp-ran)", "command substitution is refused"},
	    {"`touch /tmp/tarnel-wordexp-ran`", "`touch /tmp/tarnel-wordexp-ran`", "backquotes are refused"},
	    {"/plain/path", "/plain/path", "plain text stays"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(DataDirLocater::SubstEnvVars(c.text), c.expected);
	}
	// The file would exist only if one of the touch commands had run, so it is looked for after
	// all cases.
	EXPECT_FALSE(std::filesystem::exists("/tmp/tarnel-wordexp-ran"));
	// This test has no fixture to restore the environment, so it removes its variable itself.
	unsetenv("TARNEL_TEST_VAR");
}
