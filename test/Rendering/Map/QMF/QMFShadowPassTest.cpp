// The terrain as a shadow caster: the shadow handler's map program lifts the
// mesh by the height map, so a plateau lies nearer the sun in the shadow map
// than the plain around it.
#include "Rendering/Map/QMF/QMFGroundDrawer.h"

#include "Map/ReadMap.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/ShadowHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/InstalledHooks.h"
#include "TerrainTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
class QMFShadowPassTest : public CTerrainTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		savedHooks = shadowHandler.peers;
		SShadowHandlerHooks hooks;
		hooks.loadShadowCamera = [](const SShadowCameraState& s) {
			glViewport(0, 0, s.viewportSize, s.viewportSize);
			glMatrixMode(GL_PROJECTION);
			glLoadMatrixf(s.drawProjection.m);
			glMatrixMode(GL_MODELVIEW);
			glLoadMatrixf(s.drawView.m);
		};
		hooks.skyLightDir = [] { return float4(float3(0.3f, 1.0f, 0.2f).Normalize(), 1.0f); };
		shadowHandler.peers = hooks;
		CShadowHandler::firstInit = true;
		CShadowHandler::shadowsSupported = false;
	}
	void TearDown() override
	{
		shadowHandler.Kill();
		if (readMap != nullptr)
			CMapRenderer::Get()->KillGroundDrawer();
		shadowHandler.peers = savedHooks;
	}
	SShadowHandlerHooks savedHooks;
};
} // namespace

TEST_F(QMFShadowPassTest, APlateauLiesNearerTheSunThanThePlain)
{
	// 1024 x 1024 world units: the western half stands 400 above the eastern
	LoadMapWithFiles(MakeMapSpec(
	                     128, 128, [](int x, int) { return uint16_t(x < 64 ? 65535 : 0); }, 0.0f, 400.0f),
	                 {});
	CMapRenderer::Get()->InitGroundDrawer();
	ASSERT_NE(CMapRenderer::Get()->GetGroundDrawer(), nullptr);
	if (globalRendering != nullptr)
		globalRendering->supportDepthBufferBitDepth = 24;
	// every pass, a 256 texel map over the whole map
	configHandler->Set("Shadows", 1);
	configHandler->Set("ShadowMapSize", 256);
	configHandler->Set("ShadowProjectionMode", 0);
	shadowHandler.Init(shadowHandler.peers);
	ASSERT_TRUE(shadowHandler.shadowsReady);
	ASSERT_NE(shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MAP), nullptr);
	ASSERT_TRUE(shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MAP)->IsValid());
	ASSERT_NE(shadowHandler.passMask & CShadowHandler::SHADOWPASS_TERRAIN, 0u);

	const float3 dirs[3] = {{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
	const float3 corners[8] = {{0, 500, 0},  {1024, 500, 0},  {1024, 500, 1024},  {0, 500, 1024},
	                           {0, -100, 0}, {1024, -100, 0}, {1024, -100, 1024}, {0, -100, 1024}};
	shadowHandler.SetShadowMatrix(dirs, corners);
	shadowHandler.CreateShadows(CMapRenderer::Get()->GetGroundDrawer());
	FBO::Unbind();
	ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	std::vector<float> depth(256 * 256);
	glBindTexture(GL_TEXTURE_2D, shadowHandler.depthTexture);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
	glBindTexture(GL_TEXTURE_2D, 0);

	// the map covers a large share of the texels; its two levels show as two depths
	std::vector<float> written;
	for (const float d : depth)
		if (d < 1.0f)
			written.push_back(d);
	ASSERT_GT(written.size(), depth.size() / 8) << "the terrain is drawn into the shadow map";
	std::sort(written.begin(), written.end());
	const float nearQuartile = written[written.size() / 4];
	const float farQuartile = written[written.size() * 3 / 4];
	// 400 units of height across a depth range of a few thousand
	EXPECT_GT(farQuartile - nearQuartile, 0.02f) << "the height map lifts the plateau towards the sun";
}
