/*
 * Checks the colour ramps for height lines and the state a ground drawer starts with, without
 * drawing anything. The palette cases compare single entries of both ramps and then follow the
 * setting that picks between them. The drawer case builds a subclass with empty methods, so what
 * it reads comes from the base class and the settings.
 */
#include "Rendering/Map/HeightLinePalette.h"

#include "Rendering/Map/BaseGroundDrawer.h"
#include "Rendering/RenderingTestEnv.h"

#include <gtest/gtest.h>

#include <array>

TEST(HeightLinePalette, RampsHaveTheirCompressedCorners)
{
	// A palette is a flat array of four components per entry, so entry 86 starts at index 344. In
	// the coloured ramp a full 255 is halved to 127 and lifted by 32 to 159, while a zero
	// component ends at 32.
	const struct {
		const CHeightLinePalette::Palette* palette;
		int entry;
		std::array<int, 4> rgba;
		const char* why;
	} cases[] = {
	    {&CHeightLinePalette::paletteColored, 0, {159, 32, 32, 255}, "pure red, halved and lifted"},
	    {&CHeightLinePalette::paletteColored, 86, {32, 159, 32, 255}, "start of the green-to-blue run"},
	    {&CHeightLinePalette::paletteColored, 172, {32, 32, 159, 255}, "start of the blue-to-red run"},
	    {&CHeightLinePalette::paletteColored, 255, {156, 32, 35, 255}, "the run stops short of red"},
	    {&CHeightLinePalette::paletteBlackAndWhite, 0, {191, 191, 191, 255}, "grey starts bright"},
	    {&CHeightLinePalette::paletteBlackAndWhite, 28, {79, 79, 79, 255}, "last step of the fall"},
	    {&CHeightLinePalette::paletteBlackAndWhite, 29, {78, 78, 78, 255}, "the rise starts lower"},
	    {&CHeightLinePalette::paletteBlackAndWhite, 255, {191, 191, 191, 255}, "and ends bright"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		for (int k = 0; k < 4; ++k)
			EXPECT_EQ((*c.palette)[c.entry * 4 + k], c.rgba[k]) << "component " << k;
	}
}

TEST(HeightLinePalette, FollowsTheSettingOnEveryCall)
{
	ScopedConfig config;
	// Equal data pointers mean the palette itself is handed out. The coloured one is in use before
	// the setting is written.
	EXPECT_EQ(CHeightLinePalette::GetData(), CHeightLinePalette::paletteColored.data());
	configHandler->Set("ColorElev", false);
	EXPECT_EQ(CHeightLinePalette::GetData(), CHeightLinePalette::paletteBlackAndWhite.data());
	configHandler->Set("ColorElev", true);
	EXPECT_EQ(CHeightLinePalette::GetData(), CHeightLinePalette::paletteColored.data());
}

namespace {
class CPlainGroundDrawer : public CBaseGroundDrawer {
public:
	void Draw(const DrawPass::e&) override {}
	void Update() override {}
	void UpdateRenderState() override {}
	void IncreaseDetail() override {}
	void DecreaseDetail() override {}
	void SetDetail(int) override {}
	int GetGroundDetail(const DrawPass::e&) const override { return 0; }
};
} // namespace

TEST(BaseGroundDrawer, TakesItsScalesFromTheSettingsAndTogglesTheBorder)
{
	ScopedConfig config("GroundLODScaleReflection = 0.5\nAdvMapShading = 0\n");
	CPlainGroundDrawer drawer;
	EXPECT_EQ(drawer.LODScaleReflection, 0.5f);
	// Not set in the config text above, so this is the default.
	EXPECT_EQ(drawer.LODScaleRefraction, 1.0f);
	EXPECT_FALSE(drawer.UseAdvShading());
	EXPECT_EQ(drawer.shadowPolyOffsetUnits, 10000.0f);
	EXPECT_EQ(drawer.losViewColor[0], 3000);
	EXPECT_EQ(drawer.GetGeometryBuffer(), nullptr);

	EXPECT_FALSE(drawer.drawMapEdges);
	// The toggle returns the new state, not the old one.
	EXPECT_TRUE(drawer.ToggleMapBorder());
	EXPECT_TRUE(drawer.drawMapEdges);
	EXPECT_FALSE(drawer.ToggleMapBorder());
}
