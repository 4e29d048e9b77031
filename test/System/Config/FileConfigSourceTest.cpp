/*
 * Checks FileConfigSource against real files: how lines are parsed, how a change rewrites the
 * file, and what remains when the path cannot be read, created or written. A rewrite puts the keys
 * in sorted order with their comments in front, and a change also takes in keys that another
 * writer stored since the last read. A value that cannot be written stays readable in memory.
 * Tests that might hang, have to give up root or need two writers run code in child processes,
 * which report through their exit codes.
 */
#include "System/Config/FileConfigSource.h"

#include "System/Exceptions.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {
class FileConfigSourceTest : public testing::Test {
protected:
	std::string Path() const { return dir.Path("tarnelsettings.cfg"); }
	/// Loads the text, makes one change so the file is rewritten, and returns the new file.
	std::string Rewrite(const std::string& text, const std::string& key = "zz", const std::string& value = "")
	{
		WriteFileText(Path(), text);
		FileConfigSource source(Path());
		// An empty value selects Delete, so this helper cannot store an empty value. By default it
		// deletes "zz", a key that the inputs do not contain, which forces a rewrite without
		// changing any setting.
		if (value.empty())
			source.Delete(key);
		else
			source.SetString(key, value);
		// The source is still alive here, so the change must reach the disk during the call and
		// not in the destructor.
		return ReadFileText(Path());
	}

	CTempDir dir;
};
} // namespace

TEST_F(FileConfigSourceTest, RewriteKeepsEachCommentInFrontOfTheKeyThatFollowedIt)
{
	// Sorting moves a in front of b, and the comment has to travel with a instead of keeping its
	// place in the file.
	EXPECT_EQ(Rewrite("b = 2\n# about a\na=1\n"), "# about a\na = 1\nb = 2\n");
}

