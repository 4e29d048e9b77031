/*
 * Checks the end-of-game window from two sides. The first tests call its static text helpers with
 * plain numbers. The fixture tests build a window over a three-team game and drive it with pixel
 * positions worked out from the window's own rectangles. Presses and releases change static or
 * global state, such as the enabled mode and the quit and reload flags, so the fixture puts these
 * back after each test. Statistics have to be filled into the teams' histories and then gathered
 * with FillTeamStats before a row can be graphed.
 */
#include "Interface/UI/EndGameBox.h"

#include "Records/Setup/GameSetup.h"
#include "Interface/UI/PanelHooks.h"
#include "PanelNetEnv.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamStatistics.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

TEST(EndGameBoxText, ResultLineByWinnersAndViewer)
{
	// An ally-team of -1 gets the winners listed by number, while a viewer with an ally-team is
	// told whether it is among them. With no winners, even ally-team 1 reads the undecided line.
	const struct {
		std::vector<std::uint8_t> winners;
		int allyTeam;
		const char* line;
	} cases[] = {
	    {{2}, 2, "Game Over! Your ally-team won!"},
	    {{2}, 0, "Game Over! Your ally-team lost!"},
	    {{2}, -1, "Game Over! Ally-team(s) 2 won!"},
	    {{0, 1, 3}, -1, "Game Over! Ally-team(s) 0, 1 and 3 won!"},
	    {{0, 3}, -1, "Game Over! Ally-team(s) 0 and 3 won!"},
	    {{}, 1, "Game result was undecided"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.line);
		EXPECT_EQ(CEndGameBox::ResultLine(c.winners, c.allyTeam), c.line);
	}
}

TEST(EndGameBoxText, AxisLabels)
{
	std::vector<std::string> linear, log, longGame, shortGame;
	for (int i = 0; i < 5; ++i) {
		// The five labels divide the axis in quarters, so a top of 20000 steps by 5000 and changes
		// to "k" at 10000. In log mode the top passed in is already a logarithm: label 1 is
		// 1000^(1/4), about 5.6, and label 2 is 1000^(1/2), about 32.
		linear.push_back(CEndGameBox::ValueLabel(i, 20000.0f, false));
		log.push_back(CEndGameBox::ValueLabel(i, std::log(1000.0f), true));
		// Samples are 15 seconds apart, so 41 of them span 40 × 15 = 600 seconds and label 1 falls
		// at 150 seconds, "02:30". 16 samples span 225 seconds, "03:45".
		longGame.push_back(CEndGameBox::TimeLabel(i, 41));
		shortGame.push_back(CEndGameBox::TimeLabel(i, 16));
	}
	EXPECT_EQ(linear, (std::vector<std::string>{"0", "5000", "10k", "15k", "20k"}));
	EXPECT_EQ(log, (std::vector<std::string>{"1.0", "5.6", "32", "178", "1000"}));
	EXPECT_EQ(longGame, (std::vector<std::string>{"00:00", "02:30", "05:00", "07:30", "10:00"}));
	EXPECT_EQ(shortGame.back(), "03:45");
	EXPECT_EQ(CEndGameBox::TimeLabel(4, 0), "00:00") << "no samples at all";
}

TEST(EndGameBoxText, PerMinuteFiguresOfAnEmptyOrShortGame)
{
	// The second argument is in seconds. A length of zero must give 0 instead of a division by
	// zero, and 2000000000 in 0.001 seconds would be about 1.2e14 a minute, far beyond an int.
	EXPECT_EQ(CEndGameBox::PerMinute(500, 0.0f), 0);
	EXPECT_EQ(CEndGameBox::PerMinute(30, 60.0f), 30);
	EXPECT_EQ(CEndGameBox::PerMinute(2000000000, 0.001f), std::numeric_limits<int>::max()) << "clamped, not wrapped";
}

