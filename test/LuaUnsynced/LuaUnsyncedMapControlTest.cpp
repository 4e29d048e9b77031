// The unsynced API's terrain and water functions on a real QMF map with its
// ground drawer, on Mesa's software renderer: the water's values and the
// renderer built anew only at the next update, the sight colours and the view
// rebuilt with them, Lua's shaders, squares, map textures and sky box, the
// ground's deferred pass and the ROAM mesh's next tesselation.
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Lua/ScriptHandle.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Rendering/Map/QMF/QMFGroundTextures.h"
#include "Rendering/Map/QMF/QMFMapTextureKinds.h"
#include "Rendering/Map/QMF/QMFRenderState.h"
#include "Rendering/Map/QMF/ROAM/RoamMeshDrawer.h"
#include "Rendering/Map/QMF/TerrainTestEnv.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Env/WaterRendering.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "System/Log/LogCapture.h"
#include "lib/lua/LuaTestUtil.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Records the modes asked for, so that a rebuilt view can be seen.
class CRecordingInfoTextures final : public CNullInfoTextureHandler {
public:
	// Only records the name and leaves mode alone, so GetMode keeps answering "los" and a repeated
	// request for the current mode can be recognised.
	void SetMode(const std::string& name) override { modes.push_back(name); }
	const std::string& GetMode() const override { return mode; }
	std::string mode = "los";
	std::vector<std::string> modes;
};

// Every test gets a flat map with a live ground drawer and a script handle holding the unsynced
// API. The water, sky, info textures and drawer are globals shared with the rest of the program.
class LuaUnsyncedMapControlTest : public CTerrainTest {
protected:
	void SetUp() override
	{
		// Without a working GL context nothing below can run. The map has to be loaded before the
		// ground drawer, which is built over it.
		ASSERT_TRUE(context->ok);
		LoadFlatMap(256, 256, 100);
		CMapRenderer::Get()->InitGroundDrawer();
		ASSERT_NE(CMapRenderer::Get()->GetGroundDrawer(), nullptr);
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &InstallUnsyncedApi);
	}
	void TearDown() override
	{
		// The handle goes first, while the drawer and the GL objects its Lua stores refer to are
		// still there. A rebuild request left pending would make a later test build a renderer it
		// did not ask for.
		handle.reset();
		IWater::water.reset();
		IWater::rebuildRequested = false;
		ISky::sky.reset();
		infoTextureHandler.reset();
		waterRenderingInst->Reset();
		// readMap is null when SetUp stopped before the map was loaded. Two tests kill the ground
		// drawer themselves, so the call here has to bear being repeated.
		if (readMap != nullptr)
			CMapRenderer::Get()->KillGroundDrawer();
	}

	static void InstallUnsyncedApi(lua_State* L)
	{
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	}

	/// The results joined by tabs, or "error: " and the message without the chunk position.
	std::string Run(const std::string& code)
	{
		// Cuts the chunk name and line from a Lua error, so that expected messages start right
		// after "error: ". This works for snippets of one line.
		const std::string result = EvalLua(handle->State(), code);
		const std::string::size_type at = result.find("]:1: ");
		return (result.starts_with("error: [string ") && at != std::string::npos) ? "error: " + result.substr(at + 5)
		                                                                          : result;
	}

	/// A texture of the handle's own, by the name Lua knows it under.
	std::string MakeTexture(int xsize, int ysize)
	{
		LuaTextures::Texture request;
		request.xsize = xsize;
		request.ysize = ysize;
		// The texture is made straight in the store of this handle's Lua state, so the name
		// resolves for snippets run by the same handle.
		const std::string name = CLuaGLStores::Of(handle->State())->textures.Create(request);
		EXPECT_FALSE(name.empty());
		return name;
	}
	uint32_t TextureID(const std::string& name)
	{
		// Follows the lookup without a check, so it must be given a name that MakeTexture
		// returned.
		return CLuaGLStores::Of(handle->State())->textures.GetByName(name)->id;
	}
	// Changes the flag on the running handle, and it stays until changed back; each test therefore
	// pairs a true with a false.
	void SetSynced(bool synced) { handle->Context().synced = synced; }

	// Asks anew each time, since tests kill the drawer midway and a kept pointer would dangle.
	CQMFGroundDrawer* Drawer() { return CMapRenderer::Get()->GetGroundDrawer(); }

	std::unique_ptr<CScriptHandle> handle;
};
} // namespace

