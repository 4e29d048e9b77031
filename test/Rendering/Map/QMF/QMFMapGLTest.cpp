/*
 * Covers the GL side of a map: the renderer that lives as long as its map, textures looked up by
 * kind and number with their fallbacks, height uploads, the shading pass, and the walk over
 * visible ground quads. Loading a map replaces the current renderer, so a pointer from
 * CMapRenderer::Get() must be fetched again after a load. Results are read back from GL, taken
 * from recorded calls, or found in the captured log. The visibility test replaces the culling
 * hook, so that a test camera decides what is seen.
 */
#include "Rendering/Map/QMF/QMFMapGL.h"

#include "LuaHosting/EventHandler.h"
#include "Map/MapDrawing.h"
#include "Map/QMF/QMFReadMap.h"
#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Map/ViewHeights.h"
#include "System/InstalledHooks.h"
#include "System/Log/LogCapture.h"
#include "TerrainTestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
class QMFMapGLTest : public CTerrainTest {
protected:
	void SetUp() override { ASSERT_TRUE(context->ok); }

	/// A ramp rising along x from 0 to 200 over the map.
	void LoadRamp(int size = 128, const std::string& config = "return {}")
	{
		// Corners run from 0 to size, so the last column is 65535, the top of the 16-bit range,
		// and stands for a height of 200.
		LoadMap(MakeMapSpec(
		            size, size, [size](int x, int) { return uint16_t(x * 65535 / size); }, 0.0f, 200.0f),
		        config);
	}
	// w and h must be the true size of level 0: glGetTexImage writes the whole level whatever the
	// vector's length.
	static std::vector<float> ReadRed(uint32_t tex, int w, int h)
	{
		std::vector<float> px(size_t(w) * h);
		glBindTexture(GL_TEXTURE_2D, tex);
		glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, px.data());
		glBindTexture(GL_TEXTURE_2D, 0);
		return px;
	}
};
} // namespace

TEST_F(QMFMapGLTest, EachMapReadGetsARendererThatGoesWithTheMap)
{
	LoadRamp(128);
	CMapRenderer* first = CMapRenderer::Get();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(&first->Map(), readMap);
	EXPECT_NE(first->GetShadingTexture(), 0u);
	// The renderer does not make its ground drawer by itself; it appears with this call.
	first->InitGroundDrawer();
	EXPECT_NE(first->GetGroundDrawer(), nullptr);
	EXPECT_TRUE(eventHandler.IsListened("SunChanged")) << "the renderer hears the sun for its ground drawer";

	// the first went with its map; the next map gets its own
	LoadRamp(256);
	ASSERT_NE(CMapRenderer::Get(), nullptr);
	EXPECT_EQ(&CMapRenderer::Get()->Map(), readMap);
	EXPECT_EQ(CMapRenderer::Get()->GetGroundDrawer(), nullptr) << "a new map starts without a ground drawer";
	// Kind 3 has one texel per corner, which is one more than the 256 squares a side.
	EXPECT_EQ(CMapRenderer::Get()->GetTextureSize(3, 0), int2(257, 257));

	UnloadMap();
	EXPECT_EQ(CMapRenderer::Get(), nullptr);
	EXPECT_FALSE(eventHandler.IsListened("SunChanged")) << "a renderer that went is no client of the bus";
}

TEST_F(QMFMapGLTest, TheMapsWaterQueriesReadTheMapRenderingsVoidWaterThroughTheRenderersDrawing)
{
	// all of the map below the surface
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }, -100.0f, -10.0f));
	// The flag is global, so it is saved here and put back after the loop. The map is loaded once
	// for both values, so a result cached at load time would fail one of the rounds.
	const bool saved = mapRenderingInst->voidWater;
	for (const bool voidWater : {false, true}) {
		SCOPED_TRACE(voidWater ? "void water" : "water");
		mapRenderingInst->voidWater = voidWater;
		EXPECT_EQ(CMapRenderer::Drawing().VoidWater(), voidWater);
		EXPECT_EQ(readMap->HasVisibleWater(), !voidWater) << "Lua's switch is read at each query";
		EXPECT_EQ(readMap->HasOnlyVoidWater(), voidWater);
	}
	mapRenderingInst->voidWater = saved;
}

