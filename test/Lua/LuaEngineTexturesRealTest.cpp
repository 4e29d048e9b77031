// The engine texture names on Mesa's software renderer: a widget draws a quad with
// each engine name into an off-screen target, and the read-back must equal the
// engine's own texture read back texel for texel; without the engine's objects every
// name answers no texture.
#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaMatTextureEngine.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"

#include "LuaHosting/LuaTable.h"
#include "LuaHostTestUtil.h"
#include "LuaOpenGLTestEnv.h"
#include "Rendering/Map/QMF/TerrainTestEnv.h"
#include "Map/ReadMap.h"
#include "Rendering/Common/ModelDrawerState.h"
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLTestImage.h"
#include "Sim/Models/3DModel.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Textures/Q3OTextureHandler.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "Rendering/Textures/TexturesTestEnv.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Rendering/Map/MapRenderer.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
using RGBA = std::array<std::uint8_t, 4>;
// Side of the square target in pixels. The projection in DrawName spells the same 64 in its Lua
// text, so the two have to change together.
constexpr int Edge = 64;

// Gives w * h texels of one colour, four bytes each and without row padding, the layout
// MakeTexture uploads.
std::vector<std::uint8_t> Solid(int w, int h, RGBA c)
{
	std::vector<std::uint8_t> px;
	for (int i = 0; i < w * h; ++i)
		px.insert(px.end(), c.begin(), c.end());
	return px;
}

/// A w x h texture whose four quadrants have their own colours, so that a flipped or
/// shifted draw shows.
std::vector<std::uint8_t> Quadrants(int w, int h)
{
	std::vector<std::uint8_t> px;
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			// Row 0 is uploaded as t = 0, so "top" means high t. The quadrants come out as
			// 20,40,90 at the lower left, 230,40,160 at the lower right, 20,200,160 at the upper
			// left and 230,200,90 at the upper right.
			const bool right = x >= w / 2;
			const bool top = y >= h / 2;
			px.insert(px.end(), {std::uint8_t(right ? 230 : 20), std::uint8_t(top ? 200 : 40),
			                     std::uint8_t(right == top ? 90 : 160), 255});
		}
	return px;
}

// Uploads level 0 only and returns a name the caller has to delete; the tests pass it to Made for
// that.
std::uint32_t MakeTexture(int w, int h, const std::vector<std::uint8_t>& px)
{
	GLuint id = 0;
	glGenTextures(1, &id);
	glBindTexture(GL_TEXTURE_2D, id);
	// The default minifying filter wants mipmaps, and without them the texture would be incomplete
	// and not sample its texels. Nearest filtering also keeps neighbouring texels from blending,
	// which the texel comparison relies on.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	return id;
}

/// Level 0 of a 2D texture as RGBA bytes, rows from t = 0 up.
std::vector<std::uint8_t> ReadTexture(std::uint32_t id, int& w, int& h)
{
	glBindTexture(GL_TEXTURE_2D, id);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
	// glGetTexImage is given no buffer length, so the buffer must be sized from the two level
	// queries first: a 32 x 8 texture needs 32 * 8 * 4 = 1024 bytes.
	std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	return px;
}

/// The decal drawer of a game whose decal atlas is one texture.
class CAtlasDecalDrawer final : public CGroundDecalHandlerData {
public:
	// Keeps the name without owning it: the texture is deleted through the fixture's made list,
	// after this drawer has been reset.
	CAtlasDecalDrawer(std::uint32_t id, int2 size) : id(id), size(size) {}
	unsigned GetTexID() const override { return id; }
	unsigned GetTexTarget() const override { return GL_TEXTURE_2D; }
	int2 GetTexSize() const override { return size; }

private:
	std::uint32_t id;
	int2 size;
};

/// A model drawer state without programs, so that the unit drawer family starts.
class CPlainState : public CModelDrawerStateLegacy {
public:
	bool CanEnable() const override { return true; }
	void Enable(bool, bool) const override {}
	void Disable(bool) const override {}
	void EnableTextures() const override {}
	void DisableTextures() const override {}
	bool SetTeamColor(int, float) const override { return true; }
	void SetNanoColor(const float4&) const override {}
};