TEST_F(FileConfigSourceTest, ReadsLinesAsTheSettingsFormatDefines)
{
	const std::string longValue(600, 'v');
	// Each row is checked twice: the values as parsed, then the text as written back. "a = x = y"
	// splits at the first equals sign, giving key "a" and value "x = y". "= v" has nothing before
	// the sign, so the key is empty and the line comes back as " = v".
	const struct {
		std::string text;
		std::map<std::string, std::string> values;
		std::string rewritten;
		const char* why;
	} cases[] = {
	    {"  a  =  1  \nb=2\n", {{"a", "1"}, {"b", "2"}}, "a = 1\nb = 2\n", "blanks around key and value are cut"},
	    {"a = x = y\n", {{"a", "x = y"}}, "a = x = y\n", "the value keeps further equals signs"},
	    {"= v\n", {{"", "v"}}, " = v\n", "a leading equals sign sets the empty key"},
	    {"a = 1\na = 2\n", {{"a", "2"}}, "a = 2\n", "the last line of a key wins"},
	    {"a = 1\n\n# tail\n", {{"a", "1"}}, "a = 1\n\n# tail\n", "trailing comments stay at the end"},
	    {"\n  # indented\t \na = 1\n",
	     {{"a", "1"}},
	     "\n  # indented\na = 1\n",
	     "blank lines and indentation survive, trailing blanks do not"},
	    {"a = 1\r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}, "a = 1\nb = 2\n", "carriage returns are white space"},
	    {"junk line\na = 1\n", {{"a", "1"}}, "a = 1\n", "an unparsable line is dropped at the next write"},
	    {"a = 1", {{"a", "1"}}, "a = 1\n", "a last line without line end is read"},
	    {"k = " + longValue + "\n", {{"k", longValue}}, "k = " + longValue + "\n", "long lines are read whole"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		WriteFileText(Path(), c.text);
		const FileConfigSource source(Path());
		EXPECT_EQ(source.GetData(), c.values);
		EXPECT_EQ(Rewrite(c.text), c.rewritten);
	}
}

TEST_F(FileConfigSourceTest, UnparsableLineIsReportedWithItsText)
{
	WriteFileText(Path(), "a = 1\n   not a setting  \n");
	// Must exist before the source is constructed, because the constructor reads the file and
	// reports the bad line.
	const CLogCapture capture;
	const FileConfigSource source(Path());
	const std::vector<SCapturedRecord> records = capture.Records();
	ASSERT_EQ(records.size(), 1u);
	EXPECT_EQ(records[0].level, LOG_LEVEL_ERROR);
	// One blank after the colon belongs to the message and the other three to the line, so the
	// text is reported with its indentation.
	EXPECT_NE(records[0].text.find("ConfigSource: Error: Can not parse line:    not a setting"), std::string::npos)
	    << records[0].text;
}

TEST_F(FileConfigSourceTest, CommentOfADeletedKeyMovesToTheNextKey)
{
	WriteFileText(Path(), "# about b\nb = 1\nc = 2\n");
	FileConfigSource source(Path());
	source.Delete("b");
	// The comment is kept although its key is gone, and now stands in front of c.
	EXPECT_EQ(ReadFileText(Path()), "# about b\nc = 2\n");
	EXPECT_FALSE(source.IsSet("b"));
}

TEST_F(FileConfigSourceTest, FileThatCanBeNeitherReadNorCreatedLeavesTheSourceEmpty)
{
	// The parent directory is missing, so creating the file fails as well. The constructor has to
	// log that and carry on with no values instead of throwing.
	const std::string path = dir.Path("no-such-dir/tarnelsettings.cfg");
	const CLogCapture capture;
	const FileConfigSource source(path);
	EXPECT_TRUE(source.GetData().empty());
	ASSERT_EQ(capture.Texts().size(), 1u);
	EXPECT_NE(capture.Texts()[0].find("FileConfigSource: Error: Could not write to config file \"" + path + "\""),
	          std::string::npos);
}

TEST_F(FileConfigSourceTest, OnlyARegularFileIsOpened)
{
	const std::string fifo = dir.Path("fifo.cfg");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
	const std::string directory = dir.Path("dir.cfg");
	std::filesystem::create_directory(directory);

	const struct {
		std::string path;
		const char* why;
	} cases[] = {
	    {fifo, "a FIFO without a writer would hold the first open for ever"},
	    {"/dev/zero", "a device that never ends would be read for ever"},
	    {directory, "a directory"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// In a child with an alarm, so that a hang fails this case instead of the whole run.
		const SProcessResult r = RunInChild([&c] {
			// SIGALRM ends the child after 30 seconds by default, so a blocked open or an endless
			// read shows up as a child that did not exit normally.
			alarm(30);
			const CLogCapture capture;
			FileConfigSource source(c.path);
			if (!source.GetData().empty())
				return 1;
			// A source that refused its file must still work as a store in memory.
			source.SetString("kept", "in memory");
			if (source.GetString("kept") != "in memory")
				return 2;
			const bool reported =
			    !capture.Texts().empty() && capture.Texts()[0].find("is not a regular file") != std::string::npos;
			return reported ? 0 : 3;
		});
		ASSERT_TRUE(r.exited) << "signal " << r.signal;
		EXPECT_EQ(r.exitCode, 0) << "1: read something, 2: value lost, 3: not reported";
	}
	struct stat info {};
	// stat does not open the FIFO and so cannot block. The check would fail if a write had
	// replaced the FIFO with a regular file.
	ASSERT_EQ(stat(fifo.c_str(), &info), 0);
	EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it was";
}

TEST_F(FileConfigSourceTest, MissingFileIsCreatedEmpty)
{
	const FileConfigSource source(Path());
	EXPECT_TRUE(std::filesystem::exists(Path()));
	EXPECT_TRUE(source.GetData().empty());
	EXPECT_THROW(source.GetString("a"), user_error);
}

TEST_F(FileConfigSourceTest, WriteKeepsValuesThatAnotherWriterAddedMeanwhile)
{
	// Both sources load the file while it is still empty, so neither learns of the other's key at
	// construction. The write of b must keep a, and the write of c must keep b and also bring it
	// into the memory of mine.
	FileConfigSource mine(Path());
	FileConfigSource theirs(Path());
	mine.SetString("a", "1");
	theirs.SetString("b", "2");
	mine.SetString("c", "3");
	EXPECT_EQ(ReadFileText(Path()), "a = 1\nb = 2\nc = 3\n");
	EXPECT_EQ(mine.GetString("b"), "2");
}

TEST_F(FileConfigSourceTest, ValueSetOnAReadOnlyFileStaysInMemoryAndTheFileIsUntouched)
{
	WriteFileText(Path(), "a = 1\n");
	std::filesystem::permissions(Path(), std::filesystem::perms(0444));
	// Others may enter the directory but not create files in it, so the unprivileged child can
	// open the settings file yet cannot put a new one in its place.
	std::filesystem::permissions(std::filesystem::path(Path()).parent_path(), std::filesystem::perms(0755));
	auto setAndRead = [this]() {
		FileConfigSource source(Path());
		source.SetString("b", "2");
		// Reading a as well shows that the failed write did not discard the values loaded before.
		return source.GetString("b") == "2" && source.GetString("a") == "1";
	};
	if (geteuid() != 0) {
		EXPECT_TRUE(setAndRead());
	} else {
		// Root may write anything: the writer gives that up in a child.
		const SProcessResult r = RunInChild([&setAndRead] {
			constexpr uid_t Nobody = 65534;
			// The group has to change first: once the user id is no longer root, setgid would be
			// refused. The change cannot be undone, hence the child process.
			if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
				return 2;
			return setAndRead() ? 0 : 1;
		});
		ASSERT_TRUE(r.exited);
		EXPECT_EQ(r.exitCode, 0) << "1: value lost in memory, 2: could not drop privileges";
	}
	EXPECT_EQ(ReadFileText(Path()), "a = 1\n");
}

TEST_F(FileConfigSourceTest, ValueSetOnAPathThatCannotBeWrittenStaysInMemory)
{
	const std::string path = dir.Path("a-directory.cfg");
	std::filesystem::create_directory(path);
	FileConfigSource source(path);
	// Created after the source, so messages from its constructor are not counted and the one
	// expected record comes from SetString.
	const CLogCapture capture;
	source.SetString("b", "2");
	EXPECT_EQ(source.GetString("b"), "2");
	EXPECT_TRUE(std::filesystem::is_directory(path));
	ASSERT_EQ(capture.Records().size(), 1u) << "the lost write is not silent";
	EXPECT_EQ(capture.Records()[0].level, LOG_LEVEL_WARNING);
}

TEST_F(FileConfigSourceTest, TwoProcessesWritingAtOnceKeepEveryKey)
{
	constexpr int KeysPerProcess = 200;
	// The pipe serves as a starting gate. No byte is ever sent: read blocks while a write end is
	// open in any process and returns 0 once the last one is closed.
	int gate[2];
	ASSERT_EQ(pipe(gate), 0);

	std::vector<std::unique_ptr<CChildProcess>> children;
	for (int c = 0; c < 2; ++c) {
		children.push_back(std::make_unique<CChildProcess>([&, c] {
			// Both writers start only when the gate closes, so they overlap.
			close(gate[1]);
			char byte;
			while (read(gate[0], &byte, 1) > 0) {
			}
			FileConfigSource source(Path());
			for (int i = 0; i < KeysPerProcess; ++i)
				source.SetString(fmt::format("p{}k{}", c, i), std::to_string(i));
			return 0;
		}));
		ASSERT_GE(children.back()->Pid(), 0);
	}
	close(gate[0]);
	// Opens the gate. This has to happen before Wait, or the children would block in read while
	// the parent waits for them.
	close(gate[1]);
	for (const auto& child : children) {
		const SProcessResult r = child->Wait();
		EXPECT_TRUE(r.exited && r.exitCode == 0);
	}

	const FileConfigSource result(Path());
	// Two writers with 200 different keys each must leave 400. An unprotected read and rewrite
	// would let one process overwrite keys that the other had just added.
	EXPECT_EQ(result.GetData().size(), size_t(2 * KeysPerProcess));
	EXPECT_EQ(result.GetString("p0k199"), "199");
	EXPECT_EQ(result.GetString("p1k0"), "0");
}
