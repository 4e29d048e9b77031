// The demo map with its height view and its path view for the tank's movement
// class, drawn whole from the terrain's fixed camera.
#include "InfoTextureTestEnv.h"

#include "LuaHosting/LuaParser.h"
#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/QMF/QMFReadMap.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/Modern/Path.h"
#include "Rendering/Map/ViewHeights.h"
#include "Sim/MoveTypes/MoveDefTestUtil.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/Matrix44f.h"
#include "TestTempDir.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// The target is square to match the aspect ratio of 1 in Render's projection.
constexpr int ImageSize = 256;

std::string DemoFile(const std::string& name)
{
	return ReadFileText(std::string(TERRAIN_DEMO_MAP_DIR) + "/" + name);
}

// Loads the real demo map in place of a synthetic one and builds the info textures over it. Render
// then draws the terrain with the current overlay for comparison with a stored picture.
class InfoTextureGoldenTest : public CInfoTextureTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		UnloadMap();
		SetInfoBaseFiles();
		Mount({{"mapinfo.lua", DemoFile("mapinfo.lua")},
		       {"maps/demohighlands.qmf", DemoFile("maps/demohighlands.qmf")},
		       {"maps/demohighlands.qmt", DemoFile("maps/demohighlands.qmt")}});
		info = std::make_unique<CMapInfo>("maps/demohighlands.qmf", "Demo Highlands v1");
		// The global only borrows the object; info owns it and has to outlive every use of
		// mapInfo.
		mapInfo = info.get();
		// These copies must be taken before the Init calls overwrite the shared instances.
		// TearDown writes them back, so later tests in the process don't inherit this map's
		// settings.
		savedRendering = *mapRenderingInst;
		savedSun = *sunLightingInst;
		savedWater = *waterRenderingInst;
		mapRenderingInst->Init();
		sunLightingInst->Init();
		waterRenderingInst->Init();
		readMap = CReadMap::LoadMap("maps/demohighlands.qmf", &CMapRenderer::Drawing());
		CViewHeights::Get()->UpdateDraw(true);
		groundBlockingObjectMap.Init(unsigned(mapDims.mapSquares));
		CMoveMath::InitRangeIsBlockedHashes();
		IInfoTextureHandler::Create();
	}
	void TearDown() override
	{
		// The handler goes first, while the move class that the path view was pointed at still
		// exists.
		infoTextureHandler.reset();
		moveDefHandler.Kill();
		groundBlockingObjectMap.Kill();
		*mapRenderingInst = savedRendering;
		*sunLightingInst = savedSun;
		*waterRenderingInst = savedWater;
	}

	/// Updates the overlays `updates` times, then draws the ground with the current one.
	STestImage Render(int updates)
	{
		// A single update is not enough to see an overlay, because the handler's first update
		// skips the combiner.
		for (int i = 0; i < updates; ++i)
			infoTextureHandler->Update({0, true});
		CQMFGroundDrawer drawer(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
		drawer.SwitchMeshDrawer(1);
		drawer.drawMapEdges = false;
		const float3 eye(200.0f, 1500.0f, 4300.0f);
		const float3 target(2100.0f, 60.0f, 2100.0f);
		const CMatrix44f view = CMatrix44f::LookAtView(eye, target, float3(0.0f, 1.0f, 0.0f));
		// The second argument is the tangent of half the field of view: 45 degrees gives
		// tan(22.5°), about 0.414.
		const CMatrix44f proj =
		    CMatrix44f::PerspProj(1.0f, std::tan(0.5f * 45.0f * 3.14159265f / 180.0f), 10.0f, 12000.0f);
		STestCamera::Place(eye, (target - eye).SafeNormalize(), 12000.0f);
		// The drawer's camera and the GL matrix stack below must hold the same two matrices, and
		// the planes come from their product. If they differed, the terrain would be selected for
		// one view and drawn with another.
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
		// Depth testing is switched off again so that it doesn't leak into whatever draws next in
		// this context.
		glDisable(GL_DEPTH_TEST);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return target256.ReadBack();
	}

	CMapRendering savedRendering;
	CSunLighting savedSun;
	CWaterRendering savedWater;
};
} // namespace

TEST_F(InfoTextureGoldenTest, TheDemoMapsHeightView)
{
	infoTextureHandler->SetMode("height");
	// Two updates are the least that show the view: the first fills the height texture, the second
	// lets the combiner draw it.
	EXPECT_TRUE(MatchesGolden(Render(2), "infotex-demo-height", {3, 0.002}));
}

TEST_F(InfoTextureGoldenTest, TheDemoMapsPathViewForTheTank)
{
	// the demo game's tracks, as its movement classes give them
	LuaParser moves("return {{name = 'tracks3', footprintX = 3, footprintZ = 3, maxSlope = 26, maxWaterDepth = 22, "
	                "crushStrength = 60, speedModClass = 0}}",
	                "", 0);
	ASSERT_TRUE(moves.Execute()) << moves.GetErrorLog();
	// Classes left from before are dropped first, so that tracks3 is the only one and index 0
	// below means it.
	moveDefHandler.Kill();
	LoadMoveClasses(moves.GetRoot());
	ASSERT_EQ(moveDefHandler.GetNumMoveDefs(), 1u);
	// An unknown name yields a dummy texture and not null, so it is the cast that proves the path
	// view was found.
	auto* path = dynamic_cast<CPathTexture*>(infoTextureHandler->GetInfoTexture("path"));
	ASSERT_NE(path, nullptr);
	path->ShowMoveDef(0);
	infoTextureHandler->SetMode("path");
	// 256 texels a row: 64 rows an update, four updates a sweep, and one for the combiner
	EXPECT_TRUE(MatchesGolden(Render(6), "infotex-demo-path", {3, 0.002}));
}
