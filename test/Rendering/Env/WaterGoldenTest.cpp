// Water of modes 0, 1 and 3 on the demo map's lake, from a fixed camera on its
// shore: the sheet, and the mirror image of the shore's hills in the reflective
// and refractive modes; each renderer's targets read back.
#include "Rendering/Env/IWater.h"

#include "EnvTestEnv.h"
#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/AdvWater.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/RefractWater.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewHeights.h"
#include "TestTempDir.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

namespace {
// Used for the view size, the render target and the viewport alike; they have to agree for the
// picture to fill the target.
constexpr int ImageSize = 128;

std::string DemoFile(const std::string& name)
{
	return ReadFileText(std::string(TERRAIN_DEMO_MAP_DIR) + "/" + name);
}

class WaterGoldenTest : public CEnvTest {
protected:
	// The order matters. The map files are mounted before the map info reads them, and mapInfo is
	// set before the Init calls that copy from it. The view size is set before any water is made,
	// because the refractive renderer sizes its screen texture from it.
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		UnloadMap();
		Mount({{"mapinfo.lua", DemoFile("mapinfo.lua")},
		       {"maps/demohighlands.qmf", DemoFile("maps/demohighlands.qmf")},
		       {"maps/demohighlands.qmt", DemoFile("maps/demohighlands.qmt")}});
		info = std::make_unique<CMapInfo>("maps/demohighlands.qmf", "Demo Highlands v1");
		// mapInfo is a plain pointer into the object that info owns, so info has to stay alive
		// while the map is in use.
		mapInfo = info.get();
		mapRenderingInst->Init();
		sunLightingInst->Init();
		waterRenderingInst->Init();
		readMap = CReadMap::LoadMap("maps/demohighlands.qmf", &CMapRenderer::Drawing());
		CViewHeights::Get()->UpdateDraw(true);
		CMapRenderer::Get()->InitGroundDrawer();
		CMapRenderer::Get()->GetGroundDrawer()->drawMapEdges = false;
		globalRendering->viewSizeX = ImageSize;
		globalRendering->viewSizeY = ImageSize;
		ISky::SetSky(env);
		// All capabilities are injected as true, so a requested mode is never swapped for another
		// because of what the driver reports.
		IWater::ResetAllowedModes(IWater::SCapabilities{true, true, true, true, true});
	}
	void TearDown() override
	{
		// The water and sky are static and outlive the fixture, so they are released here rather
		// than carried into the next test.
		IWater::water.reset();
		ISky::sky.reset();
		CMapRenderer::Get()->KillGroundDrawer();
	}

	/// The world as the world drawer orders it: sky and ground, then the water's targets and surface.
	STestImage Render(int mode)
	{
		// Dropped first because SetWater keeps the existing renderer when the mode is already
		// current.
		IWater::water.reset();
		IWater::SetWater(mode);
		EXPECT_EQ(IWater::water->GetID(), mode);
		// low on the lake's southern shore, across the water towards the hill behind it
		LookAt({800.0f, 70.0f, 3820.0f}, {900.0f, 0.0f, 3000.0f}, 8000.0f, 60.0f);

		CGLTestTarget target(ImageSize, ImageSize);
		EXPECT_TRUE(target.IsComplete());
		GLint fbo = 0;
		// Read after the target is made and compared after UpdateWater, which draws into textures
		// of its own. If it left another framebuffer bound, the surface would miss the image that
		// is read back.
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
		target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LEQUAL);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(STestCamera::view->projectionMatrix.m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(STestCamera::view->viewMatrix.m);
		ISky::sky->Draw();
		CMapRenderer::Get()->GetGroundDrawer()->Draw(DrawPass::Normal);
		glDisable(GL_FOG);

		IWater::water->UpdateWater(env);
		GLint after = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
		EXPECT_EQ(after, fbo) << "the water gives back the framebuffer it found";
		// The viewport is set again so that the surface covers the full image whatever size
		// UpdateWater drew its targets at.
		glViewport(0, 0, ImageSize, ImageSize);
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		IWater::water->Draw(env);
		// State goes back to plain values for the next mode's render. Depth writes matter most:
		// with the mask off, a depth clear has no effect.
		glDisable(GL_BLEND);
		glDisable(GL_FOG);
		glDepthMask(GL_TRUE);
		glDisable(GL_DEPTH_TEST);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return target.ReadBack();
	}

	/// The mean colour of a texture's level 0.
	static std::array<double, 3> MeanColour(GLenum target, GLuint tex)
	{
		// Gives red, green and blue on a 0 to 255 scale; alpha is read but not summed. A texture
		// with no level 0 has zero width and height, so the division gives NaN and the caller's
		// check fails.
		GLint w = 0;
		GLint h = 0;
		glBindTexture(target, tex);
		glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
		glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
		std::vector<std::uint8_t> texels(size_t(w) * size_t(h) * 4);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
		glBindTexture(target, 0);
		std::array<double, 3> sum = {0, 0, 0};
		for (size_t i = 0; i < texels.size(); i += 4)
			for (int c = 0; c < 3; ++c)
				sum[size_t(c)] += texels[i + size_t(c)];
		for (double& v : sum)
			v /= double(w) * double(h);
		return sum;
	}
};
} // namespace

TEST_F(WaterGoldenTest, TheLakeInEachMode)
{
	// Without visible water the renderers issue no drawing, and the images would show bare ground.
	ASSERT_TRUE(readMap->HasVisibleWater());
	struct SCase {
		int mode;
		const char* golden;
	};
	const SCase cases[] = {{0, "water-lake-basic"}, {1, "water-lake-reflective"}, {3, "water-lake-refractive"}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.golden);
		const STestImage image = Render(c.mode);
		EXPECT_TRUE(MatchesGolden(image, c.golden, {3, 0.01}));
		if (c.mode == 0)
			continue;
		// the mirror holds the sky and the shore: neither black nor the bare clear colour
		const auto* adv = dynamic_cast<const CAdvWater*>(IWater::water.get());
		// Render leaves its renderer installed, so the textures read here are those the image
		// above was made with.
		ASSERT_NE(adv, nullptr);
		const std::array<double, 3> reflection = MeanColour(GL_TEXTURE_2D, adv->GetReflectTexture());
		// A sum of 60 is an average of 20 out of 255 per channel; a black texture gives 0.
		EXPECT_GT(reflection[0] + reflection[1] + reflection[2], 60.0);
		const std::array<double, 3> bump = MeanColour(GL_TEXTURE_2D, adv->GetBumpTexture());
		for (const int ch : {0, 1})
			EXPECT_NEAR(bump[size_t(ch)], 128.0, 40.0) << "five layers at a fifth each sum to a normal map around 0.5";
		if (c.mode == 3) {
			const auto* refract = dynamic_cast<const CRefractWater*>(adv);
			// The screen copy is a rectangle texture, so it has to be bound to that target and not
			// to GL_TEXTURE_2D.
			const std::array<double, 3> copy = MeanColour(GL_TEXTURE_RECTANGLE_ARB, refract->GetRefractTexture());
			EXPECT_GT(copy[0] + copy[1] + copy[2], 60.0) << "the screen behind the surface was copied";
		}
	}
}
