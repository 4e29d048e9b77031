/*
 * Checks what the sight, radar, height and metal views draw by reading their textures back from
 * GL. Each test writes the source data itself, such as sight cells or metal amounts, runs the
 * handler's update for one ally team and compares single texels. The views are created from the
 * state present at that moment, so tests that need another grid size or setting release the
 * handler first and create it again. Some tests also call a view's own Update to separate when it
 * redraws from what it draws.
 */
#include "InfoTextureTestEnv.h"

#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/Modern/Height.h"
#include "Rendering/Map/InfoTexture/Modern/InfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/Modern/Los.h"
#include "Rendering/Map/InfoTexture/Modern/Metal.h"
#include "Rendering/Map/InfoTexture/Modern/Radar.h"
#include "Rendering/Map/MapRenderer.h"
#include "Sim/Rules/ModInfo.h"
#include "System/Config/ConfigHandler.h"
#include "System/Rectangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
class SightInfoTextureTest : public CInfoTextureTest {
protected:
	// The order matters: the rasters take their size from the loaded map, and the handler is
	// created once both exist.
	void SetUp() override
	{
		LoadInfoMap(128, 128);
		MakeSight(3);
		IInfoTextureHandler::Create();
	}
	CInfoTextureHandler& Handler() { return static_cast<CInfoTextureHandler&>(*infoTextureHandler); }
	/// Channel c of texel (x, y) of the named texture.
	float Texel(const char* name, int x, int y, int c)
	{
		// Reads the whole texture back for each call, which is slow but always shows its current
		// content.
		CInfoTexture* t = Handler().GetInfoTexture(name);
		const int2 size = t->GetTexSize();
		const std::vector<float> px = ReadRGBA(t->GetTexture(), size.x, size.y);
		return px[(size_t(x) + size_t(y) * size_t(size.x)) * 4 + size_t(c)];
	}
	void UpdateFor(int allyTeam) { Handler().Update({allyTeam, false}); }
};
} // namespace

// The rasters hold counts of observers, while the texture holds only 0 or 1. Three rasters exist,
// for ally teams 0 to 2, so 7 is out of range and must read as unseen.
TEST_F(SightInfoTextureTest, CountsThresholdToOneAndGlobalSightClearsWithoutTheMaps)
{
	SetCell(sight->los, 1, 3, 4, 2);
	SetCell(sight->los, 1, 5, 4, 1);
	SetCell(sight->airLos, 1, 7, 7, 9);
	UpdateFor(1);
	EXPECT_EQ(Texel("los", 3, 4, 0), 1.0f) << "a count of 2 reads exactly 1";
	EXPECT_EQ(Texel("los", 5, 4, 0), 1.0f);
	EXPECT_EQ(Texel("los", 4, 4, 0), 0.0f);
	EXPECT_EQ(Texel("airlos", 7, 7, 0), 1.0f);
	EXPECT_EQ(Texel("airlos", 3, 4, 0), 0.0f);
	EXPECT_EQ(Texel("los", 3, 4, 0), 1.0f) << "ally team 1's map, not ally team 0's";

	sight->globalLOS[2] = true;
	for (ILosType* type : {&sight->los, &sight->airLos, &sight->radar, &sight->jammer})
		type->losMaps[2].losmap.clear(); // global sight must not read them
	UpdateFor(2);
	for (const char* name : {"los", "airlos"})
		EXPECT_EQ(Texel(name, 10, 10, 0), 1.0f) << name;
	EXPECT_EQ(Texel("radar", 10, 10, 0), 1.0f);
	EXPECT_EQ(Texel("radar", 10, 10, 1), 0.0f) << "radar everywhere, nothing jammed";

	UpdateFor(7);
	EXPECT_EQ(Texel("los", 3, 4, 0), 0.0f) << "an ally team the maps do not hold sees nothing";
}