TEST_F(LuaUnsyncedMapControlTest, WaterValuesAreTypedAndTheRendererIsRebuiltOnlyAtTheNextUpdate)
{
	// One call covers each accepted type. The numeric key 5 and the function under planeColor are
	// passed over without an error.
	EXPECT_EQ(Run("Tarnel.SetWaterParams({numTiles = 300, absorb = {1, 2, 3, 4}, repeatX = 2, shoreWaves = true, "
	              "texture = 'w.png', [5] = 1, planeColor = print})"),
	          "");
	// The count is kept in one byte: 300 - 256 = 44, and -1 below wraps to 255.
	EXPECT_EQ(waterRenderingInst->numTiles, 44) << "the low byte of 300";
	EXPECT_EQ(waterRenderingInst->absorb, float3(1.0f, 2.0f, 3.0f)) << "three of four";
	EXPECT_EQ(waterRenderingInst->repeatX, 2.0f);
	EXPECT_TRUE(waterRenderingInst->shoreWaves);
	EXPECT_EQ(waterRenderingInst->texture, "w.png");
	EXPECT_EQ(Run("Tarnel.SetWaterParams({numTiles = -1})"), "");
	EXPECT_EQ(waterRenderingInst->numTiles, 255);

	// One unknown key for each value type, since each type has its own message. The first row has
	// a known key with too few numbers, whereas four numbers for absorb were accepted above.
	const struct {
		const char* call;
		const char* error;
	} errors[] = {
	    {"Tarnel.SetWaterParams({absorb = {1, 2}})", "error: [SetWaterParams] unexpected size 2 for array key absorb"},
	    {"Tarnel.SetWaterParams({tint = {1, 2, 3}})", "error: [SetWaterParams] unknown array key \"tint\""},
	    {"Tarnel.SetWaterParams({depth = 1})", "error: [SetWaterParams] unknown scalar key \"depth\""},
	    {"Tarnel.SetWaterParams({calm = true})", "error: [SetWaterParams] unknown boolean key \"calm\""},
	    {"Tarnel.SetWaterParams({skin = 'x'})", "error: [SetWaterParams] unknown string key \"skin\""},
	    {"Tarnel.SetWaterParams('x')", "error: [SetWaterParams] incorrect arguments"},
	};
	for (const auto& e : errors)
		EXPECT_EQ(Run(e.call), e.error) << e.call;
	EXPECT_EQ(Run("return Tarnel.SetWaterParams({repeatY = 1 / 0})").rfind("error: ", 0), 0u);

	// A renderer must exist before its replacement can be observed.
	IWater::SetWater(0);
	ASSERT_NE(IWater::water, nullptr);
	// a mark only the old renderer carries
	IWater::water->wireFrameMode = true;
	// Both flags were touched by the calls above, so they are cleared to make sure that the empty
	// table alone sets them.
	IWater::rebuildRequested = false;
	waterRenderingInst->updated = false;
	EXPECT_EQ(Run("Tarnel.SetWaterParams({})"), "");
	ASSERT_NE(IWater::water, nullptr);
	EXPECT_TRUE(IWater::water->wireFrameMode) << "a renderer that may be drawing right now is not deleted";
	EXPECT_TRUE(IWater::RebuildRequested()) << "an empty table still rebuilds";
	EXPECT_TRUE(waterRenderingInst->updated);
	// The request is carried out here, outside the Lua call. The mark is gone and the mode is
	// still 0, so the object was replaced and the kind of water was not.
	IWater::RebuildIfRequested();
	ASSERT_NE(IWater::water, nullptr);
	EXPECT_FALSE(IWater::water->wireFrameMode) << "a new renderer";
	EXPECT_EQ(IWater::water->GetID(), 0) << "of the same mode";
	EXPECT_FALSE(IWater::RebuildRequested());
}

