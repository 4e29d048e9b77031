/*
 * Checks the log files from opening to rotation: buffering while no file is open, level and
 * section filters, flushing, escaping, refused paths and the size limit. Records logged before a
 * file opens wait in a process-wide buffer and go out ahead of later ones. A test therefore starts
 * by draining that buffer into a scratch file, adds its own file, logs, and removes the file so
 * that its content is complete before it is read. TearDown removes the paths again, even when a
 * test stops early.
 */
#include "System/Log/FileSink.h"
#include "LogCapture.h"
#include "System/Log/ILog.h"
#include "TestTempDir.h"
#include "TimeMask.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The three bytes of the UTF-8 byte-order mark, which ReadLines cuts off before it splits the
// text.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* SoundSection = "Sound";
constexpr const char* VfsSection = "VFS";
constexpr const char* OtherSection = "FileTest.Other";
LOG_REGISTER_SECTION_GLOBAL(OtherSection)

std::string ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

/// The file's lines with the time parts masked; the byte-order mark must lead.
std::vector<std::string> ReadLines(const fs::path& path)
{
	const std::string text = ReadFile(path);
	EXPECT_EQ(text.substr(0, 3), ByteOrderMark) << path;
	std::vector<std::string> lines;
	// substr throws when its start lies past the end, so the offset is limited to the size: an
	// empty file gives no lines and a failed expectation instead of an exception.
	std::istringstream in(MaskTime(text.substr(std::min<size_t>(3, text.size()))));
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

class FileSink : public testing::Test {
protected:
	void SetUp() override
	{
		log_frontend_register_section(SoundSection);
		log_frontend_register_section(VfsSection);
		dir = tempDir.Path();
		// Needs dir, which is why the path is assigned first.
		DrainBuffer();
	}

	void TearDown() override
	{
		// Some of these paths were removed by the test itself or never opened; removing them once
		// more has to do nothing.
		for (const std::string& path : added)
			log_file_removeLogFile(path.c_str());
	}

	// Notes the path without looking at whether the file could be opened, and returns it for
	// reading and removal. A null section list lets all sections pass.
	std::string Add(const std::string& name, const char* sections, int minLevel, int flushLevel)
	{
		const std::string path = (dir / name).string();
		log_file_addLogFile(path.c_str(), sections, minLevel, flushLevel);
		added.push_back(path);
		return path;
	}

	// Records of earlier tests wait in the sink's buffer until a file opens;
	// writing them to a scratch file lets each test start with an empty buffer.
	// Written directly: a logged line could be dropped as a repeat of the last
	// test's, and the buffer would stay.
	void DrainBuffer()
	{
		const std::string scratch = Add("scratch.txt", nullptr, 0, 0);
		// The file must be open at this point and must be removed afterwards, or it would receive
		// the lines of the test as well.
		log_file::writeBufferToFiles();
		log_file_removeLogFile(scratch.c_str());
	}

	CTempDir tempDir;
	fs::path dir;
	std::vector<std::string> added;
};

TEST_F(FileSink, RecordsLoggedBeforeTheFileOpensComeFirstInOrder)
{
	LOG("early q1");
	LOG_L(L_WARNING, "early q2");
	const std::string path = Add("infolog.txt", nullptr, 0, 0);
	LOG("late q3");
	// Closes the file, so everything written is on disk before it is read; most tests here do the
	// same.
	log_file_removeLogFile(path.c_str());

	EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"[T] early q1", "[T] Warning: early q2", "[T] late q3"}));
}

TEST_F(FileSink, MinimumLevelFiltersAndFlushLevelFlushes)
{
	const std::string path = Add("levels.txt", nullptr, L_WARNING, L_ERROR);
	LOG_L(L_NOTICE, "notice r0");
	LOG_L(L_WARNING, "warning r1");
	// Not even the byte-order mark has reached the disk yet.
	EXPECT_EQ(ReadFile(path), "") << "below the flush level the line stays in the stream's buffer";

	LOG_L(L_ERROR, "error r2");
	// The Error line meets the flush level and takes the waiting Warning line with it; the Notice
	// line was below the minimum and is missing.
	EXPECT_EQ(MaskTime(ReadFile(path)), std::string(ByteOrderMark) + "[T] Warning: warning r1\n[T] Error: error r2\n");
}

TEST_F(FileSink, SectionFilterPassesListedSectionsOnly)
{
	// The list has commas at both ends as well as between the names. The default section has an
	// empty name and is not listed, so its record is left out.
	const std::string path = Add("sections.txt", ",Sound,VFS,", 0, 0);
	LOG_SL(SoundSection, L_NOTICE, "sound s1");
	LOG_SL(OtherSection, L_NOTICE, "other s2");
	LOG_L(L_NOTICE, "default s3");
	LOG_SL(VfsSection, L_WARNING, "vfs s4");
	log_file_removeLogFile(path.c_str());

	EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"[T] [Sound] sound s1", "[T] [VFS] Warning: vfs s4"}));
}

