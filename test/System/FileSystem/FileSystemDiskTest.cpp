/*
 * Checks FileSystem calls against real files in a temporary directory: creating, touching,
 * removing, testing, sizing, dating, comparing and finding them. Tests prepare the disk mostly
 * through std::filesystem, call the function under test with root plus a relative name, then
 * inspect the outcome by return value and by looking at the disk again. GoogleTest builds a new
 * fixture for each test, so no files carry over from one to the next. The umask and the working
 * directory belong to the whole process, so the tests that change them put them back.
 */
#include "System/FileSystem/FileSystem.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
class FileSystemDisk : public testing::Test {
protected:
	// Paths are built as root + "name" with no separator in between, so this relies on Dir()
	// ending in one.
	void SetUp() override { root = tempDir.Dir(); }

	// Creates missing parents first and replaces the content of an existing file. Binary mode
	// keeps the bytes exactly as given, so sizes such as the 5 for "12345" can be checked.
	void Write(const std::string& rel, const std::string& content = "")
	{
		fs::create_directories(fs::path(root + rel).parent_path());
		std::ofstream(root + rel, std::ios::binary) << content;
	}
	// Reads the whole file. One that cannot be opened gives an empty string, because the stream
	// iterator is at its end at once.
	static std::string Read(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	static fs::perms Mode(const std::string& path) { return fs::status(path).permissions(); }

	CTempDir tempDir;
	std::string root;
};

// fs::perms is a scoped enumeration, so the octal value needs a cast. 0755 gives the owner
// everything and others read and search.
constexpr fs::perms Mode755 = static_cast<fs::perms>(0755);
} // namespace

TEST_F(FileSystemDisk, CreateDirectoryMakesParentsAndSetsMode)
{
	// Under mask 077 an ordinary mkdir with 0755 would end up as 0700. Finding 0755 below shows
	// that the mode does not depend on the caller's mask.
	const mode_t oldMask = umask(077);
	EXPECT_TRUE(FileSystem::CreateDirectory(root + "a/b/c"));
	// Put back before the checks, since the mask would also affect the directories and files made
	// further down.
	umask(oldMask);
	EXPECT_TRUE(FileSystem::DirExists(root + "a/b/c"));
	EXPECT_EQ(Mode(root + "a/b/c"), Mode755);

	fs::create_directory(root + "own");
	// Any mode other than 0755 serves here: had the call reset the mode, the comparison below
	// would see it.
	fs::permissions(root + "own", static_cast<fs::perms>(0700));
	EXPECT_TRUE(FileSystem::CreateDirectory(root + "own"));
	EXPECT_EQ(Mode(root + "own"), static_cast<fs::perms>(0700)) << "an existing directory keeps its mode";

	// Normalised, this path would be a plain "y" that could be created, so the refusal comes from
	// the .. in the text.
	EXPECT_FALSE(FileSystem::CreateDirectory(root + "x/../y"));
	EXPECT_FALSE(fs::exists(root + "x")) << "a path with .. never reaches the disk";

	// A regular file already holding the name does not count as an existing directory.
	Write("file");
	EXPECT_FALSE(FileSystem::CreateDirectory(root + "file"));
}

TEST_F(FileSystemDisk, MkDirCreatesOneLevelOnly)
{
	EXPECT_TRUE(FileSystem::MkDir(root + "one"));
	EXPECT_EQ(Mode(root + "one"), Mode755);
	// A directory that already exists counts as success, so callers need not test for it first.
	EXPECT_TRUE(FileSystem::MkDir(root + "one"));
	EXPECT_FALSE(FileSystem::MkDir(root + "missing/two"));
	// "one" exists by now, so the system itself could resolve this path; it is refused for its ..
	// alone.
	EXPECT_FALSE(FileSystem::MkDir(root + "one/../three"));
}

TEST_F(FileSystemDisk, TouchFileCreatesWithoutTruncating)
{
	EXPECT_TRUE(FileSystem::TouchFile(root + "new"));
	EXPECT_TRUE(FileSystem::FileExists(root + "new"));

	Write("kept", "content");
	EXPECT_TRUE(FileSystem::TouchFile(root + "kept"));
	EXPECT_EQ(Read(root + "kept"), "content");

	EXPECT_FALSE(FileSystem::TouchFile(root + "sub/../other"));
	// Missing parents are not created for the file.
	EXPECT_FALSE(FileSystem::TouchFile(root + "nodir/file"));

	// Neither waits for a peer nor touches a device.
	ASSERT_EQ(mkfifo((root + "fifo").c_str(), 0644), 0);
	EXPECT_FALSE(FileSystem::TouchFile(root + "fifo"));
	EXPECT_FALSE(FileSystem::TouchFile("/dev/null"));
}