TEST_F(LuaUnsyncedMapControlTest, SightColoursAreStoredInTenThousandthsAndRebuildTheView)
{
	// The global takes ownership; the plain pointer is kept to read the recorded modes and stays
	// good until TearDown resets the global.
	auto* view = new CRecordingInfoTextures();
	infoTextureHandler.reset(view);
	EXPECT_EQ(Run("Tarnel.SetLosViewColors({0.12345, 0, 0}, {1, 1, 1, 9}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0})"), "");
	// 0.12345 * 10000 is 1234.5, and the fraction is dropped. Reading back divides again, so Lua
	// sees 0.1234 and not the number it passed.
	EXPECT_EQ(Drawer()->alwaysViewColor[0], 1234);
	EXPECT_EQ(Drawer()->losViewColor[2], 10000) << "the fourth number is ignored";
	EXPECT_EQ(view->modes, (std::vector<std::string>{"los"})) << "the current mode again";
	EXPECT_EQ(Run("local a, l, r, j, r2 = Tarnel.GetLosViewColors() "
	              "return string.format('%.4f %.4f %g %g', a[1], l[1], r[3], r2[2]), #a"),
	          "0.1234 1.0000 1 1\t3");

	// Each row breaks one rule: a colour with two numbers, a missing fifth colour, and an entry
	// that is no number.
	const char* bad[] = {
	    "Tarnel.SetLosViewColors({1, 1, 1}, {1, 1, 1}, {1, 1}, {1, 1, 1}, {1, 1, 1})",
	    "Tarnel.SetLosViewColors({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1})",
	    "Tarnel.SetLosViewColors({1, 'x', 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1})",
	};
	for (const char* call : bad)
		EXPECT_EQ(Run(call), "error: Incorrect arguments to SetLosViewColors()") << call;
	EXPECT_EQ(Drawer()->radarViewColor[2], 10000) << "a refused call stores nothing";
	// 1e30 times 10000 is far beyond an int, and converting such a float directly is undefined in
	// C++, so the value has to be limited first.
	EXPECT_EQ(Run("Tarnel.SetLosViewColors({1e30, -1e30, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1})"), "");
	EXPECT_EQ(Drawer()->alwaysViewColor[0], 2147483647) << "saturated, not undefined";
	// Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
	// be spelled as a plain negative literal.
	EXPECT_EQ(Drawer()->alwaysViewColor[1], -2147483647 - 1);

	CMapRenderer::Get()->KillGroundDrawer();
	EXPECT_EQ(Run("return select('#', Tarnel.GetLosViewColors())"), "0") << "no ground drawer";
}

