// The quit and share dialogs: which team each list row stands for, scrolling,
// what each button sends (and refuses to send), and how the dialogs close.
#include "Records/Setup/GameSetup.h"
#include "Interface/UI/PanelHooks.h"
#include "Interface/UI/QuitBox.h"
#include "Interface/UI/ShareBox.h"
#include "PanelNetEnv.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "Sim/Teams/Team.h"
#include "System/InstalledHooks.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {
constexpr int View = 1000;

// Filled by the save hook in place of writing a file, and cleared by the fixture's constructor so
// names do not leak between tests.
std::vector<std::string> savedFiles;

// Sets up the window, the save hook and the game setup that the dialogs read. Teams are not made
// here because their number varies: a test has to call Teams before it makes a dialog.
class DialogTest : public testing::Test {
protected:
	DialogTest()
	{
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = globalRendering->winSizeX = View;
		globalRendering->viewSizeY = globalRendering->winSizeY = View;
		globalRendering->viewPosX = globalRendering->viewPosY = 0;
		globalRendering->pixelX = globalRendering->pixelY = 1.0f / View;
		savedFiles.clear();
		panelHooks.save = [](const std::string& name, const std::string&) { savedFiles.push_back(name); };
		gLocalGameSetup.ResetState();
		gLocalGameSetup.mapName = "Test Map";
		gameSetup = &gLocalGameSetup;
	}
	~DialogTest() override
	{
		net.reset();
		CGlobalRendering::KillStatic();
		// Dialogs made with new that close themselves are not deleted by their tests; they are
		// left to this collection.
		CInputReceiver::CollectGarbage();
		// A static that outlives its dialog, so it is put back to keep one test's choice from
		// becoming the next one's starting team.
		CShareBox::lastShareTeam = 0;
	}
	// Builds a new net environment, so a loop that calls it per case starts with fresh teams and
	// none of the earlier case's messages. The local ally team gets the same number as the local
	// team.
	void Teams(int n, int myTeam = 0, bool gaia = false)
	{
		net.reset();
		net.emplace(n, gaia);
		gu->myTeam = myTeam;
		gu->myAllyTeam = myTeam;
	}
	/// Window pixels of a point at (fx, fy) inside `area` of the dialog (fractions of the area).
	static std::pair<int, int> At(const TRectangle<float>& dialog, const TRectangle<float>& area, float fx, float fy)
	{
		// Areas are relative to their dialog, so the two are added to get window fractions.
		const TRectangle<float> r = dialog + area;
		const float x = r.x1 + (r.x2 - r.x1) * fx;
		const float y = r.y1 + (r.y2 - r.y1) * fy;
		// Dialog y grows upwards while mouse y grows downwards, hence 1 - y: a height of 0.25
		// becomes pixel 750. Adding 0.5 rounds to the nearest pixel.
		return {int(x * View + 0.5f), int((1.0f - y) * View + 0.5f)};
	}
	/// Window pixels of the middle of list row k.
	template <typename Box> static std::pair<int, int> Row(const Box& box, int k)
	{
		const TRectangle<float> r = box.GetDialogBox() + box.GetTeamList();
		// Rows are counted down from the top edge y2, and the extra half row hits the middle: row
		// 2 lies 2.5 row heights below the top. k is the row on screen, so a scrolled list needs
		// its first listed team taken off.
		const float y = r.y2 - (float(k) + 0.5f) * Box::RowHeight;
		return {int((r.x1 + 0.05f) * View), int((1.0f - y) * View + 0.5f)};
	}
	static bool Listed(const CInputReceiver* r)
	{
		// Looks the pointer up by address without reading through it. Being absent from the
		// receivers is what the tests take as closed.
		const auto& list = CInputReceiver::GetReceivers();
		return std::find(list.begin(), list.end(), r) != list.end();
	}
	ScopedConfig config;
	std::optional<ScopedPanelNet> net;
	/// What the dialogs made here reach of the game: the saves are written down.
	SPanelHooks panelHooks;
};

// One press on a list row: with myTeam as the local team, pressing row must select team.
struct SPress {
	const char* what;
	int myTeam;
	int row;
	int team;
};
} // namespace

TEST_F(DialogTest, QuitListRowsSkipTheLocalTeam)
{
	const SPress cases[] = {
	    {"row 0 below the local team", 1, 0, 0},
	    {"row 1 past the local team", 1, 1, 2},
	    {"row 2", 1, 2, 3},
	    {"local team 0 starts at team 1", 0, 0, 1},
	};
	for (const SPress& c : cases) {
		SCOPED_TRACE(c.what);
		// With no alliances set, any of the other living teams may be chosen. Rows below the local
		// team's number stand for that team, later ones for the number plus one: with local team
		// 1, row 1 is team 2.
		Teams(4, c.myTeam);
		auto* quit = new CQuitBox(panelHooks);
		const auto [x, y] = Row(*quit, c.row);
		EXPECT_TRUE(quit->MousePress(x, y, 1));
		EXPECT_EQ(quit->GetShareTargetTeam(), c.team);
		// A press on a row does not close the dialog, so it is deleted here and not left for
		// collection.
		delete quit;
	}
}

