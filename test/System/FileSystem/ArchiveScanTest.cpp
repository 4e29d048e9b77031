// Scanning data directories into the catalogue, and the archive cache that
// keeps it between runs. Archives are packed here with the command-line tools.
#include "Archives/ArchiveTestUtil.h"
#include "System/Log/LogCapture.h"

#include "LuaHosting/LuaParser.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/LuaDataReader.h"
#include "System/Log/ILog.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "TestFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ArchiveData = CArchiveScanner::ArchiveData;

namespace {
using FileMap = std::map<std::string, std::string>;

/// Lets the Info lines of the "ArchiveScanner" section through while it lives.
class CScannerInfoLog {
public:
	// The old level is kept so that the destructor can put it back; otherwise the changed filter
	// would leak into later tests.
	CScannerInfoLog() : savedLevel(log_filter_section_getMinLevel("ArchiveScanner"))
	{
		log_filter_section_setMinLevel(LOG_LEVEL_INFO, "ArchiveScanner");
	}
	~CScannerInfoLog() { log_filter_section_setMinLevel(savedLevel, "ArchiveScanner"); }
	// A copy would restore the level when it is destroyed, ending the effect while the first
	// object still lives.
	CScannerInfoLog(const CScannerInfoLog&) = delete;
	CScannerInfoLog& operator=(const CScannerInfoLog&) = delete;

private:
	const int savedLevel;
};

// The search moves on by one character after a match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t CountOf(const std::string& text, const std::string& what)
{
	size_t n = 0;
	for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
		n++;
	return n;
}

/// A temporary data directory and a catalogue that the test drives step by step.
class ArchiveScan : public ::testing::Test {
protected:
	void SetUp() override { TARNEL_REQUIRE_ORACLES("zip", "7zz"); }

	/// Packs the files into dir-relative `dest` (zip or 7z by extension).
	std::string Pack(const std::string& dest, const FileMap& files)
	{
		// A fresh staging directory for each call keeps the files of one archive out of the next.
		const std::string stage = "stage" + std::to_string(stages++);
		for (const auto& [name, content] : files)
			tmp.Write(stage + "/" + name, content);
		const std::string path = tmp.Path(dest);
		fs::create_directories(fs::path(path).parent_path());
		// The tool runs inside the staging directory and packs ".", so modinfo.lua ends up at the
		// root of the archive and not below a stage folder. The path stands in single quotes and
		// must not contain one itself. Both tools add to an archive that already exists, so a test
		// should pack each destination once.
		const std::string command = FileSystem::GetExtensionLowerCase(dest) == "qd7"
		                                ? "7zz a -bd -y -t7z '" + path + "' . >/dev/null"
		                                : "zip -q -r -X '" + path + "' .";
		// An ASSERT cannot be used here, since it returns without a value and this method returns
		// the path.
		EXPECT_EQ(RunCommand(tmp.Path(stage), command).exitCode, 0) << command;
		return path;
	}

	static std::string Modinfo(const std::string& fields) { return "return { " + fields + " }\n"; }

	// The directories need not exist: several tests create only some of the four and still pass
	// them all to the scan.
	std::vector<std::string> Roots(const std::string& dataDir) const
	{
		// the order ScanAllDirs gives one data directory
		return {tmp.Path(dataDir + "/base"), tmp.Path(dataDir + "/maps"), tmp.Path(dataDir + "/games"),
		        tmp.Path(dataDir + "/packages")};
	}

	/// Scans the roots and returns how many archives were opened for it.
	uint32_t Scan(CArchiveScanner& scanner, const std::vector<std::string>& dirs)
	{
		// The counter is static and keeps running across scanners, so only the difference belongs
		// to this scan.
		const uint32_t before = CArchiveScanner::GetNumScannedArchives();
		scanner.ScanDirs(dirs);
		return CArchiveScanner::GetNumScannedArchives() - before;
	}

	std::string CachePath() const { return tmp.Path("cache/ArchiveCache22.lua"); }

	// Shifts the existing time stamp instead of waiting, so the change is visible even where
	// stamps have a resolution of whole seconds.
	static void Touch(const std::string& path, int secondsLater)
	{
		fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(secondsLater));
	}

	CTempDir tmp;
	int stages = 0;
	// Active for the whole test, because several tests look for "Found new" lines in the captured
	// log.
	CScannerInfoLog infoLog;
};