TEST_F(FileSink, ControlBytesOfATextAreWrittenEscaped)
{
	// ESC, BEL, carriage return and DEL are expected as "\x" and two hex digits. The tab and the
	// two bytes of a UTF-8 letter pass unchanged.
	const std::string path = Add("escaped.txt", nullptr, 0, 0);
	// A chat line as a stranger may send it: clear the screen, ring, return to the line's start.
	LOG("<Mallory> \x1b[2J\x07hi\rfake line\x7f\ttab \xc3\xa4");
	log_file_removeLogFile(path.c_str());

	EXPECT_EQ(ReadLines(path),
	          (std::vector<std::string>{"[T] <Mallory> \\x1b[2J\\x07hi\\x0dfake line\\x7f\ttab \xc3\xa4"}));
}

TEST_F(FileSink, AddingAPathTwiceKeepsTheOpenFile)
{
	const std::string path = Add("twice.txt", nullptr, 0, 0);
	LOG("first t1");
	FILE* stream = log_file_getLogFileStream(path.c_str());
	log_file_addLogFile(path.c_str(), nullptr, 0, 0);
	// Opening the path again would truncate the file and lose "first t1", so the second add has to
	// leave the same stream in place.
	EXPECT_EQ(log_file_getLogFileStream(path.c_str()), stream);
	LOG("second t2");
	log_file_removeLogFile(path.c_str());

	EXPECT_EQ(log_file_getLogFileStream(path.c_str()), nullptr);
	EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"[T] first t1", "[T] second t2"}));
}

TEST_F(FileSink, UnopenablePathLogsAnErrorAndRegistersNothing)
{
	CLogCapture capture;
	// The directory "missing" does not exist, so the open fails.
	const std::string path = (dir / "missing" / "infolog.txt").string();
	log_file_addLogFile(path.c_str(), nullptr, 0, 0);

	EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error: [log_file_addLogFile] failed to open log file \"" +
	                                                    path + "\" for writing"});
	EXPECT_EQ(log_file_getLogFileStream(path.c_str()), nullptr);
}

// The sink opens its files itself (the log output's own check of the path is
// not in front of it here): a FIFO must be refused without waiting, with or
// without a process reading it.
TEST_F(FileSink, AFifoIsRefusedAtOnceWhetherOrNotSomethingReadsIt)
{
	struct SCase {
		const char* name;
		bool reader;
		const char* why;
	} const cases[] = {
	    {"unread.fifo", false, "a plain open would wait for a reader for ever"},
	    {"read.fifo", true, "a plain open would succeed and send the log into the pipe"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string path = (dir / c.name).string();
		ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
		// O_NONBLOCK lets the reading end open at once although nobody writes. Without it this
		// call itself would wait for a writer.
		int reader = c.reader ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
		ASSERT_EQ(reader >= 0, c.reader);

		CLogCapture capture;
		added.push_back(path);
		// Runs on a thread of its own so that an open which blocks can be noticed after ten
		// seconds instead of hanging the whole run.
		std::future<void> adding =
		    std::async(std::launch::async, [&path] { log_file_addLogFile(path.c_str(), nullptr, 0, 0); });
		if (adding.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
			ADD_FAILURE() << "the open waits for a reader";
			// A reader lets the waiting open through, so the test ends.
			reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
			// The lambda uses path by reference, so the thread has to finish before this pass of
			// the loop ends.
			adding.wait();
		}
		EXPECT_EQ(log_file_getLogFileStream(path.c_str()), nullptr);
		EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error: [log_file_addLogFile] failed to open log file \"" +
		                                                    path + "\" for writing"});
		log_file_removeLogFile(path.c_str());
		if (reader >= 0)
			::close(reader);
	}
}

