// The zip reader and writer objects of the Save and Load call-ins, and the
// folder writer behind VFS.CompressFolder.
#include "LuaSynced/LuaZip.h"
#include "LuaHosting/LuaLibs.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/FileSystem/Archives/DirArchive.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
// A Lua chunk and the text EvalLua gives for it: the returned values joined by tabs, or "error: "
// and the message. An expected "\tnil" is thus an empty string followed by nil.
struct SZipCase {
	const char* code;
	const char* expected;
};

class LuaZipTest : public testing::Test {
protected:
	LuaZipTest()
	{
		LuaLibs::OpenSynced(L);
		lua_newtable(L);
		LuaZipFileReader::PushUnsynced(L);
		LuaZipFileWriter::PushUnsynced(L);
		lua_setglobal(L, "VFS");
	}

	/// Runs each snippet in turn on the same state; an expected "error: X" matches any error
	/// message that ends in X (Lua puts the position in front).
	void Run(std::initializer_list<SZipCase> cases)
	{
		for (const SZipCase& c : cases) {
			const std::string result = EvalLua(L, c.code);
			const std::string expected = c.expected;
			// Only two errors are compared loosely. substr(7) drops the seven characters of
			// "error: ", and the rest must end the actual message. When just one side is an error,
			// the exact comparison below fails and prints both.
			if (expected.starts_with("error: ") && result.starts_with("error: "))
				EXPECT_TRUE(result.ends_with(expected.substr(7))) << c.code << " gave " << result;
			else
				EXPECT_EQ(result, expected) << c.code;
		}
	}

	CEngineLuaState L;
	CTempDir dir;
};

/// Stores the object on top of the stack as the global `name`.
void SetGlobal(lua_State* L, const char* name)
{
	lua_setglobal(L, name);
}

/// The entry's data, or nothing when the zip or the entry cannot be read.
std::optional<std::string> ReadEntry(const std::string& zipPath, const std::string& entry)
{
	unzFile zip = unzOpen(zipPath.c_str());
	if (zip == nullptr)
		return std::nullopt;
	std::optional<std::string> data;
	// The 1 asks minizip for a case-sensitive name match. data is set only in this branch, so an
	// entry without bytes gives an empty string, while a missing one gives nothing.
	if (unzLocateFile(zip, entry.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
		std::string bytes;
		char buffer[256];
		for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0;)
			bytes.append(buffer, static_cast<size_t>(n));
		unzCloseCurrentFile(zip);
		data = bytes;
	}
	unzClose(zip);
	return data;
}
} // namespace

TEST_F(LuaZipTest, ReaderReadsTheOpenedFileLikeLuaFiles)
{
	dir.Write("save/six.bin", "abcdef");
	CDirArchive archive(dir.Path("save"));
	// The hook object leaves the reader on the stack for SetGlobal to take. It must outlive the
	// snippets, because the reader refuses use once the hook object is gone.
	const CLuaZipHookObject reader(L, &archive);
	SetGlobal(L, "zr");

	// The order matters, as each case goes on with the file the last one left. A failed open does
	// not leave the reader closed: it then reads like an empty file. With six bytes, read(4, 4)
	// gives "abcd" and the short rest "ef"; at the end read(0) turns from "" to nil, and read(-1)
	// takes all that is left.
	Run({
	    {"return zr:read(1)", "error: file in zip not open"},
	    {"return zr:open('missing.bin')", "false\topen failed"},
	    {"return zr:read('*a'), zr:read(1)", "\tnil"},
	    {"return zr:open('six.bin')", "true"},
	    {"return zr:read(0), zr:read(4, 4)", "\tabcd\tef"},
	    {"return zr:read(1)", "nil"},
	    {"return zr:read(0)", "nil"},
	    {"return zr:read('*a')", ""},
	    {"zr:close() return zr:read(1)", "error: file in zip not open"},
	    {"zr:open('six.bin') return zr:read(-1)", "abcdef"},
	});
	const SZipCase errors[] = {
	    {"return zr:read('*l')", "*l is not supported"},
	    {"return zr:read('*n')", "*n is not supported"},
	    {"return zr:read('*x')", "invalid format"},
	    {"return zr:read('a')", "invalid option"},
	    {"return zr:read()", "read() without arguments is not supported"},
	    {"return zr.read({}, 1)", "ZipFileReader expected, got table"},
	};
	// The last case above left six.bin open, so these calls fail on their arguments and not on a
	// closed file. The text may stand anywhere, since Lua puts its own words around argument
	// errors.
	for (const SZipCase& e : errors) {
		const std::string result = EvalLua(L, e.code);
		EXPECT_NE(result.find(e.expected), std::string::npos) << e.code << " gave " << result;
	}
}

