// The demo map drawn whole, from a fixed camera, by both mesh drawers.
#include "Rendering/Map/QMF/QMFGroundDrawer.h"

#include "Map/MapInfo.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Map/QMF/QMFRenderState.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/Map/ViewHeights.h"
#include "System/Matrix44f.h"
#include "TerrainTestEnv.h"
#include "TestTempDir.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {
constexpr int ImageSize = 256;

std::string DemoFile(const std::string& name)
{
	return ReadFileText(std::string(TERRAIN_DEMO_MAP_DIR) + "/" + name);
}

class QMFTerrainGoldenTest : public CTerrainTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		UnloadMap();
		Mount({{"mapinfo.lua", DemoFile("mapinfo.lua")},
		       {"maps/demohighlands.qmf", DemoFile("maps/demohighlands.qmf")},
		       {"maps/demohighlands.qmt", DemoFile("maps/demohighlands.qmt")}});
		info = std::make_unique<CMapInfo>("maps/demohighlands.qmf", "Demo Highlands v1");
		mapInfo = info.get();
		// the game's view takes the map's lighting and water before the map is read
		savedRendering = *mapRenderingInst;
		savedSun = *sunLightingInst;
		savedWater = *waterRenderingInst;
		mapRenderingInst->Init();
		sunLightingInst->Init();
		waterRenderingInst->Init();
		readMap = CReadMap::LoadMap("maps/demohighlands.qmf", &CMapRenderer::Drawing());
		CViewHeights::Get()->UpdateDraw(true);
	}
	void TearDown() override
	{
		*mapRenderingInst = savedRendering;
		*sunLightingInst = savedSun;
		*waterRenderingInst = savedWater;
	}

	CMapRendering savedRendering;
	CSunLighting savedSun;
	CWaterRendering savedWater;

	/// The map from the south-west, high enough to see the plateau, its ramps and both lakes.
	STestImage Render(int meshMode, const float3& eye = float3(200.0f, 1500.0f, 4300.0f),
	                  const float3& target = float3(2100.0f, 60.0f, 2100.0f), bool bakedSplats = true)
	{
		CQMFGroundDrawer drawer(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
		drawer.SwitchMeshDrawer(meshMode);
		drawer.drawMapEdges = false;
		EXPECT_TRUE(drawer.HasBakedSplats()) << "the demo map's splats are baked once";
		if (!bakedSplats) {
			auto* state = static_cast<QMFRenderStateGLSL*>(drawer.GetRenderState(CQMFGroundDrawer::RENDER_STATE_SSP));
			state->SetBakedSplats(false);
			state->Update(&drawer, nullptr);
		}

		const CMatrix44f view = CMatrix44f::LookAtView(eye, target, float3(0.0f, 1.0f, 0.0f));
		const CMatrix44f proj =
		    CMatrix44f::PerspProj(1.0f, std::tan(0.5f * 45.0f * 3.14159265f / 180.0f), 10.0f, 12000.0f);
		STestCamera::Place(eye, (target - eye).SafeNormalize(), 12000.0f);
		STestCamera::view->viewMatrix = view;
		STestCamera::view->projectionMatrix = proj;
		SetPlanes(*STestCamera::view, proj * view);

		CGLTestTarget target256(ImageSize, ImageSize);
		EXPECT_TRUE(target256.IsComplete());
		target256.Clear(0.0f, 0.0f, 0.0f, 1.0f);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LEQUAL);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(proj.m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(view.m);
		drawer.Draw(DrawPass::Normal);
		glDisable(GL_DEPTH_TEST);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return target256.ReadBack();
	}
};
} // namespace

TEST_F(QMFTerrainGoldenTest, TheDemoMapLooksTheSameFromBothMeshes)
{
	const STestImage basic = Render(1);
	EXPECT_TRUE(MatchesGolden(basic, "terrain-demo-highlands", {3, 0.002}));

	// ROAM cuts the ground into other triangles: the picture agrees but for silhouettes
	const STestImage roam = Render(2);
	const SImageDifference diff = CompareImages(basic, roam, 24);
	EXPECT_LE(diff.share, 0.03) << diff.differing << " pixels differ, at most by " << diff.maxDelta;

	// the sky colour stays only above the horizon
	size_t black = 0;
	for (int y = ImageSize / 2; y < ImageSize; ++y)
		for (int x = 0; x < ImageSize; ++x)
			black += (basic.Pixel(x, y)[0] + basic.Pixel(x, y)[1] + basic.Pixel(x, y)[2] == 0);
	EXPECT_LT(black, size_t(ImageSize)) << "the lower half of the view is ground";
}

