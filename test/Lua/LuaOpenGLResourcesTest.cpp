// The GL objects the `gl` table creates for Lua, over recording GL stubs: texture
// names, Lua textures, atlases, renderbuffers, occlusion queries and debug groups,
// ground quads and the read-back checks.
#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaTable.h"
#include "LuaOpenGLTestEnv.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/InstalledHooks.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// These tests run short Lua chunks against the `gl` table and then check the outcome from two
// sides: the error text or log the chunk leaves, and the stores and recorded GL calls behind it.
// The fixture builds a fresh Lua state for each test and puts back the world hooks afterwards, so
// a test may install its own. Tests of extension-bound entries set the flag first, then register
// the entries again, then run Lua. Parsing and ground-mesh tests call the C++ functions directly.
// Where calls are counted, the recorder is cleared at the points from which counting should start.
class LuaOpenGLResourcesTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		savedHooks = InstalledHooks<SLuaOpenGLWorldHooks>();
		gl = std::make_unique<CLuaGLState>();
	}
	void TearDown() override
	{
		// The Lua state goes first, while the hooks the test installed are still in place. The
		// parse cache is reset after the hooks are restored, so no name resolved through this
		// test's hooks is answered from it later.
		gl.reset();
		InstallHooks(savedHooks);
		LuaOpenGLUtils::ResetState();
		CPooledLuaTest::TearDown();
	}
	/// Registers the entries again, after a test changed the extension flags.
	void Reregister()
	{
		lua_State* L = gl->L();
		lua_getglobal(L, "gl");
		// The entries are written into the table on top of the stack, which is why the existing
		// `gl` global is fetched first and popped afterwards.
		LuaOpenGL::PushEntries(L);
		lua_pop(L, 1);
		// Drops whatever was recorded up to and including registration, so later counts hold just
		// the calls made by the test's own Lua code.
		gl->recorder.Clear();
	}
	// Goes through Draw rather than Run, for entries that are called with drawing enabled. The
	// result is the error text, empty when the chunk succeeds.
	std::string RunError(const std::string& code) { return gl->Draw(code); }

	SLuaOpenGLWorldHooks savedHooks;
	std::unique_ptr<CLuaGLState> gl;
};

// Two info textures whose suffixes collide under the name hash ("FY" and "Ez").
struct SFakeInfo {
	const char* name;
	std::uint32_t id;
};
constexpr SFakeInfo FakeInfos[] = {{"los", 7}, {"FY", 8}, {"Ez", 9}};
// The hooks hold the address of this counter, not its value, so raising it is enough to tell the
// name cache that its entries are out of date.
std::uint32_t infoGeneration = 1;

void InstallInfoTextures()
{
	SLuaOpenGLWorldHooks hooks = InstalledHooks<SLuaOpenGLWorldHooks>();
	// Returns the address of a table entry, which lives as long as the program, so the pointer may
	// be kept in a cache. The id and size hook below casts the same pointer back; an unknown name
	// gives null and the parse fails.
	hooks.infoTexture = [](const char* name) -> const void* {
		for (const SFakeInfo& info : FakeInfos)
			if (std::string(name) == info.name)
				return &info;
		return nullptr;
	};
	hooks.infoTextureInfo = [](const void* info, std::uint32_t* id, int* x, int* y) {
		*id = static_cast<const SFakeInfo*>(info)->id;
		*x = 64;
		*y = 0;
		return true;
	};
	hooks.infoTextureGeneration = &infoGeneration;
	InstallHooks(hooks);
}
} // namespace

