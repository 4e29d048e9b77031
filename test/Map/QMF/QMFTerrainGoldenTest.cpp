// The demo map drawn whole, from a fixed camera, by both mesh drawers.
#include "Map/QMF/QMFGroundDrawer.h"

#include "Map/MapInfo.h"
#include "Map/QMF/QMFReadMap.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GLTestImage.h"
#include "System/Matrix44f.h"
#include "TerrainTestEnv.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <memory>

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
		readMap = CReadMap::LoadMap("maps/demohighlands.qmf");
		readMap->UpdateDraw(true);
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
	STestImage Render(int meshMode)
	{
		CQMFGroundDrawer drawer(static_cast<CQMFReadMap*>(readMap));
		drawer.SwitchMeshDrawer(meshMode);
		drawer.drawMapEdges = false;

		const float3 eye(200.0f, 1500.0f, 4300.0f);
		const float3 target(2100.0f, 60.0f, 2100.0f);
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