TEST_F(FileSystemDisk, RemoveRefusesDotDotAndReportsMissing)
{
	Write("d/x");
	// The directory d exists, so this path names the real file. The check after it shows that
	// nothing was removed.
	EXPECT_FALSE(FileSystem::Remove(root + "d/../d/x"));
	EXPECT_TRUE(fs::exists(root + "d/x"));

	// A doubled separator is harmless, unlike the .. above.
	EXPECT_TRUE(FileSystem::Remove(root + "d//x"));
	EXPECT_FALSE(fs::exists(root + "d/x"));
	EXPECT_FALSE(FileSystem::DeleteFile(root + "d/x")) << "a missing file is not removed";
	// Works only after the removal of x above has left d empty.
	EXPECT_TRUE(FileSystem::DeleteFile(root + "d")) << "an empty directory is removed";
}

TEST_F(FileSystemDisk, ExistenceAndPermissionTests)
{
	Write("dir/file", "12345");
	EXPECT_TRUE(FileSystem::FileExists(root + "dir/./file"));
	EXPECT_FALSE(FileSystem::FileExists(root + "dir"));
	EXPECT_FALSE(FileSystem::FileExists(root + "nothing"));
	EXPECT_TRUE(FileSystem::DirExists(root + "dir"));
	EXPECT_FALSE(FileSystem::DirExists(root + "dir/file"));

	EXPECT_TRUE(FileSystem::IsReadableFile(root + "dir/file"));
	// A superuser may open a file whatever its mode, so probing by opening would give another
	// answer there. Reading the mode bits gives the same answer for each user.
	fs::permissions(root + "dir/file", fs::perms::none);
	EXPECT_FALSE(FileSystem::IsReadableFile(root + "dir/file")) << "decided by the mode bits";
	EXPECT_FALSE(FileSystem::IsReadableFile(root + "dir"));

	EXPECT_TRUE(FileSystem::DirIsWritable(root + "dir"));
	// 0555 keeps read and search permission and drops each write bit.
	fs::permissions(root + "dir", static_cast<fs::perms>(0555));
	EXPECT_FALSE(FileSystem::DirIsWritable(root + "dir"));
	EXPECT_FALSE(FileSystem::DirIsWritable(root + "nothing"));
}

TEST_F(FileSystemDisk, FileSizeGivesMinusOneForDirectoriesAndMissingFiles)
{
	Write("five", "12345");
	EXPECT_EQ(FileSystem::GetFileSize(root + "five"), 5);
	EXPECT_EQ(FileSystem::GetFileSize(root), -1);
	// Missing files, directories and oversized files share the result -1, so a caller cannot tell
	// them apart by it.
	EXPECT_EQ(FileSystem::GetFileSize(root + "missing"), -1);

	// A sparse file beyond 2 GiB costs no disk space.
	fs::resize_file((Write("huge"), root + "huge"), uintmax_t(3) << 30);
	// 3 << 30 is 3221225472, above the signed 32-bit maximum of 2147483647; cut to 32 bits it
	// would read as -1073741824.
	EXPECT_EQ(FileSystem::GetFileSize(root + "huge"), -1) << "a size cut to 32 bits would be wrong";
}

TEST_F(FileSystemDisk, ModificationTimeAndDateInUtc)
{
	Write("f");
	// utimes takes the access time first and the modification time second.
	const timeval times[2] = {{981173106, 0}, {981173106, 0}}; // 2001-02-03 04:05:06 UTC
	ASSERT_EQ(utimes((root + "f").c_str(), times), 0);

	// New York is five hours behind UTC in February, so a date formatted in local time would come
	// out as 20010202230506 instead.
	setenv("TZ", "America/New_York", 1);
	// Makes the C library take up the changed TZ; it is repeated after the variable is removed.
	tzset();
	EXPECT_EQ(FileSystem::GetFileModificationTime(root + "f"), 981173106u);
	EXPECT_EQ(FileSystem::GetFileModificationDate(root + "f"), "20010203040506");
	unsetenv("TZ");
	tzset();

	EXPECT_EQ(FileSystem::GetFileModificationTime(root + "missing"), 0u);
	// Started after the GetFileModificationTime call above, so that the single record expected
	// below belongs to the date call alone.
	CLogCapture capture;
	EXPECT_EQ(FileSystem::GetFileModificationDate(root + "missing"), "");
	const std::vector<SCapturedRecord> records = capture.Records();
	// Fatal on a mismatch, because the next lines index records[0].
	ASSERT_EQ(records.size(), 1u) << "one warning for a missing file";
	EXPECT_EQ(records[0].level, LOG_LEVEL_WARNING);
	EXPECT_EQ(records[0].text, "Warning: [FSA::GetFileModificationTime] error 'No such file or directory' getting last "
	                           "modification time of file '" +
	                               root + "missing'");
}

