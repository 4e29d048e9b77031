/*
 * Runs jobs on a CGameLoadThread and checks the thread's name and float mode, the report made when
 * a job fails, and what joining and moving wait for. The fixture installs a hook that copies each
 * report into file-level variables. Tests join the loader before they read those variables or
 * anything the job wrote.
 */
#include "System/Threading/GameLoadThread.h"

#include "System/Exceptions.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Threading/Threading.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {
// What the stand-in for the application received; written by the threads under
// test, read after joining them.
Threading::Error loaderReport{};
std::atomic<int> loaderReports{0};

int RecordLoaderReport(Threading::Error&& error)
{
	std::memcpy(&loaderReport, &error, sizeof(error));
	loaderReports.fetch_add(1);
	return 1;
}

class GameLoadThread : public testing::Test {
protected:
	// Clears what an earlier test left behind and installs the hook before the test body can start
	// a thread.
	void SetUp() override
	{
		loaderReport = Threading::Error{};
		loaderReports.store(0);
		ErrorHandler::InstallApplicationHooks({.postKill = &RecordLoaderReport});
	}
	void TearDown() override { ErrorHandler::ResetApplicationHooks(); }
};

// Not derived from std::exception, so only a catch-all handler can catch it.
struct SLoaderOddThrowable {
	int code;
};
} // namespace

TEST_F(GameLoadThread, RunsNamedInTheDeterministicFloatModeWhateverItsCreatorsMode)
{
	// On Linux a new thread inherits its creator's floating-point environment, so these bits would
	// show up in csr unless the loader resets them. The old mode is put back after the join, as
	// this thread goes on to run other tests.
	const unsigned saved = _mm_getcsr();
	// flush-to-zero, denormals-are-zero and rounding towards zero on the creator
	_mm_setcsr(saved | 0x8000 | 0x0040 | 0x6000);

	// Linux limits thread names to 16 bytes including the terminating NUL.
	char name[16] = {};
	unsigned csr = 0;
	CGameLoadThread loader([&] {
		pthread_getname_np(pthread_self(), name, sizeof(name));
		csr = _mm_getcsr();
	});
	loader.join();
	_mm_setcsr(saved);

	EXPECT_STREQ(name, "gameload");
	EXPECT_EQ(csr & (0x8000u | 0x0040u | 0x6000u), 0u);
	EXPECT_EQ(loaderReports.load(), 0) << "a job that returns reports nothing";
}

TEST_F(GameLoadThread, FailureOfAnyKindIsHandedToTheMainLoopAndTheThreadEnds)
{
	// Calling an empty std::function throws std::bad_function_call, which derives from
	// std::exception. A null message means the text is not compared.
	const struct {
		const char* why;
		std::function<void()> job;
		const char* caption;
		const char* message;
		unsigned flags;
	} cases[] = {
	    {"content error", [] { throw content_error("map has no metal"); }, "Tarnel: caught content_error: ",
	     "map has no metal", 5},
	    {"no function at all", std::function<void()>(), "Tarnel: caught std::exception", nullptr, 9},
	    {"a type the catch list does not know", [] { throw SLoaderOddThrowable{7}; }, "Tarnel: caught unknown exception",
	     nullptr, 9},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		loaderReports.store(0);
		CGameLoadThread loader(c.job);
		loader.join();
		EXPECT_EQ(loaderReports.load(), 1);
		EXPECT_STREQ(loaderReport.caption, c.caption);
		if (c.message != nullptr) {
			EXPECT_STREQ(loaderReport.message, c.message);
		}
		EXPECT_EQ(loaderReport.flags, c.flags);
	}
}

TEST_F(GameLoadThread, JoinTwiceAndMovingIntoALiveLoaderWaitForTheOldJob)
{
	std::atomic<bool> firstDone{false};
	std::atomic<bool> secondDone{false};
	CGameLoadThread loader([&] {
		// The delay keeps the first job running while the loader is replaced, so an assignment
		// that did not wait would find firstDone still false.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		firstDone.store(true);
	});
	loader = CGameLoadThread([&] { secondDone.store(true); });
	EXPECT_TRUE(firstDone.load()) << "the replaced thread was joined, not dropped";

	loader.join();
	EXPECT_TRUE(secondDone.load());
	// A second join has to return quietly, whereas std::thread::join throws when there is nothing
	// to join.
	loader.join();

	CGameLoadThread moved(std::move(loader));
	moved.join();
}
