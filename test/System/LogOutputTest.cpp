/*
 * Runs CLogOutput on real files in a temporary directory: a test writes settings, opens the output
 * and reads the file back. Configure has to come before Open, because rotation, flush level and
 * repeat limit are taken from the settings. The fixture remembers each opened path so that its
 * destructor can close the file. The last two tests open no file and read the logged blocks from a
 * capture instead.
 */
#include "System/LogOutput.h"

#include "System/Config/ConfigHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/FileSink.h"
#include "System/Log/ILog.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadAffinity.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace {
/// A writable directory as working directory and a settings file in it;
/// every log file opened here is closed again.
class LogOutputTest : public testing::Test {
protected:
	LogOutputTest() : cwd(std::filesystem::current_path()) { std::filesystem::current_path(dir.Dir()); }
	~LogOutputTest() override
	{
		// Files are closed first, and the old working directory is restored before the member dir
		// is destroyed. The flush test has already removed its files, so a path may be named here
		// a second time.
		for (const std::string& path : opened)
			log_file_removeLogFile(path.c_str());
		// The limit is global to the log filter; 0 lifts it, so a limit from one test's settings
		// does not swallow lines in the next.
		log_filter_setRepeatLimit(0);
		ConfigHandler::Deallocate();
		std::filesystem::current_path(cwd);
	}

	void Configure(const std::string& settings)
	{
		WriteFileText(dir.Path("tarnelsettings.cfg"), settings);
		ConfigHandler::Instantiate(dir.Path("tarnelsettings.cfg"), false);
	}

	void Open(CLogOutput& output)
	{
		output.Initialize();
		// Asked only after Initialize, since the name may change there: a failed rotation leads to
		// "infolog-1.txt".
		opened.push_back(output.GetFilePath());
	}

	static void SetModificationTime(const std::string& path, const char* utc)
	{
		// Zeroed because strptime fills only the fields named in the format. timegm then reads
		// them as UTC, so the file's date does not depend on the machine's time zone.
		std::tm tm = {};
		strptime(utc, "%Y-%m-%d %H:%M:%S", &tm);
		const auto time = std::chrono::system_clock::from_time_t(timegm(&tm));
		// The file clock may count from another epoch than the system clock, hence the conversion.
		std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(time));
	}

	const std::filesystem::path cwd;
	CTempDir dir;
	std::vector<std::string> opened;
};
} // namespace

TEST_F(LogOutputTest, LogFileOpensInTheWorkingDirectoryWithAByteOrderMark)
{
	Configure("");
	WriteFileText(dir.Path("infolog.txt"), "previous run\n");
	CLogOutput output;
	Open(output);
	EXPECT_EQ(output.GetFilePath(), dir.Path("infolog.txt"));
	// Records below the flush level may still be buffered, so they are pushed out before the file
	// is read.
	log_file::flushFiles();
	const std::string text = ReadFileText(dir.Path("infolog.txt"));
	// Searching backwards from position 0 can match only at the very start, which makes this a
	// prefix test.
	EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
	EXPECT_NE(text.find("LogOutput initialized. Logging to " + dir.Path("infolog.txt")), std::string::npos);
	EXPECT_EQ(text.find("previous run"), std::string::npos) << "without rotation the old log is replaced";
}

TEST_F(LogOutputTest, SecondInitializeAndLateFileNameChangeNothing)
{
	Configure("");
	CLogOutput output;
	Open(output);
	output.SetFileName("other.txt");
	output.Initialize();
	EXPECT_EQ(output.GetFilePath(), dir.Path("infolog.txt"));
	EXPECT_FALSE(std::filesystem::exists(dir.Path("other.txt")));
}

TEST_F(LogOutputTest, RotationMovesTheOldLogUnderItsModificationDate)
{
	Configure("RotateLogFiles = 1\n");
	WriteFileText(dir.Path("infolog.txt"), "old\n");
	SetModificationTime(dir.Path("infolog.txt"), "2026-07-01 09:05:03");
	CLogOutput output;
	Open(output);
	// The prefix is the old file's modification time in UTC without separators: 2026-07-01
	// 09:05:03 becomes 20260701090503.
	EXPECT_EQ(ReadFileText(dir.Path("log/20260701090503_infolog.txt")), "old\n");
	EXPECT_EQ(output.GetFilePath(), dir.Path("infolog.txt"));
}