TEST_F(QMFMapGLTest, WithoutASpecularTextureItsCompanionsAreAbsent)
{
	// The map names two companion textures but no specularTex. Naming them is not enough: their
	// kinds answer with id 0 and size 0.
	LoadRamp(128, "return {resources = {detailNormalTex = 'x.png', skyReflectModTex = 'y.png'}}");
	for (const unsigned kind : {5u, 6u, 10u, 11u, 12u}) {
		EXPECT_EQ(CMapRenderer::Get()->GetTexture(kind, 0), 0u) << kind;
		EXPECT_EQ(CMapRenderer::Get()->GetTextureSize(kind, 0), int2(0, 0)) << kind;
	}
	EXPECT_EQ(CMapRenderer::Get()->GetTexture(0, 0), CMapRenderer::Get()->GetTexture(2, 0))
	    << "grass shading shares the minimap";
	EXPECT_EQ(CMapRenderer::Get()->GetTextureSize(0, 0), int2(1024, 1024));
	EXPECT_EQ(CMapRenderer::Get()->GetTextureSize(2, 0), int2(1024, 1024));
	EXPECT_EQ(CMapRenderer::Get()->GetTextureSize(3, 0), int2(129, 129));
	// Past the known kinds the answer is 0 rather than a failure.
	EXPECT_EQ(CMapRenderer::Get()->GetTexture(13, 0), 0u);
}

TEST_F(QMFMapGLTest, AMissingSpecularFileFallsBackToWhiteWithAWarning)
{
	// Has to exist before the load, since the warning is written while the map's textures are
	// created.
	CLogCapture log;
	LoadRamp(128, "return {resources = {specularTex = 'nothere.png'}}");
	EXPECT_NE(log.AllText().find("[CQMFReadMap::CreateSpecularTex] Invalid QMF specularTex maps/nothere.png. Creating "
	                             "fallback texture"),
	          std::string::npos)
	    << log.AllText();
	ASSERT_NE(CMapRenderer::Get()->GetTexture(6, 0), 0u);
	EXPECT_EQ(CMapRenderer::Get()->GetTextureSize(6, 0), int2(1, 1));
	uint8_t px[4] = {};
	glBindTexture(GL_TEXTURE_2D, CMapRenderer::Get()->GetTexture(6, 0));
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
	glBindTexture(GL_TEXTURE_2D, 0);
	// A byte is at most 255, so the sum can reach 1020 only if all four channels are full.
	EXPECT_EQ(px[0] + px[1] + px[2] + px[3], 4 * 255);
	EXPECT_EQ(CMapRenderer::Get()->GetTexture(10, 0), 0u) << "the others only from files that load";
}