// Checks the whole route of a name: the prefix selects the kind, the rest becomes the data, and
// for info textures the hooks supply the id and size. The later parts depend on the cache filled
// by the earlier ones, so their order matters.
TEST_F(LuaOpenGLResourcesTest, TextureNamesParseByTheirGrammar)
{
	CUnitDefHandler& defs = gUnitDefHandler;
	for (const char* name : {"a", "b", "c", "d", "e", "f"})
		defs.PushNewUnitDef(name, LuaTable());
	InstallInfoTextures();
	using T = LuaMatTexture;
	struct SCase {
		const char* name;
		bool parses;
		T::Type type;
		std::uintptr_t data;
	};
	// Six unit definitions exist, so "#7" and "#0" are refused while "#5x" gives 5, the text after
	// the digits being ignored. A "%" name needs both numbers: "%12:" fails, "%0:7" parses.
	// "$units" and "$units2" carry 1 and 2 as data. A splat normals suffix of 3 is kept, but 12
	// still parses and yields 0. A refused name leaves the type at LUATEX_NONE.
	const SCase cases[] = {
	    {"", false, T::LUATEX_NONE, 0},
	    {"$", false, T::LUATEX_NONE, 0},
	    {"$units3", false, T::LUATEX_NONE, 0},
	    {"$nosuchname", false, T::LUATEX_NONE, 0},
	    {"#0", false, T::LUATEX_NONE, 0},
	    {"#-3", false, T::LUATEX_NONE, 0},
	    {"#abc", false, T::LUATEX_NONE, 0},
	    {"#7", false, T::LUATEX_NONE, 0},
	    {"#5x", true, T::LUATEX_UNITBUILDPIC, 5},
	    {"%1", false, T::LUATEX_NONE, 0},
	    {"%12", false, T::LUATEX_NONE, 0},
	    {"%12:", false, T::LUATEX_NONE, 0},
	    {"%12:2", false, T::LUATEX_NONE, 0},
	    {"%0:7", true, T::LUATEX_3DOTEXTURE, 0},
	    {"$units", true, T::LUATEX_3DOTEXTURE, 1},
	    {"$units2", true, T::LUATEX_3DOTEXTURE, 2},
	    {"$shadow", true, T::LUATEX_SHADOWMAP, 0},
	    {"$info_some_name", false, T::LUATEX_NONE, 0},
	    {"$xqmf_splat_normals_3", true, T::LUATEX_XQMF_SNORMALS, 3},
	    {"$xqmf_splat_normals_12", true, T::LUATEX_XQMF_SNORMALS, 0},
	    {"!1", false, T::LUATEX_NONE, 0},
	    {"*0", false, T::LUATEX_NONE, 0},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.name);
		LuaMatTexture tex;
		EXPECT_EQ(LuaOpenGLUtils::ParseTextureImage(gl->L(), tex, c.name), c.parses);
		EXPECT_EQ(tex.type, c.type);
		EXPECT_EQ(tex.data, c.data);
	}

	LuaMatTexture underscore;
	LuaMatTexture colon;
	// Both separators after "$info" must lead to the same texture, so the two results are compared
	// with each other before the id and size are checked.
	ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(gl->L(), underscore, "$info_los"));
	ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(gl->L(), colon, "$info:los"));
	EXPECT_EQ(LuaMatTexture::Compare(underscore, colon), 0);
	EXPECT_EQ(colon.GetTextureID(), 7u);
	EXPECT_EQ(colon.GetSize(), (std::array<int, 3>{64, 64, 0})) << "a y size of 0 reads as x";

	// Names whose hashes collide are still two textures, also once both are cached.
	for (int round = 0; round < 2; ++round) {
		// The first round resolves the two names through the hook and the second finds them
		// cached. A lookup that compared hashes alone would hand one name the other's id, so both
		// ids are checked in each round.
		LuaMatTexture fy;
		LuaMatTexture ez;
		ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(gl->L(), fy, "$info_FY"));
		ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(gl->L(), ez, "$info_Ez"));
		EXPECT_EQ(fy.GetTextureID(), 8u);
		EXPECT_EQ(ez.GetTextureID(), 9u);
	}
	// A new info-texture handler: cached names are parsed against it again.
	++infoGeneration;
	// The counter has just moved on and the new hook knows no names, so "$info_los", parsed
	// successfully above, must now fail. Still succeeding would mean the old entry was used.
	SLuaOpenGLWorldHooks hooks = InstalledHooks<SLuaOpenGLWorldHooks>();
	hooks.infoTexture = [](const char*) -> const void* { return nullptr; };
	InstallHooks(hooks);
	LuaMatTexture gone;
	EXPECT_FALSE(LuaOpenGLUtils::ParseTextureImage(gl->L(), gone, "$info_los"));
	defs.Kill();
}

