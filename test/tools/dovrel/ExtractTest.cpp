// Unpacking zip and 7z archives and downloaded engines: the reader chosen by
// name, names that would climb out of the target, existing files and the
// recorded permission bits.
#include "DovrelTestUtil.h"
#include "FileSystem/FileSystem.h"
#include "TestOracle.h"
#include "TestProcess.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
// One entry for WriteZip. The mode may also hold file type bits, as in 0120777 for a symbolic
// link, whose content is then the link's target.
struct SZipEntry {
	std::string name;
	std::string content;
	/// Unix permission bits recorded by a Unix archiver; 0 records none.
	unsigned mode = 0;
};

/// A zip written the way an archiver on a Unix host writes it (or, without modes, on another).
std::string WriteZip(const std::string& path, const std::vector<SZipEntry>& entries)
{
	zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
	for (const SZipEntry& e : entries) {
		zip_fileinfo info{};
		// a mode without a file type is a regular file's
		const unsigned typed = (e.mode & 0170000u) != 0 ? e.mode : (0100000u | e.mode);
		// Unix archivers keep the mode in the upper 16 bits of the external attributes: 0755 is
		// stored as 0100755 << 16.
		info.external_fa = static_cast<uLong>(e.mode != 0 ? typed << 16 : 0);
		// The high byte names the host system, 3 for Unix, and the low byte the zip version, 20
		// for 2.0. A reader can tell by the host whether the mode bits mean anything.
		const uLong madeBy = e.mode != 0 ? (3u << 8) | 20u : 20u;
		// Negative window bits select raw deflate, since zip entries carry no zlib header.
		zipOpenNewFileInZip4(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0, -MAX_WBITS,
		                     8, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0);
		zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size()));
		zipCloseFileInZip(zip);
	}
	zipClose(zip, nullptr);
	return path;
}

unsigned ModeOf(const std::string& path)
{
	// The zeroed struct makes a missing file read as mode 0. The mask drops the set-user-id bit,
	// so a test about that bit must look at the mode itself.
	struct stat info {};
	stat(path.c_str(), &info);
	return info.st_mode & 0777u;
}

// Points the file system singleton at a data folder below the temporary directory, where
// extractEngine puts its results. The destructor's body shuts the singleton down while that
// directory still exists, because members are destroyed afterwards.
class DownloaderExtract : public testing::Test {
protected:
	DownloaderExtract()
	{
		CStdCapture quiet;
		fs()->setWritePath(dir.Path("data"));
	}
	~DownloaderExtract() override { CFileSystem::Shutdown(); }
	static CFileSystem* fs() { return CFileSystem::GetInstance(); }

	CTempDir dir;
};

/// Runs with the working directory changed, for archive names without a folder.
class CWorkingDir {
public:
	// The old directory is saved before the change and restored at scope end, also when an
	// assertion returns early. The working directory belongs to the whole process, so other
	// threads would see the change.
	explicit CWorkingDir(const std::string& path) : saved(std::filesystem::current_path())
	{
		std::filesystem::current_path(path);
	}
	~CWorkingDir() { std::filesystem::current_path(saved); }

private:
	std::filesystem::path saved;
};
} // namespace

TEST_F(DownloaderExtract, WritesEveryEntryAndSkipsExistingOnes)
{
	// The entries cover a program in a subfolder, an empty file without a mode, an absolute name
	// that must land below the target, and a private file.
	const std::string archive = WriteZip(dir.Path("a.zip"), {{"bin/tool", "#!/bin/sh\n", 0755},
	                                                         {"empty", ""},
	                                                         {"/rooted", "stays inside"},
	                                                         {"doc/readme.txt", "text", 0600}});
	{
		CStdCapture quiet;
		// The target has a trailing slash here and none in the calls below; both forms must lead
		// to the same folder.
		ASSERT_TRUE(fs()->extract(archive, dir.Path("e/"), false));
	}
	EXPECT_EQ(ListFiles(dir.Path("e")), (std::vector<std::string>{"bin/tool", "doc/readme.txt", "empty", "rooted"}));
	EXPECT_EQ(ReadFileText(dir.Path("e/bin/tool")), "#!/bin/sh\n");
	EXPECT_EQ(ModeOf(dir.Path("e/bin/tool")), 0755u) << "programs stay executable";
	EXPECT_EQ(ModeOf(dir.Path("e/doc/readme.txt")), 0600u);
	EXPECT_EQ(ModeOf(dir.Path("e/empty")), 0644u) << "no recorded mode";
	EXPECT_EQ(ReadFileText(dir.Path("e/empty")), "");

	// Different content shows whether a later run keeps the file or replaces it. Without
	// overwriting, the existing file is reported and skipped, and the run still succeeds.
	WriteFileText(dir.Path("e/bin/tool"), "local change");
	{
		CStdCapture capture;
		EXPECT_TRUE(fs()->extract(archive, dir.Path("e"), false));
		EXPECT_NE(capture.Out().find("File already exists: " + dir.Path("e/bin/tool")), std::string::npos)
		    << capture.Out();
	}
	EXPECT_EQ(ReadFileText(dir.Path("e/bin/tool")), "local change");
	CStdCapture quiet;
	EXPECT_TRUE(fs()->extract(archive, dir.Path("e"), true));
	EXPECT_EQ(ReadFileText(dir.Path("e/bin/tool")), "#!/bin/sh\n");
}

