/*
 * Checks the window that lists facts about the running game, through its static Enable, Disable
 * and GetInstance. The fixture loads a small map and fills the global setup, because the rows are
 * read from these globals when the window opens. A test must therefore change a global before
 * Enable; the cheats row is the exception, as Layout refreshes it. The remaining tests cover the
 * single instance and the ways to close it.
 */
#include "Interface/UI/GameInfo.h"

#include "Records/Setup/GameSetup.h"
#include "Map/MapTestUtil.h"
#include "Map/ReadMap.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
class GameInfoTest : public CLoadedMapTest {
protected:
	GameInfoTest()
	{
		LoadMap(MakeMapSpec(
		    128, 128, [](int, int) { return uint16_t(0); }, 0.0f, 100.0f));
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = globalRendering->viewSizeY = 1000;
		globalRendering->pixelX = globalRendering->pixelY = 0.001f;
		gLocalGameSetup.ResetState();
		gLocalGameSetup.mapName = "Test Map";
		gLocalGameSetup.modName = "Demo Game";
		gameSetup = &gLocalGameSetup;
		// Saved after the map is loaded, so that the loaded map's own dimensions are back in place
		// before it is unloaded.
		savedDims = mapDims;
		gs->speedFactor = 1.0f;
		gs->cheatEnabled = false;
	}
	~GameInfoTest() override
	{
		CGameInfo::Disable();
		mapDims = savedDims;
		gLocalGameSetup.ResetState();
		CGlobalRendering::KillStatic();
		CInputReceiver::CollectGarbage();
		UnloadMap();
	}
	// Finds a row by its label and returns the text at the same index of the values, as the two
	// lists run in parallel. The window must be open. An unknown label gives "<missing>", which
	// makes a failed comparison readable.
	static std::string Value(const std::string& label)
	{
		const CGameInfo* info = CGameInfo::GetInstance();
		const auto& labels = info->GetLabels();
		for (std::size_t i = 0; i < labels.size(); ++i)
			if (labels[i].text == label)
				return info->GetValues()[i].text;
		return "<missing>";
	}

	ScopedConfig config;
	MapDimensions savedDims;
};
} // namespace

TEST_F(GameInfoTest, RowsShowTheGameAsItWasWhenOpened)
{
	// 1000 squares at 64 to a unit of map size are 15.625, which the row shows as 15.
	mapDims.mapx = mapDims.mapy = 1000;
	CGameInfo::Enable();
	const CGameInfo* info = CGameInfo::GetInstance();
	ASSERT_NE(info, nullptr);
	ASSERT_EQ(info->GetLabels().size(), 11u);
	EXPECT_EQ(info->GetLabels().front().text, "Tarnel Version:") << "no replay row";
	EXPECT_EQ(info->GetLabels().back().text, "CHEATS:");
	EXPECT_EQ(Value("Map Size:"), "15x15") << "truncated, not rounded";
	EXPECT_EQ(Value("Game Speed:"), "   1.000");
	EXPECT_EQ(Value("Map Gravity:"), "130.00 (0.14 e/f^2)");
	EXPECT_EQ(Value("Map Name:"), "Test Map");
	EXPECT_EQ(Value("Game Name:"), "Demo Game");
	EXPECT_EQ(Value("PFS Name:"), "NOPFS");
}

TEST_F(GameInfoTest, AReplayGetsItsNameFirst)
{
	gLocalGameSetup.hostDemo = true;
	// The row is to show neither the folder nor the extension.
	gLocalGameSetup.demoName = "demos/20261230_match.rpl";
	CGameInfo::Enable();
	ASSERT_EQ(CGameInfo::GetInstance()->GetLabels().size(), 12u);
	EXPECT_EQ(CGameInfo::GetInstance()->GetLabels().front().text, "Playback:");
	EXPECT_EQ(CGameInfo::GetInstance()->GetValues().front().text, "20261230_match");
}

TEST_F(GameInfoTest, TheCheatsRowFollowsAtTheNextLayout)
{
	CGameInfo::Enable();
	CGameInfo* info = CGameInfo::GetInstance();
	info->Layout();
	EXPECT_EQ(info->GetValues().back().text, "DISABLED");
	gs->cheatEnabled = true;
	EXPECT_EQ(info->GetValues().back().text, "DISABLED") << "until the next frame";
	info->Layout();
	EXPECT_EQ(info->GetValues().back().text, "ENABLED");
	gs->cheatEnabled = false;
}

TEST_F(GameInfoTest, OneWindowThatEscapeOrAClickOnItCloses)
{
	CGameInfo::Enable();
	CGameInfo* first = CGameInfo::GetInstance();
	CGameInfo::Enable();
	EXPECT_EQ(CGameInfo::GetInstance(), first);
	CGameInfo::Disable();
	// A second call finds no window and must do nothing.
	CGameInfo::Disable();
	EXPECT_FALSE(CGameInfo::IsActive());

	CGameInfo::Enable();
	EXPECT_FALSE(CGameInfo::GetInstance()->KeyPressed('x', 0, false));
	// 27 is the key code of Escape.
	EXPECT_TRUE(CGameInfo::GetInstance()->KeyPressed(27, 0, false));
	EXPECT_FALSE(CGameInfo::IsActive());

	CGameInfo::Enable();
	CGameInfo* info = CGameInfo::GetInstance();
	info->Layout();
	EXPECT_FALSE(info->MousePress(10, 10, 1)) << "outside";
	ASSERT_TRUE(info->MousePress(500, 500, 1));
	// Set by hand because the test calls the window directly. It lets the last check show that
	// closing also clears this pointer, which would otherwise dangle.
	CInputReceiver::activeReceiver = info;
	// The press was inside, but a release elsewhere cancels the click and leaves the window open.
	info->MouseRelease(10, 10, 1);
	EXPECT_TRUE(CGameInfo::IsActive()) << "released outside";
	info->MouseRelease(500, 500, 1);
	EXPECT_FALSE(CGameInfo::IsActive());
	EXPECT_EQ(CInputReceiver::activeReceiver, nullptr);
}