// With shared jammers, ally team 1 sees the jamming at (9, 9) although only ally team 0 has a
// jammer there; with separate ones it sees its own raster alone. Both teams have sight at (9, 9)
// and neither at (2, 2), so the jammers at (2, 2) never show.
TEST_F(SightInfoTextureTest, RadarShowsCoverAndJammingOnlyInSight)
{
	struct SCase {
		bool separate;
		int allyTeam;
		float jammedInSight;
	};
	// jammers of ally team 0 at (2, 2) and (9, 9), of ally team 1 at (2, 2) only
	SetCell(sight->jammer, 0, 2, 2, 1);
	SetCell(sight->jammer, 0, 9, 9, 1);
	SetCell(sight->jammer, 1, 2, 2, 1);
	for (const int team : {0, 1}) {
		SetCell(sight->los, team, 9, 9, 1);
		SetCell(sight->radar, team, 12, 12, 3);
	}
	for (const SCase c : {SCase{false, 1, 1.0f}, SCase{true, 1, 0.0f}, SCase{true, 0, 1.0f}}) {
		modInfo.separateJammers = c.separate;
		UpdateFor(c.allyTeam);
		EXPECT_EQ(Texel("radar", 12, 12, 0), 1.0f) << "radar cover";
		EXPECT_EQ(Texel("radar", 13, 12, 0), 0.0f);
		EXPECT_EQ(Texel("radar", 9, 9, 1), c.jammedInSight) << "separate " << c.separate << " team " << c.allyTeam;
		EXPECT_EQ(Texel("radar", 2, 2, 1), 0.0f) << "jamming outside sight reads 0";
	}
}

TEST_F(SightInfoTextureTest, OddWidthsUploadWithoutSkewingRows)
{
	// a sight grid of 13 x 5 cells: 16-bit rows of 26 bytes, not a multiple of 4
	infoTextureHandler.reset();
	// The old handler is gone by now, so no texture of the former size is fed from the shrunken
	// rasters.
	for (ILosType* type : {&sight->los, &sight->airLos, &sight->radar, &sight->jammer}) {
		type->size = int2(13, 5);
		for (CLosMap& map : type->losMaps) {
			map.size = type->size;
			map.losmap.assign(13 * 5, 0);
		}
	}
	// A diagonal, from x = 12 in row 0 to x = 8 in row 4. If the upload assumed rows padded to 28
	// bytes, each row would slip by one more 2-byte cell and the line would break.
	for (int z = 0; z < 5; ++z)
		SetCell(sight->los, 0, 12 - z, z, 1);
	IInfoTextureHandler::Create();
	UpdateFor(0);
	for (int z = 0; z < 5; ++z) {
		for (int x = 0; x < 13; ++x)
			EXPECT_EQ(Texel("los", x, z, 0), (x == 12 - z) ? 1.0f : 0.0f) << x << "," << z;
	}
}

TEST_F(SightInfoTextureTest, HeightBandsRepeatAndRedrawOnceAfterChanges)
{
	CHeightTexture& height = static_cast<CHeightTexture&>(*Handler().GetInfoTexture("height"));
	UpdateFor(0);
	EXPECT_FALSE(height.IsUpdateNeeded()) << "no change, no redraw";
	for (int i = 0; i < 3; ++i)
		height.UnsyncedHeightMapUpdate(SRectangle(0, 0, 4, 4));
	EXPECT_TRUE(height.IsUpdateNeeded());
	height.Update();
	EXPECT_FALSE(height.IsUpdateNeeded()) << "several changes, one redraw";

	// the bands: pairs of heights 32 apart written into the map's height texture, side by side
	const float heights[8] = {10.0f, 42.0f, -7.0f, 25.0f, -40.0f, -8.0f, 3.0f, 20.0f};
	glBindTexture(GL_TEXTURE_2D, CMapRenderer::Get()->GetHeightMapTexture());
	// Writing the texture directly sends no change notice, so the redraw below is called by hand.
	glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 1, GL_RED, GL_FLOAT, heights);
	glBindTexture(GL_TEXTURE_2D, 0);
	height.Update();
	for (int pair = 0; pair < 3; ++pair) {
		for (int ch = 0; ch < 3; ++ch)
			EXPECT_NEAR(Texel("height", 2 * pair, 0, ch), Texel("height", 2 * pair + 1, 0, ch), 0.01f)
			    << heights[2 * pair] << " and " << heights[2 * pair + 1] << " share a band";
	}
	// One differing channel is enough, since two colours may well agree in the others.
	const bool differs = std::abs(Texel("height", 6, 0, 0) - Texel("height", 7, 0, 0)) > 0.01f ||
	                     std::abs(Texel("height", 6, 0, 1) - Texel("height", 7, 0, 1)) > 0.01f ||
	                     std::abs(Texel("height", 6, 0, 2) - Texel("height", 7, 0, 2)) > 0.01f;
	EXPECT_TRUE(differs) << "3 and 20 lie in different places of the band";
}