// A map that names a ground texture it does not hold says which file is missing, once,
// and draws the flat fallback of that kind.
TEST_F(QMFMapGLTest, AMissingGroundTextureIsNamedOnceAndFallsBack)
{
	// A case that names more than one file lets the others load from here.tga, so exactly one is
	// missing. Splat textures come in groups, and number 1 of kind 9 is the second detail normal.
	const struct {
		const char* resources;
		const char* warning;
		unsigned kind;
		unsigned num;
	} cases[] = {
	    {"detailTex = 'gone.png'", "Invalid QMF detailTex maps/gone.png. Creating fallback texture", 1, 0},
	    {"splatDistrTex = 'gone.png', splatDetailTex = 'here.tga'",
	     "Invalid QMF splatDistrTex maps/gone.png. Creating fallback texture", 7, 0},
	    {"splatDistrTex = 'here.tga', splatDetailTex = 'gone.png'",
	     "Invalid QMF splatDetailTex maps/gone.png. Creating fallback texture", 8, 0},
	    {"splatDistrTex = 'here.tga', splatDetailNormalTex1 = 'here.tga', splatDetailNormalTex2 = 'gone.png'",
	     "Invalid QMF splatDetailNormalTex2 maps/gone.png. Creating fallback texture", 9, 1},
	};
	// a 2 x 2 true-colour image with alpha, top row first, that the map does hold
	std::string here(18, '\0');
	here[2] = 2;
	here[12] = 2;
	here[14] = 2;
	here[16] = 32;
	here[17] = 0x28;
	// The 18 header bytes are followed by 2 * 2 texels of 4 bytes.
	here += std::string(16, '\x80');
	for (const auto& c : cases) {
		SCOPED_TRACE(c.resources);
		CLogCapture log;
		LoadMapWithFiles(MakeMapSpec(
		                     128, 128, [](int x, int) { return uint16_t(x * 512); }, 0.0f, 200.0f),
		                 {{"maps/here.tga", here}}, std::string("return {resources = {") + c.resources + "}}");
		const std::string text = log.AllText();
		const std::size_t first = text.find(c.warning);
		ASSERT_NE(first, std::string::npos) << text;
		// Searching on from one character past the first hit proves that the warning appears once.
		EXPECT_EQ(text.find(c.warning, first + 1), std::string::npos) << "named once";
		EXPECT_EQ(text.find("here.tga. Creating"), std::string::npos) << "a file the map holds loads";
		ASSERT_NE(CMapRenderer::Get()->GetTexture(c.kind, c.num), 0u);
		// The fallback is a single texel, and this size tells it apart from the 2 by 2 image that
		// the map does hold.
		EXPECT_EQ(CMapRenderer::Get()->GetTextureSize(c.kind, c.num), int2(1, 1));
	}
}

TEST_F(QMFMapGLTest, LuaTexturesReplaceAndGiveBackTheMapsOwn)
{
	LoadRamp();
	CMapRenderer& renderer = *CMapRenderer::Get();
	const uint32_t own = renderer.GetMiniMapTexture();
	// A number outside the range of kind 9 is brought into it instead of being refused: 7 ends up
	// in slot 3 and 0x80000000 in slot 0. The unknown kind 13 is refused. The ids are mere numbers
	// with no textures behind them; the test only checks that they are stored and returned.
	const struct {
		MapTextureData data;
		bool accepted;
		unsigned kind, num;
	} cases[] = {
	    {{77, 2, 0, {8, 8}}, true, 2, 0},
	    {{78, 9, 7, {4, 4}}, true, 9, 3},
	    {{79, 9, 0x80000000u, {4, 4}}, true, 9, 0},
	    {{80, 13, 0, {4, 4}}, false, 0, 0},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(renderer.SetLuaTexture(c.data), c.accepted) << c.data.id;
		if (c.accepted) {
			EXPECT_EQ(CMapRenderer::Get()->GetTexture(c.kind, c.num), c.data.id) << c.data.id;
		}
	}
	EXPECT_EQ(CMapRenderer::Get()->GetTextureSize(2, 0), int2(1024, 1024)) << "the map's own size";
	// Id 0 withdraws Lua's texture, and the lookup returns the id noted at the start.
	renderer.SetLuaTexture({0, 2, 0, {}});
	EXPECT_EQ(renderer.GetMiniMapTexture(), own);
}

