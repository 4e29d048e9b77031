/*
 * Drives the process-wide sink handler through the real logging macros: small sinks are added,
 * lines are logged, and what arrived is compared. A CLogCapture is the usual witness; it adds
 * itself when built and removes itself when destroyed, so its registration ends with the test's
 * scope. The other sinks are added by raw pointer and must be out of the handler before they are
 * destroyed. The last tests use latches and threads to let removal meet calls that are still
 * running.
 */
#include "System/Log/LogSinkHandler.h"
#include "LogCapture.h"
#include "System/Log/Backend.h"
#include "System/Log/ILog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
std::atomic<int> callsAfterRemoval{0};

// Counts calls that arrive after RemoveSink returned; ASan reports calls after deletion.
class CCheckedSink : public ILogSink {
public:
	void RecordLogMessage(int, const std::string&, const std::string&) override
	{
		// The test sets the flag only after RemoveSink has returned, so a call that reads true
		// here was running too late.
		if (removed.load())
			++callsAfterRemoval;
	}
	std::atomic<bool> removed{false};
};

void NoOpSink(int, const char*, const char*) {}

// Takes itself out of the handler from inside its own call.
class CSelfRemovingSink : public ILogSink {
public:
	void RecordLogMessage(int, const std::string&, const std::string& text) override
	{
		texts.push_back(text);
		// This removal runs inside the very call it would otherwise wait for; a handler that
		// waited here too would never return.
		LogSinkHandler::GetInstance().RemoveSink(this);
	}
	std::vector<std::string> texts;
};

// Logs once when it sees "ping", as a console that reports its own trouble would.
class CEchoSink : public ILogSink {
public:
	void RecordLogMessage(int, const std::string&, const std::string& text) override
	{
		// Only the exact text triggers the echo, so "pong w2" coming back to this sink does not
		// start another round.
		if (text == "ping w1")
			LOG("pong w2");
	}
};

TEST(LogSinkHandler, SinkAddedTwiceReceivesEachRecordOnce)
{
	CLogCapture capture;
	// The capture's constructor has already added it once.
	LogSinkHandler::GetInstance().AddSink(&capture);
	LOG("once x1");
	EXPECT_EQ(capture.Texts(), std::vector<std::string>{"once x1"});
}

TEST(LogSinkHandler, BackendSinkIsRegisteredOnlyWhileSinksExist)
{
	{
		CLogCapture capture;
		LogSinkHandler::GetInstance().RemoveSink(nullptr);
		LOG("still there x2");
		EXPECT_EQ(capture.Texts(), std::vector<std::string>{"still there x2"});
	}
	// The capture was the last sink, so its removal must have unregistered the backend function;
	// false means nothing was left to remove.
	EXPECT_FALSE(log_formatter::remove_sink(&log_sink_record_logSinkHandler));
}

TEST(LogSinkHandler, ForwardingOffStopsEveryRecord)
{
	CLogCapture capture;
	LogSinkHandler::GetInstance().SetForwarding(false);
	LOG_L(L_FATAL, "exiting x3");
	// The switch belongs to the shared handler: left off, later tests would capture nothing.
	LogSinkHandler::GetInstance().SetForwarding(true);
	LOG("back x4");
	EXPECT_EQ(capture.Texts(), std::vector<std::string>{"back x4"});
}

TEST(LogSinkHandler, SinkMayRemoveItselfDuringItsCall)
{
	CLogCapture capture;
	CSelfRemovingSink sink;
	LogSinkHandler::GetInstance().AddSink(&sink);
	LOG("first y1");
	LOG("second y2");
	EXPECT_EQ(sink.texts, std::vector<std::string>{"first y1"});
	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"first y1", "second y2"}));
}

TEST(LogSinkHandler, SinkMayLogDuringItsCall)
{
	CLogCapture capture;
	CEchoSink echo;
	LogSinkHandler::GetInstance().AddSink(&echo);
	LOG("ping w1");
	LogSinkHandler::GetInstance().RemoveSink(&echo);

	// Sorted because the nested line may be recorded before or after the outer one, depending on
	// which sink is called first.
	std::vector<std::string> texts = capture.Texts();
	std::sort(texts.begin(), texts.end());
	EXPECT_EQ(texts, (std::vector<std::string>{"ping w1", "pong w2"}));
}

TEST(LogSinkHandler, RemoveWaitsForACallInProgress)
{
	class CBlockingSink : public ILogSink {
	public:
		void RecordLogMessage(int, const std::string&, const std::string&) override
		{
			entered.count_down();
			release.wait();
			removeReturnedDuringCall = removeReturned.load();
		}
		std::latch entered{1};
		std::latch release{1};
		std::atomic<bool> removeReturned{false};
		// A plain bool is enough: the test reads it only after joining the logger thread that
		// writes it.
		bool removeReturnedDuringCall = false;
	} sink;

	LogSinkHandler::GetInstance().AddSink(&sink);
	std::jthread logger([] { LOG("blocking z1"); });
	sink.entered.wait();
	std::latch removing(1);
	std::jthread remover([&] {
		removing.count_down();
		LogSinkHandler::GetInstance().RemoveSink(&sink);
		sink.removeReturned = true;
	});
	removing.wait();
	sink.release.count_down();
	logger.join();
	remover.join();
	EXPECT_FALSE(sink.removeReturnedDuringCall);
}

TEST(LogSinkHandler, SinksCanComeAndGoWhileOtherThreadsLog)
{
	constexpr int Threads = 4;
	constexpr int LinesPerThread = 300;
	constexpr int SinkChanges = 200;
	CLogCapture capture;
	callsAfterRemoval = 0;

	// The extra count is the main thread, so 4 loggers and the sink changes start together.
	std::latch start(Threads + 1);
	std::vector<std::jthread> threads;
	for (int t = 0; t < Threads; ++t) {
		threads.emplace_back([&, t] {
			start.arrive_and_wait();
			for (int i = 0; i < LinesPerThread; ++i)
				LOG("thread %d line %d", t, i);
		});
	}
	start.arrive_and_wait();
	for (int i = 0; i < SinkChanges; ++i) {
		auto sink = std::make_unique<CCheckedSink>();
		LogSinkHandler::GetInstance().AddSink(sink.get());
		log_backend_registerSink(&NoOpSink);
		log_backend_unregisterSink(&NoOpSink);
		LogSinkHandler::GetInstance().RemoveSink(sink.get());
		sink->removed = true;
	}
	// Destroying the jthreads joins them, so all 4 * 300 = 1200 lines are logged before the
	// checks.
	threads.clear();

	EXPECT_EQ(callsAfterRemoval.load(), 0);
	EXPECT_EQ(capture.Texts().size(), size_t(Threads * LinesPerThread)) << "no line may be lost";
}
} // namespace
