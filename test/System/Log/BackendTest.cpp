/*
 * Follows log records from the front end through the level and repeat filters and the formatter to
 * the sinks, and checks the list of cleanup functions. CLogCapture supplies the finished texts,
 * while the small sinks and cleanup functions here note their calls in the shared sinkCalls. The
 * LogBackend fixture empties that list before a test and unregisters the sinks added through it
 * afterwards. Filter settings and the repeat state outlast a test, so texts carry a tag of their
 * own, such as "k9", and changed section levels are put back.
 */
#include "System/Log/Backend.h"
#include "LogCapture.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/FileSink.h"
#include "System/Log/ILog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr const char* SectionA = "FormatTest.A";
constexpr const char* DebugSection = "FormatTest.Debug";
LOG_REGISTER_SECTION_GLOBAL(SectionA)

// What the recording sinks below received, as "id:text"; tests run on one thread.
std::vector<std::string> sinkCalls;

// Each Id instantiates a function with its own address, so one body can fill several sink slots
// and still show which slot was called.
template <int Id> void RecordingSink(int, const char*, const char* text)
{
	sinkCalls.push_back(std::to_string(Id) + ":" + text);
}

template <int Id> void CleanupFunc()
{
	sinkCalls.push_back(std::to_string(Id) + ":cleanup");
}

// Logs once from inside the delivery of a record, as a sink that reports its own trouble would.
void EchoingSink(int, const char*, const char* text)
{
	// The comparison ends the recursion: the nested "echo" record does not match, so it logs
	// nothing further.
	if (std::string(text) == "trigger")
		LOG("echo");
}

class LogBackend : public testing::Test {
protected:
	void SetUp() override { sinkCalls.clear(); }
	void TearDown() override
	{
		for (log_sink_ptr sink : added)
			log_backend_unregisterSink(sink);
	}

	// Remembers a sink only if it was really inserted, so TearDown unregisters what this test
	// added. The result tells the caller whether a slot was free.
	bool Add(log_sink_ptr sink)
	{
		const bool inserted = log_formatter::insert_sink(sink);
		if (inserted)
			added.push_back(sink);
		return inserted;
	}

	std::vector<log_sink_ptr> added;
};

TEST(LogFormatter, PutsSectionBracketsAndLevelNameWhereDue)
{
	// Named sections hide Debug records by default; registering this one and lowering its level
	// lets the Debug row through.
	log_frontend_register_section(DebugSection);
	log_filter_section_setMinLevel(L_DEBUG, DebugSection);

	struct SCase {
		int level;
		const char* section;
		const char* expected;
		const char* why;
	} const cases[] = {
	    {L_WARNING, SectionA, "[FormatTest.A] Warning: msg 7", "section and level name"},
	    {L_NOTICE, SectionA, "[FormatTest.A] msg 7", "Notice carries no level name"},
	    {L_NOTICE, "", "msg 7", "default section: no brackets"},
	    {L_INFO, "", "msg 7", "Info carries no level name"},
	    {L_ERROR, "", "Error: msg 7", "default section starts with the level name"},
	    {L_DEPRECATED, "", "Deprecated: msg 7", "Deprecated is named"},
	    {L_FATAL, "", "Fatal: msg 7", "Fatal is named"},
	    {L_DEBUG, DebugSection, "[FormatTest.Debug] Debug: msg 7", "run-time Debug level"},
	    {45, "", "<unknown>: msg 7", "unnamed level"},
	    {L_NOTICE, nullptr, "[<default>] msg 7", "null section"},
	};
	CLogCapture capture;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		capture.Clear();
		// Calls the function instead of a LOG macro because level and section vary per row,
		// including the unnamed level 45 and a null section.
		log_frontend_record(c.level, c.section, "%s %d", "msg", 7);
		EXPECT_EQ(capture.Texts(), std::vector<std::string>{c.expected});
	}
	// The level belongs to the process, not to the test, so it returns to the default of a named
	// section.
	log_filter_section_setMinLevel(L_NOTICE, DebugSection);
}

