// Archive downloads queued from Lua, run one at a time by the worker over a
// double of the downloader, with their events delivered on the main thread.
#include "LuaSynced/LuaVFSDownload.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaArchive.h"
#include "LuaHosting/LuaLibs.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "TestProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
// The longest a wait may take. A worker that hangs then fails its test instead of blocking the
// run; a passing test stops waiting as soon as its condition holds.
constexpr auto BoundedWait = std::chrono::seconds(20);

/// Stands in for the downloader: a search finds what `results` lists; a download of a name in
/// `held` waits until the test releases it or an abort stops it.
struct SFakeDownloader {
	// The worker runs search and start while the test thread calls Release and Searched, so these
	// all take this mutex.
	std::mutex mutex;
	std::condition_variable changed;
	// The number of hits a search returns for a name. A name not listed reads as 0, which means
	// not found. Tests fill results, startResults and held before they queue anything, as they
	// write them without the mutex.
	std::map<std::string, int> results;
	// What start returns for a name. An unlisted name gives 0 and the download finishes; any other
	// number becomes the error of the failure, as the 6 in "failed Second 6".
	std::map<std::string, int> startResults;
	std::set<std::string> held;
	std::set<std::string> released;
	std::vector<std::string> searched;
	// Filled only while start is blocked on a held name, which is what WaitUntilHeld looks for.
	std::string waitingIn;
	// The name of the last search. Start is given no name, so it takes it from here, which works
	// because downloads run one at a time.
	std::string current;
	std::string writePath;
	bool abort = false;
	IDownloaderProcessUpdateListener listener = nullptr;

	// A release is remembered, so it also counts when it comes before the download reaches its
	// wait.
	void Release(const std::string& name)
	{
		const std::scoped_lock lock(mutex);
		released.insert(name);
		changed.notify_all();
	}
	// False means the bound ran out. The condition is tested before sleeping, so a download that
	// is already held is not missed.
	bool WaitUntilHeld(const std::string& name)
	{
		std::unique_lock lock(mutex);
		return changed.wait_for(lock, BoundedWait, [&] { return waitingIn == name; });
	}
	std::vector<std::string> Searched()
	{
		const std::scoped_lock lock(mutex);
		return searched;
	}
};

// The functions in FakeCalls capture nothing and reach the fixture's downloader through this
// pointer. It must be set for as long as the worker may call them.
SFakeDownloader* fake = nullptr;

SLuaDownloaderCalls FakeCalls()
{
	SLuaDownloaderCalls calls;
	calls.init = [] {};
	calls.shutdown = [] {};
	// Keeps only the write path, copied into a string because the caller owns the buffer. The
	// other settings are accepted and ignored.
	calls.setConfig = [](CONFIG key, const void* value) {
		if (key == CONFIG_WRITE_PATH)
			fake->writePath = static_cast<const char*>(value);
		return true;
	};
	calls.setListener = [](IDownloaderProcessUpdateListener listener) { fake->listener = listener; };
	calls.search = [](DownloadEnum::Category, const char* name) {
		const std::scoped_lock lock(fake->mutex);
		fake->searched.emplace_back(name);
		fake->current = name;
		return fake->results[name];
	};
	calls.add = [](unsigned int) { return true; };
	calls.getInfo = [](int, downloadInfo&) { return true; };
	calls.start = [] {
		// The first progress is reported before the hold, so a held download has already sent
		// 10/40. The listener is called without the mutex here and again at 40/40.
		fake->listener(10, 40);
		std::unique_lock lock(fake->mutex);
		const std::string name = fake->current;
		if (fake->held.contains(name)) {
			fake->waitingIn = name;
			fake->changed.notify_all();
			// Waiting gives up the mutex, which lets Release and setAbort in to change what is
			// waited for. An abort then returns 2 and skips the 40/40 report.
			fake->changed.wait(lock, [&] { return fake->released.contains(name) || fake->abort; });
			fake->waitingIn.clear();
			if (fake->abort)
				return 2;
		}
		lock.unlock();
		fake->listener(40, 40);
		return fake->startResults[name];
	};
	calls.setAbort = [](bool value) {
		const std::scoped_lock lock(fake->mutex);
		fake->abort = value;
		fake->changed.notify_all();
	};
	return calls;
}

