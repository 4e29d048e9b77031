/*
 * Runs the info console together with the log and the event handler, and checks the two ways a
 * recorded line can go: to the screen, where it may be held back, wrapped or expired, and to a raw
 * store that is handed on to event clients. Tests record lines, call Update to bring the screen up
 * to date, then compare GetScreenLines, GetRawLines or what a client received from
 * PushNewLinesToEventHandler. Pushing and fetching share one count of new lines, so the order of
 * those two calls changes what each returns. The console is a static object: settings must be in
 * place before InitStatic, and KillStatic must end each use.
 */
#include "Interface/UI/InfoConsole.h"

#include "LuaHosting/EventHandler.h"
#include "PanelTestEnv.h"
#include "System/Log/ILog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
/// Keeps every console line the bus hands out; may log from inside the call-in.
class CConsoleLineClient : public CEventClient {
public:
	// Registration lasts exactly as long as the object, so a client declared inside a test stops
	// receiving lines when the test body ends.
	CConsoleLineClient() : CEventClient("[ConsoleLineClient]", 1, false) { eventHandler.AddClient(this); }
	~CConsoleLineClient() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "AddConsoleLine"; }
	bool AddConsoleLine(const std::string& message, const std::string& section, int level) override
	{
		// The line is stored before the nested LOG below, so the three vectors stay in step and
		// already hold this message when the log runs.
		lines.push_back(message);
		sections.push_back(section);
		levels.push_back(level);
		if (logFromCallIn)
			LOG("call-in saw %s", message.c_str());
		return false;
	}

	std::vector<std::string> lines;
	std::vector<std::string> sections;
	std::vector<int> levels;
	// Set by a test to make the call-in write to the log while a push is still running.
	bool logFromCallIn = false;
};

class InfoConsoleTest : public PanelTestBase {
protected:
	explicit InfoConsoleTest(const std::string& settings = "") : PanelTestBase(settings) {}
	// Runs before the base class is torn down, so the console is gone before the environment it
	// was created in.
	~InfoConsoleTest() override { CInfoConsole::KillStatic(); }

	// Fonts are loaded before the console is created; passing false leaves them out, so a test can
	// record lines while no font exists. A failed ASSERT here returns from this helper only, not
	// from the calling test.
	void Start(bool withFont = true)
	{
		if (withFont)
			LoadFonts();
		CInfoConsole::InitStatic();
		ASSERT_NE(infoConsole, nullptr);
	}
	static void Record(int n, const std::string& prefix = "line ")
	{
		for (int i = 0; i < n; ++i)
			infoConsole->RecordLogMessage(30, "Test", prefix + std::to_string(i));
	}
};

// The setting goes through the constructor because it has to be known before Start creates the
// console.
class InfoConsoleZeroTime : public InfoConsoleTest {
protected:
	InfoConsoleZeroTime() : InfoConsoleTest("InfoMessageTime = 0\n") {}
};
class InfoConsoleFlatPanel : public InfoConsoleTest {
protected:
	InfoConsoleFlatPanel() : InfoConsoleTest("InfoConsoleGeometry = 0.26 0.96 0.41 0.01\n") {}
};
} // namespace

TEST_F(InfoConsoleTest, ForwardsOnlyTheNewestLinesAndKeepsTheLast1025Raw)
{
	Start();
	CConsoleLineClient client;
	// Ids run from 0 to 1999. A push forwards at most 1024 lines, so the first one is 2000 - 1024
	// = 976. The raw store keeps one line more, so it starts at 2000 - 1025 = 975.
	Record(2000);

	infoConsole->PushNewLinesToEventHandler();
	ASSERT_EQ(client.lines.size(), 1024u);
	EXPECT_EQ(client.lines.front(), "line 976");
	EXPECT_EQ(client.lines.back(), "line 1999");
	EXPECT_EQ(client.sections.front(), "Test");
	EXPECT_EQ(client.levels.front(), 30);

	std::vector<CInfoConsole::RawLine> raw;
	// The return value counts the lines that are new since the last push or fetch, while the
	// vector receives all lines still kept. That is why 0 comes back together with 1025 entries.
	EXPECT_EQ(infoConsole->GetRawLines(raw), 0u) << "the push handed the lines out";
	ASSERT_EQ(raw.size(), 1025u);
	EXPECT_EQ(raw.front().id, 975);
	EXPECT_EQ(raw.back().id, 1999);
	EXPECT_EQ(raw.back().text, "line 1999");

	// A fetch between pushes takes the count: the next push forwards nothing.
	Record(3, "more ");
	EXPECT_EQ(infoConsole->GetRawLines(raw), 3u);
	client.lines.clear();
	infoConsole->PushNewLinesToEventHandler();
	EXPECT_TRUE(client.lines.empty());
}