TEST(LogFormatter, CutsLongMessagesAtTheBuffer)
{
	CLogCapture capture;
	const std::string longText(40000, 'x');
	LOG_SL(SectionA, L_WARNING, "%s", longText.c_str());

	const auto texts = capture.Texts();
	// Stops here if nothing arrived, before texts[0] is read.
	ASSERT_EQ(texts.size(), 1u);
	// The limit covers the prefix as well: "[FormatTest.A] Warning: " takes 24 characters and the
	// terminator one, which leaves TextSize - 25 for the x run.
	EXPECT_EQ(texts[0].size(), size_t(SLogRecord::TextSize - 1));
	EXPECT_EQ(texts[0].rfind("[FormatTest.A] Warning: xxx", 0), 0u);
}

TEST(LogRepeatFilter, CapsRunsOfIdenticalRecords)
{
	struct SCase {
		int limit;
		// Every row has its own texts, because the filter remembers the last record between rows:
		// a row starting with the text that ended the one before would begin inside a run.
		std::vector<std::string> logged;
		std::vector<std::string> expected;
		const char* why;
	} const cases[] = {
	    {2, {"a1", "a1", "a1", "a1", "a1"}, {"a1", "a1"}, "the first record and limit - 1 repeats"},
	    {1, {"Same b2", "SAME B2", "same b2"}, {"Same b2"}, "letter case is ignored"},
	    {2, {"c3", "c3", "c3", "d3", "c3", "c3", "c3"}, {"c3", "c3", "d3", "c3", "c3"}, "another record ends the run"},
	    {0, {"e4", "e4", "e4"}, {"e4", "e4", "e4"}, "0 caps nothing"},
	    {1, {"f5", "f5", "g5", "g5"}, {"f5", "g5"}, "the start value drops every immediate repeat"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture capture;
		log_filter_setRepeatLimit(c.limit);
		for (const std::string& text : c.logged)
			LOG("%s", text.c_str());
		// Traced for the third row with limit 2: two of the three c3 pass, d3 passes and starts a
		// new run, then two of the next three c3 pass.
		EXPECT_EQ(capture.Texts(), c.expected);
	}
}

TEST(LogRepeatFilter, RejectedRecordDoesNotEndARun)
{
	CLogCapture capture;
	log_filter_setRepeatLimit(1);
	LOG("run h6");
	// Info lies below the minimum of a named section, so this record is rejected before it can
	// count as "another record". The second "run h6" is still a repeat and is dropped at limit 1.
	LOG_SL(SectionA, L_INFO, "rejected h6");
	LOG("run h6");
	EXPECT_EQ(capture.Texts(), std::vector<std::string>{"run h6"});
}

TEST(LogRepeatFilter, ThreadsDoNotRepeatEachOther)
{
	// A text of its own each run: a repeated run (or one after a test that logged the
	// same) would otherwise be this thread's repeat of its own last line.
	static int runs = 0;
	const std::string text = "shared i7 run " + std::to_string(++runs);
	CLogCapture capture;
	log_filter_setRepeatLimit(1);
	LOG("%s", text.c_str());
	// Joined on the spot, so the second line has been delivered before the texts are read. Both
	// copies are expected because the repeat state is kept per thread.
	std::jthread([&text] { LOG("%s", text.c_str()); }).join();
	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{text, text}));
}

[[noreturn]] void LogWithoutSinksAndExit()
{
	// With the file sink gone, the first "unseen j8" has no receiver. The capture then listens,
	// and the same text must arrive: had the first one been counted, limit 1 would drop the second
	// and the exit code would be 1.
	log_backend_unregisterSink(&log_sink_record_file);
	log_filter_setRepeatLimit(1);
	LOG("unseen j8");
	CLogCapture capture;
	log_filter_setRepeatLimit(1);
	LOG("unseen j8");
	std::exit(capture.Texts() == std::vector<std::string>{"unseen j8"} ? 0 : 1);
}

