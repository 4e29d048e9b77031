// The decal draw on Mesa's software renderer over a flat map seen straight from
// above: the ground's depth is one value, so the depth copy holds it without the
// terrain being drawn. A plate shows its atlas colour (the red fallback, as the atlas
// has no pictures here), removed or invisible plates show nothing, and a scar after
// an explosion is a small golden picture.
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "Map/QMF/QMFGroundDrawer.h"
#include "Map/QMF/QMFReadMap.h"
#include "Map/QMF/TerrainTestEnv.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Matrix44f.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {
constexpr int ImageSize = 64;

std::string BaseShader(const std::string& name)
{
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name,
	                 std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class GroundDecalGoldenTest : public CTerrainTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		std::map<std::string, std::string> files;
		for (const char* name :
		     {"QMFVertProg.glsl", "QMFFragProg.glsl", "QMFBorderVertProg.glsl", "QMFBorderFragProg.glsl",
		      "QMFShadingTextureVertProg.glsl", "QMFShadingTextureFragProg.glsl", "groundDecals.lua"})
			files[std::string("shaders/GLSL/") + name] = BaseShader(name);
		SetBaseFiles(files);
		LoadFlatMap(128, 128, 0);
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = globalRendering->viewSizeY = ImageSize;
		globalRendering->viewPosX = globalRendering->viewPosY = 0;
		globalRendering->msaaLevel = 0;
		DepthBufferCopy::Init();
		RenderBuffer::InitStatic();
		drawer = std::make_unique<CQMFGroundDrawer>(static_cast<CQMFReadMap*>(readMap));
		gs->frameNum = 0;
		IGroundDecalDrawer::hasDecals = true;
		handler = std::make_unique<CGroundDecalHandler>();
		handler->qmfDrawer = drawer.get();
	}
	void TearDown() override
	{
		handler.reset();
		IGroundDecalDrawer::hasDecals = false;
		drawer.reset();
		RenderBuffer::KillStatic();
		DepthBufferCopy::Kill();
		CGlobalRendering::KillStatic();
		gs->frameNum = -1;
	}

	/// The middle 512 x 512 world units of the map from straight above, drawn after a depth copy of the ground.
	STestImage Render()
	{
		const float3 eye(512.0f, 500.0f, 512.0f);
		const CMatrix44f view = CMatrix44f::LookAtView(eye, float3(512.0f, 0.0f, 512.0f), float3(0.0f, 0.0f, -1.0f));
		const CMatrix44f proj = CMatrix44f::OrthoProj(-256.0f, 256.0f, -256.0f, 256.0f, 10.0f, 1000.0f);
		const float4 ground = (proj * view) * float4(512.0f, 0.0f, 512.0f, 1.0f);

		CGLTestTarget target(ImageSize, ImageSize);
		EXPECT_TRUE(target.IsComplete());
		target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
		glClearDepth(0.5 * (ground.z / ground.w) + 0.5);
		glClear(GL_DEPTH_BUFFER_BIT);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(proj.m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(view.m);
		depthBufferCopy->MakeDepthBufferCopy();
		handler->Draw();
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		return target.ReadBack();
	}

	std::unique_ptr<CQMFGroundDrawer> drawer;
	std::unique_ptr<CGroundDecalHandler> handler;
};
} // namespace

TEST_F(GroundDecalGoldenTest, PlateShowsItsAtlasColourUnlessRemovedOrInvisible)
{
	FeatureDef def;
	def.decalDef.useGroundDecal = true;
	def.decalDef.groundDecalTypeName = "missing.bmp";
	def.decalDef.groundDecalSizeX = def.decalDef.groundDecalSizeY = 8;
	CFeature feature;
	feature.def = &def;
	feature.alwaysVisible = true;
	feature.pos = float3(512.0f, 0.0f, 512.0f);
	handler->AddSolidObject(&feature);
	ASSERT_EQ(handler->decals.size(), 1u);

	struct Case {
		std::uint32_t kind;
		float drawAlpha;
		bool shown;
		const char* why;
	};
	const Case cases[] = {
	    {GroundDecalKind::Plate, 1.0f, true, "a live plate in sight"},
	    {GroundDecalKind::None, 1.0f, false, "kind 0 awaits compaction"},
	    {GroundDecalKind::Plate, 0.0f, false, "an invisible owner: visMult 0"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		handler->decals[0].SetKind(c.kind);
		handler->decalsUpdateList.SetUpdate(0);
		feature.drawAlpha = c.drawAlpha;
		const STestImage image = Render();
		// The plate spans 448..576 of the 512 units seen: the middle pixels, not the corners.
		const std::array<int, 4> centre = image.Pixel(ImageSize / 2, ImageSize / 2);
		const std::array<int, 4> corner = image.Pixel(2, 2);
		EXPECT_EQ(corner[0], 0);
		if (c.shown) {
			EXPECT_GT(centre[0], 200) << "the red fallback picture";
			EXPECT_LT(centre[1], 30);
		} else {
			EXPECT_EQ(centre[0], 0);
		}
	}
}

TEST_F(GroundDecalGoldenTest, ScarAfterAnExplosionOnFlatGround)
{
	handler->maxUniqueScars = 1;
	handler->AddExplosion({float3(512.0f, 0.0f, 512.0f), float3(), 1000.0f, 150.0f, 0.0f, nullptr});
	ASSERT_EQ(handler->decals.size(), 1u);
	// The rotation is the unsynced generator's, whose stream differs by process; the picture fixes one.
	handler->decals[0].rot = 0.5f;
	EXPECT_TRUE(MatchesGolden(Render(), "ground_decal_scar", {2, 0.01}));
}