// The splats baked once per square draw the picture the per-pixel splats draw: far
// off, where a pixel spans many texels, and close up, where the bake's one texel per
// world unit is coarser than the finest splat maps. A bake that put the tilt or the
// grain in the wrong place, upside down or at the wrong strength differs everywhere.
TEST_F(QMFTerrainGoldenTest, BakedSplatsDrawWhatThePerPixelSplatsDraw)
{
	struct SView {
		const char* name;
		float3 eye;
		float3 target;
		int perChannel;
		double share;
	};
	const SView views[] = {
	    {"the whole map", float3(200.0f, 1500.0f, 4300.0f), float3(2100.0f, 60.0f, 2100.0f), 12, 0.01},
	    {"the plateau's ramp close up", float3(1700.0f, 420.0f, 2900.0f), float3(1900.0f, 150.0f, 2500.0f), 24, 0.03},
	    {"the lake's shore, low", float3(800.0f, 120.0f, 3900.0f), float3(800.0f, 0.0f, 3400.0f), 24, 0.03},
	};
	for (const SView& v : views) {
		SCOPED_TRACE(v.name);
		const STestImage baked = Render(2, v.eye, v.target, true);
		const STestImage perPixel = Render(2, v.eye, v.target, false);
		const SImageDifference diff = CompareImages(baked, perPixel, v.perChannel);
		EXPECT_LE(diff.share, v.share) << diff.differing << " pixels differ, at most by " << diff.maxDelta;
	}
}

// The ground under water gives its light to the water as it deepens: the lake's bed is
// bluer and darker than the sand of its shore, not the sand drawn as if it lay dry.
TEST_F(QMFTerrainGoldenTest, TheLakeBedDarkensToBlueGreenWithDepth)
{
	ASSERT_GT(waterRenderingInst->absorb.x, waterRenderingInst->absorb.z) << "the demo map's water absorbs red first";
	// down at the lake of the south-west from its southern shore, its deepest point in the middle
	const STestImage image = Render(1, float3(800.0f, 500.0f, 3700.0f), float3(800.0f, -40.0f, 3300.0f));
	const auto pixel = [&](int x, int y) {
		const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
		return std::array<int, 3>{p[0], p[1], p[2]};
	};
	const std::array<int, 3> deep = pixel(ImageSize / 2, ImageSize / 2);
	EXPECT_GT(deep[2], deep[0]) << "blue over red in deep water: " << deep[0] << " " << deep[1] << " " << deep[2];
	EXPECT_GT(deep[1], deep[0]) << "green over red in deep water";
	// the same ground with no absorption is the shore's sand, red above blue
	waterRenderingInst->absorb = float3(0.0f, 0.0f, 0.0f);
	const STestImage dry = Render(1, float3(800.0f, 500.0f, 3700.0f), float3(800.0f, -40.0f, 3300.0f));
	const std::uint8_t* p = &dry.rgba[(std::size_t(ImageSize / 2) * dry.width + ImageSize / 2) * 4];
	EXPECT_GT(int(p[0]), int(p[2])) << "without absorption the bed is sand";
}

// The map file carries its own minimap where its header says, as a lobby reads it: the
// lakes blue, the plateau green, not bytes of the height map decoded as colours.
TEST_F(QMFTerrainGoldenTest, TheMapFilesOwnMinimapShowsTheLakesAndThePlateau)
{
	std::vector<uint8_t> level;
	// level 4: 64 texels a side, 16 DXT1 blocks, each one colour
	ASSERT_EQ(CQMFReadMap::mapFile.ReadMinimap(level, 4), 64);
	ASSERT_EQ(level.size(), 16u * 16u * 8u);
	const auto colourAt = [&](float x, float z) {
		const int bx = int(x / 4096.0f * 16.0f);
		const int bz = int(z / 4096.0f * 16.0f);
		const uint8_t* block = &level[(std::size_t(bz) * 16 + bx) * 8];
		const int c = block[0] | (block[1] << 8);
		return std::array<int, 3>{(c >> 11) << 3, ((c >> 5) & 63) << 2, (c & 31) << 3};
	};
	const std::array<int, 3> lake = colourAt(800.0f, 3300.0f);
	EXPECT_GT(lake[2], lake[0]) << lake[0] << " " << lake[1] << " " << lake[2];
	const std::array<int, 3> plateau = colourAt(2048.0f, 2048.0f);
	EXPECT_GT(plateau[1], plateau[0]) << plateau[0] << " " << plateau[1] << " " << plateau[2];
	EXPECT_GT(plateau[1], plateau[2]);
}