TEST_F(ArchiveScan, DataDirectoryWithAGameAMapAndABrokenArchive)
{
	const std::string foo =
	    Pack("data/games/foo.qdz", {{"modinfo.lua", Modinfo("name = 'Foo', version = '1.2', modtype = 1")}});
	// There is no mapinfo.lua in this archive, so its name, map file and mod type have to be
	// worked out from what it contains.
	Pack("data/maps/bar.qd7", {{"maps/bar.qmf", "map bytes"}});
	const std::string broken = tmp.Write("data/games/broken.qdz", "this is not a zip archive");
	// CachePath lies in a directory of its own, which has to exist before the cache is written.
	fs::create_directories(tmp.Path("cache"));

	{
		CLogCapture log;
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		EXPECT_EQ(Scan(scanner, Roots("data")), 3u - 1u) << "the unopenable archive is not counted";

		const std::string text = log.AllText();
		EXPECT_NE(text.find("Found new game: Foo 1.2"), std::string::npos) << text;
		EXPECT_NE(text.find("Found new map: bar"), std::string::npos) << text;
		EXPECT_NE(text.find("[AS::ScanArchive] unable to open archive \"" + broken + "\""), std::string::npos) << text;

		const ArchiveData fooData = scanner.GetArchiveDataByArchive("foo.qdz");
		EXPECT_EQ(fooData.GetNameVersioned(), "Foo 1.2");
		EXPECT_EQ(fooData.GetName(), "Foo");
		EXPECT_EQ(fooData.GetModType(), 1);
		// The modinfo lists no dependencies. The scan adds the base content to a game by itself,
		// just as it adds the map helper to the map below.
		EXPECT_EQ(fooData.GetDependencies(), std::vector<std::string>{"Tarnel content v1"});
		// The path of an archive is the directory that holds it, without the file name.
		EXPECT_EQ(scanner.GetArchivePath("foo.qdz"), FileSystem::GetDirectory(foo));

		const ArchiveData barData = scanner.GetArchiveDataByArchive("bar.qd7");
		EXPECT_EQ(barData.GetNameVersioned(), "bar");
		EXPECT_EQ(barData.GetInfoValueString("mapfile"), "maps/bar.qmf");
		EXPECT_EQ(barData.GetModType(), CArchiveScanner::ModTypeMap);
		EXPECT_EQ(barData.GetDependencies(), std::vector<std::string>{"Map Helper v1"});
		EXPECT_TRUE(scanner.GetArchiveDataByArchive("broken.qdz").IsEmpty());

		scanner.WriteCacheData(CachePath());
		const std::string cache = ReadFileText(CachePath());
		// A broken archive is written with its name and directory as separate fields. The match
		// includes tabs and line ends, so a change to the cache layout shows up here.
		EXPECT_NE(
		    cache.find("\t\t\tname = \"broken.qdz\",\n\t\t\tpath = \"" + FileSystem::GetDirectory(broken) + "\",\n"),
		    std::string::npos)
		    << cache;
		EXPECT_NE(cache.find("\t\t\tproblem = \"Unable to open archive\",\n"), std::string::npos) << cache;
	}

	// A second start opens nothing: every record, the broken one too, is current.
	{
		CLogCapture log;
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		// The new scanner knows the archives only through this file. It must be read before the
		// scan, which compares what it finds on disk with these records. A failed read ends the
		// test, since the counts below would then mean nothing.
		ASSERT_TRUE(scanner.ReadCacheData(CachePath(), false));
		EXPECT_EQ(Scan(scanner, Roots("data")), 0u);
		EXPECT_EQ(log.AllText().find("unable to open"), std::string::npos);
		// The added dependency survives the round trip and is not added a second time.
		EXPECT_EQ(scanner.GetArchiveDataByArchive("bar.qd7").GetDependencies(),
		          std::vector<std::string>{"Map Helper v1"});
		// The next start thus reads a cache that was itself built from a cache, not from a fresh
		// scan.
		scanner.WriteCacheData(CachePath());
	}

	// Touching one archive rescans that one only.
	Touch(foo, 5);
	{
		CLogCapture log;
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		ASSERT_TRUE(scanner.ReadCacheData(CachePath(), false));
		// Only foo.qdz has a new time stamp. The map and the broken archive still match their
		// records, so neither is opened.
		EXPECT_EQ(Scan(scanner, Roots("data")), 1u);
		const std::string text = log.AllText();
		EXPECT_EQ(CountOf(text, "Found new"), 1u) << text;
		EXPECT_NE(text.find("Found new game: Foo 1.2"), std::string::npos) << text;
	}
}