TEST_F(DownloaderExtract, NamesThatClimbOutAreRefused)
{
	for (const std::string name : {"../x", "a/../../x", ".."}) {
		SCOPED_TRACE(name);
		// A fresh folder each round makes sure that "first" and any escaped file come from this
		// round.
		std::filesystem::remove_all(dir.Path("t"));
		std::filesystem::create_directories(dir.Path("t"));
		// The good entry comes first to show that extraction runs in archive order and keeps what
		// it wrote before the refusal.
		const std::string archive = WriteZip(dir.Path("t/bad.zip"), {{"first", "1"}, {name, "escaped"}});
		CStdCapture capture;
		// The target lies two levels below t, so an escape stays inside the temporary directory.
		// From t/e/f, both "../x" and "a/../../x" would reach t/e/x.
		EXPECT_FALSE(fs()->extract(archive, dir.Path("t/e/f"), false));
		EXPECT_NE(capture.Err().find("Error extracting " + name + " from " + archive), std::string::npos)
		    << capture.Err();
		EXPECT_FALSE(CFileSystem::fileExists(dir.Path("t/e/x")));
		EXPECT_FALSE(CFileSystem::fileExists(dir.Path("t/x")));
		EXPECT_TRUE(CFileSystem::fileExists(dir.Path("t/e/f/first"))) << "earlier entries stay";
	}
	CStdCapture quiet;
	// Only a whole path component of two dots climbs; "a..b" and "..c" are ordinary names.
	const std::string archive = WriteZip(dir.Path("ok.zip"), {{"a..b/..c", "dots inside names are fine"}});
	EXPECT_TRUE(fs()->extract(archive, dir.Path("ok"), false));
	EXPECT_TRUE(CFileSystem::fileExists(dir.Path("ok/a..b/..c")));
}

TEST_F(DownloaderExtract, ReaderIsChosenByName)
{
	TARNEL_REQUIRE_ORACLES("7zz");
	dir.Write("src/bin/engine", "ELF");
	chmod(dir.Path("src/bin/engine").c_str(), 0755);
	// Packing from inside src stores the names relative to it, so the program unpacks as
	// bin/engine.
	ASSERT_EQ(RunCommand(dir.Path("src"), "7zz a -bd -y -t7z ../engine.7z .").exitCode, 0);
	// The copies hold the same bytes as engine.7z, so any difference in the outcome comes from the
	// name alone.
	std::filesystem::copy_file(dir.Path("engine.7z"), dir.Path("a.7z"));
	std::filesystem::copy_file(dir.Path("engine.7z"), dir.Path("engine.7Z"));

	// Bare names without a folder are passed from here on, so the current directory must hold the
	// archives.
	CWorkingDir here(dir.Path());
	{
		CStdCapture quiet;
		ASSERT_TRUE(fs()->extract("engine.7z", dir.Path("seven"), false));
	}
	EXPECT_EQ(ReadFileText(dir.Path("seven/bin/engine")), "ELF");
	EXPECT_EQ(ModeOf(dir.Path("seven/bin/engine")), 0755u);
	for (const std::string name : {"a.7z", "engine.7Z", "missing.zip"}) {
		SCOPED_TRACE(name);
		CStdCapture capture;
		EXPECT_FALSE(fs()->extract(name, dir.Path("zip"), false)) << "read as zip, which finds nothing";
		EXPECT_NE(capture.Out().find("Empty archive:  " + name), std::string::npos) << capture.Out();
	}
}

