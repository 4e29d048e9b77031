/*
 * Checks thread roles, per-thread controls, thread creation and error hand-over, mostly by running
 * work on a second thread and comparing what it saw with what the test thread sees. Workers write
 * to locals captured by reference, which the test reads after the join, so plain variables
 * suffice. Tests with failing threads use a fixture whose hook copies the error into one shared
 * record. Roles belong to the process and are not undone between tests, so a test takes the role
 * it is about to check.
 */
#include "System/Threading/Threading.h"

#include "System/Exceptions.h"
#include "System/Platform/ErrorHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace {
// Asks the kernel for the name instead of the code under test. The entry exists only while the
// thread lives, so callers run this on the thread itself; if it can't be opened, the result is an
// empty string. getline drops the newline that ends the entry.
std::string ProcCommOf(pid_t tid)
{
	std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
	std::string name;
	std::getline(comm, name);
	return name;
}

// What the application's hand-over received last; only threads created in the
// test write it, and the test reads it after joining them.
Threading::Error handedOver{};

int RecordHandOver(Threading::Error&& error)
{
	// Copies bytes, which holds only while Error is trivially copyable; a member that owns memory
	// would leave two records sharing one buffer.
	std::memcpy(&handedOver, &error, sizeof(error));
	return 1;
}

/// Stands in for the application, so that a failing thread hands its error over instead of ending the process.
class CreatedThread : public testing::Test {
protected:
	void SetUp() override
	{
		// Clears what an earlier test's thread handed over; the test of a thread that returns
		// normally relies on finding the record empty.
		handedOver = Threading::Error{};
		ErrorHandler::InstallApplicationHooks({.postKill = &RecordHandOver});
	}
	void TearDown() override { ErrorHandler::ResetApplicationHooks(); }
};

/// Runs f on a fresh thread and waits for it.
template <typename F> void OnOtherThread(F&& f)
{
	std::thread thread(std::forward<F>(f));
	// Joining before returning keeps the caller's by-reference captures alive and makes the
	// worker's writes visible to the caller.
	thread.join();
}
} // namespace

TEST(Threading, MainThreadRoleHoldsOnlyOnTheRecordingThread)
{
	Threading::SetMainThread();
	EXPECT_TRUE(Threading::IsMainThread());
	EXPECT_TRUE(Threading::IsMainThread(Threading::GetCurrentThreadId()));
	ASSERT_NE(Threading::GetCurrentThreadControls(), nullptr);
	EXPECT_TRUE(pthread_equal(Threading::GetCurrentThreadControls()->nativeHandle, pthread_self()));

	// Both start with the wrong answer, so the expectations below pass only if the worker really
	// overwrote them.
	bool mainElsewhere = true;
	bool controlsElsewhere = true;
	OnOtherThread([&] {
		mainElsewhere = Threading::IsMainThread();
		controlsElsewhere = Threading::GetCurrentThreadControls() != nullptr;
	});
	EXPECT_FALSE(mainElsewhere);
	EXPECT_FALSE(controlsElsewhere) << "controls are per thread";
}

TEST(Threading, GameLoadRoleOnTheMainThreadKeepsTheMainThreadsControls)
{
	Threading::SetMainThread();
	// Held as a copy, so that controls set up a second time for this thread would show as a
	// different pointer.
	const auto mainControls = Threading::GetCurrentThreadControls();
	Threading::SetGameLoadThread();
	EXPECT_TRUE(Threading::IsGameLoadThread());
	EXPECT_TRUE(Threading::IsMainThread());
	EXPECT_EQ(Threading::GetCurrentThreadControls(), mainControls);

	bool loadThere = false;
	bool ownControls = false;
	OnOtherThread([&] {
		Threading::SetGameLoadThread();
		loadThere = Threading::IsGameLoadThread();
		ownControls = Threading::GetCurrentThreadControls() != nullptr;
	});
	EXPECT_TRUE(loadThere);
	EXPECT_TRUE(ownControls) << "a separate load thread sets up its own controls";
	EXPECT_FALSE(Threading::IsGameLoadThread()) << "a later thread of the role overwrites it";
}