// The engine objects behind the names are globals, so a test fills them directly and TearDown has
// to empty each of them again. Whatever a new test sets on a global needs its counterpart there.
class LuaEngineTexturesRealTest : public CTerrainTest {
protected:
	void SetUp() override
	{
		// A skip leaves SetUp at once, but TearDown still runs. It therefore has to cope with an
		// empty target, Lua state and pool, and asks for the context again before it kills the
		// render buffers.
		if (!context->ok)
			GTEST_SKIP() << "no software GL context";
		// Made only when no pool exists yet; the optional stays empty otherwise, so TearDown does
		// not destroy a pool this fixture did not make.
		if (ITexMemPool::texMemPool == nullptr)
			pool.emplace();
		RenderBuffer::InitStatic();
		LuaMatTextureEngine::Install();
		target = std::make_unique<CGLTestTarget>(Edge, Edge);
		ASSERT_TRUE(target->IsComplete());
		// Remembers the target's framebuffer while it is still the bound one; DrawName binds it
		// again after other code has changed the binding.
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &targetFBO);
		gl = std::make_unique<CLuaGLState>(false);
	}
	// Takes things down from the users to the used: the Lua state and target first, then the
	// engine objects, then the plain textures these merely referred to, then the map, and the
	// texture memory pool last.
	void TearDown() override
	{
		gl.reset();
		target.reset();
		LuaMatTextureEngine::Uninstall();
		LuaOpenGLUtils::ResetState();
		groundDecals.reset();
		drawer.reset();
		// Only the model test starts the unit drawer, so for the other tests there is nothing to
		// kill.
		if (unitDrawerStarted) {
			// the plain state is the fixture's, not the family's to delete
			IModelDrawerState::modelDrawerStates = {};
			CUnitDrawer::KillStatic(false);
			CModelDrawerConcept::initialized = false;
		}
		// The global only borrowed the object that drawer owned, which is gone by now, so it must
		// not reach the next test.
		projectileDrawer = nullptr;
		// These names belong to the made list and are deleted below; zeroing them keeps the global
		// handler from holding dead names.
		shadowHandler.depthTexture = shadowHandler.colorTexture = 0;
		shadowHandler.textureSize = 0;
		textureHandlerQ3O.Kill();
		textureHandler3DO.Kill();
		textureHandler3DO.Reset();
		gUnitDefHandler.Kill();
		// Comes after the objects that refer to these names have been reset or cleared. After a
		// skipped SetUp the list is empty and no GL call is made.
		for (std::uint32_t id : made)
			glDeleteTextures(1, &id);
		UnloadMap();
		if (context->ok)
			RenderBuffer::KillStatic();
		pool.reset();
	}
	/// A PNG file's bytes of the given pixels (rows top first).
	std::string PNG(const std::string& name, int w, int h, const std::vector<std::uint8_t>& px,
	                unsigned ilType = IL_PNG)
	{
		// The file format follows ilType, not the neutral extension, which is how the same helper
		// also yields the TGA bytes of the hull texture. The result is the encoded file, ready to
		// be placed among a map's files.
		const std::string path = dir.Path(name + ".img");
		EXPECT_TRUE(WriteImageFile(path, ilType, w, h, 4, IL_RGBA, px));
		return ReadFileText(path);
	}
	// Registers a texture for deletion in TearDown and hands the name straight back, so that it
	// can wrap a creation inside an assignment.
	std::uint32_t Made(std::uint32_t id)
	{
		made.push_back(id);
		return id;
	}
	/// Draws the lower-left corner of the named texture at one texel a pixel over the
	/// whole target, the way a widget would; the error text, "" when it drew.
	std::string DrawName(const std::string& name, int w, int h)
	{
		// loading a map draws into its own framebuffers
		glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(targetFBO));
		// One unit of the projection set below is one pixel of this viewport, which the drawing at
		// one texel a pixel depends on.
		glViewport(0, 0, Edge, Edge);
		target->Clear(0.0f, 0.0f, 0.0f, 0.0f);
		// Caps the quad at the target, and the texture coordinates shrink with it: a 32 x 8
		// texture is drawn whole with coordinates up to 1, while one 1024 wide shows 64 texels and
		// ends at 64 / 1024 = 0.0625.
		const int dw = std::min(w, Edge);
		const int dh = std::min(h, Edge);
		// White colour and no blending let the texels through unchanged. A name that does not bind
		// trips the Lua assert, whose message then comes back as the error text.
		const std::string code = "gl.MatrixMode(GL.PROJECTION) gl.LoadIdentity() gl.Ortho(0, 64, 0, 64, -1, 1)\n"
		                         "gl.MatrixMode(GL.MODELVIEW) gl.LoadIdentity()\n"
		                         "gl.Color(1, 1, 1, 1) gl.Blending(false)\n"
		                         "assert(gl.Texture('" +
		                         name + "'), 'the name binds')\n" + "gl.TexRect(0, 0, " + std::to_string(dw) + ", " +
		                         std::to_string(dh) + ", 0, 0, " + std::to_string(float(dw) / float(w)) + ", " +
		                         std::to_string(float(dh) / float(h)) +
		                         ")\n"
		                         "gl.Texture(false)";
		return gl->Draw(code);
	}
	/// Every pixel of the drawn corner against the engine texture's texels.
	void ExpectDrawnEqualsTexture(const std::string& name, std::uint32_t engineId)
	{
		SCOPED_TRACE(name);
		// A name of 0 would mean the engine object has no texture, and there would be nothing to
		// compare. The ASSERT macros here leave this helper only, so the calling test goes on with
		// its next name.
		ASSERT_NE(engineId, 0u);
		int w = 0;
		int h = 0;
		const std::vector<std::uint8_t> texels = ReadTexture(engineId, w, h);
		LuaMatTexture tex;
		// The name is resolved directly first, so a wrong texture name is reported apart from a
		// wrong drawing.
		ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(gl->L(), tex, name));
		EXPECT_EQ(tex.GetTextureID(), engineId);
		ASSERT_EQ(DrawName(name, w, h), "");
		const auto image = target->ReadBack();
		int wrong = 0;
		for (int y = 0; y < std::min(h, Edge); ++y)
			for (int x = 0; x < std::min(w, Edge); ++x) {
				// The image counts rows from the top and the texels from t = 0, hence the flip:
				// texel row 0 is found in pixel row 63.
				const std::array<int, 4> got = image.Pixel(x, Edge - 1 - y);
				// Four bytes a texel, row after row: in a 32 wide texture, x = 3 and y = 2 start
				// at byte (2 * 32 + 3) * 4 = 268.
				const std::uint8_t* want = &texels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
				// Compares red, green and blue but not alpha, and allows a difference of 1 for
				// rounding. The count goes up for each mismatch, while only the first three are
				// printed, so a wholly wrong picture does not flood the log.
				for (int c = 0; c < 3; ++c)
					if (std::abs(got[c] - int(want[c])) > 1 && ++wrong <= 3)
						ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << got[c]
						              << " drawn, " << int(want[c]) << " in the texture";
			}
		EXPECT_EQ(wrong, 0);
	}

	std::unique_ptr<CGLTestTarget> target;
	std::unique_ptr<CLuaGLState> gl;
	// Owns the drawer that the global projectileDrawer points to during the first test.
	std::unique_ptr<CProjectileDrawer> drawer;
	// Textures created by the tests themselves; those made by the engine objects are left to their
	// owners.
	std::vector<std::uint32_t> made;
	GLint targetFBO = 0;
	std::optional<ScopedTexPool> pool;
	CPlainState plainState;
	// Set once the unit drawer has been started, and tells TearDown to undo that along with the
	// model drawer globals.
	bool unitDrawerStarted = false;
};
} // namespace