TEST_F(InfoConsoleTest, ACallInThatLogsDoesNotDeadlockAndItsLineFollowsNextPush)
{
	Start();
	CConsoleLineClient client;
	client.logFromCallIn = true;
	infoConsole->RecordLogMessage(30, "Test", "first");
	// The client logs during this push, and that log line is recorded in the same console. It must
	// neither block nor join the running push, so the client has seen just one line afterwards.
	infoConsole->PushNewLinesToEventHandler();
	ASSERT_EQ(client.lines.size(), 1u);

	// Switched off first, or handing out the pending line would make the client log yet another
	// one.
	client.logFromCallIn = false;
	infoConsole->PushNewLinesToEventHandler();
	ASSERT_EQ(client.lines.size(), 2u) << "the call-in's own log line reached the console as a sink";
	EXPECT_NE(client.lines[1].find("call-in saw first"), std::string::npos);
}

TEST_F(InfoConsoleTest, LongLinesWrapIntoSeveralScreenLinesAndTheNewestStay)
{
	Start();
	// Sixty words make the text far wider than the panel, which forces a wrap.
	std::string longText;
	for (int i = 0; i < 60; ++i)
		longText += "word" + std::to_string(i) + " ";
	infoConsole->RecordLogMessage(30, "Test", longText);
	infoConsole->Update();
	const std::vector<std::string> wrapped = infoConsole->GetScreenLines();
	ASSERT_GT(wrapped.size(), 1u);
	// Text width is measured for font size 1 and scaled up. The limit is the panel width in pixels
	// less 14, and no wrapped line may exceed it.
	for (const std::string& line : wrapped)
		EXPECT_LE(smallFont->GetTextWidth(line) * infoConsole->GetFontSize(), ViewX * infoConsole->GetWidth() - 14.0f);

	const std::size_t maxLines = infoConsole->GetMaxLines();
	ASSERT_GT(maxLines, 0u);
	// Five more lines than fit are numbered 0 to maxLines + 4, so the wrapped text and the first
	// short lines are pushed out.
	Record(int(maxLines) + 5, "short ");
	infoConsole->Update();
	const std::vector<std::string> lines = infoConsole->GetScreenLines();
	ASSERT_EQ(lines.size(), maxLines);
	EXPECT_EQ(lines.back(), "short " + std::to_string(maxLines + 4)) << "oldest first, newest kept";
}

TEST_F(InfoConsoleTest, LinesBeforeTheFontExistAreForwardedButNeverShown)
{
	Start(false);
	CConsoleLineClient client;
	// Without a font this line cannot be laid out for the screen. Loading the fonts later does not
	// bring it back, but the raw store has it, so the push below still delivers it.
	infoConsole->RecordLogMessage(30, "Test", "early");
	LoadFonts();
	infoConsole->Update();
	infoConsole->RecordLogMessage(30, "Test", "late");
	infoConsole->Update();
	EXPECT_EQ(infoConsole->GetScreenLines(), std::vector<std::string>{"late"});
	infoConsole->PushNewLinesToEventHandler();
	EXPECT_EQ(client.lines, (std::vector<std::string>{"early", "late"}));
}