TEST_F(ArchiveScan, SameFileNameInTwoDataDirectories)
{
	const std::string info = Modinfo("name = 'Foo', modtype = 1");
	const std::string first = Pack("first/games/foo.qdz", {{"modinfo.lua", info}});
	const std::string second = Pack("second/games/foo.qdz", {{"modinfo.lua", info}});

	CLogCapture log;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	// ScanAllDirs lists the data directories last to first; found archives go to the front.
	std::vector<std::string> dirs = Roots("second");
	const std::vector<std::string> firstRoots = Roots("first");
	dirs.insert(dirs.end(), firstRoots.begin(), firstRoots.end());
	Scan(scanner, dirs);

	EXPECT_NE(
	    log.AllText().find("[AS::CheckCachedData] found a \"" + second + "\" already in \"" + first + "\", ignoring."),
	    std::string::npos)
	    << log.AllText();
	// The roots of "first" stand at the end of the list and are therefore handled first. The copy
	// in "second" then meets an existing record and is ignored.
	EXPECT_EQ(scanner.GetArchivePath("foo.qdz"), FileSystem::GetDirectory(first));

	// Two copies of an ordinary archive are tolerated, as above, but two copies of the base
	// content must stop the scan with an exception.
	const std::string base = Modinfo("name = 'Tarnel content v1', modtype = 4");
	const std::string firstBase = Pack("first/base/tarnelcontent.qdz", {{"modinfo.lua", base}});
	const std::string secondBase = Pack("second/base/tarnelcontent.qdz", {{"modinfo.lua", base}});
	try {
		Scan(scanner, dirs);
		FAIL() << "no user_error";
	} catch (const user_error& e) {
		// The copy handled first is named first, so this text also fixes the order of the two
		// directories.
		EXPECT_EQ(std::string(e.what()), "duplicate base content detected:\n\t" + FileSystem::GetDirectory(firstBase) +
		                                     "\n\t" + FileSystem::GetDirectory(secondBase) +
		                                     "\nPlease fix your configuration/installation as this can cause desyncs!");
	}
}

TEST_F(ArchiveScan, ArchivesThatCannotBeOpenedAreRecordedBroken)
{
	Pack("data/games/good.qdz", {{"modinfo.lua", Modinfo("name = 'Good', modtype = 1")}});
	struct SCase {
		const char* file;
		bool isDir;
		// Held as a C string, so the content must not contain a zero byte, which would cut it
		// short.
		const char* content;
	};
	// Three files have contents that do not fit their extension, one directory stands where a file
	// is expected, and one file where a directory is expected. Each must be recorded, whatever the
	// reason it cannot be opened.
	const std::vector<SCase> cases = {
	    {"data/games/garbage.qdz", false, "PK not really"},
	    {"data/games/garbage.qd7", false, "7z not really"},
	    {"data/packages/garbage.qdp", false, "\x1f\x8b\x08\x01\x01\x01\x01\x01\x02\x03 no deflate stream here"},
	    {"data/packages/folder.qdp", true, ""},
	    {"data/games/plainfile.qdd", false, "a file where a directory archive should be"},
	};
	for (const SCase& c : cases) {
		if (c.isDir)
			fs::create_directories(tmp.Path(c.file));
		else
			tmp.Write(c.file, c.content);
	}

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	Scan(scanner, Roots("data"));
	EXPECT_EQ(scanner.GetArchiveDataByArchive("good.qdz").GetNameVersioned(), "Good");

	scanner.WriteCacheData(tmp.Path("cache.lua"));
	const std::string cache = ReadFileText(tmp.Path("cache.lua"));
	// The exact count shows that good.qdz is not listed as broken and that no archive is listed
	// twice; the loop below then finds each one by name and directory.
	EXPECT_NE(cache.find("brokenArchives = {  -- count = " + std::to_string(cases.size())), std::string::npos) << cache;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.file);
		const std::string entry = "\t\t\tname = \"" + FileSystem::GetFilename(c.file) + "\",\n\t\t\tpath = \"" +
		                          FileSystem::GetDirectory(tmp.Path(c.file)) + "\",\n";
		EXPECT_NE(cache.find(entry), std::string::npos) << cache;
	}
	EXPECT_EQ(CountOf(cache, "problem = \"Unable to open archive\""), cases.size()) << cache;
}