TEST_F(LogOutputTest, RotationInTheSameSecondKeepsTheEarlierLog)
{
	Configure("RotateLogFiles = 1\n");
	std::filesystem::create_directory(dir.Path("log"));
	WriteFileText(dir.Path("log/20260701090503_infolog.txt"), "earlier\n");
	WriteFileText(dir.Path("infolog.txt"), "old\n");
	SetModificationTime(dir.Path("infolog.txt"), "2026-07-01 09:05:03");
	CLogOutput output;
	Open(output);
	EXPECT_EQ(ReadFileText(dir.Path("log/20260701090503_infolog.txt")), "earlier\n");
	// The dated name is taken, so a counter goes in before the extension.
	EXPECT_EQ(ReadFileText(dir.Path("log/20260701090503_infolog-1.txt")), "old\n");
}

TEST_F(LogOutputTest, FailedRotationLeavesTheOldLogAlone)
{
	Configure("RotateLogFiles = 1\n");
	WriteFileText(dir.Path("infolog.txt"), "old\n");
	// A plain file with this name keeps the log directory from being created. The old log then
	// cannot move, and the new one opens under another name rather than overwrite it.
	WriteFileText(dir.Path("log"), "a file where the log directory should be");
	CLogOutput output;
	Open(output);
	EXPECT_EQ(ReadFileText(dir.Path("infolog.txt")), "old\n");
	EXPECT_EQ(output.GetFilePath(), dir.Path("infolog-1.txt"));
}

TEST_F(LogOutputTest, FlushLevelDecidesWhenRecordsReachTheFile)
{
	const struct {
		const char* settings;
		bool noticeFlushed;
		const char* why;
	} cases[] = {
	    {"", false, "by default a notice waits for the next error"},
	    {"LogFlushLevel = 35\n", true, "a notice at the flush level is written at once"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		Configure(c.settings);
		// Without this, a notice left by the previous row could be found in the file.
		std::filesystem::remove(dir.Path("infolog.txt"));
		CLogOutput output;
		Open(output);
		LOG_L(L_NOTICE, "notice under test");
		// Read without flushing, as the buffering itself is under test. A notice has level 35, so
		// the second row's flush level just includes it.
		EXPECT_EQ(ReadFileText(dir.Path("infolog.txt")).find("notice under test") != std::string::npos,
		          c.noticeFlushed);
		// The error flushes what was buffered before it, so the notice must be in the file in both
		// rows.
		LOG_L(L_ERROR, "error under test");
		EXPECT_NE(ReadFileText(dir.Path("infolog.txt")).find("notice under test"), std::string::npos);
		// Closed here rather than in the destructor, because the next row deletes and reopens the
		// same path.
		log_file_removeLogFile(output.GetFilePath().c_str());
	}
}

TEST_F(LogOutputTest, RepeatLimitComesFromTheSettings)
{
	// Flush level 0 writes each record at once, so the file can be read without a flush; of the
	// four equal lines three may pass.
	Configure("LogRepeatLimit = 3\nLogFlushLevel = 0\n");
	CLogOutput output;
	Open(output);
	for (int i = 0; i < 4; ++i)
		LOG_L(L_NOTICE, "same line");
	const std::string text = ReadFileText(dir.Path("infolog.txt"));
	size_t count = 0;
	for (size_t at = text.find("same line"); at != std::string::npos; at = text.find("same line", at + 1))
		++count;
	EXPECT_EQ(count, 3u);
}

TEST_F(LogOutputTest, ConfigBlockListsOnlyDeclaredSettingsThatDifferFromTheDefaults)
{
	Configure("RotateLogFiles = 0\nLogRepeatLimit = 3\nUndeclaredKey = 1\n");
	const CLogCapture capture;
	CLogOutput::LogConfigInfo();
	const std::vector<std::string> texts = capture.Texts();
	// Header, one setting, footer: RotateLogFiles equals its default and UndeclaredKey is not
	// declared, so only LogRepeatLimit is listed.
	ASSERT_EQ(texts.size(), 3u);
	EXPECT_NE(texts[0].find("============== <User Config> =============="), std::string::npos);
	EXPECT_NE(texts[1].find("  LogRepeatLimit = 3"), std::string::npos);
	EXPECT_NE(texts[2].find("============== </User Config> ==============\n"), std::string::npos);
}

TEST_F(LogOutputTest, SystemBlockAlignsItsLabels)
{
	// The engine detects the cores at start; detection logs its findings once.
	Threading::DetectCores();
	const CLogCapture capture;
	CLogOutput::LogSystemInfo();
	const std::vector<std::string> texts = capture.Texts();
	ASSERT_GE(texts.size(), 3u);
	size_t colon = std::string::npos;
	// The first and last lines frame the block and carry no label, so they are skipped. The first
	// label sets the column that the others must share.
	for (size_t i = 1; i + 1 < texts.size(); ++i) {
		SCOPED_TRACE(texts[i]);
		const size_t at = texts[i].find(": ");
		ASSERT_NE(at, std::string::npos);
		if (colon == std::string::npos)
			colon = at;
		EXPECT_EQ(at, colon);
	}
}