TEST_F(DialogTest, QuitListScrollsFromThirteenTeamsInPagesOfEleven)
{
	Teams(12);
	{
		CQuitBox quit(panelHooks);
		EXPECT_FALSE(quit.ListScrolls());
	}
	Teams(30);
	CQuitBox quit(panelHooks);
	ASSERT_TRUE(quit.ListScrolls());
	// Near the lower end of the track, where a press moves one page forward.
	const auto [x, y] = At(quit.GetDialogBox(), quit.GetScrollTrack(), 0.5f, 0.02f);
	std::vector<int> firsts;
	for (int i = 0; i < 4; ++i) {
		EXPECT_TRUE(quit.MousePress(x, y, 1));
		firsts.push_back(quit.GetFirstListedTeam());
	}
	// Without the local team 30 teams give 29 rows, of which 11 fit, so the last possible start is
	// 18. The second page would begin at 22 and is held at 18.
	EXPECT_EQ(firsts, (std::vector<int>{11, 18, 18, 18})) << "never past 30 - 12";
}

TEST_F(DialogTest, QuitDefaultsToTheFirstLivingAlly)
{
	Teams(4);
	teamHandler.SetAllied(0, 2, true);
	CQuitBox quit(panelHooks);
	EXPECT_EQ(quit.GetShareTargetTeam(), 2);
	// Row 0 is team 1, which is alive but not allied, so the press must leave the target at 2.
	const auto [x, y] = Row(quit, 0);
	quit.MousePress(x, y, 1);
	EXPECT_EQ(quit.GetShareTargetTeam(), 2) << "with a living ally only allies may be chosen";
}

