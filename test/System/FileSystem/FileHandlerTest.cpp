/*
 * Checks reading, seeking, listing and existence queries of the file handler, which tries the
 * places named by a mode string from left to right. The letter r stands for the data directories,
 * p for the start-up directory, and the others lead to sections of the archive file system. The
 * fixture stores some names in several places with different contents, so the text read shows
 * which place answered. The archive file system is a global object, set up before each test and
 * freed after it.
 */
#include "System/FileSystem/FileHandler.h"

#include "System/FileSystem/GZFileHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "System/Platform/Misc.h"
#include "TestFifo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace {
// Each digit equals its own offset, so what is read shows where the position was.
const std::string TenBytes = "0123456789";
// The length is given because the NUL would otherwise end the string. The second text, "cd", has
// no terminator and ends with the file.
const std::string TwoStrings = std::string("ab\0cd", 5);

/// A data directory and a global VFS with a game and a map that share some paths.
class FileHandlerTest : public CVFSTestBase {
protected:
	// The archives have to be written before AddArchive asks for them by name. "units/shared.lua"
	// is in both, with "game" or "map" as its content.
	FileHandlerTest()
	{
		dataDirs.Write(0, "both.txt", "raw");
		dataDirs.Write(0, "units/raw.lua", "raw unit");
		dataDirs.Write(0, "strings.bin", TwoStrings);
		dataDirs.Write(0, "ten.bin", TenBytes);

		AddDirArchive({"game.qdd", "Game 1", 1, {}}, {{"both.txt", "archive"},
		                                              {"units/tank.lua", "tank"},
		                                              {"units/shared.lua", "game"},
		                                              {"units/sub/deep.lua", "deep"},
		                                              {"strings.bin", TwoStrings},
		                                              {"ten.bin", TenBytes}});
		AddDirArchive({"map.qdd", "Map 1", 3, {}}, {{"units/shared.lua", "map"}, {"maps/only.qmf", "map"}});

		CVFSHandler* vfs = new CVFSHandler();
		// From here on the global instance refers to this object; the destructor of the fixture
		// frees it.
		CVFSHandler::SetGlobalInstance(vfs);
		vfs->AddArchive("Game 1", false);
		vfs->AddArchive("Map 1", false);
	}
	// One test frees the instance itself, so this call also has to work when there is none left.
	~FileHandlerTest() override { CVFSHandler::FreeGlobalInstance(); }

	// Returns a marker text when loading fails, so a missing file differs from an empty one.
	static std::string ReadAll(CFileHandler& fh)
	{
		std::string data;
		if (!fh.LoadStringData(data))
			return "<none>";
		return data;
	}

	CScopedDataDirs dataDirs{1};
};
} // namespace