TEST_F(QMFMapGLTest, TheRampReachesTheHeightAndShadingTextures)
{
	LoadRamp();
	// Run before reading back, so that the height texture has received the loaded ramp.
	CViewHeights::Get()->UpdateDraw(true);
	const std::vector<float> heights = ReadRed(CMapRenderer::Get()->GetHeightMapTexture(), 129, 129);
	const float* unsynced = CViewHeights::Get()->GetCornerHeightMap();
	// Start, middle and end of the first row, one point inside, and the last corner. Rows are 129
	// apart, so a wrong stride would show at the later points.
	for (const int i : {0, 64, 128, 129 * 64 + 77, 129 * 129 - 1})
		EXPECT_FLOAT_EQ(heights[size_t(i)], unsynced[i]) << i;
	// The comparison above would also hold if both sides were all zero; this shows that the ramp
	// is really there.
	EXPECT_GT(heights[128], heights[0]);

	const auto* gl = static_cast<const CQMFReadMap*>(readMap);
	(void)gl;
	std::vector<uint8_t> shading(129 * 129 * 4);
	glBindTexture(GL_TEXTURE_2D, CMapRenderer::Get()->GetShadingTexture());
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, shading.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	// every sample was shaded: the pass writes an opaque texel wherever it ran
	for (int i = 0; i < 129 * 129; ++i)
		ASSERT_EQ(shading[size_t(i) * 4 + 3], 255) << i;
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(QMFMapGLTest, HalfTheMapOrMoreUploadsWholeSmallerThroughAnUnpackBuffer)
{
	LoadRamp();
	CGLRecorder rec;
	GL_RECORD(rec, TexSubImage2D);
	GL_RECORD(rec, BindBuffer);
	// The first rectangle covers 128 * 64 of 128 * 128 squares, exactly half, and sends all 129 by
	// 129 corners from client memory. The second has inclusive ends, so 10 to 30 and 20 to 25 are
	// 21 by 6 corners. Its null pointer is offset 0 in the bound unpack buffer.
	const struct {
		SRectangle rect;
		const char* upload;
		size_t buffers;
	} cases[] = {
	    {{0, 0, 128, 64}, "glTexSubImage2D(0xde1, 0, 0, 0, 129, 129, 0x1903, 0x1406, ptr)", 0},
	    {{10, 20, 30, 25}, "glTexSubImage2D(0xde1, 0, 10, 20, 21, 6, 0x1903, 0x1406, null)", 1},
	};
	for (const auto& c : cases) {
		rec.Clear();
		CViewHeights::Get()->UpdateHeightMapUnsynced(c.rect);
		EXPECT_EQ(rec.Texts("glTexSubImage2D"), std::vector<std::string>{c.upload});
		// Counts binds of a real buffer to the unpack target 0x88ec. Binding 0 there is the
		// release and is left out.
		size_t unpackBinds = 0;
		for (const std::string& t : rec.Texts("glBindBuffer"))
			unpackBinds += (t.find("(0x88ec, 0x0)") == std::string::npos && t.find("(0x88ec,") != std::string::npos);
		EXPECT_EQ(unpackBinds, c.buffers);
	}
}

namespace {
/// Whether the fake culling camera's view is the narrow wedge of the last case.
bool useWedge = false;

// Takes the place of a mesh drawer and notes the quads it is told to draw. Coordinates count
// quads, so they must be multiplied by the quad size to get map squares.
struct SQuadRecorder : ViewGround::IQuadDrawer {
	std::vector<std::pair<int, int>> quads;
	void ResetState() override { quads.clear(); }
	void DrawQuad(int x, int y) override { quads.emplace_back(x, y); }
};
} // namespace

TEST_F(QMFMapGLTest, GridVisibilityVisitsTheQuadsAroundTheCameraInsideItsLines)
{
	LoadRamp(512);
	// Starts from the installed hooks and changes one of them, so the rest keep working. The hook
	// has no captures and reads the camera and the wedge flag from globals, which lets the test
	// alter the view after installing it.
	STerrainViewHooks hooks = InstalledHooks<STerrainViewHooks>();
	hooks.cullingGroundLines = [](float, float, float) -> std::optional<STerrainView> {
		if (!STestCamera::view.has_value())
			return std::nullopt;
		STerrainView v = *STestCamera::view;
		// a view wedge opening towards +z from x = 40 squares: lower bound x = 40 - z, upper x = 40 + z
		if (useWedge) {
			v.lowerXLines = {{40.0f, -1.0f}};
			v.upperXLines = {{40.0f, 1.0f}};
		}
		return v;
	};
	InstallHooks(hooks);
	// the culling camera's view as the drawers walk it
	const auto walk = [](ViewGround::IQuadDrawer* qd, float maxDist, int quadSize) {
		const std::optional<STerrainView> view = ViewGround::CullingView();
		ASSERT_TRUE(view.has_value());
		ViewGround::GridVisibility(*view, qd, maxDist, quadSize);
	};

	SQuadRecorder rec;
	// A square is 8 units, so eye 2000 is square 250 and lies in quad 3 of size 64. Quads 2 to 4
	// in both directions make 9. At the corner, the quads below 0 fall away and 2 by 2 remain.
	const struct {
		float3 eye;
		float maxDist;
		int quadSize;
		size_t quads;
		const char* why;
	} cases[] = {
	    {{2000.0f, 500.0f, 2000.0f}, 0.0f, 64, 9, "r = 1: the 3 by 3 quads around the camera"},
	    {{0.0f, 500.0f, 0.0f}, 0.0f, 64, 4, "cut by the map's corner"},
	    {{2000.0f, 500.0f, 2000.0f}, 100000.0f, 512, 1, "one quad covers the map"},
	    {{2000.0f, 500.0f, 2000.0f}, 0.0f, 0, 0, "no quads of size 0"},
	};
	for (const auto& c : cases) {
		STestCamera::Place(c.eye, {0.0f, -1.0f, 0.0f});
		rec.quads.clear();
		walk(&rec, c.maxDist, c.quadSize);
		EXPECT_EQ(rec.quads.size(), c.quads) << c.why;
		for (const auto& [x, z] : rec.quads) {
			EXPECT_GE(x, 0);
			EXPECT_GE(z, 0);
		}
	}

	// a narrow wedge at the top rows: x in [40 - z, 40 + z] squares, so row 0 (z0 0, z1 8) keeps x 32..48
	STestCamera::Place({320.0f, 500.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
	useWedge = true;
	rec.quads.clear();
	walk(&rec, 1000.0f, 8);
	ASSERT_FALSE(rec.quads.empty());
	// The bounds are those of the row's far edge, where the wedge is widest. The lower one has 8
	// squares more, because a quad that touches the line may start up to one quad before it. For
	// row 0 this allows 24 to 48.
	for (const auto& [x, z] : rec.quads) {
		EXPECT_GE(x * 8, 40 - (z + 1) * 8 - 8) << x << "," << z;
		EXPECT_LE(x * 8, 40 + (z + 1) * 8) << x << "," << z;
	}
	// Put back before the last walk, as the flag outlives the test. That walk passes no drawer and
	// must simply return.
	useWedge = false;
	walk(nullptr, 0.0f, 64);
}

TEST_F(QMFMapGLTest, AGroundDrawerThatCannotBeMadeFailsTheLoad)
{
	SQMFSpec spec;
	spec.tileFiles = {{1, "tiles.qmt"}};
	std::string badTiles = WriteQMT(1);
	// Spoils the first byte of the tile file. Loading the map still succeeds, because the tiles
	// are not checked until the ground drawer is made.
	badTiles[0] = 'X';
	LoadMapWithFiles(spec, {{"maps/tiles.qmt", badTiles}});
	const std::string error = ContentErrorOf([] { CMapRenderer::Get()->InitGroundDrawer(); });
	EXPECT_NE(error.find("does not match .qmt format"), std::string::npos) << error;
	EXPECT_NE(error.find("the map cannot be played"), std::string::npos) << error;
	EXPECT_EQ(CMapRenderer::Get()->GetGroundDrawer(), nullptr)
	    << "no half-made drawer is left for water and cube faces";

	// The same map with an intact tile file works, so the failure above came from the spoilt byte.
	// It also shows that a failed attempt does not block later ones.
	LoadMapWithFiles(spec, {{"maps/tiles.qmt", WriteQMT(1)}});
	CMapRenderer::Get()->InitGroundDrawer();
	EXPECT_NE(CMapRenderer::Get()->GetGroundDrawer(), nullptr);
	CMapRenderer::Get()->KillGroundDrawer();
	EXPECT_EQ(CMapRenderer::Get()->GetGroundDrawer(), nullptr);
}

TEST_F(QMFMapGLTest, TheShadingTargetIsComplete)
{
	// Captured from before the load, where a complaint about an incomplete target would be logged.
	CLogCapture log;
	LoadRamp();
	EXPECT_EQ(log.AllText().find("QMF-SHADING"), std::string::npos) << log.AllText();
	// The recorder is made after the load, so it counts the draw of this one update and not those
	// made while loading.
	CGLRecorder rec;
	GL_RECORD(rec, DrawElementsBaseVertex);
	CMapRenderer::Get()->UpdateShadingTexture();
	EXPECT_EQ(rec.Count("glDrawElementsBaseVertex"), 1u) << "one quad over the whole map";
}