TEST_F(LuaZipTest, WriterAppendsToTheEntryItOpened)
{
	const std::string path = dir.Path("save.zip");
	zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
	ASSERT_NE(zip, nullptr);
	{
		const CLuaZipHookObject writer(L, static_cast<void*>(zip));
		SetGlobal(L, "zw");
		// Each write continues where the last one stopped, and numbers are written as text, which
		// gives "1.5-two". select('#') counts results, so it tells a close that returns no value
		// from one that returns nil.
		Run({
		    {"return zw:write('x')", "error: file in zip not open"},
		    {"return zw:open('lua/data.txt')", "true"},
		    {"return zw:write()", "true"},
		    {"return zw:write(1.5, '-', 'two')", "true"},
		    {"return select('#', zw:close())", "0"},
		});
	}
	ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK) << "the writer leaves the archive to the save code";
	EXPECT_EQ(ReadEntry(path, "lua/data.txt"), "1.5-two");
}

TEST_F(LuaZipTest, ObjectsKeptPastTheirCallInRefuseUse)
{
	dir.Write("save/a.txt", "a");
	auto archive = std::make_unique<CDirArchive>(dir.Path("save"));
	const std::string path = dir.Path("save.zip");
	zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
	{
		const CLuaZipHookObject reader(L, archive.get());
		SetGlobal(L, "kept_reader");
		const CLuaZipHookObject writer(L, static_cast<void*>(zip));
		SetGlobal(L, "kept_writer");
		Run({{"return kept_reader:open('a.txt'), kept_writer:open('b.txt')", "true\ttrue"}});
	}
	// Both entries were still open when the hook objects went away. From here the zip handle and
	// the archive are gone too, so a Lua object that used its old pointer would touch freed memory
	// instead of raising the error.
	zipClose(zip, nullptr);
	archive.reset();

	Run({
	    {"return kept_reader:read(1)", "error: zip not open"},
	    {"return kept_reader:open('a.txt')", "error: zip not open"},
	    {"return kept_writer:write('late')", "error: zip not open"},
	    {"return kept_writer:open('c.txt')", "error: zip not open"},
	    {"kept_reader:close() kept_writer:close() return 1", "1"},
	});
}

TEST_F(LuaZipTest, FillersOnlyCreateTheMetatables)
{
	Run({{"return next(VFS)", "nil"}});
	lua_newtable(L);
	EXPECT_TRUE(LuaZipFileReader::PushSynced(L));
	EXPECT_TRUE(LuaZipFileWriter::PushSynced(L));
	EXPECT_EQ(lua_gettop(L), 1) << "the stack is left as it was";
	lua_pop(L, 1);
}

namespace {
class LuaZipFolderTest : public testing::Test {
protected:
	LuaZipFolderTest()
	{
		// d/a/b/f.txt and d/g.txt
		dataDirs.Write(0, "d/a/b/f.txt", "f");
		dataDirs.Write(0, "d/g.txt", "g");
		// Limits the writes of this Lua state to paths below z/, so the archives that must succeed
		// are named there.
		L.context.writeFolder = "z/";
	}

	/// The folder writer's message, or "" when it succeeded.
	std::string Zip(const std::string& folder, const std::string& zipPath, bool includeFolder)
	{
		lua_settop(L, 0);
		// ZipFolder reports by its result count: 0 is success, otherwise the message lies on top
		// of the stack.
		const int results = LuaZipFolder::ZipFolder(L, folder, zipPath, includeFolder, "r");
		return (results == 0) ? std::string() : lua_tostring(L, -1);
	}

	std::string ListEntries(const std::string& zipPath) const
	{
		// Prints one name per line in the archive's own order. The command runs in the data
		// directory, so zipPath is relative to it.
		return RunCommand(dataDirs.Dir(0), "unzip -Z1 '" + zipPath + "'").output;
	}

	CScopedDataDirs dataDirs{1};
	CEngineLuaState L;
};
} // namespace

TEST_F(LuaZipFolderTest, SubTreesComeBeforeTheDirectorysOwnFiles)
{
	TARNEL_REQUIRE_ORACLES("unzip");
	// With the folder included, names start with "d/", yet d gets no entry of its own; the
	// directories below it do.
	ASSERT_EQ(Zip("d", "z/with.qdz", true), "");
	EXPECT_EQ(ListEntries("z/with.qdz"), "d/a/\nd/a/b/\nd/a/b/f.txt\nd/g.txt\n");
	ASSERT_EQ(Zip("d/", "z/without.qdz", false), "");
	EXPECT_EQ(ListEntries("z/without.qdz"), "a/\na/b/\na/b/f.txt\ng.txt\n");
	EXPECT_EQ(ReadEntry(dataDirs.Dir(0) + "z/with.qdz", "d/a/b/f.txt"), "f");
	ASSERT_EQ(Zip("d/", "z/slash.qdz", true), "");
	EXPECT_EQ(ListEntries("z/slash.qdz"), "d/a/\nd/a/b/\nd/a/b/f.txt\nd/g.txt\n")
	    << "a trailing separator does not make the entry names absolute";
}