// A cache of a few names is walked and one of many is hashed: either way a cached name is
// answered from it, by its own entry, until a new info-texture handler comes.
TEST_F(LuaOpenGLResourcesTest, SuffixedNamesComeFromTheCacheUntilANewInfoTextureHandler)
{
	// Static, like the flag and the counter below, so that the hook lambda can use them without a
	// capture. The 40 elements matter just for their addresses, which tell the cached textures
	// apart.
	static const std::vector<int> infos(40);
	static bool resolving = true;
	SLuaOpenGLWorldHooks hooks = InstalledHooks<SLuaOpenGLWorldHooks>();
	// "$info_t<i>" names the i-th info texture while resolving is set
	hooks.infoTexture = [](const char* name) -> const void* {
		if (!resolving || name[0] != 't')
			return nullptr;
		// atoi stops at the first character that is not a digit, so the long names with a tail of
		// x still resolve to their number: "t3xxxx" gives 3.
		const int i = std::atoi(name + 1);
		return i >= 0 && i < int(infos.size()) ? &infos[i] : nullptr;
	};
	static std::uint32_t generation = 0;
	hooks.infoTextureGeneration = &generation;
	InstallHooks(hooks);
	struct SCase {
		int count;
		// after the number: long names differ only in a word neither end holds
		const char* tail;
	};
	// The counts put the cache at one, a few and many names, and each case starts from an empty
	// cache. The last one uses long names, so a hash or comparison that looks at just the ends of
	// a name would mix up its entries.
	for (const SCase& c : {SCase{1, ""}, SCase{3, ""}, SCase{40, ""}, SCase{12, "xxxxxxxxxxxxxxxx"}}) {
		const int count = c.count;
		SCOPED_TRACE(count);
		LuaOpenGLUtils::ResetState();
		resolving = true;
		const auto parseAll = [&](bool parses) {
			for (int i = 0; i < count; ++i) {
				const std::string name = "$info_t" + std::to_string(i) + c.tail;
				SCOPED_TRACE(name);
				LuaMatTexture tex;
				// An ASSERT returns from this lambda alone, not from the test, so the remaining
				// passes of the case still run after a failure here.
				ASSERT_EQ(LuaOpenGLUtils::ParseTextureImage(gl->L(), tex, name), parses);
				if (parses) {
					EXPECT_EQ(tex.data, reinterpret_cast<std::uintptr_t>(&infos[i]));
				}
			}
		};
		parseAll(true);
		// The handler no longer knows the names, but nothing told the cache.
		resolving = false;
		parseAll(true);
		// This name is one past those parsed, so it cannot be cached and has to go to the hook,
		// which now refuses it. That shows the successes just before came from the cache and not
		// from the hook.
		LuaMatTexture uncached;
		EXPECT_FALSE(LuaOpenGLUtils::ParseTextureImage(gl->L(), uncached, "$info_t" + std::to_string(count) + c.tail));
		++generation;
		parseAll(false);
	}
}