namespace {
// The view is a square of this many pixels, so one pixel is 0.001 in window coordinates on both
// axes.
constexpr int BoxView = 1000;

class EndGameBoxTest : public testing::Test {
protected:
	EndGameBoxTest()
	{
		// Has to come first, since the next lines write through globalRendering.
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = globalRendering->viewSizeY = BoxView;
		globalRendering->pixelX = globalRendering->pixelY = 1.0f / BoxView;
		net.emplace(3, true);
		gLocalGameSetup.ResetState();
		gameSetup = &gLocalGameSetup;
		CEndGameBox::enabledMode = 1;
	}
	~EndGameBoxTest() override
	{
		// Frees a window that a test left on the heap, as AnInertWindowTakesNothing does. After an
		// exit press the pointer is already null and the delete does nothing.
		delete CEndGameBox::endGameBox;
		CEndGameBox::enabledMode = 1;
		gu->globalQuit = false;
		gu->globalReload = false;
		net.reset();
		CGlobalRendering::KillStatic();
		CInputReceiver::CollectGarbage();
	}
	// Returns the pixel at the centre of a button whose rectangle is relative to the window. Mouse
	// y counts down from the top while the rectangles count up from the bottom, hence the 1 - y: a
	// centre at 0.25 becomes pixel 750.
	static std::pair<int, int> At(const CEndGameBox& box, const TRectangle<float>& button)
	{
		const TRectangle<float> r = box.GetBox() + button;
		return {int((r.x1 + r.x2) * 0.5f * BoxView), int((1.0f - (r.y1 + r.y2) * 0.5f) * BoxView)};
	}
	// Returns a pixel in the middle of a statistic's row. Rows are 0.02 high and run down from
	// 0.57 above the window's lower edge, so row 0 is centred at 0.56 and row 3 at 0.50.
	static std::pair<int, int> StatRow(const CEndGameBox& box, int row)
	{
		const TRectangle<float>& b = box.GetBox();
		return {int((b.x1 + 0.05f) * BoxView), int((1.0f - (b.y1 + 0.57f - (float(row) + 0.5f) * 0.02f)) * BoxView)};
	}
	/// A record every 15 seconds: team t's metal produced grows by 300 × (t + 1) each time.
	static void History(int records)
	{
		for (int t = 0; t < teamHandler.TeamCount(); ++t) {
			CTeam* team = teamHandler.Team(t);
			// Cleared so that a series holds exactly the requested number of records.
			team->statHistory.clear();
			for (int r = 0; r < records; ++r) {
				TeamStatistics s;
				s.metalProduced = float(300 * (t + 1) * r);
				s.unitsProduced = r;
				team->statHistory.push_back(s);
			}
		}
	}

	ScopedConfig config;
	// Optional because it must be built after the rendering globals are set up and torn down
	// before they are killed, which a plain member could not do.
	std::optional<ScopedPanelNet> net;
};
} // namespace

TEST_F(EndGameBoxTest, ExitEndsOrReloadsByMode)
{
	const struct {
		int mode;
		bool quit, reload;
	} cases[] = {{1, true, false}, {2, false, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.mode);
		CEndGameBox::enabledMode = c.mode;
		gLocalGameSetup.reloadScript = "[game] {}";
		// Allocated on the heap because the release on the exit button ends the window; box must
		// not be used after it.
		auto* box = new CEndGameBox({0});
		const auto [x, y] = At(*box, box->GetExitButton());
		ASSERT_TRUE(box->MousePress(x, y, 1));
		box->MouseRelease(x, y, 1);
		EXPECT_EQ(CEndGameBox::endGameBox, nullptr);
		EXPECT_EQ(gu->globalQuit.load(), c.quit);
		EXPECT_EQ(gu->globalReload.load(), c.reload);
		// Only a reload takes the script out of the setup. In mode 1 the script stays where it
		// was.
		EXPECT_EQ(gLocalGameSetup.reloadScript.empty(), c.reload);
		gu->globalQuit = gu->globalReload = false;
	}
}