TEST_F(LuaZipFolderTest, EntriesCarryTheFilesModificationDates)
{
	// 2020-12-31 12:34:56 UTC
	const timespec times[2] = {{1609418096, 0}, {1609418096, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, (dataDirs.Dir(0) + "d/g.txt").c_str(), times, 0), 0);
	ASSERT_EQ(Zip("d", "z/dated.qdz", false), "");

	unzFile zip = unzOpen((dataDirs.Dir(0) + "z/dated.qdz").c_str());
	ASSERT_NE(zip, nullptr);
	ASSERT_EQ(unzLocateFile(zip, "g.txt", 1), UNZ_OK);
	unz_file_info info{};
	ASSERT_EQ(unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
	unzClose(zip);
	EXPECT_EQ(info.tmu_date.tm_year, 2020u);
	// minizip gives the full year here, unlike struct tm, but counts months from 0, so December is
	// stored as 11.
	EXPECT_EQ(info.tmu_date.tm_mon + 1, 12u);
	EXPECT_EQ(info.tmu_date.tm_mday, 31u);
	EXPECT_EQ(info.tmu_date.tm_hour, 12u);
	EXPECT_EQ(info.tmu_date.tm_min, 34u);
	EXPECT_EQ(info.tmu_date.tm_sec, 56u);
	EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED));
}

TEST_F(LuaZipFolderTest, PathsOutsideTheWritableDirectoryAreRefusedBeforeAnythingIsCreated)
{
	const std::string outside = dataDirs.Dir(0) + "d";
	const struct {
		std::string folder;
		std::string zipPath;
		std::string message;
	} cases[] = {
	    {outside, "out.qdz", "[ZipFolder] cannot zip \"" + outside + "\": outside writable data-directory"},
	    {"d/../../x", "out.qdz", "[ZipFolder] cannot zip \"../x\": outside writable data-directory"},
	    {"d", "../out.qdz", "[ZipFolder] cannot zip \"../out.qdz\": outside writable data-directory"},
	    {"d", dataDirs.Dir(0) + "out.qdz",
	     "[ZipFolder] cannot zip \"" + dataDirs.Dir(0) + "out.qdz\": outside writable data-directory"},
	    {"d", "out.qdz", "[ZipFolder] cannot zip to \"out.qdz\": Lua code of this handle writes only below \"z/\""},
	    {"d", "tarnelsettings.cfg",
	     "[ZipFolder] cannot zip to \"tarnelsettings.cfg\": Lua code of this handle writes only below \"z/\""},
	    {"d", "z/taken", "[ZipFolder] could not open zipfile \"z/taken\" for writing"},
	};
	// A directory that already has the zip's name passes the path checks and makes the opening
	// itself fail.
	dataDirs.MakeDir(0, "z/taken");
	// The first two cases name a zip path that the z/ rule would refuse as well, so their messages
	// show that the folder is checked first. "d/../../x" is reported as "../x": the path is
	// simplified before it is judged.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.folder + " -> " + c.zipPath);
		EXPECT_EQ(Zip(c.folder, c.zipPath, false), c.message);
		EXPECT_FALSE(std::filesystem::exists(dataDirs.Dir(0) + "out.qdz"));
		EXPECT_FALSE(std::filesystem::exists(dataDirs.Dir(0) + "tarnelsettings.cfg"));
	}
}

TEST_F(LuaZipFolderTest, AnEntryThatCannotBeReadFailsTheWholeArchive)
{
	// A dangling link is listed like a file but cannot be opened. Subtrees go first, so
	// d/a/b/f.txt comes before it and the failure arrives with the archive already begun.
	std::filesystem::create_symlink(dataDirs.Dir(0) + "nowhere", dataDirs.Dir(0) + "d/a/broken.txt");
	EXPECT_EQ(Zip("d", "z/broken.qdz", false),
	          "[ZipFolder] could not add \"d/a/broken.txt\" to zipfile \"z/broken.qdz\"");
	EXPECT_FALSE(std::filesystem::exists(dataDirs.Dir(0) + "z/broken.qdz"))
	    << "no archive that silently lacks a file is left behind";
}