// The setting is switched after creation but before the first draw, so a grey result shows that
// the value was taken when the handler was created.
TEST_F(SightInfoTextureTest, TheElevationSettingIsReadOnce)
{
	infoTextureHandler.reset();
	configHandler->Set("ColorElev", 0);
	IInfoTextureHandler::Create();
	configHandler->Set("ColorElev", 1);
	UpdateFor(0);
	// the grey row: every colour's channels are equal
	const float r = Texel("height", 3, 3, 0);
	EXPECT_NEAR(Texel("height", 3, 3, 1), r, 0.01f);
	EXPECT_NEAR(Texel("height", 3, 3, 2), r, 0.01f);
}

TEST_F(SightInfoTextureTest, MetalUploadsOnChangeAndExtractionFollowsSight)
{
	CMetalTexture& metal = static_cast<CMetalTexture&>(*Handler().GetInfoTexture("metal"));
	CMetalExtractionTexture& extraction =
	    static_cast<CMetalExtractionTexture&>(*Handler().GetInfoTexture("metalextraction"));
	metalMap.Kill();
	UpdateFor(0);
	EXPECT_EQ(Texel("metal", 4, 4, 0), 0.0f) << "no metal map: zeros";

	std::vector<uint8_t> amounts(64 * 64, 0);
	amounts[5 + 6 * 64] = 255;
	// 51 / 255 = 0.2, the value expected in the texture.
	amounts[20 + 20 * 64] = 51;
	metalMap.Init(amounts.data(), 64, 64, 0.01f);
	EXPECT_FALSE(metal.IsUpdateNeeded());
	// The reported squares do not limit the upload: (5, 6) and (20, 20) arrive although only (1,
	// 1) and (2, 2) were named.
	metal.MetalMapChanged(1, 1);
	metal.MetalMapChanged(2, 2);
	EXPECT_TRUE(metal.IsUpdateNeeded());
	metal.Update();
	EXPECT_FALSE(metal.IsUpdateNeeded()) << "several changes, one upload";
	EXPECT_EQ(Texel("metal", 5, 6, 0), 1.0f);
	EXPECT_NEAR(Texel("metal", 20, 20, 0), 0.2f, 0.002f);

	std::vector<int> drawnOn;
	// Asking is what counts here: the answer is true on every 30th call, starting with the first,
	// even though nothing is drawn in between. The later draws call Update directly and do not
	// depend on this rhythm.
	for (int call = 0; call < 61; ++call) {
		if (extraction.IsUpdateNeeded())
			drawnOn.push_back(call);
	}
	EXPECT_EQ(drawnOn, (std::vector<int>{0, 30, 60}));

	metalMap.RequestExtraction(5, 6, 0.5f);
	metalMap.RequestExtraction(20, 20, 0.25f);
	// All four squares of the metal square are lit, so the result does not hinge on where inside
	// it sight is sampled.
	SetCell(sight->los, 0, 10, 12, 1); // square (10, 12) lies in metal square (5, 6)
	SetCell(sight->los, 0, 11, 12, 1);
	SetCell(sight->los, 0, 10, 13, 1);
	SetCell(sight->los, 0, 11, 13, 1);
	UpdateFor(0);
	extraction.Update();
	EXPECT_NEAR(Texel("metalextraction", 5, 6, 0), 0.5f * 800.0f, 1.0f) << "in sight";
	EXPECT_EQ(Texel("metalextraction", 20, 20, 0), 0.0f) << "out of sight";
	sight->globalLOS[0] = true;
	UpdateFor(0);
	extraction.Update();
	EXPECT_NEAR(Texel("metalextraction", 20, 20, 0), 0.25f * 800.0f, 1.0f) << "global sight: everywhere";
}