// Names and slots are separate things: the number in a name keeps counting, while the slot of a
// deleted texture is taken again. After '!1' is deleted, the next texture is '!2' but sits in slot
// 0.
TEST_F(LuaOpenGLResourcesTest, LuaTexturesAreNamedOnceAndReuseSlots)
{
	ASSERT_EQ(gl->Run("t1 = gl.CreateTexture(8, 8) assert(t1 == '!1')\n"
	                  "assert(gl.DeleteTexture(t1) == true)\n"
	                  "t2 = gl.CreateTexture(8, 8) assert(t2 == '!2')\n"
	                  "assert(gl.DeleteTexture('!9') == false)\n"
	                  "assert(select('#', gl.DeleteTexture(nil)) == 0)"),
	          "");
	LuaTextures& store = CLuaGLStores::Of(gl->L())->textures;
	EXPECT_EQ(store.GetIdx("!2"), 0u) << "slot 0 is taken again";
	EXPECT_EQ(store.GetIdx("!1"), LuaTextures::NoIndex);

	// Sizes and border are checked as arguments and raise a Lua error naming the argument's
	// position, unlike the unsupported target further down, which is logged and answered with nil.
	EXPECT_NE(gl->Run("gl.CreateTexture(0, 8)").find("bad argument #1"), std::string::npos);
	EXPECT_NE(gl->Run("gl.CreateTexture(8, 8, 0)").find("bad argument #3"), std::string::npos);

	// A freed record holds no GL names: a stale reference cannot delete a reused name.
	ASSERT_EQ(gl->Run("gl.DeleteTexture(t2)"), "");
	// The record itself stays in its slot after deletion, so GetByIndex still returns one; what
	// must be gone is the GL name in it.
	EXPECT_EQ(store.GetByIndex(0)->id, 0u);

	// target and format describe the storage: changing parameters keeps them.
	ASSERT_EQ(gl->Run("t3 = gl.CreateTexture(4, 4)\n"
	                  "gl.ChangeTextureParams(t3, {target = 0x806F, format = 5, min_filter = 0x2600})"),
	          "");
	// The chunk passed a target and a format along with min_filter. Of the three, just min_filter
	// may change here; the other two still have to match the storage made by CreateTexture.
	const LuaTextures::Texture* t3 = store.GetByName("!3");
	ASSERT_NE(t3, nullptr);
	EXPECT_EQ(t3->target, static_cast<std::uint32_t>(GL_TEXTURE_2D));
	EXPECT_EQ(t3->format, GL_RGBA8);
	EXPECT_EQ(t3->min_filter, static_cast<std::uint32_t>(GL_NEAREST));

	CLogCapture log;
	EXPECT_EQ(gl->Run("assert(gl.CreateTexture(8, 8, {target = 1234}) == nil)"), "");
	EXPECT_NE(log.AllText().find("texture-target 1234 is not supported"), std::string::npos);
	EXPECT_NE(RunError("gl.Texture(32, '!3')").find("Bad texture unit(32) given to gl.Texture()"), std::string::npos);
	EXPECT_NE(RunError("gl.CopyToTexture('$shadow', 0, 0, 0, 0, 1, 1)").find("can only write to lua textures"),
	          std::string::npos);
}

// Unlike Lua textures, a deleted atlas leaves its slot empty: '*2' is created after '*0' is gone,
// yet index 0 is still null and '*1' is still at index 1. Deleting an unknown '*' id returns
// false, whereas a name of another kind is an error.
TEST_F(LuaOpenGLResourcesTest, AtlasIdsNeverRepeatAndDeletionKeepsSlots)
{
	EXPECT_NE(gl->Run("gl.CreateTextureAtlas(255, 4096)")
	              .find("gl.CreateTextureAtlas() The specified atlas dimensions (255, 4096) are too small. The minimum "
	                    "side size is 256"),
	          std::string::npos);
	ASSERT_EQ(gl->Run("a = gl.CreateTextureAtlas(256, 256) b = gl.CreateTextureAtlas(256, 256)\n"
	                  "assert(a == '*0' and b == '*1')\n"
	                  "assert(gl.DeleteTextureAtlas(a) == true and gl.DeleteTextureAtlas(a) == false)\n"
	                  "c = gl.CreateTextureAtlas(256, 256) assert(c == '*2')\n"
	                  "assert(gl.DeleteTextureAtlas('*5') == false)"),
	          "");
	const LuaAtlasTextures& atlases = CLuaGLStores::Of(gl->L())->atlases;
	EXPECT_EQ(atlases.GetAtlasIndexById("*1"), 1u) << "the second atlas stays where it was";
	EXPECT_EQ(atlases.GetByIndex(0), nullptr);
	EXPECT_NE(gl->Run("gl.DeleteTextureAtlas('!1')").find("only suitable for destroying Texture Atlases"),
	          std::string::npos);
	EXPECT_NE(gl->Run("gl.AddAtlasTexture('!1', '!2')").find("Invalid atlas id specified !1"), std::string::npos);
	EXPECT_NE(gl->Run("gl.GetAtlasTexture(b, 'never')").find("Invalid atlas named texture specified never"),
	          std::string::npos);
	EXPECT_NE(gl->Run("gl.GetEngineAtlasTextures('$shadow')").find("Invalid engine atlas ($shadow)"),
	          std::string::npos);
}