/// Records the download events as "<kind> <name>[ <values>]", names looked up by id.
class CDownloadRecorder : public CEventClient {
public:
	// The recorder registers itself on creation, so the fixture has to create it before a test
	// queues anything.
	CDownloadRecorder() : CEventClient("[DownloadRecorder]", 1, false) { eventHandler.AddClient(this); }

	bool WantsEvent(const std::string& eventName) override { return eventName.starts_with("Download"); }
	void DownloadQueued(int id, const std::string& name, const std::string& type) override
	{
		// Later events carry only the id, so the name has to be noted here first. The reverse map
		// lets a test find the id of a download, as DownloadArchive returns none.
		names[id] = name;
		ids[name] = id;
		events.push_back("queued " + name + " " + type);
	}
	void DownloadStarted(int id) override { events.push_back("started " + names[id]); }
	void DownloadFinished(int id) override { events.push_back("finished " + names[id]); }
	void DownloadFailed(int id, int errorID) override
	{
		events.push_back("failed " + names[id] + " " + std::to_string(errorID));
	}
	void DownloadProgress(int id, long done, long total) override
	{
		events.push_back("progress " + names[id] + " " + std::to_string(done) + "/" + std::to_string(total));
	}

	/// Events that end a download ("finished" or "failed").
	size_t Ended() const
	{
		size_t n = 0;
		for (const std::string& e : events)
			n += (e.starts_with("finished") || e.starts_with("failed")) ? 1 : 0;
		return n;
	}

	std::map<int, std::string> names;
	std::map<std::string, int> ids;
	std::vector<std::string> events;
};

/// The settings the rescan after a finished download reads.
struct SScopedDownloadSettings {
	SScopedDownloadSettings() { ConfigHandler::InstantiateWithLocations({dir.Path("settings.cfg")}, false); }
	~SScopedDownloadSettings() { ConfigHandler::Deallocate(); }
	// Built before the constructor body and destroyed after the destructor body, so the directory
	// of the settings file outlives the config handler.
	CTempDir dir;
};

class LuaVFSDownloadTest : public CVFSTestBase {
protected:
	// The real calls are copied before the body replaces them, so that the destructor can put them
	// back.
	LuaVFSDownloadTest() : savedCalls(luaDownloaderCalls)
	{
		eventHandler.ResetState();
		// The pointer and the calls are in place before Init, so that whatever the module calls
		// from then on reaches the double.
		fake = &downloader;
		luaDownloaderCalls = FakeCalls();
		LuaVFSDownload::Init();
		recorder = std::make_unique<CDownloadRecorder>();

		LuaLibs::OpenSynced(L);
		lua_newtable(L);
		LuaArchive::PushEntries(L);
		LuaVFSDownload::PushEntries(L);
		lua_setglobal(L, "VFS");
	}
	~LuaVFSDownloadTest() override
	{
		recorder.reset();
		// Free runs while the double is still installed, since the worker reaches it through the
		// calls and the pointer. Only then are the real calls restored and the pointer cleared.
		LuaVFSDownload::Free(false);
		luaDownloaderCalls = savedCalls;
		fake = nullptr;
		eventHandler.ResetState();
	}