TEST_F(EndGameBoxTest, AnInertWindowTakesNothing)
{
	auto* box = new CEndGameBox({});
	// Switched off after the window exists, so its handlers have to look at the mode at the time
	// of each call.
	CEndGameBox::enabledMode = 0;
	EXPECT_FALSE(box->MousePress(BoxView / 2, BoxView / 2, 1));
	EXPECT_FALSE(box->IsAbove(BoxView / 2, BoxView / 2));
	EXPECT_EQ(box->GetTooltip(BoxView / 2, BoxView / 2), "");
}

TEST_F(EndGameBoxTest, ButtonsSwitchPagesAndTheLogScaleEvenWhereHidden)
{
	CEndGameBox box({});
	const auto press = [&box](const TRectangle<float>& b) {
		const auto [x, y] = At(box, b);
		box.MousePress(x, y, 1);
		box.MouseRelease(x, y, 1);
	};
	press(box.GetLogScaleButton());
	EXPECT_TRUE(box.IsLogScale()) << "on the player page too";
	press(box.GetTeamDeltaButton());
	EXPECT_EQ(box.GetPage(), 2);
	press(box.GetPlayerStatsButton());
	EXPECT_EQ(box.GetPage(), 0);

	// Only the height of the button row is needed here. Going along it, 0.15 from the left edge
	// lies in a column with a tooltip, while 0.01 and 0.65 lie in none.
	const auto [x, y] = At(box, box.GetPlayerStatsButton());
	EXPECT_EQ(box.GetTooltip(int((box.GetBox().x1 + 0.15f) * BoxView), y), "Mouse clicks per minute");
	EXPECT_EQ(box.GetTooltip(int((box.GetBox().x1 + 0.01f) * BoxView), y), "No tooltip defined");
	EXPECT_EQ(box.GetTooltip(int((box.GetBox().x1 + 0.65f) * BoxView), y), "No tooltip defined");
	(void)x;
}

TEST_F(EndGameBoxTest, APressOffTheButtonsDragsTheWindow)
{
	CEndGameBox box({});
	const TRectangle<float> before = box.GetBox();
	// A point 0.45 across and 0.3 up is clear of the buttons, so the press begins a drag.
	ASSERT_TRUE(box.MousePress(int((before.x1 + 0.45f) * BoxView), int((1.0f - (before.y1 + 0.3f)) * BoxView), 1));
	// The position is 0, 0 in both moves, so the drag can only come from the relative 10 pixels,
	// which are 0.01 of the view. Moving down lowers y1.
	box.MouseMove(0, 0, 10, 10, 1);
	EXPECT_NEAR(box.GetBox().x1, before.x1 + 0.01f, 1e-6f) << "right";
	EXPECT_NEAR(box.GetBox().y1, before.y1 - 0.01f, 1e-6f) << "and down";
	const auto [x, y] = At(box, box.GetExitButton());
	box.MousePress(x, y, 1);
	box.MouseMove(0, 0, 10, 10, 1);
	EXPECT_NEAR(box.GetBox().x1, before.x1 + 0.01f, 1e-6f) << "a press on a button does not drag";
}

TEST_F(EndGameBoxTest, StatisticsAreGatheredPerTeamWithoutGaia)
{
	History(4);
	// Gives gaia a record of its own, so that its absence below cannot come from an empty history.
	teamHandler.Team(teamHandler.GaiaTeamID())->statHistory.push_back(TeamStatistics());
	CEndGameBox box({});
	box.FillTeamStats();
	const std::vector<CEndGameBox::Stat>& stats = box.GetStats();
	ASSERT_EQ(stats.size(), 23u);
	EXPECT_STREQ(stats[3].name, "Metal produced");
	ASSERT_EQ(stats[3].series.size(), 3u) << "the gaia team gets no series";
	// Team 2 grows by 300 × 3 = 900 a record, which gives 2700 after three steps and makes 900 the
	// largest step of all teams.
	EXPECT_EQ(stats[3].series[2], (std::vector<float>{0.0f, 900.0f, 1800.0f, 2700.0f}));
	EXPECT_EQ(stats[3].maxValue, 2700.0f);
	EXPECT_EQ(stats[3].maxDelta, 900.0f);
	EXPECT_EQ(stats[13].series[0].back(), 3.0f) << "active units";
	EXPECT_EQ(stats[0].maxValue, 1.0f) << "never below 1";
}