TEST_F(ArchiveScan, InfoFileThatNeverEndsIsStoppedAndRecordedBroken)
{
	// The limit is static and applies to parsers created later as well, so the old value has to be
	// put back.
	const uint64_t savedLimit = LuaParser::GetInstructionLimit();
	LuaParser::SetInstructionLimit(2'000'000);
	// The loop has no end of its own: if the limit did not work, this test would hang rather than
	// fail.
	Pack("data/games/spin.qdz", {{"modinfo.lua", "while true do end\n"}});
	Pack("data/games/fine.qdz", {{"modinfo.lua", Modinfo("name = 'Fine', modtype = 1")}});

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	Scan(scanner, Roots("data"));
	// Restored before the checks, so a failing one cannot leave the small limit in force.
	LuaParser::SetInstructionLimit(savedLimit);

	EXPECT_TRUE(scanner.GetArchiveDataByArchive("spin.qdz").IsEmpty());
	EXPECT_EQ(scanner.GetArchiveDataByArchive("fine.qdz").GetNameVersioned(), "Fine");
	scanner.WriteCacheData(tmp.Path("cache.lua"));
	const std::string cache = ReadFileText(tmp.Path("cache.lua"));
	EXPECT_NE(cache.find("name = \"spin.qdz\""), std::string::npos) << cache;
	// This message is written as a Lua long string in double brackets, unlike the quoted "Unable
	// to open archive".
	EXPECT_NE(cache.find("problem = [[Error in modinfo.lua: "), std::string::npos) << cache;
	EXPECT_NE(cache.find("instruction limit"), std::string::npos) << cache;
}

// The count of the interpreter's instructions sees none of the work inside library functions:
// each of these spends its time there, and the scan must stop it within the same bound.
TEST_F(ArchiveScan, InfoFileWorkInsideLibraryFunctionsIsBoundedToo)
{
	const uint64_t savedLimit = LuaParser::GetInstructionLimit();
	const uint64_t savedMemory = LuaParser::GetMemoryLimit();
	LuaParser::SetInstructionLimit(2'000'000);
	// 64 << 20 is 67,108,864 bytes, or 2^26. The last case doubles a one-byte string, which gets
	// there after 26 of its 40 rounds, long before the instruction limit could stop it.
	LuaParser::SetMemoryLimit(uint64_t(64) << 20);
	// In the first case 60 lazy items try countless ways to split 60 letters before the missing
	// 'b' fails the match, all within one call. The second wraps that call in pcall, which must
	// not let the script catch the error and carry on with the next round. The third builds
	// 1,000,000 bytes in each of 1000 rounds, and the fourth sorts 3000 numbers 100 times. In all
	// of these the script itself runs few instructions compared with the work done.
	const struct {
		const char* archive;
		const char* code;
		const char* problem;
	} cases[] = {
	    {"backtrack.qdz", "string.find(string.rep('a', 60), string.rep('a-', 60) .. 'b')\n", "instruction limit"},
	    {"caught.qdz", "for i = 1, 100 do pcall(string.find, string.rep('a', 60), string.rep('a-', 60) .. 'b') end\n",
	     "instruction limit"},
	    {"rep.qdz", "for i = 1, 1000 do local s = string.rep('ab', 500000) end\n", "instruction limit"},
	    {"sort.qdz", "local t = {} for i = 1, 3000 do t[i] = -i end for i = 1, 100 do table.sort(t) end\n",
	     "instruction limit"},
	    {"memory.qdz", "local s = 'x' for i = 1, 40 do s = s .. s end\n", "not enough memory"},
	};
	for (const auto& c : cases)
		Pack(std::string("data/maps/") + c.archive, {{"mapinfo.lua", c.code}});
	Pack("data/games/fine.qdz", {{"modinfo.lua", Modinfo("name = 'Fine', modtype = 1")}});

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	Scan(scanner, Roots("data"));
	// Both limits are restored before the loop below, whose ASSERTs can leave the test early.
	LuaParser::SetInstructionLimit(savedLimit);
	LuaParser::SetMemoryLimit(savedMemory);

	EXPECT_EQ(scanner.GetArchiveDataByArchive("fine.qdz").GetNameVersioned(), "Fine") << "the scan went on";
	scanner.WriteCacheData(tmp.Path("cache.lua"));
	const std::string cache = ReadFileText(tmp.Path("cache.lua"));
	for (const auto& c : cases) {
		SCOPED_TRACE(c.archive);
		EXPECT_TRUE(scanner.GetArchiveDataByArchive(c.archive).IsEmpty());
		const std::size_t entry = cache.find(std::string("name = \"") + c.archive + "\"");
		ASSERT_NE(entry, std::string::npos) << cache;
		// The search starts at the entry of this archive, so the message of an earlier one cannot
		// match.
		const std::size_t problem = cache.find("problem = [[Error in mapinfo.lua: ", entry);
		ASSERT_NE(problem, std::string::npos) << cache;
		// Only the 300 characters from the problem on are searched, so the same words much further
		// down the cache do not count.
		EXPECT_NE(cache.substr(problem, 300).find(c.problem), std::string::npos) << cache.substr(problem, 300);
	}
}

