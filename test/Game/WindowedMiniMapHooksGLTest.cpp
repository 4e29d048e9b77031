// The windowed program's minimap hooks as Lua's minimap draw modes use them, on a real
// context: the matrices those modes load put a point given in the minimap's pixels on its
// picture, which is where the minimap stands on the screen when it is drawn there, and its
// own texture or Lua's placement otherwise; and the minimap's size, which the Lua
// handles this program builds pass to their minimap call-ins.
#include "Game/WindowedAppGraphics.h"

#include "Game/View/WindowedLuaGameView.h"

#include "GL/GLTestFixture.h"
#include "Interface/UI/MiniMap.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "Rendering/GL/myGL.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <array>

namespace {
class WindowedMiniMapHooksGLTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		globalRendering->viewSizeX = 400;
		globalRendering->viewSizeY = 300;
		globalRendering->pixelX = 1.0f / 400.0f;
		globalRendering->pixelY = 1.0f / 300.0f;
		saved = InstalledHooks<SLuaOpenGLWorldHooks>();
	}
	void TearDown() override
	{
		minimap = nullptr;
		InstallHooks(saved);
	}

	/// Where the loaded projection and model-view matrices put (x, y, 0), in the unit
	/// square of what is drawn into (the view, or the minimap's texture).
	static std::array<float, 2> Placed(float x, float y)
	{
		float p[16];
		float m[16];
		glGetFloatv(GL_PROJECTION_MATRIX, p);
		glGetFloatv(GL_MODELVIEW_MATRIX, m);
		const float v[4] = {x, y, 0.0f, 1.0f};
		float eye[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		float clip[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				eye[r] += m[c * 4 + r] * v[c];
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				clip[r] += p[c * 4 + r] * eye[c];
		return {(clip[0] / clip[3] + 1.0f) * 0.5f, (clip[1] / clip[3] + 1.0f) * 0.5f};
	}

	SLuaOpenGLWorldHooks saved;
};
} // namespace

// A minimap 100 x 60 pixels at (40, 30) of a 400 x 300 view (rows upward): Lua draws in
// its pixels whatever the case, placed on the screen only where its picture is drawn there.
TEST_F(WindowedMiniMapHooksGLTest, LuaMiniMapModesDrawInTheMiniMapsPixelsWhereItIsDrawn)
{
	CMiniMap map;
	minimap = &map;
	WindowedAppGraphics::InstallLuaOpenGLHooks();
	struct Case {
		const char* name;
		bool toTexture;
		bool slaved;
		std::array<float, 2> origin;
		std::array<float, 2> corner;
	};
	const Case cases[] = {
	    {"drawn in place", false, false, {0.1f, 0.1f}, {0.35f, 0.3f}},
	    {"drawn into its texture", true, false, {0.0f, 0.0f}, {1.0f, 1.0f}},
	    {"slaved, placed by Lua", false, true, {0.0f, 0.0f}, {1.0f, 1.0f}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		map.renderToTexture = c.toTexture;
		map.SetSlaveMode(c.slaved);
		map.SetGeometry(40, 30, 100, 60);
		LuaOpenGL::ResetMiniMapMatrices();
		const std::array<float, 2> origin = Placed(0.0f, 0.0f);
		const std::array<float, 2> corner = Placed(100.0f, 60.0f);
		EXPECT_NEAR(origin[0], c.origin[0], 1e-5f);
		EXPECT_NEAR(origin[1], c.origin[1], 1e-5f);
		EXPECT_NEAR(corner[0], c.corner[0], 1e-5f);
		EXPECT_NEAR(corner[1], c.corner[1], 1e-5f);
	}
	map.SetSlaveMode(false);

	// Without a minimap the modes draw in the unit square.
	minimap = nullptr;
	LuaOpenGL::ResetMiniMapMatrices();
	const std::array<float, 2> corner = Placed(1.0f, 1.0f);
	EXPECT_NEAR(corner[0], 1.0f, 1e-5f);
	EXPECT_NEAR(corner[1], 1.0f, 1e-5f);
}

// The minimap call-ins of every handle the windowed program builds get the minimap's current
// size, zero without one; the rest is the game's, and there is none here.
TEST_F(WindowedMiniMapHooksGLTest, LuaHandlesGetTheMiniMapsCurrentSize)
{
	const SLuaGameView view = WindowedLuaGameView();
	EXPECT_EQ(view.miniMapSize(), (std::array<int, 2>{0, 0}));
	CMiniMap map;
	minimap = &map;
	for (const std::array<int, 2> size : {std::array<int, 2>{100, 60}, std::array<int, 2>{240, 180}}) {
		map.size = int2(size[0], size[1]);
		EXPECT_EQ(view.miniMapSize(), size);
	}
	EXPECT_FALSE(view.hasGame());
	EXPECT_EQ(view.lastActionList(), nullptr);
}