	/// Delivers events until `done` holds; false when that takes longer than the bound.
	bool PumpUntil(const std::function<bool()>& done)
	{
		const auto deadline = std::chrono::steady_clock::now() + BoundedWait;
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			eventHandler.Update();
			std::this_thread::yield();
		}
		return true;
	}
	// Counts finished and failed downloads alike. One that was dropped while waiting sends neither
	// and must not be included in the count.
	bool PumpUntilEnded(size_t count)
	{
		return PumpUntil([&] { return recorder->Ended() >= count; });
	}

	const SLuaDownloaderCalls savedCalls;
	SFakeDownloader downloader;
	SScopedDownloadSettings settings;
	CScopedDataDirs dataDirs{1};
	std::unique_ptr<CDownloadRecorder> recorder;
	CEngineLuaState L;
};

using Events = std::vector<std::string>;
} // namespace

// Run by the next test in a process of its own: ids count for the life of the process.
TEST_F(LuaVFSDownloadTest, DISABLED_FirstDownloadOfAFreshProcess)
{
	// The call gives back no value at all, not even nil. The id is known only from the queued
	// event, which has arrived by the next line.
	EXPECT_EQ(EvalLua(L, "return select('#', VFS.DownloadArchive('Nowhere', 'map'))"), "0");
	EXPECT_EQ(recorder->ids["Nowhere"], 1);
	EXPECT_EQ(downloader.writePath, dataDirs.Dir(0)) << "downloads go to the writable data directory";
	// Lets the download end before the fixture is taken down.
	EXPECT_TRUE(PumpUntilEnded(1));
}

TEST_F(LuaVFSDownloadTest, TheFirstDownloadOfAProcessHasIdOne)
{
	SProcessOptions options;
	// On Linux this path is the running test program itself, so the child has the same tests but a
	// fresh id counter.
	options.program = "/proc/self/exe";
	options.stderrTo = SProcessOptions::EStderr::Merge;
	const SProcessResult fresh = RunProgram({"test_lualibs", "--gtest_also_run_disabled_tests",
	                                         "--gtest_filter=LuaVFSDownloadTest.DISABLED_FirstDownloadOfAFreshProcess"},
	                                        options);
	EXPECT_EQ(fresh.exitCode, 0) << fresh.output;
	// The exit code is also 0 when the filter matches no test, so the output must show that one
	// test ran and passed.
	EXPECT_NE(fresh.output.find("[  PASSED  ] 1 test."), std::string::npos) << fresh.output;
}

TEST_F(LuaVFSDownloadTest, QueuedArrivesBeforeTheCallReturns)
{
	EXPECT_EQ(EvalLua(L, "return VFS.DownloadArchive('Nowhere', 'game')"), "");
	EXPECT_EQ(recorder->events, (Events{"queued Nowhere game"})) << "delivered by the call itself, no event pumped";
	ASSERT_TRUE(PumpUntilEnded(1));
}

TEST_F(LuaVFSDownloadTest, ArgumentErrors)
{
	// The first row has both arguments wrong and shows that the name is checked first. The second
	// shows that categories are matched by case: 'Map' is not 'map'.
	const struct {
		const char* code;
		const char* message;
	} cases[] = {
	    {"VFS.DownloadArchive('', 'Map')", "Missing download archive name."},
	    {"VFS.DownloadArchive('x', 'Map')", "Category must be one of: map, game, engine."},
	    {"VFS.DownloadArchive('x')", "bad argument #2"},
	    {"VFS.AbortDownload('x')", "bad argument #1"},
	};
	for (const auto& c : cases) {
		const std::string result = EvalLua(L, c.code);
		EXPECT_NE(result.find(c.message), std::string::npos) << c.code << " gave " << result;
	}
	EXPECT_TRUE(recorder->events.empty());
	// An id that no download has is answered with false, not with an error.
	EXPECT_EQ(EvalLua(L, "return VFS.AbortDownload(123456)"), "false");
}

TEST_F(LuaVFSDownloadTest, ANameTheSearchDoesNotFindFailsOnceWithoutStarting)
{
	EvalLua(L, "VFS.DownloadArchive('Nowhere', 'map')");
	ASSERT_TRUE(PumpUntilEnded(1));
	// The search returns 0 for this name, so the download fails with error 2 and no started or
	// progress event comes between.
	EXPECT_EQ(recorder->events, (Events{"queued Nowhere map", "failed Nowhere 2"}));
}

