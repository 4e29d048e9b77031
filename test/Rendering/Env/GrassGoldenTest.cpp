// Grass on the demo map's meadow from a fixed camera low over it: blades in the
// foreground, billboards behind them and the bare hills beyond the draw
// distance, over the sky and the ground as the world drawer orders them.
#include "Rendering/Env/GrassDrawer.h"

#include "EnvTestEnv.h"
#include "Map/GrassMap.h"
#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Map/ViewHeights.h"
#include "System/Config/ConfigHandler.h"
#include "TestTempDir.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// One size serves the render target and the view size globals, so the two agree and the picture
// stays square.
constexpr int GrassImageSize = 128;

std::string GrassDemoFile(const std::string& name)
{
	return ReadFileText(std::string(TERRAIN_DEMO_MAP_DIR) + "/" + name);
}

// Each test gets a loaded map, a hand-made meadow and a fresh drawer. The view hooks, the sky, the
// grass map and the drawer's statics are global and outlive the fixture, so TearDown has to undo
// them.
class GrassGoldenTest : public CEnvTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		// Kept whole for TearDown; the copy below changes one hook and leaves the others as they
		// were.
		savedViewHooks = InstalledHooks<STerrainViewHooks>();
		STerrainViewHooks hooks = savedViewHooks;
		// the grid walk sees everything around the camera
		hooks.cullingGroundLines = [](float, float, float) { return STestCamera::view; };
		InstallHooks(hooks);
		UnloadMap();
		Mount({{"mapinfo.lua", GrassDemoFile("mapinfo.lua")},
		       {"maps/demohighlands.qmf", GrassDemoFile("maps/demohighlands.qmf")},
		       {"maps/demohighlands.qmt", GrassDemoFile("maps/demohighlands.qmt")}});
		info = std::make_unique<CMapInfo>("maps/demohighlands.qmf", "Demo Highlands v1");
		mapInfo = info.get();
		mapRenderingInst->Init();
		sunLightingInst->Init();
		waterRenderingInst->Init();
		readMap = CReadMap::LoadMap("maps/demohighlands.qmf", &CMapRenderer::Drawing());
		CViewHeights::Get()->UpdateDraw(true);
		CMapRenderer::Get()->InitGroundDrawer();
		CMapRenderer::Get()->GetGroundDrawer()->drawMapEdges = false;
		globalRendering->viewSizeX = GrassImageSize;
		globalRendering->viewSizeY = GrassImageSize;
		globalRendering->glExtensions.insert("GL_EXT_framebuffer_blit");
		globalRendering->haveAMD = false;
		globalRendering->drawFrame = 100;
		ISky::SetSky(env);

		// a meadow over the map's north-west quarter, whatever the map file carries
		const int cellsX = mapDims.mapx / 4;
		// A grass cell covers 4 by 4 map squares, hence the division.
		const int cellsZ = mapDims.mapy / 4;
		std::vector<uint8_t> cells(std::size_t(cellsX) * std::size_t(cellsZ), 0);
		// Cells are stored row by row, and halving both limits fills a quarter of them: on a 128
		// by 128 grid, cells 0 to 63 of rows 0 to 63.
		for (int z = 0; z < cellsZ / 2; ++z)
			for (int x = 0; x < cellsX / 2; ++x)
				cells[std::size_t(z) * std::size_t(cellsX) + std::size_t(x)] = 1;
		grassMap.Init(cells.data(), cellsX, cellsZ);
		CGrassDrawer::ResetStatics();
		configHandler->Set("GrassDetail", 7, true, false);
		drawer = std::make_unique<CGrassDrawer>();
	}
	void TearDown() override
	{
		// The drawer goes first, while the grass map and the ground drawer still exist.
		drawer.reset();
		CGrassDrawer::ResetStatics();
		grassMap.Kill();
		ISky::sky.reset();
		CMapRenderer::Get()->KillGroundDrawer();
		InstallHooks(savedViewHooks);
	}

	STestImage Render()
	{
		CGLTestTarget target(GrassImageSize, GrassImageSize);
		EXPECT_TRUE(target.IsComplete());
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
		glMatrixMode(GL_MODELVIEW);
		// Sky and ground are drawn with the camera's modelview matrix, but the grass drawer is
		// entered with identity there and only the projection kept.
		glLoadIdentity();
		drawer->Draw();
		glDisable(GL_FOG);
		glDisable(GL_BLEND);
		// A depth mask left off would also stop the next clear from resetting the depth buffer.
		glDepthMask(GL_TRUE);
		glDisable(GL_DEPTH_TEST);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return target.ReadBack();
	}

	std::unique_ptr<CGrassDrawer> drawer;
	STerrainViewHooks savedViewHooks;
};
} // namespace

TEST_F(GrassGoldenTest, BladesNearAndBillboardsFarInOneView)
{
	ASSERT_FALSE(drawer->IsGrassDisabled());
	const float3 eye(300.0f, 0.0f, 300.0f);
	const float ground = ViewGround::GetHeightReal(eye.x, eye.z);
	// The aim point is 65 units lower and about 1556 away over the ground, so the view tilts down
	// by only some 2.4 degrees. This grazing angle puts near and far grass into one picture.
	const float3 from(eye.x, ground + 25.0f, eye.z);
	LookAt(from, float3(1400.0f, ground - 40.0f, 1400.0f), 8000.0f, 60.0f);
	drawer->Update();
	ASSERT_FALSE(CGrassDrawer::blockDrawer.bladeCells.empty());
	// Passes when either far list has entries; it fails only if both are empty.
	ASSERT_FALSE(CGrassDrawer::blockDrawer.farBlocks.empty() && CGrassDrawer::blockDrawer.billboardCells.empty());
	const STestImage image = Render();
	EXPECT_TRUE(MatchesGolden(image, "grass-demo-meadow", {3, 0.01}));
}
