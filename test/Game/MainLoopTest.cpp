// The whole program's loop in a forked child: Run with a window side that
// records what the loop asks of it and lets a case step in at the top of a
// pass, the way window events do.
#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Game/Run.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Threading/GameLoadThread.h"

#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
struct SLoopRecord {
	bool initWindow = true;
	/// Called at the top of every pass with the pass number (from 1).
	std::function<void(int)> onPass;
	/// Gets one character per presented or skipped frame, '1' drawn and '0'
	/// not, as it happens: a fatal report ends the process without returning.
	std::string swapsFile;
	/// Gets the sound front end's starts ("start(reload)") and stops ("stop(reload)").
	std::string soundFile;
	int passes = 0;
};

class CRecordingGraphics final : public IAppGraphics {
public:
	explicit CRecordingGraphics(SLoopRecord& record) : record(record) {}

	bool InitWindow(const std::string&, bool, bool) override { return record.initWindow; }
	void WaitWithSplash(const std::string& image, const std::string& version,
	                    const std::function<bool()>& done) override
	{
		headless.WaitWithSplash(image, version, done);
	}
	void PumpEvents() override
	{
		if (record.onPass)
			record.onPass(++record.passes);
	}
	void BeginFrame() override {}
	void SwapBuffers(bool drawn) override { std::ofstream(record.swapsFile, std::ios::app) << (drawn ? '1' : '0'); }
	bool GenFontConfig() override { return false; }
	void InitFonts() override {}
	void CleanFonts() override {}
	void SaveWindowState() override {}
	void Kill() override {}
	void InitSound(bool reload, bool) override { Sound("start", reload); }
	void ShutdownSound(bool reload) override { Sound("stop", reload); }

private:
	void Sound(const char* what, bool reload) const
	{
		std::ofstream(record.soundFile, std::ios::app) << what << '(' << reload << ") ";
	}

	SLoopRecord& record;
	HeadlessAppGraphics headless;
};

/// Draws a frame each pass and asks to go on.
class CDrawingController final : public CGameController {
public:
	bool Update() override { return true; }
	bool Draw() override { return true; }
};

struct SRunResult {
	int exitCode = -1;
	std::string swaps;
	std::string sound;
	std::string log;
};

/// Runs the program in a child with a home of its own and the packed base
/// content as its data directory.
SRunResult RunLoop(const std::function<void(SLoopRecord&)>& setUp)
{
	CTempDir home;
	const std::string swapsFile = home.Path("swaps.txt");
	const std::string soundFile = home.Path("sound.txt");
	const SProcessResult r = RunInChild([&] {
		setenv("HOME", home.Dir().c_str(), 1);
		setenv("TARNEL_DATADIR", TARNEL_BASE_DATA_DIR, 1);
		for (const char* name : {"XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_ISOLATED"})
			unsetenv(name);
		SLoopRecord record;
		record.swapsFile = swapsFile;
		record.soundFile = soundFile;
		setUp(record);
		char program[] = "tarnel";
		char* argv[] = {program, nullptr};
		const int code = Run(1, argv, std::make_unique<CRecordingGraphics>(record), std::make_unique<CNullGameView>());
		// What the process exit would do: the log file gets its last lines.
		log_frontend_cleanup();
		return code & 0xff;
	});
	SRunResult result;
	result.exitCode = r.exitCode;
	if (std::ifstream(swapsFile).good())
		result.swaps = ReadFileText(swapsFile);
	if (std::ifstream(soundFile).good())
		result.sound = ReadFileText(soundFile);
	result.log = ReadFileText(home.Path(".config/tarnel/infolog.txt"));
	return result;
}

bool Has(const std::string& log, const std::string& line)
{
	return log.find(line) != std::string::npos;
}
} // namespace

TEST(MainLoop, ControllerThatAsksToEndEndsAfterASwapWithoutDrawing)
{
	// Start-up's select menu says it has nothing to start.
	const SRunResult r = RunLoop([](SLoopRecord&) {});
	EXPECT_EQ(r.exitCode, 0) << r.log;
	EXPECT_EQ(r.swaps, "0");
	EXPECT_TRUE(Has(r.log, "[SelectMenu] no menu yet: nothing to start")) << r.log;

	const SRunResult drawing = RunLoop([](SLoopRecord& record) {
		static CDrawingController controller;
		record.onPass = [](int pass) {
			activeController = &controller;
			if (pass == 3)
				gu->globalQuit.store(true);
		};
	});
	EXPECT_EQ(drawing.exitCode, 0) << drawing.log;
	EXPECT_EQ(drawing.swaps, "111") << "a quit raised by the third pass's events ends the loop after that pass";
}

TEST(MainLoop, FailedStartUpShutsDownOnceAndEndsWithItsCode)
{
	const SRunResult r = RunLoop([](SLoopRecord& record) { record.initWindow = false; });
	EXPECT_EQ(r.exitCode, (-1002) & 0xff) << r.log;
	EXPECT_EQ(r.swaps, "") << "the loop never runs";
	const std::string first = "[TarnelApp::Kill][1]";
	const std::size_t at = r.log.find(first);
	ASSERT_NE(at, std::string::npos) << r.log;
	EXPECT_EQ(r.log.find(first, at + 1), std::string::npos) << "one shutdown";
	EXPECT_TRUE(Has(r.log, "[TarnelApp::Kill][9]")) << r.log;
}

