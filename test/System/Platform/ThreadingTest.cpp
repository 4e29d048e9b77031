/*
 * Checks thread roles, the controls attached to a thread, thread creation, names and the shared
 * error record. A role remembers one thread for the whole process, while controls are looked up
 * per thread, so most tests run code on a short-lived thread and compare what it sees with what
 * the test thread sees. Results come back through locals captured by reference and are checked
 * after the join.
 */
#include "System/Platform/Threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace {
std::string ProcCommOf(pid_t tid)
{
	std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
	std::string name;
	// The kernel ends the name with a line feed, which getline removes.
	std::getline(comm, name);
	return name;
}

/// Runs f on a fresh thread and waits for it.
template <typename F> void OnOtherThread(F&& f)
{
	std::thread thread(std::forward<F>(f));
	// The join orders the thread's writes before the caller's next reads, so plain variables
	// captured by reference need no lock.
	thread.join();
}
} // namespace

TEST(Threading, MainThreadRoleHoldsOnlyOnTheRecordingThread)
{
	// The role is taken anew in each test that needs it, so the result does not depend on which
	// test ran before.
	Threading::SetMainThread();
	EXPECT_TRUE(Threading::IsMainThread());
	EXPECT_TRUE(Threading::IsMainThread(Threading::GetCurrentThreadId()));
	ASSERT_NE(Threading::GetCurrentThreadControls(), nullptr);
	EXPECT_TRUE(pthread_equal(Threading::GetCurrentThreadControls()->nativeHandle, pthread_self()));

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
	const auto mainControls = Threading::GetCurrentThreadControls();
	Threading::SetGameLoadThread();
	EXPECT_TRUE(Threading::IsGameLoadThread());
	EXPECT_TRUE(Threading::IsMainThread());
	// Compares pointers: taking the second role must keep the existing record, not replace it with
	// a new one.
	EXPECT_EQ(Threading::GetCurrentThreadControls(), mainControls);

	bool loadThere = false;
	bool ownControls = false;
	OnOtherThread([&] {
		// Moves the role away from the test thread, which took it above.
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
		OnOtherThread([&] {
			c.take();
			holds = c.is();
			// Controls must be read on the role's own thread; the test thread would see its own
			// record or none.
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
	// The form with an argument must also refuse a real thread id while the role has no owner.
	EXPECT_FALSE(Threading::IsAudioThread(Threading::GetCurrentThreadId()));
}

TEST(Threading, NewThreadHasItsControlsBeforeTheCreatorGoesOn)
{
	std::shared_ptr<Threading::ThreadControls> controls;
	std::promise<pthread_t> self;
	std::future<pthread_t> selfFuture = self.get_future();
	// The new thread reports its own handle through the promise, which gives the test something to
	// compare the controls with.
	std::thread thread = Threading::CreateNewThread([&self] { self.set_value(pthread_self()); }, &controls);

	ASSERT_NE(controls, nullptr) << "set before CreateNewThread returned";
	// Blocks until the thread's function has run and stored its handle.
	const pthread_t started = selfFuture.get();
	EXPECT_TRUE(pthread_equal(controls->nativeHandle, started));
	EXPECT_FALSE(controls->isRunning);
	thread.join();

	std::atomic<bool> ran{false};
	// The controls argument may be left out.
	std::thread plain = Threading::CreateNewThread([&ran] { ran = true; });
	plain.join();
	EXPECT_TRUE(ran.load());
}

TEST(Threading, ThreadNamesAreVisibleToTheSystemAndCutTo15Bytes)
{
	struct Case {
		std::string name;
		std::string expected;
		const char* why;
	};
	// Linux stores a thread name in 16 bytes with the terminator, and pthread_setname_np rejects a
	// longer one outright. The 23 characters of the last name must therefore arrive as the first
	// 15, "quenor-main-thr".
	const Case cases[] = {
	    {"worker1", "worker1", "short names stay"},
	    {"exactly15bytes!", "exactly15bytes!", "the kernel's limit"},
	    {"quenor-main-thread-name", "quenor-main-thr", "longer names are cut instead of ignored"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		std::string seen;
		// A fresh thread for each case leaves the test thread's own name alone.
		OnOtherThread([&] {
			Threading::SetThreadName(c.name);
			// Read while the named thread still runs, as its /proc entry goes away when it ends.
			seen = ProcCommOf(gettid());
		});
		EXPECT_EQ(seen, c.expected);
	}
}

TEST(Threading, ThreadErrorRecordIsOneSharedRecord)
{
	Threading::Error* writable = Threading::GetThreadErrorM();
	// Both accessors must give the same address, so a failure written through one is seen through
	// the other.
	EXPECT_EQ(static_cast<const Threading::Error*>(writable), Threading::GetThreadErrorC());
	// Relies on no earlier code in this process having recorded a failure.
	EXPECT_EQ(Threading::GetThreadErrorC()->caption[0], '\0') << "zeroed until a failure";

	// This record was made directly and not by starting a thread; Suspend is expected to report
	// true for it and Resume false.
	Threading::ThreadControls controls;
	EXPECT_TRUE(controls.Suspend());
	EXPECT_FALSE(controls.Resume());
}