TEST_F(EndGameBoxTest, StatisticRowsSelectTheGraphedStatistics)
{
	History(4);
	CEndGameBox box({});
	box.FillTeamStats();
	const auto teamPage = At(box, box.GetTeamStatsButton());
	// The release alone switches the page and, further down, picks rows; no press has to come
	// before it.
	box.MouseRelease(teamPage.first, teamPage.second, 1);
	ASSERT_EQ(box.GetPage(), 1);
	auto [x, y] = StatRow(box, 3);
	box.MouseRelease(x, y, 1);
	EXPECT_EQ(box.GetFirstStat(), 3);
	EXPECT_EQ(box.GetSecondStat(), -1);
	std::tie(x, y) = StatRow(box, 1);
	// Button 3 sets the second statistic and leaves the first, whereas button 1 replaces the first
	// and clears the second.
	box.MouseRelease(x, y, 3);
	EXPECT_EQ(box.GetFirstStat(), 3);
	EXPECT_EQ(box.GetSecondStat(), 1);
	// The axis has to fit both graphs, so the larger maximum counts: 2700 from metal produced.
	EXPECT_FLOAT_EQ(box.AxisTop(), 2700.0f);
	std::tie(x, y) = StatRow(box, 2);
	box.MouseRelease(x, y, 1);
	EXPECT_EQ(box.GetSecondStat(), -1) << "a left click drops the second statistic";
	EXPECT_EQ(box.StatRowAt(box.GetBox().x1 + 0.05f, box.GetBox().y1 + 0.5705f), -1) << "just above the first name";
	// 23 rows of 0.02 take up 0.46, so the list ends 0.11 above the lower edge and this point lies
	// just under it.
	EXPECT_EQ(box.StatRowAt(box.GetBox().x1 + 0.05f, box.GetBox().y1 + 0.57f - 23 * 0.02f - 0.0005f), -1)
	    << "below the last row";
}

TEST_F(EndGameBoxTest, DeltaPageAndShortSeriesStayInBounds)
{
	History(5);
	CEndGameBox box({});
	box.FillTeamStats();
	const auto delta = At(box, box.GetTeamDeltaButton());
	box.MouseRelease(delta.first, delta.second, 1);
	auto [x, y] = StatRow(box, 3);
	box.MouseRelease(x, y, 1);
	// The delta page shows rates per second: the largest step of 900 over 15 seconds is 60.
	EXPECT_FLOAT_EQ(box.AxisTop(), 900.0f / 15.0f);

	TypedRenderBuffer<VA_TYPE_C> buffer(64, 0);
	const std::vector<float> growing = {0.0f, 300.0f, 600.0f};
	// The count of 5 exceeds the three values given. Reading on to 5 would run past the end of the
	// vector, so the series' own size must limit the segments, each of which takes two vertices.
	box.AddVertices(buffer, growing, 5, 0.1f, 1.0f, {255, 0, 0, 255});
	ASSERT_EQ(buffer.Vertices().size(), 4u) << "two segments: the series' own length, not 5 points";
	EXPECT_FLOAT_EQ(buffer.Vertices()[1].pos.y - buffer.Vertices()[0].pos.y, 20.0f) << "300 per 15 s from 0";
	EXPECT_FLOAT_EQ(buffer.Vertices()[3].pos.y, buffer.Vertices()[1].pos.y) << "a flat line at 20 per second";

	const auto log = At(box, box.GetLogScaleButton());
	box.MouseRelease(log.first, log.second, 1);
	std::tie(x, y) = StatRow(box, 0);
	box.MouseRelease(x, y, 1);
	// The logarithm of a top of 1 is 0, which would leave the axis without any height.
	EXPECT_EQ(box.AxisTop(), 1.0f) << "a log axis of a top at or below 1 keeps a usable scale";
}