TEST_F(InfoConsoleTest, ChecksumAndNetworkLinesGoToTheLogNotToTheScreen)
{
	Start();
	CConsoleLineClient client;
	// through the log as the game writes them, checksum line and all
	LOG_SL("Sync", L_NOTICE, "[Game::%s] frame=%d checksum=%08x", "SimFrame", 900, 0xcee05368u);
	// Level and section both count: this informational "Net" line stays off the screen, while the
	// warning from the same section and the notice without a section are shown.
	infoConsole->RecordLogMessage(L_INFO, "Net", "[Net] [Game::ClientReadNet] a dump");
	infoConsole->RecordLogMessage(L_WARNING, "Net", "[Net] Warning: the server is lagging");
	infoConsole->RecordLogMessage(L_NOTICE, "", "a player's line");
	infoConsole->Update();
	const std::vector<std::string> screen = infoConsole->GetScreenLines();
	EXPECT_EQ(screen, (std::vector<std::string>{"[Net] Warning: the server is lagging", "a player's line"}));
	// still kept and handed on for the scripts that read them
	infoConsole->PushNewLinesToEventHandler();
	// All four lines arrive in recording order, including the two held back from the screen. The
	// first went through the log, which put "[Sync] " before its text; the others were recorded
	// directly and keep their text as given.
	ASSERT_EQ(client.lines.size(), 4u);
	EXPECT_EQ(client.lines[0], "[Sync] [Game::SimFrame] frame=900 checksum=cee05368");
	EXPECT_EQ(client.sections[0], "Sync");
}

TEST_F(InfoConsoleTest, WhileAGameStartsOnlyWarningsGoOnScreen)
{
	Start();
	CConsoleLineClient client;
	infoConsole->SetGameStarting(true);
	infoConsole->RecordLogMessage(L_NOTICE, "", "Path cache (16, 16) initialized.");
	infoConsole->RecordLogMessage(L_INFO, "", "LuaSocket Support: enabled");
	infoConsole->RecordLogMessage(L_WARNING, "Sound", "no sound device: the game runs silent");
	// Cleared before Update runs, yet the two earlier lines stay hidden. The choice is therefore
	// made when a line is recorded, not when the screen is refreshed.
	infoConsole->SetGameStarting(false);
	infoConsole->RecordLogMessage(L_NOTICE, "", "frames-per-second indicator is enabled!");
	infoConsole->Update();
	EXPECT_EQ(infoConsole->GetScreenLines(), (std::vector<std::string>{"no sound device: the game runs silent",
	                                                                   "frames-per-second indicator is enabled!"}));
	infoConsole->PushNewLinesToEventHandler();
	EXPECT_EQ(client.lines.size(), 4u) << "the log's lines still reach the scripts";
}

TEST_F(InfoConsoleZeroTime, LinesOfAZeroTimeAreStoredButExpireUnshown)
{
	Start();
	infoConsole->RecordLogMessage(30, "Test", "gone");
	// With a lifetime of zero the line is already expired at the first Update. Only the screen is
	// affected: the fetch below still counts it as new.
	infoConsole->Update();
	EXPECT_TRUE(infoConsole->GetScreenLines().empty());
	std::vector<CInfoConsole::RawLine> raw;
	EXPECT_EQ(infoConsole->GetRawLines(raw), 1u);
}

// A height of 0.01 of the view leaves no room for a single line of text. The line limit then has
// to be 0, and Update must cope with that limit while lines are waiting.
TEST_F(InfoConsoleFlatPanel, APanelTooLowForOneLineShowsNone)
{
	Start();
	Record(3);
	infoConsole->Update();
	EXPECT_EQ(infoConsole->GetMaxLines(), 0u);
	EXPECT_TRUE(infoConsole->GetScreenLines().empty());
}

// Each GetMsgPos call steps one position back in time and wraps to the newest after the oldest, so
// three positions read as 3, 2, 1, 3.
TEST_F(InfoConsoleTest, MessagePositionsWalkFromTheNewestAndCycleTheLastTen)
{
	Start();
	const float3 fallback(7.0f, 8.0f, 9.0f);
	EXPECT_EQ(infoConsole->GetMsgPos(fallback), fallback) << "nothing recorded";

	for (int i = 1; i <= 3; ++i)
		infoConsole->LastMessagePosition(float3(float(i), 0.0f, 0.0f));
	std::vector<float> walk;
	for (int i = 0; i < 4; ++i)
		walk.push_back(infoConsole->GetMsgPos(fallback).x);
	EXPECT_EQ(walk, (std::vector<float>{3, 2, 1, 3}));

	// Twelve positions have now been recorded and ten are kept, 3 to 12. Recording also restarts
	// the walk: the next call gives 12, not the 2 that would have followed above, and the eleventh
	// call wraps to 12 again.
	for (int i = 4; i <= 12; ++i)
		infoConsole->LastMessagePosition(float3(float(i), 0.0f, 0.0f));
	walk.clear();
	for (int i = 0; i < 11; ++i)
		walk.push_back(infoConsole->GetMsgPos(fallback).x);
	EXPECT_EQ(walk, (std::vector<float>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 12}));
}