TEST_F(LuaEngineTexturesRealTest, EveryEngineNameDrawsTheEnginesOwnTexture)
{
	// the engine's objects, each holding its own texture
	shadowHandler.textureSize = 16;
	shadowHandler.depthTexture = Made(MakeTexture(16, 16, Quadrants(16, 16)));
	// One plain colour, unlike the quadrants of the depth texture, so that mixing up the two
	// shadow names would show.
	shadowHandler.colorTexture = Made(MakeTexture(16, 16, Solid(16, 16, {250, 10, 120, 255})));
	// Width and height differ, so the size check further down also notices when they are swapped.
	groundDecals = std::make_unique<CAtlasDecalDrawer>(Made(MakeTexture(32, 8, Quadrants(32, 8))), int2(32, 8));

	drawer = std::make_unique<CProjectileDrawer>();
	projectileDrawer = drawer.get();
	auto effects = std::make_unique<CTextureAtlas>(CTextureAtlas::AllocLegacy, 0, 0, "projectiles");
	// The pixel vectors are named locals, so their data stays valid until Finalize has run,
	// whenever the atlas reads it.
	const std::vector<std::uint8_t> flare = Quadrants(16, 16);
	effects->AddTexFromMem("flare", 16, 16, CTextureAtlas::PixelRGBA8, flare.data());
	const std::vector<std::uint8_t> smoke = Solid(8, 8, {30, 200, 60, 255});
	effects->AddTexFromMem("ismoke00", 8, 8, CTextureAtlas::PixelRGBA8, smoke.data());
	ASSERT_TRUE(effects->Finalize());
	auto ground = std::make_unique<CTextureAtlas>(CTextureAtlas::AllocLegacy, 0, 0, "groundfx");
	const std::vector<std::uint8_t> ring = Solid(8, 8, {200, 180, 20, 255});
	ground->AddTexFromMem("groundflash", 8, 8, CTextureAtlas::PixelRGBA8, ring.data());
	ASSERT_TRUE(ground->Finalize());
	// The drawer owns both atlases from here on, so they go away when TearDown resets it.
	projectileDrawer->textures.textureAtlas = std::move(effects);
	projectileDrawer->textures.groundFXAtlas = std::move(ground);

	const struct {
		const char* name;
		// A function instead of a stored number, because the table is written before the map is
		// loaded: the minimap and shading names can only be asked for afterwards, inside the loop.
		std::function<std::uint32_t()> engineId;
	} cases[] = {
	    {"$shadow", [] { return shadowHandler.depthTexture; }},
	    {"$shadow_color", [] { return shadowHandler.colorTexture; }},
	    {"$decals", [] { return groundDecals->GetTexID(); }},
	    {"$explosions", [] { return projectileDrawer->textures.textureAtlas->GetTexID(); }},
	    {"$groundfx", [] { return projectileDrawer->textures.groundFXAtlas->GetTexID(); }},
	    {"$minimap", [] { return CMapRenderer::Get()->GetTexture(2, 0); }},
	    {"$shading", [] { return CMapRenderer::Get()->GetTexture(3, 0); }},
	};
	LoadFlatMap(128, 128, 30000);
	ASSERT_NE(readMap, nullptr);
	for (const auto& c : cases)
		ExpectDrawnEqualsTexture(c.name, c.engineId());

	// the effect atlas's layout, as widgets read it
	ASSERT_EQ(gl->Run("local t = gl.GetEngineAtlasTextures('$explosions')\n"
	                  "local n = 0\n"
	                  "for name, c in pairs(t) do\n"
	                  "  n = n + 1\n"
	                  "  assert(#c == 4, name)\n"
	                  "  for i = 1, 4 do assert(c[i] >= 0 and c[i] <= 1, name .. ' ' .. i .. ' ' .. c[i]) end\n"
	                  "  assert(c[1] < c[2] and c[3] < c[4], name .. ': x before z, y before w')\n"
	                  "end\n"
	                  "assert(n == 2 and t.flare and t.ismoke00, 'both entries')\n"
	                  "assert(next(gl.GetEngineAtlasTextures('$groundfx')) == 'groundflash')"),
	          "");

	// sizes as the engine reports them
	gl->Run("local i = gl.TextureInfo('$shadow_color') shadowX, shadowY = i.xsize, i.ysize\n"
	        "i = gl.TextureInfo('$decals') decalX, decalY = i.xsize, i.ysize");
	lua_State* L = gl->L();
	for (const auto& [global, want] :
	     std::vector<std::pair<const char*, int>>{{"shadowX", 16}, {"shadowY", 16}, {"decalX", 32}, {"decalY", 8}}) {
		lua_getglobal(L, global);
		// lua_tonumber gives 0 for a global the script never set, and since none of the expected
		// sizes is 0, a script that failed half-way is noticed here.
		EXPECT_EQ(lua_tonumber(L, -1), float(want)) << global;
		// Each lua_getglobal leaves one value behind; popping it keeps the stack level through the
		// loop.
		lua_pop(L, 1);
	}
}

