/*
 * Checks how the shutdown runs and how an error posted from a thread becomes one record plus a
 * request to quit. PostKill's result tells the cases apart: -1 for the main thread, 1 for a worker
 * whose error is recorded or whose watchdog registration ends, 0 for an empty error from a thread
 * without one. The shutdown callback, the error record, gu->globalQuit and the watchdog
 * registrations are shared by the whole process, so tests that expect the flag to be set clear it
 * first, and those that leave a record take it out again.
 */
#include "Game/AppShutdown.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "System/Exceptions.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/Watchdog.h"
#include "System/Threading/Threading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

TEST(TarnelAppShutdown, KillRunsTheShutdownOnce)
{
	int runs = 0;
	TarnelAppShutdown::SetShutdown([&runs](bool) { ++runs; });
	TarnelAppShutdown::Kill(false);
	TarnelAppShutdown::Kill(true);
	EXPECT_EQ(runs, 1);
	// The callback holds a reference to the local runs, so it is dropped before that goes out of
	// scope.
	TarnelAppShutdown::SetShutdown(nullptr);
}

TEST(TarnelAppShutdown, PostKillOnAWorkerMovesTheErrorAndSetsTheQuitFlag)
{
	Threading::SetMainThread();
	gu->globalQuit.store(false);

	Threading::Error onMain{};
	std::strcpy(onMain.message, "main");
	EXPECT_EQ(TarnelAppShutdown::PostKill(std::move(onMain)), -1);
	EXPECT_FALSE(gu->globalQuit.load());

	int result = 0;
	Threading::Error posted{};
	std::thread worker([&] {
		std::strcpy(posted.caption, "cap");
		std::strcpy(posted.message, "msg");
		posted.flags = 5;
		result = TarnelAppShutdown::PostKill(std::move(posted));
	});
	worker.join();
	EXPECT_EQ(result, 1);
	EXPECT_FALSE(TarnelAppShutdown::HasError(posted)) << "the argument is cleared";
	EXPECT_TRUE(gu->globalQuit.load());
	const Threading::Error record = TarnelAppShutdown::TakeError();
	EXPECT_STREQ(record.caption, "cap");
	EXPECT_STREQ(record.message, "msg");
	EXPECT_EQ(record.flags, 5u);
	EXPECT_FALSE(TarnelAppShutdown::HasError(*Threading::GetThreadErrorC())) << "taking empties the record";
}

TEST(TarnelAppShutdown, FirstThreadErrorStaysWhenOthersFollowAtOnce)
{
	Threading::SetMainThread();
	gu->globalQuit.store(false);

	std::vector<std::thread> workers;
	for (int i = 0; i < 8; ++i) {
		workers.emplace_back([i] {
			Threading::Error error{};
			// every field filled up, no terminator: a torn copy would show
			std::memset(error.caption, 'a' + i, sizeof(error.caption));
			std::memset(error.message, 'a' + i, sizeof(error.message));
			// The flags name the writer: 3 belongs to the thread that filled its texts with 'c',
			// so one field tells what the other two must hold.
			error.flags = static_cast<std::uint32_t>(i + 1);
			EXPECT_EQ(TarnelAppShutdown::PostKill(std::move(error)), 1);
		});
	}
	for (std::thread& worker : workers)
		worker.join();

	EXPECT_TRUE(gu->globalQuit.load());
	const Threading::Error record = TarnelAppShutdown::TakeError();
	const char first = static_cast<char>('a' + record.flags - 1);
	EXPECT_EQ(std::string(record.caption, sizeof(record.caption)), std::string(sizeof(record.caption), first));
	EXPECT_EQ(std::string(record.message, sizeof(record.message)), std::string(sizeof(record.message), first));
}

TEST(TarnelAppShutdown, EmptyErrorDeregistersOnlyTheCallingThreadFromTheWatchdog)
{
	// The promises fix the order: the audio thread registers, the other thread posts its empty
	// error, and only then does the audio thread post its own.
	std::promise<void> registered;
	std::promise<void> othersDone;
	std::future<void> othersDoneFuture = othersDone.get_future();
	// -2 is none of the results expected here, so a call that did not run would show.
	int ownResult = -2;
	std::thread audio([&] {
		Threading::SetAudioThread();
		Watchdog::RegisterThread(WDT_AUDIO);
		registered.set_value();
		othersDoneFuture.wait();
		ownResult = TarnelAppShutdown::PostKill(Threading::Error{});
	});
	registered.get_future().wait();

	std::thread other([] { EXPECT_EQ(TarnelAppShutdown::PostKill(Threading::Error{}), 0); });
	other.join();
	EXPECT_TRUE(Watchdog::HasThread(WDT_AUDIO)) << "another thread's empty error leaves the registration alone";

	othersDone.set_value();
	audio.join();
	EXPECT_EQ(ownResult, 1);
	EXPECT_FALSE(Watchdog::HasThread(WDT_AUDIO));
}

TEST(TarnelAppShutdown, FailingThreadLeavesItsErrorForTheMainLoopAndTheProcessGoesOn)
{
	Threading::SetMainThread();
	TarnelAppShutdown::InstallHooks();
	gu->globalQuit.store(false);

	Threading::CreateNewThread("loader", [] { throw content_error("map has no metal"); }).join();

	EXPECT_TRUE(gu->globalQuit.load()) << "the main loop is asked to end";
	const Threading::Error record = TarnelAppShutdown::TakeError();
	EXPECT_STREQ(record.caption, "Tarnel: caught content_error: ");
	EXPECT_STREQ(record.message, "map has no metal");
	EXPECT_EQ(record.flags, 5u);
	// The hooks are process-wide, so they are taken out before the next test.
	ErrorHandler::ResetApplicationHooks();
}