TEST_F(LuaUnsyncedMapControlTest, ShadersAndTexturesOfTheCallerReachTheGround)
{
	// An empty program will do, because the test asks whether the state has a shader and draws
	// nothing with it.
	const uint32_t program = glCreateProgram();
	LuaShaders::Program record;
	record.id = program;
	// Lua refers to programs by the id from the store and not by the GL name, so the GL program
	// has to be registered before a snippet can use it.
	const uint32_t shaderID = CLuaGLStores::Of(handle->State())->shaders.AddProgram(record);
	const IQMFRenderState* luaState = Drawer()->GetRenderState(CQMFGroundDrawer::RENDER_STATE_LUA);
	const std::string id = std::to_string(shaderID);

	// The first argument is for the forward pass and the second for the deferred one; 0 leaves a
	// pass without a shader.
	EXPECT_EQ(Run("Tarnel.SetMapShader(0, " + id + ")"), "");
	EXPECT_TRUE(luaState->HasValidShader(DrawPass::TerrainDeferred)) << "the caller's program for the deferred pass";
	const struct {
		std::string call;
		const char* why;
	} cleared[] = {
	    {"Tarnel.SetMapShader(0, 0)", "0 is none"},
	    {"Tarnel.SetMapShader(0, 99)", "an id the caller never made"},
	    {"Tarnel.SetMapShader(0, -" + id + ")", "negative is none"},
	    {"Tarnel.SetMapShader('x', {})", "no numbers"},
	};
	for (const auto& c : cleared) {
		// The shader is set again before each row, so that its absence afterwards is the work of
		// that row's call.
		EXPECT_EQ(Run("Tarnel.SetMapShader(0, " + id + ")"), "");
		EXPECT_EQ(Run(c.call), "");
		EXPECT_FALSE(luaState->HasValidShader(DrawPass::TerrainDeferred)) << c.why;
	}
	SetSynced(true);
	EXPECT_EQ(Run("Tarnel.SetMapShader(0, " + id + ")"), "");
	// The last row above left no shader behind, so false here means that the synced call did not
	// set one.
	EXPECT_FALSE(luaState->HasValidShader(DrawPass::TerrainDeferred)) << "synced code gets nothing";
	SetSynced(false);

	const std::string square = MakeTexture(128, 128);
	const std::string wide = MakeTexture(128, 64);
	auto* squares = dynamic_cast<CQMFGroundTextures*>(Drawer()->groundTextures);
	ASSERT_NE(squares, nullptr);
	// Setting a square refuses a texture of 128 by 64, an unknown name and a square outside the
	// map. Reading one back also depends on the third argument: the 128 by 128 texture is too
	// small for 0 and is accepted for 3.
	const struct {
		std::string call;
		const char* result;
	} squareCases[] = {
	    {"Tarnel.SetMapSquareTexture(0, 0, '" + wide + "')", "false"},
	    {"Tarnel.SetMapSquareTexture(0, 0, 'nosuch')", "false"},
	    {"Tarnel.SetMapSquareTexture(99, 0, '" + square + "')", "false"},
	    {"Tarnel.SetMapSquareTexture(1, 0, '" + square + "')", "true"},
	    {"Tarnel.GetMapSquareTexture(0, 0, 0, '')", "false"},
	    {"Tarnel.GetMapSquareTexture(0, 0, 3, '" + wide + "')", "false"},
	    {"Tarnel.GetMapSquareTexture(0, 0, 0, '" + square + "')", "false"},
	    {"Tarnel.GetMapSquareTexture(0, 0, 3, '" + square + "')", "true"},
	};
	for (const auto& c : squareCases)
		EXPECT_EQ(Run("return " + c.call), c.result) << c.call;
	EXPECT_EQ(squares->GetSquare(1, 0).luaTextureID, TextureID(square));
	EXPECT_EQ(Run("return Tarnel.SetMapSquareTexture(1, 0, '')"), "false") << "its own texture again";
	EXPECT_EQ(squares->GetSquare(1, 0).luaTextureID, 0u);
	SetSynced(true);
	EXPECT_EQ(Run("return select('#', Tarnel.SetMapSquareTexture(1, 0, '" + square + "'))"), "0");
	SetSynced(false);

	const struct {
		std::string call;
		const char* result;
		unsigned kind;
		unsigned num;
		// The texture expected under kind and num after the call. The number 7 ends up in slot 3.
		// The unknown name must change nothing, so its row expects the grass texture from the
		// first row to be still there.
		uint32_t id;
	} shading[] = {
	    {"'$grass', '" + square + "'", "true", QMFTex::GrassShading, 0, TextureID(square)},
	    {"'$xqmf_splat_normals', '" + wide + "', 7", "true", QMFTex::SplatNormals, 3, TextureID(wide)},
	    {"'$nosuch', '" + square + "'", "false", QMFTex::GrassShading, 0, TextureID(square)},
	};
	for (const auto& c : shading) {
		EXPECT_EQ(Run("return Tarnel.SetMapShadingTexture(" + c.call + ")"), c.result) << c.call;
		EXPECT_EQ(CMapRenderer::Get()->GetTexture(c.kind, c.num), c.id) << c.call;
	}
	EXPECT_EQ(Run("return Tarnel.SetMapShadingTexture('$grass', '')"), "true");
	EXPECT_NE(CMapRenderer::Get()->GetTexture(QMFTex::GrassShading, 0), TextureID(square)) << "the map's own again";

	ISky::sky = std::make_unique<CNullSky>();
	// Capturing has to start before the call, because the failure reaches the log and not Lua.
	CLogCapture log;
	EXPECT_EQ(Run("Tarnel.SetSkyBoxTexture('" + square + "') Tarnel.SetSkyBoxTexture('')"), "");
	EXPECT_EQ(ISky::sky->GetName(), "NullSky") << "a flat texture makes no sky box";
	EXPECT_NE(log.AllText().find("failed to create SkyBox from Lua texture"), std::string::npos) << log.AllText();
	glDeleteProgram(program);
}