TEST_F(LuaEngineTexturesRealTest, TheHeightMapAndModelTextureSetsBind)
{
	// a unit whose model has a texture pair beside the map
	LoadMapWithFiles(MakeMapSpec(
	                     128, 128, [](int, int) { return uint16_t(20000); }, 0.0f, 1000.0f),
	                 {{"unittextures/tank1.png", PNG("tank1", 8, 8, Quadrants(8, 8))},
	                  {"unittextures/tank2.png", PNG("tank2", 4, 4, Solid(4, 4, {240, 20, 200, 255}))},
	                  {"unitpics/tank.png", PNG("tankpic", 16, 16, Quadrants(16, 16))},
	                  {"unittextures/tatex/hull.tga", PNG("hull", 8, 8, Solid(8, 8, {90, 60, 30, 255}), IL_TGA)}});
	ASSERT_NE(readMap, nullptr);
	LuaMatTexture height;
	ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(gl->L(), height, "$heightmap"));
	EXPECT_EQ(height.GetTextureID(), CMapRenderer::Get()->GetHeightMapTexture());
	// The height map has a value for each corner, not for each square: 128 squares a side make 129
	// corners.
	EXPECT_EQ(height.GetSize(), (std::array<int, 3>{129, 129, 0}));
	ASSERT_EQ(gl->Draw("assert(gl.Texture('$heightmap')) gl.Texture(false)"), "");

	textureHandlerQ3O.Init();
	// Definitions are numbered from 1 in order of pushing: "tank" becomes 1, "bare" becomes 2 and
	// stays without a model, and 3 does not exist. The names with a percent sign below rely on
	// these numbers.
	gUnitDefHandler.PushNewUnitDef("tank", LuaTable());
	gUnitDefHandler.PushNewUnitDef("bare", LuaTable());
	S3DModel model;
	model.name = "tank";
	model.texs = {"tank1.png", "tank2.png"};
	textureHandlerQ3O.PreloadTexture(&model, false, false);
	textureHandlerQ3O.LoadTexture(&model);
	// textureType is the key of the loaded texture pair, so it is read only after LoadTexture has
	// run on the model.
	const CQ3OTextureHandler::Q3OTexMat* set = textureHandlerQ3O.GetTexture(model.textureType);
	ASSERT_NE(set, nullptr);
	const UnitDef* tank = gUnitDefHandler.GetUnitDefByID(1);
	ASSERT_NE(tank, nullptr);
	tank->model = &model;
	// The number before the colon picks the unit definition, the one after it the texture: 0 the
	// first of the pair, 1 the second.
	ExpectDrawnEqualsTexture("%1:0", set->tex1);
	ExpectDrawnEqualsTexture("%1:1", set->tex2);
	LuaMatTexture tex;
	EXPECT_TRUE(LuaOpenGLUtils::ParseTextureImage(gl->L(), tex, "%1:1"));
	// The second picture is 4 x 4 and the first 8 x 8, so the size alone tells which of them was
	// found.
	EXPECT_EQ(tex.GetSize(), (std::array<int, 3>{4, 4, 0}));
	// These four names are refused outright, unlike the engine names of the last test, which parse
	// and then give texture 0.
	EXPECT_FALSE(LuaOpenGLUtils::ParseTextureImage(gl->L(), tex, "%1:2")) << "a set has two textures";
	EXPECT_FALSE(LuaOpenGLUtils::ParseTextureImage(gl->L(), tex, "%2:1")) << "no model";
	EXPECT_FALSE(LuaOpenGLUtils::ParseTextureImage(gl->L(), tex, "%3:1")) << "no such definition";
	EXPECT_FALSE(LuaOpenGLUtils::ParseTextureImage(gl->L(), tex, "%-1:0")) << "no feature definitions";
	// The model is a local of this test while the definition lives on until TearDown, so the
	// pointer is taken back before it can dangle.
	tank->model = nullptr;

	// the unit's build picture, loaded by the unit drawer on first use
	IModelDrawerState::modelDrawerStates[0] = &plainState;
	// Set by hand beside the plain state and before InitStatic; TearDown clears it by hand as
	// well.
	CModelDrawerConcept::initialized = true;
	CUnitDrawer::InitStatic();
	unitDrawerStarted = true;
	// The bare file name, without the unitpics folder under which the picture was placed among the
	// map's files.
	const_cast<UnitDef*>(tank)->buildPic = "tank.png";
	ASSERT_NE(CUnitDrawer::GetDrawerData(), nullptr);
	ExpectDrawnEqualsTexture("#1", CUnitDrawer::GetDrawerData()->GetUnitDefImage(tank));
	// Reads the target once more, which still holds the last draw. The comparison before it
	// measures the drawing against the engine's own texture and would accept a picture loaded
	// upside down; fixed colours do not.
	const auto picture = target->ReadBack();
	// the picture's own colours: its first rows are at t = 0
	EXPECT_EQ(picture.Pixel(2, Edge - 1 - 2), (std::array<int, 4>{20, 40, 90, 255}));
	// The 16 x 16 picture changes colour at 8, so x = 13 with row 2 lies in the lower right
	// quadrant, and row 13 in the upper right.
	EXPECT_EQ(picture.Pixel(13, Edge - 1 - 2), (std::array<int, 4>{230, 40, 160, 255}));
	EXPECT_EQ(picture.Pixel(13, Edge - 1 - 13), (std::array<int, 4>{230, 200, 90, 255}));

	// the 3DO atlas, both of its textures
	textureHandler3DO.Init();
	ASSERT_NE(textureHandler3DO.GetAtlasTex1(), 0u);
	ExpectDrawnEqualsTexture("$units", textureHandler3DO.GetAtlasTex1());
	ExpectDrawnEqualsTexture("$units2", textureHandler3DO.GetAtlasTex2());
	// Definition number 0 stands for the shared 3DO atlas, so this must give the same texture as
	// $units.
	ExpectDrawnEqualsTexture("%0:0", textureHandler3DO.GetAtlasTex1());
	// The atlas knows the texture by its bare name, without folder or extension, and an unknown
	// name gives nil instead of an error.
	ASSERT_EQ(gl->Run("local names = gl.GetGlobalTexNames()\n"
	                  "local found = false\n"
	                  "for _, n in ipairs(names) do found = found or n == 'hull' end\n"
	                  "assert(found, 'the atlas lists its texture')\n"
	                  "local x, y, z, w = gl.GetGlobalTexCoords('hull')\n"
	                  "assert(x >= 0 and z <= 1 and x < z and y < w, 'its rectangle in the atlas')\n"
	                  "assert(gl.GetGlobalTexCoords('nosuch') == nil)"),
	          "");
}