// Deleting moves the last entry into the freed place, so an object must be found where it is now
// and not where it was created. Of three buffers, r1 is deleted twice and r3 after its move: two
// GL deletions and one entry left. Lua sees the sizes but not the id, and writing a size has no
// effect.
TEST_F(LuaOpenGLResourcesTest, RenderbuffersAreFreedOnce)
{
	GL::ext.EXT_framebuffer_object = true;
	Reregister();
	ASSERT_EQ(gl->Run("r1 = gl.CreateRBO(16, 8) r2 = gl.CreateRBO(4, 4) r3 = gl.CreateRBO(2, 2)\n"
	                  "assert(r1.xsize == 16 and r1.ysize == 8 and r1.id == nil)\n"
	                  "r1.xsize = 5 assert(r1.xsize == 16)\n"
	                  "gl.DeleteRBO(r1) gl.DeleteRBO(r1) gl.DeleteRBO(nil)\n"
	                  "gl.DeleteRBO(r3)"),
	          "");
	EXPECT_EQ(gl->recorder.Count("glDeleteRenderbuffersEXT"), 2u);
	EXPECT_EQ(CLuaGLStores::Of(gl->L())->rbos.Count(), 1u) << "the third moved into the first's place, then went";
	gl->recorder.Clear();
	ASSERT_EQ(gl->Run("r1, r3 = nil, nil collectgarbage('collect')"), "");
	EXPECT_EQ(gl->recorder.Count("glDeleteRenderbuffersEXT"), 0u) << "collecting a deleted object deletes nothing";
}

// A query object in Lua can outlive its GL query, so each use looks it up in the live list. With
// a, b and c at 0, 1 and 2, deleting a moves c to place 0 and must update its stored index. The
// second delete of a does nothing, and reading it gives nil.
TEST_F(LuaOpenGLResourcesTest, OcclusionQueriesAreFoundInTheLiveListBeforeUse)
{
	GL::ext.ARB_occlusion_query = true;
	Reregister();
	ASSERT_EQ(gl->Run("a, b, c = gl.CreateQuery(), gl.CreateQuery(), gl.CreateQuery()\n"
	                  "gl.DeleteQuery(a) gl.DeleteQuery(a)\n"
	                  "assert(gl.GetQuery(a) == nil and gl.GetQuery(c) == 0)\n"
	                  "gl.RunQuery(b, function() end)\n"
	                  "gl.DeleteQuery(nil)"),
	          "");
	EXPECT_EQ(LuaOpenGL::occlusionQueries.size(), 2u);
	EXPECT_EQ(LuaOpenGL::occlusionQueries[0]->index, 0u) << "the last query moved into the deleted one's place";
	EXPECT_EQ(gl->recorder.Count("glDeleteQueries"), 1u);
	// The inner call raises its error while the outer query is still running, which is the state
	// the next check needs: the same query has to be usable again afterwards.
	EXPECT_NE(
	    gl->Run("gl.RunQuery(b, function() gl.RunQuery(b, function() end) end)").find("can not be called recursively"),
	    std::string::npos);
	EXPECT_EQ(gl->Run("gl.RunQuery(b, function() end)"), "") << "a failed run leaves no query running";
	EXPECT_NE(gl->Run("gl.RunQuery(b, 5)").find("gl.RunQuery(q,f) expects a function"), std::string::npos);
	EXPECT_NE(gl->Run("gl.GetQuery({})").find("gl.GetQuery(q) expects a userdata query"), std::string::npos);
	EXPECT_NE(gl->Run("gl.DeleteQuery()").find("gl.DeleteQuery(q) expects a userdata query"), std::string::npos);
	LuaOpenGL::Free();
	EXPECT_TRUE(LuaOpenGL::occlusionQueries.empty());
}

