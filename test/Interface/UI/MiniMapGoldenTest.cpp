// The minimap of the demo map ("Demo Highlands v1") as the game shows it in the
// corner of a 256 x 256 view: the map's picture through the background shader,
// the frame, the window buttons and the outline of a camera over the map's
// middle, no units; against one golden image. The demo map carries no minimap
// image of its own, so its map information names one made here from its heights
// (water, sand, grass, rock and the plateau by height).
//
// Regenerate (then look at it before committing):
//   TARNEL_UPDATE_GOLDEN=1 build/test/Game/UI/test_minimap_golden
#include "Interface/UI/MiniMap.h"

#include "Interface/UI/MouseHandler.h"
#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/TerrainTestEnv.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Map/ViewHeights.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {
constexpr int ViewSize = 256;

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string DemoFile(const std::string& name)
{
	return ReadFile(std::string(TERRAIN_DEMO_MAP_DIR) + "/" + name);
}

/// A 128 x 128 uncompressed TGA coloured by the heights of the map file's height section.
std::string MinimapImage(const std::string& qmf)
{
	const auto readInt = [&](size_t at) {
		int32_t v = 0;
		std::memcpy(&v, qmf.data() + at, sizeof(v));
		return v;
	};
	const auto readFloat = [&](size_t at) {
		float v = 0;
		std::memcpy(&v, qmf.data() + at, sizeof(v));
		return v;
	};
	// after the 16-byte magic: version, id, mapx, mapy, square size, texels, tile size,
	// the lowest and highest height, the height section's offset
	const int mapx = readInt(24);
	const float minH = readFloat(44);
	const float maxH = readFloat(48);
	const size_t heights = size_t(readInt(52));
	constexpr int Edge = 128;
	std::string out(18, '\0');
	out[2] = 2;
	out[12] = out[14] = char(Edge);
	out[16] = 24;
	out[17] = 0x20; // rows top first
	for (int y = 0; y < Edge; ++y) {
		for (int x = 0; x < Edge; ++x) {
			const size_t corner = size_t(y * mapx / Edge) * size_t(mapx + 1) + size_t(x * mapx / Edge);
			uint16_t raw = 0;
			std::memcpy(&raw, qmf.data() + heights + 2 * corner, sizeof(raw));
			const float h = minH + (maxH - minH) * float(raw) / 65536.0f;
			std::array<uint8_t, 3> rgb = {40, 70, 150};
			if (h >= 180.0f)
				rgb = {70, 104, 64};
			else if (h >= 60.0f)
				rgb = {120, 112, 100};
			else if (h >= 6.0f)
				rgb = {92, 128, 60};
			else if (h >= 0.0f)
				rgb = {194, 178, 128};
			out += {char(rgb[2]), char(rgb[1]), char(rgb[0])};
		}
	}
	return out;
}