TEST_F(LuaEngineTexturesRealTest, WithoutTheEnginesObjectsEveryNameAnswersNoTexture)
{
	// the program that draws nothing: the answers are not even installed
	LuaMatTextureEngine::Uninstall();
	// The first pass runs without the installed answers and the second with them, and both must
	// give the same zeros.
	for (int pass = 0; pass < 2; ++pass) {
		for (const char* name : {"$units",
		                         "$units2",
		                         "$reflection",
		                         "$sky_reflection",
		                         "$specular",
		                         "$shadow",
		                         "$shadow_color",
		                         "$grass",
		                         "$detail",
		                         "$minimap",
		                         "$shading",
		                         "$normals",
		                         "$xqmf_splat_normals_2",
		                         "$map_gb_nt",
		                         "$mdl_gb_zt",
		                         "$font",
		                         "$smallfont",
		                         "$explosions",
		                         "$groundfx",
		                         "$decals",
		                         "$icons",
		                         "$icons1",
		                         "$info"}) {
			SCOPED_TRACE(name);
			LuaMatTexture tex;
			// Parsing succeeds although there is no texture: the name is known, and the missing
			// object shows only as id 0 and size 0.
			ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(gl->L(), tex, name));
			EXPECT_EQ(tex.GetTextureID(), 0u);
			EXPECT_EQ(tex.GetSize(), (std::array<int, 3>{0, 0, 0}));
		}
		LuaMatTexture height;
		// The exception among the engine names: without a map it is refused, not answered with
		// texture 0.
		EXPECT_FALSE(LuaOpenGLUtils::ParseTextureImage(gl->L(), height, "$heightmap")) << "no map";
		// and installed, with no engine object alive yet
		LuaMatTextureEngine::Install();
	}
}