TEST_F(LuaOpenGLResourcesTest, DebugGroupMessagesAreCutToTheLimit)
{
	GL::ext.KHR_debug = true;
	Reregister();
	static GLint limit = 10;
	// Answers the same limit whatever is asked for. The limit and the list of messages are static
	// so that these fakes can reach them without captures.
	GL_FAKE(gl->recorder, GetIntegerv, [](GLenum, GLint* out) { *out = limit; });
	static std::vector<std::string> pushed;
	GL_FAKE(gl->recorder, PushDebugGroup,
	        [](GLenum, GLuint, GLsizei, const GLchar* message) { pushed.emplace_back(message); });
	struct SCase {
		GLint limit;
		const char* message;
		const char* sent;
	};
	// The limit includes the terminating zero, so at 10 a message may hold 9 characters. Ten
	// characters become four plus the five of "(...)". At 4 there is no room for the mark and the
	// text is just cut to 3, and at 1 an empty string is sent.
	const SCase cases[] = {
	    {10, "0123456789", "0123(...)"},
	    {10, "012345678", "012345678"},
	    {4, "0123456789", "012"},
	    {1, "0123456789", ""},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.message);
		limit = c.limit;
		pushed.clear();
		ASSERT_EQ(gl->Run(std::string("gl.PushDebugGroup(1, '") + c.message + "')"), "");
		ASSERT_EQ(pushed.size(), 1u);
		EXPECT_EQ(pushed[0], c.sent);
	}
	CLogCapture log;
	// The identifier is reported in decimal: 0x82E6 is 33510. A kind that is not accepted is
	// logged and the chunk goes on without a Lua error.
	EXPECT_EQ(gl->Run("gl.ObjectLabel(0x82E6, 1, 'sampler')"), "");
	EXPECT_NE(log.AllText().find("gl.ObjectLabel: invalid identifier (33510)"), std::string::npos) << log.AllText();
}

TEST_F(LuaOpenGLResourcesTest, GroundQuadsFollowTheCornerHeights)
{
	// A map 64 squares wide and 4 deep, each corner at the height of its x index.
	const int cornersX = 65;
	const int cornersZ = 5;
	std::vector<float> heights(std::size_t(cornersX) * cornersZ);
	for (int z = 0; z < cornersZ; ++z)
		for (int x = 0; x < cornersX; ++x)
			heights[std::size_t(z) * cornersX + x] = float(x);
	// Squares are 8 units wide, so the last two values are the map's size less one: 64 * 8 - 1 and
	// 4 * 8 - 1. They bound the rectangle that is drawn.
	const LuaOpenGL::SGroundMesh mesh{heights.data(), heights.size(), cornersX, cornersZ, 511.0f, 31.0f};
	struct SCase {
		float x0, z0, x1, z1;
		std::size_t strips;
		std::size_t vertices;
		const char* last;
	};
	// A strip covers one square in x and runs along z, with two vertices per corner row. From 0 to
	// 64 by 16 that is 8 strips of 3 rows, so 48 vertices. An x of 10000 is clipped to 511, which
	// leaves 511 / 8 = 63 strips, the last starting at 496 with height 62. A rectangle smaller
	// than a square after clipping, or with its corners swapped, draws nothing.
	const SCase cases[] = {
	    {0, 0, 64, 16, 8, 8 * 3 * 2, "glVertex4f(56, 7, 16, 1)"},
	    {0, 0, 10000, 16, 63, 63 * 3 * 2, "glVertex4f(496, 62, 16, 1)"},
	    {-100, -100, 3, 3, 0, 0, ""},
	    {64, 16, 0, 0, 0, 0, ""},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.x1);
		gl->recorder.Clear();
		LuaOpenGL::DrawGroundMesh(mesh, c.x0, c.z0, c.x1, c.z1, nullptr);
		EXPECT_EQ(gl->recorder.Count("glBegin"), c.strips);
		EXPECT_EQ(gl->recorder.Count("glVertex4f"), c.vertices);
		const std::vector<std::string> verts = gl->recorder.Texts("glVertex4f");
		if (c.strips > 0) {
			EXPECT_EQ(verts.back(), c.last);
		}
	}
	gl->recorder.Clear();
	// Each pair of vertices gives the right side before the left, so the second to last one is the
	// right edge of the last strip: x 504, whose corner index 63 is also its height.
	LuaOpenGL::DrawGroundMesh(mesh, 0, 0, 504, 16, nullptr);
	EXPECT_EQ(gl->recorder.Texts("glVertex4f")[gl->recorder.Count("glVertex4f") - 2], "glVertex4f(504, 63, 16, 1)")
	    << "the last strip ends one square short of the map edge";

	const float tex[4] = {0.0f, 0.0f, 1.0f, 1.0f};
	gl->recorder.Clear();
	LuaOpenGL::DrawGroundMesh(mesh, 0, 0, 16, 16, tex);
	const std::vector<std::string> coords = gl->recorder.Texts("glTexCoord4fv");
	EXPECT_EQ(coords.size(), 2u * 3u * 2u);
	EXPECT_EQ(gl->Draw("gl.DrawGroundCircle(0, 0, 0, 100, 2)"), "") << "fewer than three divisions draw nothing";
}