TEST_F(LuaVFSDownloadTest, DownloadsRunOneAtATimeInQueueOrder)
{
	downloader.results = {{"First", 1}, {"Second", 2}};
	downloader.startResults = {{"Second", 6}};
	downloader.held = {"First"};
	EvalLua(L, "VFS.DownloadArchive('First', 'game') VFS.DownloadArchive('Second', 'engine')");
	// While First is blocked inside start, the worker cannot have moved on, so the list of
	// searches is stable enough to compare.
	ASSERT_TRUE(downloader.WaitUntilHeld("First"));
	EXPECT_EQ(downloader.Searched(), (std::vector<std::string>{"First"})) << "the second waits for the first";

	downloader.Release("First");
	ASSERT_TRUE(PumpUntilEnded(2));
	EXPECT_EQ(recorder->events,
	          (Events{"queued First game", "queued Second engine", "started First", "progress First 10/40",
	                  "progress First 40/40", "finished First", "started Second", "progress Second 10/40",
	                  "progress Second 40/40", "failed Second 6"}));
}

TEST_F(LuaVFSDownloadTest, AbortingAWaitingDownloadDropsItSilently)
{
	downloader.results = {{"First", 1}, {"Second", 1}, {"Third", 1}};
	downloader.held = {"First"};
	EvalLua(L, "VFS.DownloadArchive('First', 'map') VFS.DownloadArchive('Second', 'map') "
	           "VFS.DownloadArchive('Third', 'map')");
	ASSERT_TRUE(downloader.WaitUntilHeld("First"));
	// Ids depend on how many downloads the process has queued before, so the id is handed to Lua
	// as a global instead of being written into the code.
	lua_pushinteger(L, recorder->ids["Second"]);
	lua_setglobal(L, "second");
	// The first abort takes Second out of the queue; the second abort no longer finds it and
	// returns false.
	EXPECT_EQ(EvalLua(L, "return VFS.AbortDownload(second), VFS.AbortDownload(second)"), "true\tfalse");

	downloader.Release("First");
	// Three were queued but only First and Third end, so waiting for a third ending would run into
	// the bound.
	ASSERT_TRUE(PumpUntilEnded(2));
	EXPECT_EQ(downloader.Searched(), (std::vector<std::string>{"First", "Third"}));
	Events aboutSecond;
	for (const std::string& e : recorder->events) {
		if (e.find("Second") != std::string::npos)
			aboutSecond.push_back(e);
	}
	EXPECT_EQ(aboutSecond, (Events{"queued Second map"}));
}

TEST_F(LuaVFSDownloadTest, AbortingTheRunningDownloadFailsItAndTheRestContinue)
{
	downloader.results = {{"First", 1}, {"Second", 1}};
	downloader.held = {"First"};
	EvalLua(L, "VFS.DownloadArchive('First', 'map') VFS.DownloadArchive('Second', 'map')");
	ASSERT_TRUE(downloader.WaitUntilHeld("First"));
	lua_pushinteger(L, recorder->ids["First"]);
	lua_setglobal(L, "first");
	// First is blocked in start at this point. The abort wakes it, start returns 2, and that
	// becomes "failed First 2" with no 40/40 before it.
	EXPECT_EQ(EvalLua(L, "return VFS.AbortDownload(first)"), "true");
	EXPECT_FALSE(downloader.abort) << "the flag is cleared for the downloads behind";

	ASSERT_TRUE(PumpUntilEnded(2));
	EXPECT_EQ(recorder->events, (Events{"queued First map", "queued Second map", "started First",
	                                    "progress First 10/40", "failed First 2", "started Second",
	                                    "progress Second 10/40", "progress Second 40/40", "finished Second"}));
}