// The load code describes the archive attempt, not the overall result: 1 is loaded, -1 is not
// found in the sections tried, -3 means that no archive letter was tried. So "rMmeb" finds the raw
// file and still reports -3, while "rM" on a missing file passes r, tries M and reports -1.
TEST_F(FileHandlerTest, FirstPlaceInTheModeStringWins)
{
	const struct {
		const char* path;
		const char* modes;
		const char* expected;
		int loadCode;
		const char* why;
	} cases[] = {
	    {"both.txt", "rMmeb", "raw", -3, "data directories first; no VFS letter tried"},
	    {"both.txt", "Mmebr", "archive", 1, "archives first"},
	    {"maps/only.qmf", "M", "<none>", -1, "only the map section has it"},
	    {"maps/only.qmf", "Mm", "map", 1, "then the map section"},
	    {"Units/Tank.lua", "M", "tank", 1, "capitals find the lower-case entry"},
	    {"units/shared.lua", "mM", "map", 1, "letters are case-sensitive"},
	    {"both.txt", "xyzM", "archive", 1, "unknown letters are skipped"},
	    {"both.txt", "", "<none>", -3, "empty mode string"},
	    {"missing.txt", "rM", "<none>", -1, "nowhere"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CFileHandler fh(c.path, c.modes);
		EXPECT_EQ(ReadAll(fh), c.expected);
		EXPECT_EQ(fh.GetLoadCode(), c.loadCode);
		// The marker text stands for a file that must not be found.
		EXPECT_EQ(fh.FileExists(), std::string(c.expected) != "<none>");
	}
}

// Adds the other two codes: 0 for a file that is listed but cannot be read, -2 when there is no
// archive file system at all.
TEST_F(FileHandlerTest, LoadCodeTellsWhyTheArchiveGaveNothing)
{
	// Mapped while the file existed; the directory archive can no longer read it.
	std::filesystem::remove(ArchiveDir() + "game.qdd/units/tank.lua");
	CFileHandler unreadable("units/tank.lua", "M");
	EXPECT_FALSE(unreadable.FileExists());
	EXPECT_EQ(unreadable.GetLoadCode(), 0);

	CVFSHandler::FreeGlobalInstance();
	CFileHandler noVFS("both.txt", "M");
	EXPECT_EQ(noVFS.GetLoadCode(), -2);
	// The raw file is found after the archive attempt failed, yet the code keeps the -2 of that
	// attempt. A code below 1 thus does not mean that the handler has no file.
	CFileHandler noVFSThenRaw("both.txt", "Mr");
	EXPECT_EQ(ReadAll(noVFSThenRaw), "raw");
	EXPECT_EQ(noVFSThenRaw.GetLoadCode(), -2);
	EXPECT_FALSE(CFileHandler::FileExists("both.txt", "M"));
	EXPECT_EQ(CFileHandler::DirList("units", "*", "M"), std::vector<std::string>());
}

TEST_F(FileHandlerTest, RawAndWorkingDirectoryPlacesRefuseEscapingPaths)
{
	// Records the current directory as the start-up directory, which p and GetOrigCWD refer to.
	Platform::SetOrigCWD();
	// The process id keeps test runs that share a directory from using the same file.
	const std::string pwdName = "tarnel-filehandler-" + std::to_string(getpid()) + ".txt";
	const std::string pwdFile = Platform::GetOrigCWD() + pwdName;
	// The start-up directory is not a temporary tree; the file is removed at the end.
	std::ofstream(pwdFile) << "pwd";
	const std::string absolute = dataDirs.Dir(0) + "ten.bin";

	const struct {
		std::string path;
		const char* modes;
		bool found;
		const char* why;
	} cases[] = {
	    {pwdName, "p", true, "relative path in the start-up directory"},
	    {absolute, "p", false, "p refuses an absolute path"},
	    {"units/../" + pwdName, "p", false, "p refuses .."},
	    {absolute, "r", true, "r takes an absolute path unchanged"},
	    {"units/../both.txt", "r", false, "r refuses .."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CFileHandler fh(c.path, c.modes);
		EXPECT_EQ(fh.FileExists(), c.found);
		// The static query has to agree with opening the file, for found and refused paths alike.
		EXPECT_EQ(CFileHandler::FileExists(c.path, c.modes), c.found);
	}
	// Asked before the file is removed, while p can still find it.
	EXPECT_EQ(CFileHandler::GetFileAbsolutePath(pwdName, "p"), pwdFile);
	std::filesystem::remove(pwdFile);
}

TEST_F(FileHandlerTest, RawReadsRefuseLinksLeadingOutOfTheDataDirectories)
{
	const CTempDir outside;
	outside.Write("secret.txt", "outside");
	CScopedDataDirs second(1);
	second.Write(0, "other.txt", "second data dir");
	// Lists both directories together. With only the first one listed, the target of "across.txt"
	// would count as outside.
	CScopedDataDirs::Install(dataDirs.Dir(0) + ":" + second.Dir(0));
	namespace fs = std::filesystem;
	fs::create_symlink(outside.Path("secret.txt"), dataDirs.Dir(0) + "leak.txt");
	fs::create_directory_symlink(outside.Dir(), dataDirs.Dir(0) + "leakdir");
	fs::create_symlink(dataDirs.Dir(0) + "ten.bin", dataDirs.Dir(0) + "inner.bin");
	fs::create_symlink(second.Dir(0) + "other.txt", dataDirs.Dir(0) + "across.txt");

	const struct {
		const char* path;
		// Null when the read must be refused.
		const char* content;
		const char* why;
	} cases[] = {
	    {"leak.txt", nullptr, "a file link to outside"},
	    {"leakdir/secret.txt", nullptr, "a file below a directory link to outside"},
	    {"inner.bin", "0123456789", "a link within the data directory"},
	    {"across.txt", "second data dir", "a link into another data directory"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CFileHandler raw(c.path, "r");
		// The files are not compressed; the gzip handler has to return their bytes as they are.
		CGZFileHandler gz(c.path, "r");
		EXPECT_EQ(ReadAll(raw), c.content != nullptr ? c.content : "<none>");
		EXPECT_EQ(ReadAll(gz), c.content != nullptr ? c.content : "<none>") << "gzip reads take the same road";
	}
}

// Opening a pipe for reading normally blocks until someone opens it for writing, so one pipe in a
// data directory could hang the program. With "Mr" the archives do not have the name and the raw
// place meets the pipe second.
TEST_F(FileHandlerTest, AFifoIsNeitherWaitedForNorOpened)
{
	const struct {
		const char* name;
		const char* modes;
		bool gzip;
	} cases[] = {{"pipe.bin", "r", false}, {"pipe.bin", "Mr", false}, {"pipe.gz", "r", true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name + std::string(" ") + c.modes);
		const std::string fifo = dataDirs.Dir(0) + c.name;
		// Two cases use "pipe.bin", and the pipe from the first one is still there.
		if (!std::filesystem::exists(fifo))
			MakeFifo(fifo);
		ExpectNoWaitOnFifo(fifo, [&] {
			EXPECT_FALSE(c.gzip ? CGZFileHandler(c.name, c.modes).FileExists()
			                    : CFileHandler(c.name, c.modes).FileExists());
		});
	}
}

// The result is the length without the terminator, but the position moves past it: reading "ab"
// returns 2 and leaves the position at 3. "cd" ends at the end of the file and still gets a
// terminator in the buffer.
TEST_F(FileHandlerTest, ReadStringStopsAfterTheTerminatorAndAlwaysTerminates)
{
	for (const char* modes : {"M", "r"}) {
		SCOPED_TRACE(modes);
		CFileHandler fh("strings.bin", modes);
		char text[10] = "xxxxxxxxx";
		EXPECT_EQ(fh.ReadString(text, 10), 2);
		EXPECT_STREQ(text, "ab");
		EXPECT_EQ(fh.GetPos(), 3);
		EXPECT_EQ(fh.ReadString(text, 10), 2);
		EXPECT_STREQ(text, "cd");
		// With no room at all nothing may be written, not even a terminator.
		EXPECT_EQ(fh.ReadString(text, 0), 0);

		// A string that fills the buffer gives way to the terminator and goes on at the next read.
		std::strcpy(text, "xxx");
		fh.Seek(0);
		// A buffer of 2 holds one character and the terminator, so "a" is returned and the
		// position is 1, not 2; "b" must not be lost.
		EXPECT_EQ(fh.ReadString(text, 2), 1);
		EXPECT_STREQ(text, "a");
		EXPECT_EQ(fh.GetPos(), 1);
		// Now "b" and the terminator in the file fit exactly, so both are consumed and the
		// position jumps from 1 to 3.
		EXPECT_EQ(fh.ReadString(text, 2), 1);
		EXPECT_STREQ(text, "b");
		EXPECT_EQ(fh.GetPos(), 3);
		// Only the terminator fits, so the buffer becomes empty and the position stays.
		EXPECT_EQ(fh.ReadString(text, 1), 0);
		EXPECT_STREQ(text, "");
		EXPECT_EQ(fh.GetPos(), 3);
	}
}

// The position is held between 0 and the file size. From the end, -4 gives 10 - 4 = 6, after which
// a read returns the 4 bytes "6789".
TEST_F(FileHandlerTest, SeekStaysInsideTheFileAndReadCopiesOnlyItsBytes)
{
	constexpr int64_t Huge = std::numeric_limits<int64_t>::max();
	const struct {
		int64_t offset;
		std::ios_base::seekdir dir;
		int64_t pos;
		const char* why;
	} cases[] = {
	    {-4, std::ios_base::end, 6, "from the end"},
	    {3, std::ios_base::beg, 3, "from the start"},
	    {-100, std::ios_base::beg, 0, "before the start"},
	    {100, std::ios_base::end, 10, "past the end"},
	    {Huge, std::ios_base::cur, 10, "offset that would overflow"},
	    {-Huge - 1, std::ios_base::end, 0, "most negative offset"},
	};
	for (const char* modes : {"M", "r"}) {
		for (const auto& c : cases) {
			SCOPED_TRACE(std::string(modes) + ": " + c.why);
			CFileHandler fh("ten.bin", modes);
			// Moves off the start first, so seeking from the current position differs from seeking
			// from the beginning: 2 plus the largest offset exceeds the 64-bit range and has to
			// end at 10.
			fh.Seek(2);
			fh.Seek(c.offset, c.dir);
			EXPECT_EQ(fh.GetPos(), c.pos);

			char out[16] = {};
			// Asks for far more than the buffer holds. This works only because the count is cut to
			// the bytes left in the file, at most 10 of the 16.
			const int64_t n = fh.Read(out, Huge);
			EXPECT_EQ(n, 10 - c.pos);
			EXPECT_EQ(std::string(out, static_cast<size_t>(n)), TenBytes.substr(static_cast<size_t>(c.pos)));
			EXPECT_EQ(fh.Read(out, 4), 0);
		}
	}
}

// The end is reported as soon as the last byte has been read; unlike a standard stream, it does
// not take a further read that fails.
TEST_F(FileHandlerTest, EndIsReportedAfterTheLastByteAndCloseForgetsTheFile)
{
	for (const char* modes : {"M", "r"}) {
		SCOPED_TRACE(modes);
		CFileHandler fh("ten.bin", modes);
		EXPECT_EQ(fh.FileSize(), 10);
		EXPECT_FALSE(fh.Eof());
		char out[10];
		EXPECT_EQ(fh.Read(out, 10), 10);
		EXPECT_TRUE(fh.Eof());

		fh.Close();
		// After Close the handler answers like one that never had a file: size -1, the code for no
		// archive tried, and reads that give 0 bytes.
		EXPECT_EQ(fh.FileSize(), -1);
		EXPECT_EQ(fh.GetLoadCode(), -3);
		EXPECT_EQ(fh.Read(out, 4), 0);
		std::string data;
		EXPECT_FALSE(fh.LoadStringData(data));
	}
	// The extension comes without its dot and in lower case.
	EXPECT_EQ(CFileHandler("Units/Tank.LUA", "M").GetFileExt(), "lua");
}

TEST_F(FileHandlerTest, StaticQueriesWalkTheModeString)
{
	EXPECT_TRUE(CFileHandler::FileExists("maps/only.qmf", "Mm"));
	// Neither the game section nor the data directories hold the map's file, so the lower-case m
	// is needed to find it.
	EXPECT_FALSE(CFileHandler::FileExists("maps/only.qmf", "Mr"));
	// r has no copy of this file, so m answers next with the map; had M come first, the answer
	// would be the game.
	EXPECT_EQ(CFileHandler::GetArchiveContainingFile("units/shared.lua", "rmM"), "Map 1");
	EXPECT_EQ(CFileHandler::GetArchiveContainingFile("both.txt", "r"), "");
	EXPECT_EQ(CFileHandler::GetFileAbsolutePath("both.txt", "r"), dataDirs.Dir(0) + "both.txt");
	// The archive is a directory on disk, so its entry has a real path, and M comes before r.
	EXPECT_EQ(CFileHandler::GetFileAbsolutePath("both.txt", "Mr"), ArchiveDir() + "game.qdd/both.txt");
	EXPECT_EQ(CFileHandler::GetFileAbsolutePath("nothing.txt", "Mr"), "");
}

// Names from all places in the mode string are merged into one sorted list, so a name found twice
// appears once and the order of the letters does not show in the result.
TEST_F(FileHandlerTest, DirListIsSortedAndFreeOfDuplicates)
{
	using List = std::vector<std::string>;
	const struct {
		const char* path;
		const char* pattern;
		const char* modes;
		bool recursive;
		List expected;
		const char* why;
	} cases[] = {
	    {"units", "*.lua", "Mmeb", false, {"units/shared.lua", "units/tank.lua"}, "game and map list shared.lua once"},
	    {"units/", "*.LUA", "Mmeb", false, {"units/shared.lua", "units/tank.lua"}, "pattern ignores case"},
	    {"Units",
	     "",
	     "M",
	     true,
	     {"Units/shared.lua", "Units/sub/deep.lua", "Units/tank.lua"},
	     "caller's spelling kept"},
	    {"units", "t*", "rM", false, {"units/tank.lua"}, "pattern filters"},
	    {"units", "*", "rM", false, {"units/raw.lua", "units/shared.lua", "units/tank.lua"}, "raw files join"},
	    {"units", "*", "p", false, {}, "p lists nothing"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CFileHandler::DirList(c.path, c.pattern, c.modes, c.recursive), c.expected);
	}
	// "maps/" comes from the map and "units/" from the game. "units/sub/" is one level lower and
	// is missing because this call is not recursive.
	EXPECT_EQ(CFileHandler::SubDirs("", "*", "Mm", false), (List{"maps/", "units/"}));
	EXPECT_EQ(CFileHandler::SubDirs("units", "*", "M", true), (List{"units/sub/"}));
}

// The two functions split the first string by the letters of the second, keeping its order and its
// repeats. "rMmeb" with "Mb" gives "Mb" allowed and "rme" forbidden; "MMr" with "M" keeps both Ms.
TEST(FileHandler, AllowAndForbidModesKeepTheModeOrder)
{
	const struct {
		const char* modes;
		const char* letters;
		const char* allowed;
		const char* forbidden;
	} cases[] = {
	    {"rMmeb", "Mb", "Mb", "rme"}, {"rMmeb", "r", "r", "Mmeb"}, {"rMmeb", "", "", "rMmeb"},
	    {"MMr", "M", "MM", "r"},      {"", "rM", "", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.modes) + " / " + c.letters);
		EXPECT_EQ(CFileHandler::AllowModes(c.modes, c.letters), c.allowed);
		EXPECT_EQ(CFileHandler::ForbidModes(c.modes, c.letters), c.forbidden);
	}
}

// Lines that are blank or hold only a comment are skipped. A comment after text is cut at the
// slashes, which leaves the blank in front of them, as in "bind b stop ".
TEST_F(FileHandlerTest, LineParserReadsTheWholeFileOrNothing)
{
	dataDirs.Write(0, "keys.txt", "// bindings\nbind a move\n\nbind b stop // comment\n");
	CFileHandler file("keys.txt", "r");
	CSimpleParser parser(file);
	EXPECT_EQ(parser.GetCleanLine(), "bind a move");
	EXPECT_EQ(parser.GetCleanLine(), "bind b stop ");
	// An empty text marks the end, since empty lines are never returned.
	EXPECT_EQ(parser.GetCleanLine(), "");

	CFileHandler missing("missing.txt", "rM");
	// A handler that found no file gives a parser already at its end, so callers need no separate
	// check before reading lines.
	CSimpleParser empty(missing);
	EXPECT_TRUE(empty.Eof());
	EXPECT_EQ(empty.GetCleanLine(), "");
}