TEST_F(FileSink, BufferKeepsOnlyTheNewestRecordsAndNotesTheDropOnce)
{
	struct SCase {
		// The first row stays far below 4 MiB, with 5000 records of 22 characters, but passes 4096
		// records. The second has just 300 records, yet 300 * 30000 is 9000000 bytes, of which at
		// most 139 records fit into 4194304.
		size_t textSize;
		int count;
		const char* why;
	} const cases[] = {
	    {16, 5000, "the record bound"},
	    {30000, 300, "the size bound"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string padding(c.textSize, '.');
		for (int i = 0; i < c.count; ++i)
			LOG("%06d%s", i, padding.c_str());
		// Opening a file under a new name per row also empties the buffer, so the second row does
		// not start with leftovers.
		const std::string path = Add("bounded" + std::to_string(c.count) + ".txt", nullptr, 0, 0);
		LOG("after u1");
		log_file_removeLogFile(path.c_str());

		const std::vector<std::string> lines = ReadLines(path);
		// At least the drop warning, one kept record and the closing line; the indices below
		// depend on it.
		ASSERT_GE(lines.size(), 3u);
		// Skips the four characters of "[T] " and reads the six-digit number, stopping at the
		// padding. Numbering starts at 0, so the number of the oldest kept record is also the
		// count of dropped ones.
		const int first = std::atoi(lines[1].c_str() + 4);
		// Leaves out the warning at the top and "after u1" at the end.
		const size_t kept = lines.size() - 2;
		EXPECT_EQ(lines[0], "[T] Warning: " + std::to_string(first) +
		                        " log records were dropped while no log file was open (the oldest go first past "
		                        "4096 records or 4 MiB)");
		EXPECT_LE(kept, log_file::MaxBufferedRecords);
		EXPECT_LE(kept * c.textSize, log_file::MaxBufferedBytes);
		// Dropped and kept records add up to all that were logged. If 4096 of 5000 are kept, the
		// first kept number is 904.
		EXPECT_EQ(first + static_cast<int>(kept), c.count) << "the newest records are kept";
		for (size_t i = 0; i < kept; ++i)
			ASSERT_EQ(std::atoi(lines[1 + i].c_str() + 4), first + static_cast<int>(i));
		EXPECT_EQ(lines.back(), "[T] after u1");
	}
}

TEST_F(FileSink, NoLineIsLostWhileAFileOpensUnderConcurrentLogging)
{
	constexpr int Threads = 4;
	constexpr int LinesPerThread = 500;
	std::latch halfway(Threads);
	std::latch fileAdded(1);
	std::vector<std::jthread> threads;
	for (int t = 0; t < Threads; ++t) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < LinesPerThread; ++i) {
				// Each thread stops after 250 lines, so 1000 lines have been logged before the
				// file is added.
				if (i == LinesPerThread / 2) {
					halfway.count_down();
					fileAdded.wait();
				}
				LOG("thread %d line %d", t, i);
			}
		});
	}
	// Half of the lines are buffered, the other half race with the opening file.
	halfway.wait();
	const std::string path = Add("threads.txt", nullptr, 0, 0);
	// Comes after the add has returned; the threads wait on this latch, so leaving it out would
	// block the join below.
	fileAdded.count_down();
	// Destroying the jthreads joins them, so the next line is certain to be the last one logged.
	threads.clear();
	LOG("all joined v1");
	log_file_removeLogFile(path.c_str());

	std::vector<std::string> lines = ReadLines(path);
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines.back(), "[T] all joined v1");
	lines.pop_back();
	// The order between threads is not fixed, so both lists are sorted. Comparing them whole finds
	// lost lines as well as doubled ones.
	std::sort(lines.begin(), lines.end());
	std::vector<std::string> expected;
	for (int t = 0; t < Threads; ++t) {
		for (int i = 0; i < LinesPerThread; ++i)
			expected.push_back("[T] thread " + std::to_string(t) + " line " + std::to_string(i));
	}
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(lines, expected);
}
} // namespace

TEST_F(FileSink, AFileThatReachesItsLimitStartsAfreshKeepingOneOlderPart)
{
	constexpr unsigned long long Limit = 4096;
	// The limit is set before the file is added and applies to the whole process, so the test puts
	// the default back at the end.
	log_file_setSizeLimit(Limit);
	const std::string path = Add("capped.txt", nullptr, 0, 0);
	const std::string older = path + ".1";
	const auto logLines = [](int first, int count) {
		for (int i = first; i < first + count; ++i)
			LOG_L(L_NOTICE, "capped line %04d with some text to fill the file", i);
	};
	// A line takes about 69 bytes: 48 of text, 20 of time prefix and the line end. Sixty of them
	// make 4140, just past 4096, so a shorter text or fewer lines would not reach the rotation.
	logLines(0, 60);
	ASSERT_TRUE(fs::exists(older)) << "60 lines of some 60 bytes pass 4 KiB";
	// The extra 200 bytes leave room for the line that crosses the limit.
	EXPECT_LE(fs::file_size(older), Limit + 200);
	std::vector<std::string> current = ReadLines(path);
	ASSERT_FALSE(current.empty());
	EXPECT_EQ(current[0],
	          "[T] Warning: the log reached its size limit of 4096 bytes; its older part is in \"" + older + "\"");
	// Kept in memory, because the next rotation replaces this older part and the two are compared
	// afterwards.
	const std::vector<std::string> first = ReadLines(older);
	EXPECT_EQ(first.front(), "[T] capped line 0000 with some text to fill the file");

	// A second rotation replaces the older part: never more than two files of about the limit.
	logLines(60, 200);
	log_file_removeLogFile(path.c_str());
	log_file_setSizeLimit(log_file::DefaultSizeLimitBytes);
	EXPECT_LE(fs::file_size(path), Limit + 200);
	EXPECT_LE(fs::file_size(older), Limit + 200);
	// A different first line shows that the older part was replaced and not kept or appended to.
	EXPECT_NE(ReadLines(older).front(), first.front());
	current = ReadLines(path);
	// Numbers 60 to 259 were logged in the second round, so 0259 is the last.
	EXPECT_EQ(current.back(), "[T] capped line 0259 with some text to fill the file") << "the newest line is kept";
	std::size_t files = 0;
	// The prefix matches the current file, the ".1" part and anything numbered further, so a third
	// part would raise the count above two.
	for (const auto& entry : fs::directory_iterator(dir))
		files += (entry.path().filename().string().rfind("capped.txt", 0) == 0) ? 1 : 0;
	EXPECT_EQ(files, 2u);
}