TEST(Threading, RolesRecordTheirThreadAndOnlyTheFileSystemRoleSetsUpControls)
{
	struct Case {
		void (*take)();
		bool (*is)();
		bool setsControls;
		const char* why;
	};
	const Case cases[] = {
	    {&Threading::SetFileSysThread, &Threading::IsFileSysThread, true, "file-system initialisation"},
	    {&Threading::SetWatchDogThread, &Threading::IsWatchDogThread, false, "watchdog"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		bool holds = false;
		bool controls = false;
		pthread_t roleThread{};
		// A fresh thread starts without controls, so finding some after c.take() means the role
		// set them up. The test thread may already have its own from an earlier test.
		OnOtherThread([&] {
			c.take();
			holds = c.is();
			controls = Threading::GetCurrentThreadControls() != nullptr;
			roleThread = pthread_self();
		});
		EXPECT_TRUE(holds);
		EXPECT_EQ(controls, c.setsControls);
		EXPECT_FALSE(c.is()) << "the test thread does not hold the role";
	}
}

TEST(Threading, UnrecordedRoleMatchesNoThread)
{
	// Nothing in this program takes the audio role.
	EXPECT_FALSE(Threading::IsAudioThread());
	EXPECT_FALSE(Threading::IsAudioThread(Threading::GetCurrentThreadId()));
}

TEST(Threading, NewThreadHasItsControlsBeforeTheCreatorGoesOn)
{
	std::shared_ptr<Threading::ThreadControls> controls;
	std::promise<pthread_t> self;
	std::future<pthread_t> selfFuture = self.get_future();
	std::thread thread = Threading::CreateNewThread([&self] { self.set_value(pthread_self()); }, &controls);

	ASSERT_NE(controls, nullptr) << "set before CreateNewThread returned";
	// Blocks until the new thread has published its id, so the handles can be compared before the
	// join.
	const pthread_t started = selfFuture.get();
	EXPECT_TRUE(pthread_equal(controls->nativeHandle, started));
	EXPECT_FALSE(controls->isRunning);
	thread.join();

	std::string name;
	std::thread named = Threading::CreateNewThread("named-worker", [&name] { name = ProcCommOf(gettid()); });
	named.join();
	EXPECT_EQ(name, "named-worker") << "named before its function runs";
}

TEST_F(CreatedThread, EscapedExceptionBecomesTheThreadErrorWithTheCaptionOfItsKind)
{
	struct Case {
		std::function<void()> fail;
		const char* caption;
		unsigned flags;
		const char* message;
	};
	// The handler of the most derived kind has to win: std::system_error is a std::runtime_error
	// yet keeps its own caption, while std::out_of_range is reported as its base std::logic_error.
	// Calling an empty std::function throws std::bad_function_call, which has no caption of its
	// own here and falls through to std::exception.
	const Case cases[] = {
	    {[] { throw content_error("bad unit"); }, "Tarnel: caught content_error: ", 5, "bad unit"},
	    {[] { throw opengl_error("no context"); }, "Tarnel: caught opengl_error: ", 9, "no context"},
	    {[] { throw user_error("bad flag"); }, "Tarnel: caught user_error: ", 5, "bad flag"},
	    {[] { throw unsupported_error("no avx"); }, "Tarnel: caught unsupported_error: ", 9, "no avx"},
	    {[] { throw network_error("no route"); }, "Tarnel: caught network_error: ", 5, "no route"},
	    {[] { throw std::out_of_range("index"); }, "Tarnel: caught std::logic_error", 9, "index"},
	    {[] { throw std::bad_alloc(); }, "Tarnel: caught std::bad_alloc", 9, "std::bad_alloc"},
	    {[] { throw std::system_error(std::make_error_code(std::errc::io_error), "disk"); },
	     "Tarnel: caught std::system_error", 9, "disk: Input/output error"},
	    {[] { throw std::runtime_error("plain"); }, "Tarnel: caught std::runtime_error", 9, "plain"},
	    {[] { std::function<void()>()(); }, "Tarnel: caught std::exception", 9, "bad_function_call"},
	    {[] { throw "old style"; }, "Tarnel: caught legacy exception", 9, "old style"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.caption);
		std::atomic<bool> after{false};
		std::thread thread = Threading::CreateNewThread([&] {
			c.fail();
			after = true;
		});
		thread.join();
		EXPECT_FALSE(after.load()) << "the thread ends at the failure";
		// The record is not cleared between cases; as no two captions are alike, one left from the
		// case before would fail here.
		EXPECT_STREQ(handedOver.caption, c.caption);
		EXPECT_STREQ(handedOver.message, c.message);
		EXPECT_EQ(handedOver.flags, c.flags);
	}
}

TEST_F(CreatedThread, ThreadThatReturnsHandsNothingOver)
{
	Threading::CreateNewThread("quiet", [] {}).join();
	EXPECT_EQ(handedOver.caption[0], '\0');
	EXPECT_EQ(handedOver.flags, 0u);
}

TEST(Threading, ThreadNamesAreVisibleToTheSystemAndCutTo15Bytes)
{
	struct Case {
		std::string name;
		std::string expected;
		const char* why;
	};
	// Linux keeps 16 bytes for a thread name, the terminating zero included. It refuses a longer
	// one outright, so the name has to be shortened first: the 23 bytes of the last case become
	// 15.
	const Case cases[] = {
	    {"worker1", "worker1", "short names stay"},
	    {"exactly15bytes!", "exactly15bytes!", "the kernel's limit"},
	    {"quenor-main-thread-name", "quenor-main-thr", "longer names are cut instead of ignored"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		std::string seen;
		OnOtherThread([&] {
			Threading::SetThreadName(c.name);
			seen = ProcCommOf(gettid());
		});
		EXPECT_EQ(seen, c.expected);
	}
}

TEST(Threading, ThreadErrorRecordIsOneSharedRecord)
{
	Threading::Error* writable = Threading::GetThreadErrorM();
	EXPECT_EQ(static_cast<const Threading::Error*>(writable), Threading::GetThreadErrorC());
	EXPECT_EQ(Threading::GetThreadErrorC()->caption[0], '\0') << "zeroed until a failure";

	// Not tied to a thread by this test; Suspend is still expected to report true and Resume
	// false.
	Threading::ThreadControls controls;
	EXPECT_TRUE(controls.Suspend());
	EXPECT_FALSE(controls.Resume());
}