// A client the server refused ends through a fatal message box on the main thread, which
// takes the thread off the watchdog first; the shutdown then has nothing of it to clear.
TEST(MainLoop, AFatalMessageBoxShutsDownWithoutWatchdogComplaints)
{
	const SRunResult r = RunLoop([](SLoopRecord& record) {
		record.onPass = [](int pass) {
			if (pass == 1)
				ErrorMessageBox("server requested quit or rejected connection: Connection rejected: User can not "
				                "reconnect",
				                "Quit message", 5);
		};
	});
	EXPECT_NE(r.exitCode, 0) << r.log;
	EXPECT_TRUE(Has(r.log, "[TarnelApp::Kill][9]")) << r.log;
	for (const char* complaint : {"[Watchdog::ClearTimer(num)] Invalid thread", "invalid thread number"})
		EXPECT_FALSE(Has(r.log, complaint)) << complaint << "\n" << r.log;
}

TEST(MainLoop, ReloadWithAnEmptyScriptLogsItsStepsAndReturnsToTheMenu)
{
	const SRunResult r = RunLoop([](SLoopRecord& record) {
		record.onPass = [](int pass) {
			if (pass == 1)
				gu->globalReload.store(true);
		};
	});
	EXPECT_EQ(r.exitCode, 0) << r.log;
	for (const char* step : {"[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[10]", "[11]"})
		EXPECT_TRUE(Has(r.log, std::string("[TarnelApp::Reload]") + step + "\n")) << step << "\n" << r.log;
	EXPECT_FALSE(Has(r.log, "[TarnelApp::Reload][9]")) << r.log;
	EXPECT_TRUE(Has(r.log, "[TarnelApp::Reload][12] #script=0")) << r.log;
	EXPECT_TRUE(Has(r.log, "[TarnelApp::Reload][13] reloadCount=1")) << r.log;
	// The reload cleared its flag, and the menu it returned to ended the program.
	EXPECT_EQ(r.swaps, "0");
	EXPECT_TRUE(Has(r.log, "[SelectMenu] no menu yet: nothing to start")) << r.log;
}

// The sound front end belongs to the program's graphics: started once the menus are up,
// stopped at shutdown, and built anew by a reload.
TEST(MainLoop, TheSoundStartsWithTheProgramStopsWithItAndRestartsAcrossAReload)
{
	const struct {
		const char* name;
		bool reload;
		const char* expected;
	} cases[] = {
	    {"start and shutdown", false, "start(0) stop(0) "},
	    {"a reload between", true, "start(0) stop(1) start(1) stop(0) "},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const SRunResult r = RunLoop([&c](SLoopRecord& record) {
			if (c.reload)
				record.onPass = [](int pass) {
					if (pass == 1)
						gu->globalReload.store(true);
				};
		});
		EXPECT_EQ(r.exitCode, 0) << r.log;
		EXPECT_EQ(r.sound, c.expected);
	}
}

TEST(MainLoop, QuitRaisedDuringAReloadSurvivesIt)
{
	const SRunResult r = RunLoop([](SLoopRecord& record) {
		record.onPass = [](int pass) {
			if (pass != 1)
				return;
			gu->globalReload.store(true);
			gu->globalQuit.store(true);
		};
	});
	EXPECT_EQ(r.exitCode, 0) << r.log;
	EXPECT_TRUE(Has(r.log, "[TarnelApp::Reload][13] reloadCount=1")) << r.log;
	EXPECT_EQ(r.swaps, "") << "no pass runs after the reload";
	EXPECT_FALSE(Has(r.log, "[SelectMenu]")) << r.log;
}

TEST(MainLoop, LoadThreadFailureEndsTheProgramWithItsReport)
{
	const SRunResult r = RunLoop([](SLoopRecord& record) {
		record.onPass = [](int pass) {
			if (pass != 1)
				return;
			static CDrawingController controller;
			activeController = &controller;
			CGameLoadThread loader([] { throw content_error("the map has no heights"); });
			loader.join();
		};
	});
	EXPECT_EQ(r.exitCode, (-1003) & 0xff) << r.log;
	EXPECT_TRUE(Has(r.log, "Tarnel: caught content_error: ")) << r.log;
	EXPECT_TRUE(Has(r.log, "[thread::error::run] the map has no heights")) << r.log;
	EXPECT_EQ(r.swaps, "1") << "the pass that saw the failure still ran";
}

TEST(MainLoop, OnlyTheLatestOfTwoSaveRequestsIsTakenOnce)
{
	const SRunResult r = RunLoop([](SLoopRecord& record) {
		record.onPass = [](int pass) {
			static CDrawingController controller;
			activeController = &controller;
			if (pass == 1) {
				globalSaveFileData = {"Saves/first.qsf", ""};
				globalSaveFileData = {"Saves/second.qsf", "-y"};
			}
			if (pass == 3)
				gu->globalQuit.store(true);
		};
	});
	EXPECT_EQ(r.exitCode, 0) << r.log;
	// No game runs here: the save is taken (and then fails for want of one), once.
	const std::string saved = "saving game to \"Saves/second.qsf\"";
	const std::size_t at = r.log.find(saved);
	ASSERT_NE(at, std::string::npos) << r.log;
	EXPECT_EQ(r.log.find(saved, at + 1), std::string::npos) << "the request is cleared once taken";
	EXPECT_FALSE(Has(r.log, "first.qsf")) << r.log;
	EXPECT_EQ(r.swaps, "111");
}