std::string ContentFile(const std::string& name)
{
	return ReadFile(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/" + name);
}

class MiniMapGoldenTest : public CTerrainTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		UnloadMap();
		std::map<std::string, std::string> files;
		for (const char* name : {"QMFVertProg.glsl", "QMFFragProg.glsl", "QMFBorderVertProg.glsl",
		                         "QMFBorderFragProg.glsl", "QMFShadingTextureVertProg.glsl",
		                         "QMFShadingTextureFragProg.glsl", "MiniMapVertProg.glsl", "MiniMapFragProg.glsl"})
			files[std::string("shaders/GLSL/") + name] = ContentFile(std::string("shaders/GLSL/") + name);
		files["bitmaps/minimapbuttons.png"] = ContentFile("bitmaps/minimapbuttons.png");
		for (const auto& [name, text] : files)
			ASSERT_FALSE(text.empty()) << name;
		SetBaseFiles(files);
		const std::string qmf = DemoFile("maps/demohighlands.qmf");
		ASSERT_GT(qmf.size(), 80u);
		std::string mapInfoText = DemoFile("mapinfo.lua");
		const size_t ret = mapInfoText.rfind("return mapinfo");
		ASSERT_NE(ret, std::string::npos);
		mapInfoText.insert(ret, "mapinfo.qmf = {minimapTex = 'maps/demominimap.tga'}\n");
		Mount({{"mapinfo.lua", mapInfoText},
		       {"maps/demohighlands.qmf", qmf},
		       {"maps/demohighlands.qmt", DemoFile("maps/demohighlands.qmt")},
		       {"maps/demominimap.tga", MinimapImage(qmf)}});
		info = std::make_unique<CMapInfo>("maps/demohighlands.qmf", "Demo Highlands v1");
		mapInfo = info.get();
		savedRendering = *mapRenderingInst;
		savedSun = *sunLightingInst;
		savedWater = *waterRenderingInst;
		mapRenderingInst->Init();
		sunLightingInst->Init();
		waterRenderingInst->Init();
		readMap = CReadMap::LoadMap("maps/demohighlands.qmf", &CMapRenderer::Drawing());
		ASSERT_NE(readMap, nullptr);
		CViewHeights::Get()->UpdateDraw(true);
		RenderBuffer::InitStatic();
		globalRendering->viewSizeX = globalRendering->viewSizeY = ViewSize;
		globalRendering->pixelX = globalRendering->pixelY = 1.0f / float(ViewSize);

		SMiniMapDrawHooks& d = drawHooks;
		// a camera over the map's middle, looking straight down at a 1000 x 1000 square
		d.playerCamera = [](float3& pos, float3& forward, float& farDist, float3 sides[4]) {
			const float mid = 4.0f * float(mapDims.mapx);
			pos = float3(mid, 2000.0f, mid);
			forward = float3(0, -1, 0);
			farDist = 4000.0f;
			const float3 offsets[4] = {{-500, -2000, 500}, {500, -2000, 500}, {500, -2000, -500}, {-500, -2000, -500}};
			for (int i = 0; i < 4; ++i)
				sides[i] = pos + offsets[i];
			return true;
		};
		d.drawUnitIcons = [](const CMiniMap&) {};
		// the map's own picture under the overlays, as the game's drawing binds it
		d.bindMapTextures = [] {
			if (const CMapRenderer* renderer = CMapRenderer::Get(); renderer != nullptr)
				renderer->BindMiniMapTextures();
		};
	}
	void TearDown() override
	{
		RenderBuffer::KillStatic();
		*mapRenderingInst = savedRendering;
		*sunLightingInst = savedSun;
		*waterRenderingInst = savedWater;
	}

	ScopedGlobalRendering rendering;
	CMapRendering savedRendering;
	CSunLighting savedSun;
	CWaterRendering savedWater;
	/// What the minimaps drawn here take from the camera and the drawers.
	SMiniMapDrawHooks drawHooks;
};
} // namespace

TEST_F(MiniMapGoldenTest, TheDemoMapsMinimapWithFrameButtonsAndCamera)
{
	CMouseHandler handler;
	mouse = &handler;
	// the pointer over the map's picture shows the window buttons, none of them lit
	handler.lastX = 100;
	handler.lastY = 100;
	STestImage img;
	{
		CGLTestTarget target(ViewSize, ViewSize);
		ASSERT_TRUE(target.IsComplete());
		CMiniMap m(drawHooks);
		ASSERT_EQ(m.size, int2(200, 200)) << "a square map";
		m.Update();
		target.Clear(0.2f, 0.2f, 0.2f, 1);
		glViewport(0, 0, ViewSize, ViewSize);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glOrtho(0, 1, 0, 1, -1, 1);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		m.Draw();
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		img = target.ReadBack();
	}
	mouse = nullptr;
	// the map's picture: a lake in the south-west, grass in the north-west corner
	const std::array<int, 4> lake = img.Pixel(42, 165);
	const std::array<int, 4> grass = img.Pixel(20, 20);
	EXPECT_GT(lake[2], lake[1]);
	EXPECT_GT(grass[1], grass[2]);
	// the minimap with its frame and the buttons below it; the rest of the view is empty
	STestImage corner(208, 224);
	for (int y = 0; y < corner.height; ++y)
		for (int x = 0; x < corner.width; ++x)
			corner.SetPixel(x, y, img.Pixel(x, y));
	EXPECT_TRUE(MatchesGolden(corner, "minimap-demo-highlands", {3, 0.002}));
}