TEST_F(DialogTest, QuitButtonsSendWhatTheyMayAndAlwaysClose)
{
	using Bytes = std::vector<std::vector<std::uint8_t>>;
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const struct {
		const char* what;
		// A pointer to the getter, so one loop can press different buttons; it is called on each
		// case's own dialog.
		const TRectangle<float>& (CQuitBox::*button)() const;
		bool spectating;
		bool othersDead;
		Bytes sent;
	} cases[] = {
	    {"resign", &CQuitBox::GetResignButton, false, false, {ScopedPanelNet::Bytes(proto.SendResign(0))}},
	    {"a spectator's resign only closes", &CQuitBox::GetResignButton, true, false, {}},
	    {"give away",
	     &CQuitBox::GetGiveAwayButton,
	     false,
	     false,
	     {ScopedPanelNet::Bytes(proto.SendGiveAwayEverything(0, 1, 0))}},
	    {"a give-away to the own team is refused", &CQuitBox::GetGiveAwayButton, false, true, {}},
	    {"cancel", &CQuitBox::GetCancelButton, false, false, {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Teams(3);
		// Done before the dialog is made, because the dialog picks its target on creation. With
		// teams 1 and 2 dead there is nobody else to receive anything.
		if (c.othersDead)
			teamHandler.Team(1)->isDead = teamHandler.Team(2)->isDead = true;
		gu->spectating = c.spectating;
		auto* quit = new CQuitBox(panelHooks);
		const auto [x, y] = At(quit->GetDialogBox(), (quit->*c.button)(), 0.5f, 0.5f);
		EXPECT_TRUE(quit->MousePress(x, y, 1));
		quit->MouseRelease(x, y, 1);
		EXPECT_FALSE(Listed(quit)) << "closed";
		// The whole list is compared, so an empty expectation also rules out unrelated messages.
		EXPECT_EQ(net->Sent(), c.sent);
	}
}

TEST_F(DialogTest, AReplaysViewerIsOfferedNeitherResignNorGiveAwayNorSave)
{
	const struct {
		const char* what;
		bool spectating;
		bool replay;
		bool resign, save, giveAway;
	} cases[] = {
	    {"a player", false, false, true, true, true},
	    {"a spectator of a live game", true, false, false, true, false},
	    {"a replay's viewer", true, true, false, false, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Teams(2);
		gu->spectating = c.spectating;
		gLocalGameSetup.hostDemo = c.replay;
		// Asked by button number without a dialog: 0 is resign, 1 is save and 2 is give away.
		EXPECT_EQ(CQuitBox::IsOffered(0), c.resign);
		EXPECT_EQ(CQuitBox::IsOffered(1), c.save);
		EXPECT_EQ(CQuitBox::IsOffered(2), c.giveAway);
		EXPECT_TRUE(CQuitBox::IsOffered(3) && CQuitBox::IsOffered(4) && CQuitBox::IsOffered(5)) << "cancel and quit";
		// Saves would otherwise add up over the cases and spoil the count below.
		savedFiles.clear();
		auto* quit = new CQuitBox(panelHooks);
		const auto [x, y] = At(quit->GetDialogBox(), quit->GetSaveButton(), 0.5f, 0.5f);
		// No press comes first: the button acts on the release alone. For a replay's viewer the
		// same spot saves nothing but still closes the dialog.
		quit->MouseRelease(x, y, 1);
		EXPECT_EQ(savedFiles.size(), c.save ? 1u : 0u);
		EXPECT_FALSE(Listed(quit)) << "closed either way";
	}
	gLocalGameSetup.hostDemo = false;
	gu->spectating = false;
}

TEST_F(DialogTest, QuitToMenuEmptiesTheReloadScriptAndRaisesTheReloadFlag)
{
	Teams(2);
	// Filled first, so that finding it empty afterwards shows the button cleared it.
	gLocalGameSetup.reloadScript = "[game] {}";
	CLogCapture log;
	auto* quit = new CQuitBox(panelHooks);
	const auto [x, y] = At(quit->GetDialogBox(), quit->GetQuitToMenuButton(), 0.5f, 0.5f);
	quit->MouseRelease(x, y, 1);
	EXPECT_TRUE(gLocalGameSetup.reloadScript.empty());
	EXPECT_TRUE(gu->globalReload.load());
	EXPECT_NE(log.AllText().find("[QuitBox] user exited to menu\n"), std::string::npos);
	// Lowered again so that the raised flag does not reach later tests.
	gu->globalReload = false;
}

TEST_F(DialogTest, SavesAreNamedByTimeGameAndMapWithoutPathSteps)
{
	EXPECT_EQ(CQuitBox::SaveFileName("2026-12-30_23-01-02-003", "Demo Game 1.0", "Test Map"),
	          "Saves/2026-12-30_23-01-02-003_Demo Game 1.0_Test Map.qsf");
	const std::string hostile = CQuitBox::SaveFileName("2026-12-30_23-01-02-003", "../../etc", "a/b\\c");
	// The search starts at 6, just past "Saves/", so the one slash that belongs there is not
	// counted.
	EXPECT_EQ(hostile.find('/', 6), std::string::npos) << hostile;
	EXPECT_EQ(hostile.find(".."), std::string::npos) << hostile;
	EXPECT_EQ(hostile.find('\\'), std::string::npos) << hostile;

	Teams(2);
	auto* quit = new CQuitBox(panelHooks);
	const auto [x, y] = At(quit->GetDialogBox(), quit->GetSaveButton(), 0.5f, 0.5f);
	quit->MouseRelease(x, y, 1);
	ASSERT_EQ(savedFiles.size(), 1u);
	// The time comes from the clock, so only its shape is matched, and the game's name is left
	// open. The map name is the one the fixture set.
	EXPECT_TRUE(
	    std::regex_match(savedFiles[0], std::regex(R"(Saves/\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}_.*_Test Map\.qsf)")))
	    << savedFiles[0];
}

TEST_F(DialogTest, EscapeClosesADialogAndOtherKeysPassThrough)
{
	Teams(2);
	auto* quit = new CQuitBox(panelHooks);
	auto* share = new CShareBox();
	// False means the key was not consumed and may go on to other receivers.
	EXPECT_FALSE(quit->KeyPressed('a', 0, false));
	EXPECT_FALSE(share->KeyPressed('a', 0, false));
	EXPECT_TRUE(quit->KeyPressed(27, 0, false));
	EXPECT_TRUE(share->KeyPressed(27, 0, false));
	EXPECT_FALSE(Listed(quit));
	EXPECT_FALSE(Listed(share));
}

TEST_F(DialogTest, ShareSlidersEndAtExactlyZeroAndOne)
{
	Teams(2);
	CShareBox share;
	const auto [x, y] = At(share.GetDialogBox(), share.GetMetalBar(), 0.5f, 0.5f);
	ASSERT_TRUE(share.MousePress(x, y, 1));
	// The mouse position is rounded to a whole pixel, so the middle is met only roughly.
	EXPECT_NEAR(share.GetMetalShare(), 0.5f, 0.01f);
	// 400 pixels are 0.4 of the window, enough to leave the slider. The share must then be exactly
	// 0, not merely close to it, hence the exact comparison here and at the other end.
	share.MouseMove(x - 400, y, -400, 0, 1);
	EXPECT_EQ(share.GetMetalShare(), 0.0f);
	share.MouseMove(x + 400, y, 400, 0, 1);
	EXPECT_EQ(share.GetMetalShare(), 1.0f);
	EXPECT_EQ(share.GetEnergyShare(), 0.0f) << "only the pressed slider follows";
}

TEST_F(DialogTest, ShareSendsTheFractionsOfStoredResourcesAndApplyStaysOpen)
{
	Teams(3);
	// Stored metal and energy. With the metal slider untouched at 0 and energy dragged to 1, the
	// message has to carry 0 and 1000.
	teamHandler.Team(0)->res = {400.0f, 1000.0f};
	auto* share = new CShareBox();
	EXPECT_EQ(share->GetShareTargetTeam(), 1);
	const auto [ex, ey] = At(share->GetDialogBox(), share->GetEnergyBar(), 1.0f, 0.5f);
	// Pressed one pixel inside the right edge to catch the slider, then dragged 50 pixels past it
	// to reach the full share.
	share->MousePress(ex - 1, ey, 1);
	share->MouseMove(ex + 50, ey, 50, 0, 1);
	share->MouseRelease(ex + 50, ey, 1);
	// The local team 0 is left out of the list, so row 1 is team 2.
	const auto [rx, ry] = Row(*share, 1);
	share->MousePress(rx, ry, 1);
	share->MouseRelease(rx, ry, 1);
	EXPECT_EQ(share->GetShareTargetTeam(), 2);

	const auto [ax, ay] = At(share->GetDialogBox(), share->GetApplyButton(), 0.5f, 0.5f);
	share->MouseRelease(ax, ay, 1);
	EXPECT_TRUE(Listed(share)) << "Apply stays open";
	std::vector<std::vector<std::uint8_t>> sent = net->Sent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0], ScopedPanelNet::Bytes(CBaseNetProtocol::Get().SendShare(0, 2, 0, 0.0f, 1000.0f)));
	EXPECT_EQ(CShareBox::lastShareTeam, 2);

	const auto [ox, oy] = At(share->GetDialogBox(), share->GetOkButton(), 0.5f, 0.5f);
	share->MouseRelease(ox, oy, 1);
	EXPECT_FALSE(Listed(share));
	// Again one message and not two, because Sent gives only what came since it was last asked.
	EXPECT_EQ(net->Sent().size(), 1u) << "a share of nothing is still sent";
}

TEST_F(DialogTest, ShareTeamListScrollsFromSixteenTeamsAndListsGaia)
{
	Teams(15);
	{
		CShareBox share;
		EXPECT_FALSE(share.ListScrolls());
	}
	// Gaia brings the count to 16. Without the local team that is 15 rows, one more than the 14
	// that fit.
	Teams(15, 0, true);
	CShareBox share;
	EXPECT_TRUE(share.ListScrolls()) << teamHandler.TeamCount() << " teams";
	const auto [x, y] = At(share.GetDialogBox(), share.GetScrollTrack(), 0.5f, 0.02f);
	share.MousePress(x, y, 1);
	// A page is 14 rows, but the start may not pass the team count less the local team and one
	// page. For 16 teams that is 16 - 1 - 14 = 1, so the list moves by a single row.
	EXPECT_EQ(share.GetFirstListedTeam(), std::min(14, teamHandler.TeamCount() - 1 - 14));

	const int gaia = teamHandler.GaiaTeamID();
	ASSERT_GT(gaia, 0);
	// With local team 0, team t has list position t - 1, and the scrolled-off rows are subtracted.
	// For gaia as team 15 and a first row of 1 this gives row 13, the last one visible.
	const auto [rx, ry] = Row(share, gaia - 1 - share.GetFirstListedTeam());
	share.MousePress(rx, ry, 1);
	EXPECT_EQ(share.GetShareTargetTeam(), gaia) << "the living gaia team can be chosen";
}

TEST_F(DialogTest, ShareStartsFromTheLastTeamAndWalksOneLapAtMost)
{
	// The search starts at the remembered team and skips the dead and the local team 0. From a
	// dead team 3 it wraps past 0 to 1. When a full lap finds nobody, the target is -1.
	const struct {
		const char* what;
		int last;
		std::vector<int> dead;
		int expected;
	} cases[] = {
	    {"the last team again", 2, {}, 2},       {"dead: the next living one", 2, {2}, 3},
	    {"wrapping past the end", 3, {3}, 1},    {"beyond the team count", 99, {}, 1},
	    {"nobody else alive", 1, {1, 2, 3}, -1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Teams(4);
		for (const int t : c.dead)
			teamHandler.Team(t)->isDead = true;
		// Set before the dialog is made, because the constructor reads it to choose the first
		// target.
		CShareBox::lastShareTeam = c.last;
		CShareBox share;
		EXPECT_EQ(share.GetShareTargetTeam(), c.expected);
	}
}