TEST_F(FileSystemDisk, ComparePathsByIdentity)
{
	Write("a");
	Write("b");
	EXPECT_TRUE(FileSystem::ComparePaths(root, root + "./"));
	// The directory x does not exist, so the system could not resolve this path as written. It
	// matches because x/.. is removed from the text first.
	EXPECT_TRUE(FileSystem::ComparePaths(root + "a", root + "x/../a"));
	EXPECT_FALSE(FileSystem::ComparePaths(root + "a", root + "b"));
	EXPECT_FALSE(FileSystem::ComparePaths(root + "gone", root + "gone")) << "a missing path equals nothing";
}

TEST_F(FileSystemDisk, WorkingDirectory)
{
	const std::string before = FileSystem::GetCwd();
	EXPECT_FALSE(FileSystem::HasPathSepAtEnd(before));
	FileSystem::ChDir(root);
	// Compared by identity, not as text: the working directory is reported without the trailing
	// separator that root has, and with symbolic links resolved.
	EXPECT_TRUE(FileSystem::ComparePaths(FileSystem::GetCwd(), root));
	FileSystem::ChDir("/");
	EXPECT_EQ(FileSystem::GetCwd(), "/") << "the root keeps its separator";
	// Leaves the directory before the fixture deletes its temporary tree. Unlike the other calls
	// tested here, ChDir reports failure by throwing.
	FileSystem::ChDir(before);
	EXPECT_THROW(FileSystem::ChDir(root + "missing"), fs::filesystem_error);
}

TEST_F(FileSystemDisk, SpinningDiskProbeAnswersTrueWhenUnknown)
{
	EXPECT_TRUE(FileSystem::IsPathOnSpinningDisk(root + "missing"));
	(void)FileSystem::IsPathOnSpinningDisk(root); // must answer without failing whatever the disk
}

TEST_F(FileSystemDisk, FindFilesFiltersByFlagsAndWholeName)
{
	Write("data/a.txt");
	Write("data/b.png");
	Write("data/sub/c.txt");
	Write("data/sub/deeper/d.txt");
	fs::create_directories(root + "data/sub2");
	using namespace FileSystem;

	struct Case {
		const char* dir;
		const char* regex;
		int flags;
		// Paths relative to the root passed to FindFiles, in sorted byte order. "data/sub/deeper/"
		// comes before "data/sub2/" because '/' sorts below '2'.
		std::vector<std::string> expected;
		const char* why;
	};
	// Directory and file name are simply joined: "data/sub" without its separator finds c.txt but
	// reports it as "data/subc.txt". Directories need FIND_INCLUDE_DIRS, and FIND_ONLY_DIRS merely
	// drops the files, so the latter alone leaves nothing.
	const Case cases[] = {
	    {"data/", ".*\\.txt", 0, {"data/a.txt"}, "only the root's own files"},
	    {"data/", ".*\\.txt", FIND_RECURSE, {"data/a.txt", "data/sub/c.txt", "data/sub/deeper/d.txt"}, "recursive"},
	    {"data/", "a", FIND_RECURSE, {}, "the regex must match the whole name"},
	    {"data/", ".*", FIND_ONLY_DIRS | FIND_RECURSE, {}, "only-dirs alone finds nothing"},
	    {"data/",
	     ".*",
	     FIND_ONLY_DIRS | FIND_INCLUDE_DIRS | FIND_RECURSE,
	     {"data/sub/", "data/sub/deeper/", "data/sub2/"},
	     "only directories, each ending in /"},
	    {"data/", ".*", FIND_INCLUDE_DIRS, {"data/a.txt", "data/b.png", "data/sub/", "data/sub2/"}, "both kinds"},
	    {"data/sub", "c\\.txt", 0, {"data/subc.txt"}, "the caller supplies the separators"},
	    {"nowhere/", ".*", FIND_RECURSE, {}, "a missing root finds nothing"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// An entry placed beforehand shows whether the call clears the vector or adds to it.
		std::vector<std::string> found{"kept"};
		FindFiles(found, root, c.dir, c.regex, c.flags);
		ASSERT_FALSE(found.empty());
		EXPECT_EQ(found.front(), "kept") << "results are appended";
		// Taken out before sorting, which would otherwise mix it with the results. Sorting is
		// needed because directory listings come in no fixed order.
		found.erase(found.begin());
		std::sort(found.begin(), found.end());
		EXPECT_EQ(found, c.expected);
	}
}