TEST_F(ArchiveScan, InfoFileErrorsLeaveTheArchiveRecorded)
{
	// A failing info file is not a broken archive: it is recorded with what it read.
	Pack("data/games/noname.qdz", {{"modinfo.lua", Modinfo("modtype = 1")}});
	// This file fails while it is parsed, before it can return a table; the one above runs but
	// gives no name.
	Pack("data/games/syntax.qdz", {{"modinfo.lua", "return {"}});
	Pack("data/games/nothing.qdz", {{"readme.txt", "no info file"}});

	CLogCapture log;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	// All three archives open, so all are counted, unlike an archive that cannot be opened.
	EXPECT_EQ(Scan(scanner, Roots("data")), 3u);
	EXPECT_NE(log.AllText().find("missing modinfo.lua/mapinfo.lua"), std::string::npos);
	EXPECT_EQ(scanner.GetArchiveDataByArchive("noname.qdz").GetModType(), 1);
	EXPECT_EQ(scanner.GetArchivePath("syntax.qdz"), tmp.Path("data/games/"));
	// The record holds no data, yet the path below is known. That is how an archive without an
	// info file differs from one the scan never recorded.
	EXPECT_TRUE(scanner.GetArchiveDataByArchive("nothing.qdz").IsEmpty());
	EXPECT_EQ(scanner.GetArchivePath("nothing.qdz"), tmp.Path("data/games/"));
}

TEST_F(ArchiveScan, ReplacePassMakesPlaceholdersButNeverOfItselfOrBaseContent)
{
	Pack("data/base/tarnelcontent.qdz", {{"modinfo.lua", Modinfo("name = 'Tarnel content v1', modtype = 4")}});
	Pack("data/games/old.qdz", {{"modinfo.lua", Modinfo("name = 'Old', modtype = 1")}});
	// The list names an existing archive, the archive itself, the base content and a file that
	// does not exist. The spelling differs in case from the files on disk, since names are
	// compared without regard to case.
	Pack("data/games/New.qdz",
	     {{"modinfo.lua",
	       Modinfo("name = 'New', modtype = 1, replace = { 'Old.qdz', 'new.qdz', 'TarnelContent.qdz', 'gone.qdz' }")}});

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	Scan(scanner, Roots("data"));

	EXPECT_EQ(scanner.GetArchiveDataByArchive("new.qdz").GetNameVersioned(), "New");
	EXPECT_EQ(scanner.GetArchiveDataByArchive("tarnelcontent.qdz").GetNameVersioned(), "Tarnel content v1");
	// The replaced archive loses both its data and its path, although its file is still on disk
	// and was scanned.
	EXPECT_TRUE(scanner.GetArchiveDataByArchive("old.qdz").IsEmpty());
	EXPECT_EQ(scanner.GetArchivePath("old.qdz"), "");
	// the placeholder leads to the replacing archive
	EXPECT_EQ(scanner.GetAllArchivesUsedBy("old.qdz").front(), "New");
	EXPECT_EQ(scanner.GetArchivePath("gone.qdz"), "");

	scanner.WriteCacheData(tmp.Path("cache.lua"));
	const std::string cache = ReadFileText(tmp.Path("cache.lua"));
	// The two placeholders are old.qdz and gone.qdz. An entry for new.qdz itself or for the base
	// content would raise the count. The replacing archive is stored in lower case, although its
	// file is New.qdz.
	EXPECT_EQ(CountOf(cache, "replaced = \"new.qdz\""), 2u) << cache;
}

TEST_F(ArchiveScan, DirectoryLinkLoopsAreWalkedOnce)
{
	const std::string foo = Pack("data/games/sub/foo.qdz", {{"modinfo.lua", Modinfo("name = 'Foo', modtype = 1")}});
	// One link leads to a directory above itself, the next to the directory that holds it.
	// Followed blindly, each would yield foo.qdz again at every level.
	fs::create_directory_symlink(tmp.Path("data/games"), tmp.Path("data/games/sub/back"));
	fs::create_directory_symlink(tmp.Path("data/games/sub"), tmp.Path("data/games/sub/self"));

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	std::deque<std::string> found;
	// Called directly, ScanDir only collects paths, so the result shows the walk itself without
	// any archive being opened.
	scanner.ScanDir(tmp.Path("data/games"), found);
	// Comparing the whole list proves that foo.qdz is found once, and under its real path rather
	// than through a link.
	EXPECT_EQ(found, std::deque<std::string>{foo});
}