TEST_F(LuaUnsyncedMapControlTest, GroundPassesAndTheNextTesselation)
{
	// The results are the deferred and the forward state after the call; a missing second argument
	// keeps the forward one.
	EXPECT_EQ(Run("return Tarnel.SetDrawGroundDeferred(false)"), "false\ttrue") << "forward keeps its state";
	EXPECT_EQ(Run("return Tarnel.SetDrawGroundDeferred(false, false)"), "false\tfalse");
	EXPECT_FALSE(Drawer()->DrawForward());
	// Whether the deferred buffer can be made depends on the GL driver, so the expected text is
	// built from the drawer's own state and not fixed to true.
	const std::string both = Run("return Tarnel.SetDrawGroundDeferred(true, true)");
	EXPECT_EQ(both, std::string(Drawer()->DrawDeferred() ? "true" : "false") + "\ttrue")
	    << "deferred only where its buffer could be made";
	SetSynced(true);
	EXPECT_EQ(Run("return select('#', Tarnel.SetDrawGroundDeferred(false, true))"), "0")
	    << "whether the buffer could be made is no answer for synced code";
	SetSynced(false);
	// The deferred pass was asked to go off by a synced caller, who got no result; the change
	// shows only here.
	EXPECT_FALSE(Drawer()->DrawDeferred()) << "set all the same";
	EXPECT_EQ(Run("Tarnel.SetDrawGroundDeferred()").rfind("error: bad argument #1", 0), 0u);

	// Mode 2 selects the ROAM mesh, the one with a tesselation to force; 0 further down selects
	// the basic mesh.
	Drawer()->SwitchMeshDrawer(2);
	const struct {
		const char* call;
		bool normal;
		bool shadow;
	} roam[] = {
	    {"Tarnel.ForceTesselationUpdate()", true, false},
	    {"Tarnel.ForceTesselationUpdate(false, true)", false, true},
	};
	// The flags are overwritten and not added up: the first row leaves the normal one set, and the
	// second has to clear it while setting the shadow one.
	for (const auto& c : roam) {
		EXPECT_EQ(Run(std::string("return ") + c.call), "true") << c.call;
		EXPECT_EQ(CRoamMeshDrawer::forceNextTesselation[0], c.normal) << c.call;
		EXPECT_EQ(CRoamMeshDrawer::forceNextTesselation[1], c.shadow) << c.call;
	}
	Drawer()->SwitchMeshDrawer(0);
	EXPECT_EQ(Run("return Tarnel.ForceTesselationUpdate()"), "false") << "the basic mesh has no tesselation";
	// Without a ground drawer the two functions differ: one answers false, the other returns no
	// value.
	CMapRenderer::Get()->KillGroundDrawer();
	EXPECT_EQ(Run("return Tarnel.ForceTesselationUpdate(), select('#', Tarnel.SetDrawGroundDeferred(true))"),
	          "false\t0");
}