TEST_F(DownloaderExtract, AFailedEngineLeavesNothingOfItsAttempt)
{
	// The settings file comes first, so it is written before the bad entry stops the run.
	const std::string archive = WriteZip(dir.Path("broken.zip"),
	                                     {{"tarnelsettings.cfg", "x=1"}, {"bin/quenor", "ELF"}, {"../out", "escaped"}});
	const std::string engine = dir.Path("data/engine/linux64/2.0");
	{
		CStdCapture capture;
		EXPECT_FALSE(fs()->extractEngine(archive, "2.0", "linux64"));
		EXPECT_NE(capture.Err().find("Error extracting ../out"), std::string::npos) << capture.Err();
	}
	EXPECT_FALSE(std::filesystem::exists(engine)) << "a folder this attempt made goes with it";

	// Into a folder that was there before: only what this attempt wrote goes.
	std::filesystem::create_directories(engine);
	// This file stands for an installation made earlier: the failed attempt must remove its own
	// files without clearing the folder.
	WriteFileText(engine + "/kept.txt", "from before");
	{
		CStdCapture quiet;
		EXPECT_FALSE(fs()->extractEngine(archive, "2.0", "linux64"));
	}
	EXPECT_EQ(ListFiles(engine), std::vector<std::string>{"kept.txt"});
	// From the version folder, "../out" would have landed here, next to it.
	EXPECT_FALSE(std::filesystem::exists(dir.Path("data/engine/linux64/out")));
}

TEST_F(DownloaderExtract, EngineGoesToItsVersionFolderWithoutSettings)
{
	const std::string archive =
	    WriteZip(dir.Path("engine.zip"), {{"quenor", "ELF", 0755}, {"tarnelsettings.cfg", "x=1"}});
	{
		CStdCapture quiet;
		// The slash and the colon in the version become underscores, so "1/2:3" is one folder
		// named 1_2_3 and not a nested path.
		ASSERT_TRUE(fs()->extractEngine(archive, "1/2:3", "linux64"));
	}
	const std::string engine = dir.Path("data/engine/linux64/1_2_3");
	EXPECT_EQ(ListFiles(engine), std::vector<std::string>{"quenor"});
	EXPECT_EQ(ModeOf(engine + "/quenor"), 0755u);
	EXPECT_TRUE(CFileSystem::fileExists(archive)) << "the archive itself stays";

	// These versions name no folder of their own: they would lead to linux64 itself or its parent.
	// Each must be refused, and the listing below shows that nothing was added.
	for (const std::string version : {".", "..", ""}) {
		SCOPED_TRACE(version);
		CStdCapture capture;
		EXPECT_FALSE(fs()->extractEngine(archive, version, "linux64"));
	}
	EXPECT_EQ(ListFiles(dir.Path("data/engine")), std::vector<std::string>{"linux64/1_2_3/quenor"});
}

// What an archive records is a stranger's: no file comes out writable by others or set to run
// as its owner, a link entry is not unpacked at all, and an engine keeps none of the settings
// files of the names the engine reads, in whichever folder.
TEST_F(DownloaderExtract, StrangersModesLinksAndSettingsFilesAreNotTaken)
{
	// Write permission for group and others is removed, so 0777 becomes 0755 and 0664 becomes
	// 0644, and 04755 loses its set-user-id bit. 0600 is already strict and stays. The settings
	// names are matched in subfolders too, and "TarnelRC-1" shows that letter case and a suffix do
	// not help.
	const struct {
		const char* name;
		unsigned mode;
		unsigned expected; // 0: not extracted
	} cases[] = {
	    {"world", 0777, 0755},   {"group", 0664, 0644},       {"setuid", 04755, 0755},
	    {"private", 0600, 0600}, {"link", 0120777, 0},        {"sub/tarnelsettings.cfg", 0644, 0},
	    {"tarnelrc", 0644, 0},   {"sub/TarnelRC-1", 0644, 0}, {"tarnelsettings.cfg", 0666, 0},
	};
	std::vector<SZipEntry> entries;
	// All entries share one content. For the link entry it is the target, an existing file outside
	// the engine folder.
	for (const auto& c : cases)
		entries.push_back({c.name, std::string("/etc/passwd"), c.mode});
	const std::string archive = WriteZip(dir.Path("engine.zip"), entries);
	{
		CStdCapture quiet;
		ASSERT_TRUE(fs()->extractEngine(archive, "2", "linux64"));
	}
	const std::string engine = dir.Path("data/engine/linux64/2/");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		struct stat info {};
		// lstat looks at the entry itself. stat would follow a link to its target, and a link
		// would then pass for a regular file.
		const bool exists = lstat((engine + c.name).c_str(), &info) == 0;
		EXPECT_EQ(exists, c.expected != 0);
		if (exists && c.expected != 0) {
			EXPECT_TRUE(S_ISREG(info.st_mode));
			// The wider mask includes the set-user-id, set-group-id and sticky bits, which ModeOf
			// leaves out.
			EXPECT_EQ(info.st_mode & 07777u, c.expected);
		}
	}
}