TEST_F(ArchiveScan, LinksIntoScannedRootsAreSkippedAndLinksOutOfTheDataDirectoriesNotFollowed)
{
	// The base content is the sharpest probe for a double find: a second copy makes the scan throw
	// instead of being quietly ignored.
	const std::string base =
	    Pack("second/base/tarnelcontent.qdz", {{"modinfo.lua", Modinfo("name = 'Tarnel content v1', modtype = 4")}});
	Pack("first/dev/mine/mine.qdz", {{"modinfo.lua", Modinfo("name = 'Mine', modtype = 1")}});
	Pack("elsewhere/lost.qdz", {{"modinfo.lua", Modinfo("name = 'Lost', modtype = 1")}});
	const std::string single = Pack("elsewhere/single.qdz", {{"modinfo.lua", Modinfo("name = 'Single', modtype = 1")}});
	fs::create_directories(tmp.Path("first/games"));
	// A link to a directory is followed only if its target belongs to a data directory and neither
	// is nor holds a scanned root. A link to a single archive is refused only when the archive
	// lies inside a root, where the scan finds it anyway.
	const struct {
		const char* link;
		std::string target;
	} links[] = {
	    {"first/games/share", tmp.Path("second")},         // holds a root: its archives would be found twice
	    {"first/games/base", tmp.Path("second/base")},     // a root itself
	    {"first/games/copy.qdz", base},                    // one archive inside a root
	    {"first/games/dev", tmp.Path("first/dev")},        // a data directory's, under no root: followed
	    {"first/games/everything", "/"},                   // outside every data directory
	    {"first/games/elsewhere", tmp.Path("elsewhere")},  // so is this
	    {"first/games/single.qdz", single},                // one archive may come from anywhere
	};
	for (const auto& l : links)
		fs::create_symlink(l.target, tmp.Path(l.link));

	const CScopedEnvironment environment{"TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
	// Whether a link leaves the data directories depends on this list, so it must be installed
	// before the scan.
	CScopedDataDirs::Install(tmp.Path("first") + ":" + tmp.Path("second"));
	CLogCapture log;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	std::vector<std::string> dirs = Roots("second");
	const std::vector<std::string> firstRoots = Roots("first");
	dirs.insert(dirs.end(), firstRoots.begin(), firstRoots.end());
	EXPECT_NO_THROW(Scan(scanner, dirs)) << "the base content is found once";
	// The locater is global and knows paths in the temporary directory, so it must not survive
	// into later tests.
	DataDirLocater::FreeInstance();

	EXPECT_EQ(scanner.GetArchivePath("tarnelcontent.qdz"), tmp.Path("second/base/"));
	// The name of the link is not recorded either: the archive is known only by its real name in
	// second/base.
	EXPECT_EQ(scanner.GetArchivePath("copy.qdz"), "");
	// The path runs through the link and is not resolved to first/dev, where the file really lies.
	EXPECT_EQ(scanner.GetArchivePath("mine.qdz"), tmp.Path("first/games/dev/mine/"));
	EXPECT_EQ(scanner.GetArchivePath("single.qdz"), tmp.Path("first/games/"));
	// lost.qdz lies beside single.qdz, but only the directory link leads to it, and that one is
	// not followed.
	EXPECT_EQ(scanner.GetArchivePath("lost.qdz"), "");
	for (const char* link : {"first/games/everything", "first/games/elsewhere"}) {
		EXPECT_NE(log.AllText().find("[AS::ScanDir] not following link \"" + tmp.Path(link) + "\""), std::string::npos)
		    << log.AllText();
	}
}

TEST_F(ArchiveScan, FifosNeitherHoldTheScanNorCountAsArchives)
{
	Pack("data/games/good.qdz", {{"modinfo.lua", Modinfo("name = 'Good', modtype = 1")}});
	// A directory archive with one regular file, whose modinfo.lua is created as a fifo below.
	tmp.Write("data/games/dir.qdd/readme.txt", "no info file");
	fs::create_directories(tmp.Path("data/maps"));
	fs::create_directories(tmp.Path("data/packages"));
	// Opening a fifo for reading normally blocks until something opens it for writing. The names
	// cover each archive extension and also an info file inside a directory archive.
	std::vector<std::string> fifos;
	for (const char* name : {"data/games/pipe.qdz", "data/maps/pipe.qd7", "data/packages/pipe.qdp",
	                         "data/games/dir.qdd/modinfo.lua", "data/games/pipe.qdd"})
		fifos.push_back(MakeFifo(tmp.Path(name)));

	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	// The scan runs inside the helper, which needs the list of fifos to notice a wait on one of
	// them.
	ExpectNoWaitOnFifos(fifos, [&] { Scan(scanner, Roots("data")); });
	EXPECT_EQ(scanner.GetArchiveDataByArchive("good.qdz").GetNameVersioned(), "Good");
	// The directory is a real archive and stays recorded, even though its info file cannot be
	// read.
	EXPECT_EQ(scanner.GetArchivePath("dir.qdd"), tmp.Path("data/games/"));
	for (const char* name : {"pipe.qdz", "pipe.qd7", "pipe.qdp", "pipe.qdd"}) {
		EXPECT_EQ(scanner.GetArchivePath(name), "") << name;
	}
}

TEST_F(ArchiveScan, DataDirectoryNamedLikeADirectoryArchiveIsScanned)
{
	// The root itself has the extension of a directory archive. Only directories below a root may
	// be treated as archives; judged by the full path, everything in here would look like part of
	// one.
	Pack("data.qdd/base/tarnelcontent.qdz", {{"modinfo.lua", Modinfo("name = 'Tarnel content v1', modtype = 4")}});
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	Scan(scanner, Roots("data.qdd"));
	EXPECT_EQ(scanner.GetArchivePath("tarnelcontent.qdz"), tmp.Path("data.qdd/base/"));
}

TEST_F(ArchiveScan, DirectoryArchiveIsRescannedWhenItsInfoFileChanges)
{
	const std::string modinfo = tmp.Write("data/games/dir.qdd/modinfo.lua", Modinfo("name = 'Dir', modtype = 1"));
	const std::string archiveDir = tmp.Path("data/games/dir.qdd");
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	EXPECT_EQ(Scan(scanner, Roots("data")), 1u);
	scanner.WriteCacheData(tmp.Path("dir-cache.lua"));

	// The time of the directory is saved and put back after the write, so the info file is all
	// that differs. A check of the directory's own stamp alone would miss the change.
	const auto dirTime = fs::last_write_time(archiveDir);
	WriteFileText(modinfo, Modinfo("name = 'Dir', version = '2', modtype = 1"));
	// The rewrite may fall within the same clock tick as the first version, so the stamp is moved
	// ahead explicitly.
	Touch(modinfo, 5);
	fs::last_write_time(archiveDir, dirTime);

	CArchiveScanner next{CArchiveScanner::EmptyCatalogue{}};
	ASSERT_TRUE(next.ReadCacheData(tmp.Path("dir-cache.lua"), false));
	// One archive is opened again although the cache has a record for it, because the time of its
	// info file no longer matches.
	EXPECT_EQ(Scan(next, Roots("data")), 1u);
	EXPECT_EQ(next.GetArchiveDataByArchive("dir.qdd").GetNameVersioned(), "Dir 2");
}

/// A solid archive whose files are expensive to read except where listed.
class CSolidFake : public IArchive {
public:
	CSolidFake(std::vector<std::string> names, std::vector<std::string> cheap)
	    : IArchive("fake.qd7"), names(std::move(names)), cheap(std::move(cheap))
	{
	}
	uint32_t GetType() const override { return ARCHIVE_TYPE_QD7; }
	bool IsOpen() override { return true; }
	uint32_t NumFiles() const override { return static_cast<uint32_t>(names.size()); }
	// Reading fails for every file, so the check has to reach its verdict from names and costs
	// alone.
	bool GetFile(uint32_t, std::vector<uint8_t>&) override { return false; }
	const std::string& FileName(uint32_t fid) const override { return names[fid]; }
	int32_t FileSize(uint32_t) const override { return 1; }
	SFileInfo FileInfo(uint32_t fid) const override { return {names[fid], names[fid], 1, 1}; }
	// Names are compared exactly, including case, so an entry in the cheap list must be spelled as
	// in the list of names. All files not listed there are expensive.
	bool HasLowReadingCost(uint32_t fid) const override
	{
		return std::find(cheap.begin(), cheap.end(), names[fid]) != cheap.end();
	}
	bool CheckForSolid() const override { return true; }

private:
	std::vector<std::string> names;
	std::vector<std::string> cheap;
};

TEST(ArchiveScanCompression, ExpensiveInfoFilesOfSolidArchives)
{
	struct SCase {
		std::vector<std::string> names;
		std::vector<std::string> cheap;
		bool ok;
		const char* error;
		const char* warning;
	};
	// An expensive primary file fails the check, whatever other files cost. An expensive secondary
	// file only causes a warning, and the check still passes. In the last case everything is
	// expensive, but a modinfo.lua in a subdirectory is no meta-file, so there is nothing to
	// complain about.
	const std::vector<SCase> cases = {
	    {{"big.bin", "ModInfo.lua"},
	     {"big.bin"},
	     false,
	     "before: reading primary meta-file ModInfo.lua too expensive; please repack this archive with non-solid "
	     "compression",
	     nullptr},
	    {{"GameData/defs.lua", "modinfo.lua"},
	     {"modinfo.lua"},
	     true,
	     "before: ",
	     "Archive fake.qd7: reading secondary meta-file GameData/defs.lua too expensive"},
	    {{"sub/modinfo.lua", "big.bin"}, {}, true, "before: ", nullptr},
	};
	for (const SCase& c : cases) {
		CLogCapture log;
		CSolidFake fake(c.names, c.cheap);
		// The text set beforehand shows that an error is appended to the string, and that the
		// string stays untouched on success.
		std::string error = "before: ";
		EXPECT_EQ(CArchiveScanner::CheckCompression(&fake, "fake.qd7", error), c.ok);
		EXPECT_EQ(error, c.error);
		// A null warning means that the log is not examined for this case.
		if (c.warning != nullptr) {
			EXPECT_NE(log.AllText().find(c.warning), std::string::npos) << log.AllText();
		}
	}
	// The class is 1 for a primary info file at the root, 2 for a secondary file and 0 for
	// anything else. Case does not matter, but the directory does: the same file name below maps/
	// is no meta-file.
	EXPECT_EQ(CArchiveScanner::GetMetaFileClass("MapInfo.lua"), 1);
	EXPECT_EQ(CArchiveScanner::GetMetaFileClass("maps/mapinfo.lua"), 0);
	EXPECT_EQ(CArchiveScanner::GetMetaFileClass("Units/tank.lua"), 2);
}

// ---------------------------------------------------------------------------
// Building a record from an info table

ArchiveData FromLua(const std::string& text, bool fromCache = false)
{
	const std::unique_ptr<ILuaDataReader> reader = LuaDataReader::FromText(text, "");
	EXPECT_NE(reader, nullptr);
	EXPECT_TRUE(reader->Execute()) << reader->GetErrorLog();
	// The reader and its table are destroyed on return, so the record must hold its own copies of
	// the values.
	return ArchiveData(*reader->GetRoot(), fromCache);
}

TEST(ArchiveDataFromTable, TypedItemsListsAndVersionSuffix)
{
	struct SCase {
		const char* lua;
		const char* key;
		const char* expected;
	};
	// The version is appended unless the name already contains it: "Foo" becomes "Foo 1.2", while
	// "Foo1" with version "1" stays as it is. The pure name keeps the text given. The mod type is
	// an integer, so the string '3' converts and true gives 0. Other values keep the type they
	// have in Lua, so the number 1 reads as "1.000000" and true as "1". Keys are found in any
	// case, and tables and functions are left out.
	const std::vector<SCase> cases = {
	    {"return { name = 'Foo', version = '1.2' }", "name", "Foo 1.2"},
	    {"return { name = 'Foo', version = '1.2' }", "name_pure", "Foo"},
	    {"return { name = 'Foo 1.2', version = '1.2' }", "name", "Foo 1.2"},
	    {"return { name = 'Foo 1.2', version = '1.2' }", "name_pure", "Foo 1.2"},
	    {"return { name = 'Foo1', version = '1' }", "name", "Foo1"},
	    {"return { modtype = '3' }", "modtype", "3"},
	    {"return { modtype = true }", "modtype", "0"},
	    {"return { onlyLocal = 1 }", "onlylocal", "1.000000"},
	    {"return { onlyLocal = true }", "onlyLocal", "1"},
	    {"return { sub = { 1 }, f = print }", "sub", ""},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.lua);
		EXPECT_EQ(FromLua(c.lua).GetInfoValueString(c.key), c.expected);
	}

	// Reading a list stops at the first gap: index 3 is missing, so 'd' at index 4 is not taken.
	const ArchiveData lists = FromLua("return { depend = { 'a', 'b', [4] = 'd' }, replace = { 'x.qdz' } }");
	EXPECT_EQ(lists.GetDependencies(), (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(lists.GetReplaces(), std::vector<std::string>{"x.qdz"});
	// Lists are kept apart from the info items, so the key finds nothing there.
	EXPECT_EQ(lists.GetInfoItem("depend"), nullptr);

	// the cache stores the suffixed name; rebuilding it adds nothing and says nothing
	CLogCapture log;
	const ArchiveData cached = FromLua("return { name = 'Foo 1.2', name_pure = 'Foo', version = '1.2' }", true);
	EXPECT_EQ(cached.GetNameVersioned(), "Foo 1.2");
	EXPECT_EQ(cached.GetName(), "Foo");
	// A cached name normally contains its version, so a message about that would come back at
	// every start.
	EXPECT_EQ(log.AllText().find("included in name"), std::string::npos);

	std::string error;
	EXPECT_FALSE(FromLua("return { modtype = 1 }").IsValid(error));
	EXPECT_EQ(error, "Missing required tag \"name\".");
	// The string still holds the first message when it is passed in again. The exact match below
	// shows that IsValid replaces the text, whereas CheckCompression appends to it.
	EXPECT_FALSE(FromLua("return { name = 'x' }").IsValid(error));
	EXPECT_EQ(error, "Missing required tag \"modtype\".");
}
} // namespace