TEST_F(LuaOpenGLResourcesTest, SaveImageRefusesUnsafePaths)
{
	// Outside the handle's own folder too: the person's saves and screenshots are not content's.
	for (const char* path : {"../x.png", "/tmp/x.png", "shots/x.exe", "shots/x.so", "c:/x.png", "shots/x.png",
	                         "Saves/QuickSave.qsf"}) {
		SCOPED_TRACE(path);
		CLogCapture log;
		EXPECT_EQ(gl->Run(std::string("assert(select('#', gl.SaveImage(0, 0, 4, 4, '") + path + "')) == 0)"), "");
		EXPECT_NE(log.AllText().find(std::string("[gl.SaveImage] refused \"") + path + "\""), std::string::npos)
		    << log.AllText();
	}
	// The shape of the result follows the size: an empty rectangle returns nothing, one pixel
	// returns plain values, a single row or column a flat table. With one channel the table
	// entries are numbers instead of tables.
	EXPECT_EQ(gl->Run("assert(select('#', gl.ReadPixels(0, 0, 0, 5)) == 0)\n"
	                  "local r, g, b, a = gl.ReadPixels(0, 0, 1, 1) assert(a == 0)\n"
	                  "assert(#gl.ReadPixels(0, 0, 3, 1) == 3)\n"
	                  "assert(type(gl.ReadPixels(0, 0, 1, 3, 0x1903)[1]) == 'number')"),
	          "");
	// A hostile size is clipped before the scratch buffer is made.
	EXPECT_EQ(gl->Run("gl.ReadPixels(0, 0, 1, 2000000000)"), "");
	EXPECT_EQ(gl->recorder.Texts("glReadPixels").back(), "glReadPixels(0, 0, 1, 16384, 0x1908, 0x1406, ptr)");
}

// The scratch memory of a read stays one band of rows, however large the rectangle.
TEST_F(LuaOpenGLResourcesTest, LargeReadsComeInBandsOfRows)
{
	// Both cases fit a band of 65536 values: 65536 / 300 gives 218 rows and leaves 82, and 65536 /
	// 16384 gives 4 rows and leaves 1. In the second, a y of 1e30 is held at the largest int, and
	// the next band stays there instead of overflowing.
	const struct {
		const char* call;
		std::vector<std::string> reads;
	} cases[] = {
	    {"assert(#gl.ReadPixels(0, 0, 300, 300, 0x1903) == 300 and #gl.ReadPixels(0, 0, 300, 300, 0x1903)[300] == 300)",
	     {"glReadPixels(0, 0, 300, 218, 0x1903, 0x1406, ptr)", "glReadPixels(0, 218, 300, 82, 0x1903, 0x1406, ptr)"}},
	    {"gl.ReadPixels(0, 1e30, 16384, 5, 0x1903)",
	     {"glReadPixels(0, 2147483647, 16384, 4, 0x1903, 0x1406, ptr)",
	      "glReadPixels(0, 2147483647, 16384, 1, 0x1903, 0x1406, ptr)"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.call);
		gl->recorder.Clear();
		EXPECT_EQ(gl->Run(c.call), "");
		std::vector<std::string> reads = gl->recorder.Texts("glReadPixels");
		// The first chunk reads the rectangle twice, so just its first two calls are compared.
		// Taking the minimum keeps resize from padding a short list with empty strings, which
		// would blur the failure message.
		reads.resize(std::min(reads.size(), c.reads.size()));
		EXPECT_EQ(reads, c.reads);
	}
}