// The file sink is registered for the whole process; only a child can do without it.
TEST(LogRepeatFilterDeathTest, RecordWithoutSinksIsNotCounted)
{
	// In this style the child starts the test binary anew instead of going on from the forked
	// state.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(LogWithoutSinksAndExit(), testing::ExitedWithCode(0), "");
}

TEST_F(LogBackend, IgnoresSinksPastEightSlots)
{
	// Nine different sinks for eight slots, so at least one is refused even if all the slots are
	// free.
	const log_sink_ptr sinks[] = {&RecordingSink<0>, &RecordingSink<1>, &RecordingSink<2>,
	                              &RecordingSink<3>, &RecordingSink<4>, &RecordingSink<5>,
	                              &RecordingSink<6>, &RecordingSink<7>, &RecordingSink<8>};
	size_t accepted = 0;
	// Counts the free slots instead of assuming eight, since other sinks may hold some. With one
	// slot taken, seven are accepted and the last call reads "6:slots k9".
	while (accepted < std::size(sinks) && Add(sinks[accepted]))
		++accepted;
	ASSERT_LT(accepted, std::size(sinks)) << "eight slots must fill up";

	// Registering with a full list must change nothing: the record still reaches just the accepted
	// sinks.
	log_backend_registerSink(sinks[accepted]);
	LOG("slots k9");
	EXPECT_EQ(sinkCalls.size(), accepted);
	EXPECT_EQ(sinkCalls.back(), std::to_string(accepted - 1) + ":slots k9");
}

TEST_F(LogBackend, RemovingASinkKeepsTheOrderOfTheOthers)
{
	Add(&RecordingSink<1>);
	Add(&RecordingSink<2>);
	Add(&RecordingSink<3>);
	EXPECT_TRUE(log_formatter::remove_sink(&RecordingSink<2>));
	// The second removal finds nothing and says so. TearDown unregisters the same sink once more,
	// so an absent sink has to be tolerated there too.
	EXPECT_FALSE(log_formatter::remove_sink(&RecordingSink<2>));
	LOG("order l10");
	EXPECT_EQ(sinkCalls, (std::vector<std::string>{"1:order l10", "3:order l10"}));
}

TEST_F(LogBackend, SinkThatLogsDoesNotCorruptTheRecordBeingDelivered)
{
	// The order matters: the echoing sink runs first, so its nested record reaches the recording
	// sink before the outer one does. The expected list is therefore "1:echo" and then an
	// undamaged "1:trigger".
	Add(&EchoingSink);
	Add(&RecordingSink<1>);
	log_filter_setRepeatLimit(1);
	LOG("trigger");
	// The nested record leaves the repeat state alone: the same record again is a repeat.
	LOG("trigger");
	// The limit is process-wide; 0 switches the cap off again for later tests.
	log_filter_setRepeatLimit(0);
	EXPECT_EQ(sinkCalls, (std::vector<std::string>{"1:echo", "1:trigger"}));
}

TEST_F(LogBackend, CleanupRunsEveryFunctionInSlotOrder)
{
	ASSERT_TRUE(log_formatter::insert_func(&CleanupFunc<1>));
	ASSERT_TRUE(log_formatter::insert_func(&CleanupFunc<2>));
	log_frontend_cleanup();
	log_backend_unregisterCleanup(&CleanupFunc<1>);
	log_frontend_cleanup();
	log_backend_unregisterCleanup(&CleanupFunc<2>);
	// The first cleanup calls 1 and 2. Running it does not empty the list, so after 1 is
	// unregistered the second cleanup calls 2 again.
	EXPECT_EQ(sinkCalls, (std::vector<std::string>{"1:cleanup", "2:cleanup", "2:cleanup"}));
}
} // namespace