// With the shadow frustum's debug outline on, the minimap shows the shadow camera's
// frustum as blue lines over the map, flattened onto it; without it, no such line.
TEST_F(MiniMapGoldenTest, TheShadowFrustumOutlineShowsOnTheMinimap)
{
	CMouseHandler handler;
	mouse = &handler;
	const SShadowHandlerHooks savedShadow = shadowHandler.peers;
	SShadowHandlerHooks shadowHooks = savedShadow;
	// a box over the middle half of the map's width and its northern half, from high above
	// down to the ground: north (small z) is at the top of the minimap
	shadowHooks.shadowCameraCorners = [](float3(&corners)[8]) {
		const float x0 = 2.0f * float(mapDims.mapx), x1 = 6.0f * float(mapDims.mapx);
		const float z0 = 1.0f * float(mapDims.mapy), z1 = 4.0f * float(mapDims.mapy);
		const float2 square[4] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
		for (int i = 0; i < 4; ++i) {
			corners[i] = float3(square[i].x, 1000.0f, square[i].y);
			corners[4 + i] = float3(square[i].x, 0.0f, square[i].y);
		}
		return true;
	};
	shadowHandler.peers = shadowHooks;
	const auto draw = [this](bool debug) {
		shadowHandler.frustumDebugOn = debug;
		shadowHandler.shadowsReady = debug;
		CGLTestTarget target(ViewSize, ViewSize);
		EXPECT_TRUE(target.IsComplete());
		CMiniMap m(drawHooks);
		m.Update();
		target.Clear(0.2f, 0.2f, 0.2f, 1);
		glViewport(0, 0, ViewSize, ViewSize);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glOrtho(0, 1, 0, 1, -1, 1);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		m.Draw();
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return target.ReadBack();
	};
	const STestImage plain = draw(false);
	const STestImage debug = draw(true);
	shadowHandler.frustumDebugOn = false;
	shadowHandler.shadowsReady = false;
	shadowHandler.peers = savedShadow;
	mouse = nullptr;
	if (const char* dir = std::getenv("TARNEL_KEEP_IMAGES"))
		WritePAM(std::string(dir) + "/minimap-shadow-frustum.pam", debug);

	const auto isBlue = [](const std::array<int, 4>& p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; };
	// The minimap fills x 2 .. 202 and y 2 .. 202 of the read-back (rows from the top): the
	// box's edges lie near a quarter and three quarters across, an eighth and a half down.
	const auto blueNear = [&](const STestImage& img, int x0, int x1, int y0, int y1) {
		int n = 0;
		for (int y = y0; y <= y1; ++y)
			for (int x = x0; x <= x1; ++x)
				n += isBlue(img.Pixel(x, y)) ? 1 : 0;
		return n;
	};
	const struct {
		const char* edge;
		int x0, x1, y0, y1;
	} edges[] = {
	    {"west", 45, 59, 60, 70},
	    {"east", 145, 159, 60, 70},
	    {"north", 90, 110, 20, 34},
	    {"south", 90, 110, 95, 109},
	};
	for (const auto& e : edges) {
		SCOPED_TRACE(e.edge);
		EXPECT_GT(blueNear(debug, e.x0, e.x1, e.y0, e.y1), 5);
		EXPECT_EQ(blueNear(plain, e.x0, e.x1, e.y0, e.y1), 0);
	}
	EXPECT_EQ(blueNear(debug, 90, 110, 55, 75), 0) << "lines only: the box's inside is the map";
	EXPECT_EQ(blueNear(debug, 2, 202, 120, 202), 0) << "nothing over the map's southern part";
}