TEST_F(InfoConsoleTest, EightLoggingThreadsLoseNoLineWhileTheMainThreadDrains)
{
	Start();
	constexpr int Threads = 8;
	constexpr int PerThread = 500;
	// Counts the eight loggers plus this thread, so recording and draining begin together and
	// really overlap.
	std::latch started(Threads + 1);
	std::atomic<int> done{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < Threads; ++t)
		threads.emplace_back([&, t] {
			started.arrive_and_wait();
			for (int i = 0; i < PerThread; ++i)
				infoConsole->RecordLogMessage(30, "T" + std::to_string(t), std::to_string(i));
			// Raised after the thread's last record, so once the count reaches Threads no more
			// lines can arrive.
			++done;
		});
	started.arrive_and_wait();
	std::vector<CInfoConsole::RawLine> raw;
	std::size_t fetched = 0;
	while (done.load() < Threads) {
		infoConsole->Update();
		fetched += infoConsole->GetRawLines(raw);
	}
	for (std::thread& t : threads)
		t.join();
	// Picks up lines recorded after the last fetch in the loop.
	fetched += infoConsole->GetRawLines(raw);

	// An upper bound: no line may be counted as new twice.
	EXPECT_LE(fetched, std::size_t(Threads * PerThread));
	// The same vector went through many fetches and still has 1025 entries, so a fetch replaces
	// its contents instead of appending.
	ASSERT_EQ(raw.size(), 1025u);
	std::set<int> ids;
	for (const CInfoConsole::RawLine& line : raw)
		ids.insert(line.id);
	EXPECT_EQ(ids.size(), raw.size()) << "every id handed out once";
	// Ids start at 0, so 8 * 500 records must end at id 3999. A lost record or a shared id would
	// leave the highest id lower.
	EXPECT_EQ(*ids.rbegin(), Threads * PerThread - 1);
}

namespace {
// One setting text with the state expected from it. A hidden panel still reports the numbers it
// was given, and an incomplete setting is dropped as a whole: "0.1 0.2" does not keep its two
// values.
struct SGeometryCase {
	const char* setting;
	bool enabled;
	float x, y, w, h;
	const char* why;
};
} // namespace

TEST(InfoConsoleGeometry, SettingTextGivesPanelOrDefault)
{
	const SGeometryCase cases[] = {
	    {"0 0 0 0", false, 0.0f, 0.0f, 0.0f, 0.0f, "four zeros hide the panel"},
	    {"0.1 0.2", true, 0.26f, 0.96f, 0.41f, 0.205f, "two numbers give the default"},
	    {"0.1 0.9 0.5 0.3", true, 0.1f, 0.9f, 0.5f, 0.3f, "four numbers are the panel"},
	    {"0.1 0.9 0.5 0", false, 0.1f, 0.9f, 0.5f, 0.0f, "zero height hides it"},
	    {"junk", true, 0.26f, 0.96f, 0.41f, 0.205f, "no numbers give the default"},
	};
	for (const SGeometryCase& c : cases) {
		SCOPED_TRACE(c.why);
		// Must exist before InitStatic, which takes the geometry from the configuration, and stay
		// alive while the console is checked.
		ScopedConfig config(std::string("InfoConsoleGeometry = ") + c.setting + "\n");
		CInfoConsole::InitStatic();
		EXPECT_EQ(infoConsole->enabled, c.enabled);
		EXPECT_FLOAT_EQ(infoConsole->GetXPos(), c.x);
		EXPECT_FLOAT_EQ(infoConsole->GetYPos(), c.y);
		EXPECT_FLOAT_EQ(infoConsole->GetWidth(), c.w);
		EXPECT_FLOAT_EQ(infoConsole->GetHeight(), c.h);
		// Destroyed in each round so that the next case builds a new console from its own setting.
		CInfoConsole::KillStatic();
		EXPECT_EQ(infoConsole, nullptr);
	}
	// Destroyed receivers leave empty slots in the static receiver list; this removes them so that
	// later tests do not find them.
	CInputReceiver::CollectGarbage();
}
