// Lua materials from their tables, their order and the bins it merges them into,
// the counted references and LOD slots of objects, and the GL each switch from
// one material to the next issues (recorded, no context).
#include "LuaUnsynced/LuaMaterial.h"

#include "Rendering/GLRecorder.h"
#include "System/Log/LogCapture.h"
#include "lib/lua/LuaTestUtil.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Value readers standing in for the environment's stores: a number names a Lua
// program (its own id), "3do" the engine's 3DO path; a texture is named by its
// text's length; a display list by its number.
void FakeShader(lua_State* L, int index, LuaMatShader& shader)
{
	// Numbers are tested first because lua_isstring accepts them too. Any other kind of value
	// leaves the shader as the caller passed it.
	if (lua_isnumber(L, index)) {
		shader.type = LuaMatShader::LUASHADER_GL;
		shader.glID = static_cast<std::uint32_t>(lua_tointeger(L, index));
	} else if (lua_isstring(L, index)) {
		shader.type = (std::strcmp(lua_tostring(L, index), "3do") == 0) ? LuaMatShader::LUASHADER_3DO
		                                                                : LuaMatShader::LUASHADER_NONE;
	}
}

void FakeTexture(lua_State* L, int index, LuaMatTexture& tex)
{
	if (!lua_isstring(L, index))
		return;
	// a kind whose lookups need no store: the text only tells textures apart
	tex.type = LuaMatTexture::LUATEX_HEIGHTMAP;
	// The length stands for the texture, so 'a' and 'b' are the same texture here, while 'a' sorts
	// before 'ab'.
	tex.data = std::strlen(lua_tostring(L, index));
	tex.enable = true;
}

std::uint32_t FakeList(lua_State* L, int index)
{
	return lua_isnumber(L, index) ? static_cast<std::uint32_t>(lua_tointeger(L, index)) : 0u;
}

/// The material a table of Lua source gives, parsed and finalised.
LuaMaterial MaterialOf(lua_State* L, const std::string& table, LuaMatType type = LUAMAT_OPAQUE)
{
	// The table is compiled as a chunk that returns it, and the call leaves it at index -1 for
	// Parse. The stack is emptied at the end, so a caller must not keep values of its own on it.
	EXPECT_EQ(LoadBytes(L, "return " + table, "=mat"), 0) << table;
	lua_call(L, 0, 1);
	LuaMaterial mat(type);
	mat.Parse(L, -1, FakeShader, FakeTexture, FakeList);
	mat.Finalize();
	lua_settop(L, 0);
	return mat;
}

/// Linking a Lua program's material asks GL for locations and active uniforms: none here.
void StubLinking(CGLRecorder& rec)
{
	GL_STUB(rec, GetUniformLocation, -1);
	GL_STUB(rec, GetProgramiv);
	GL_STUB(rec, GetActiveUniform);
}

std::size_t BinCount(LuaMatType type)
{
	// The handler is one object shared by the whole process, so bins that a test leaves alive
	// would show up in the counts of the next.
	return LuaMatHandler::handler.GetBins(type).size();
}
} // namespace

TEST(LuaMaterialParse, KeysIgnoreCaseAndPickPassesUnitsAndFlags)
{
	// Needed before the first material with a Lua program, since building one already calls GL.
	CGLRecorder rec;
	StubLinking(rec);
	CTestLuaState L;
	CLogCapture log;
	struct SCase {
		const char* table;
		bool (*check)(const LuaMaterial& m);
		const char* why;
	};
	// texCount is one more than the highest unit in use: texunit5 gives 6, and [7] gives 8
	// although units 0 to 6 are empty. shaders[0] is the standard pass and shaders[1] the deferred
	// one.
	const SCase cases[] = {
	    {"{ UseCamera = 1 }", [](const LuaMaterial& m) { return !m.useCamera; }, "only boolean true keeps the camera"},
	    {"{ usecamera = true }", [](const LuaMaterial& m) { return m.useCamera; }, "true keeps it"},
	    {"{ texunit5 = 'abc' }", [](const LuaMaterial& m) { return m.textures[5].data == 3 && m.texCount == 6; },
	     "texunit followed by a number"},
	    {"{ texunitx = 'ab' }", [](const LuaMaterial& m) { return m.textures[0].data == 2; },
	     "a rest without digits is unit 0"},
	    {"{ texunit40 = 'ab', texunit = 'ab' }", [](const LuaMaterial& m) { return m.texCount == 0; },
	     "out of range units and the bare key are ignored"},
	    {"{ texunits = { [7] = 'abcd', [32] = 'x' } }",
	     [](const LuaMaterial& m) { return m.textures[7].data == 4 && m.texCount == 8; }, "the table form, 0 to 31"},
	    {"{ standard_shader = 3, deferredShader = 4 }",
	     [](const LuaMaterial& m) { return m.shaders[0].glID == 3 && m.shaders[1].glID == 4; }, "pass words"},
	    {"{ shader_deferred_standard = 5 }", [](const LuaMaterial& m) { return m.shaders[0].glID == 5; },
	     "standard wins over deferred"},
	    {"{ shader = '3do' }",
	     [](const LuaMaterial& m) {
		     return m.shaders[0].type == LuaMatShader::LUASHADER_3DO && m.shaders[0].glID == 0;
	     },
	     "an engine shader keeps no program"},
	    {"{ CULLING = 1029, prelist = 7, postList = 9, order = -2, uuid = 11 }",
	     [](const LuaMaterial& m) {
		     return m.cullingMode == 1029 && m.preList == 7 && m.postList == 9 && m.order == -2 && m.uuid == 11;
	     },
	     "exact keys"},
	    {"{ culling = 1e30 }", [](const LuaMaterial& m) { return m.cullingMode == 0; },
	     "a number past the 64-bit range names no face"},
	};
	for (const SCase& c : cases)
		EXPECT_TRUE(c.check(MaterialOf(L, c.table))) << c.table << ": " << c.why;
	// Units out of range and the bare texunit key are dropped without this warning. The unknown
	// key below does raise it, with its name in lower case.
	EXPECT_EQ(log.AllText().find("incorrect key"), std::string::npos) << log.AllText();

	MaterialOf(L, "{ Colour = 1 }");
	EXPECT_NE(log.AllText().find("[LuaMaterial::Parse] incorrect key \"colour\""), std::string::npos);

	// a non-number order is Lua's argument error, not a silent zero
	EXPECT_EQ(LoadBytes(L, "return { order = 'x' }", "=mat"), 0);
	lua_call(L, 0, 1);
	// Parse raises a Lua error, which needs a protected call around it or Lua would panic. The
	// captureless lambda serves as the C function for that call and finds the table at index 1.
	lua_pushcfunction(L, [](lua_State* S) {
		LuaMaterial m(LUAMAT_OPAQUE);
		m.Parse(S, 1, FakeShader, FakeTexture, FakeList);
		return 0;
	});
	lua_insert(L, 1);
	EXPECT_NE(lua_pcall(L, 1, 0, 0), 0);
	lua_settop(L, 0);
}

TEST(LuaMaterialParse, EngineUniformLocationsByEveryAcceptedName)
{
	CTestLuaState L;
	CLogCapture log;
	// No material here has a Lua program, so no GL recorder is needed. cameraLoc and SunPos are
	// other names for viewMatrix and sunDir; the case of the letters does not matter.
	const LuaMaterial m = MaterialOf(
	    L, "{ uniforms = { cameraLoc = 4, viewmatrixinvloc = '6', SunPos = 9, ViewMatrixInverse = 1, x = {} } }");
	EXPECT_EQ(m.uniforms[0].viewMatrix.loc, 4);
	EXPECT_EQ(m.uniforms[0].viewMatrixInv.loc, 6) << "numeric strings count";
	EXPECT_EQ(m.uniforms[0].sunDir.loc, 9);
	// -1 is a location that was not given: uniforms fills the standard pass only, and
	// deferred_uniforms below fills the deferred one.
	EXPECT_EQ(m.uniforms[1].viewMatrix.loc, -1);
	// the canonical inverse names are not accepted: only the ones ending in Inv
	EXPECT_NE(log.AllText().find("[LuaMatUniforms::Parse] unknown uniform \"viewmatrixinverse\""), std::string::npos);
	// engine shaders take no engine uniforms: warned, kept
	EXPECT_NE(log.AllText().find("engine shaders prohibit the usage of uniform \"ViewMatrix\""), std::string::npos);

	const LuaMaterial d = MaterialOf(L, "{ deferred_uniforms = { simframe = 3 } }");
	EXPECT_EQ(d.uniforms[1].simFrame.loc, 3);
	EXPECT_EQ(d.uniforms[0].simFrame.loc, -1);
}

TEST(LuaMaterialOrder, ComparesKeysInOrderAndIgnoresTheUuid)
{
	CGLRecorder rec;
	StubLinking(rec);
	CTestLuaState L;
	const LuaMaterial a = MaterialOf(L, "{ uuid = 1, shader = 3 }");
	const LuaMaterial b = MaterialOf(L, "{ uuid = 2, shader = 3 }");
	EXPECT_EQ(LuaMaterial::Compare(a, b), 0);

	struct SCase {
		const char* lower;
		const char* higher;
	};
	// In the first pair order and shader disagree, and order decides. In the postlist pair the pre
	// lists are 0 and 1 and the post lists 1 and 0, so the pre list is compared first. The texture
	// pair compares the lengths 1 and 2.
	const SCase cases[] = {
	    {"{ order = 1, shader = 9 }", "{ order = 2, shader = 1 }"},
	    {"{ shader = 1 }", "{ shader = 2 }"},
	    {"{ texunit0 = 'a' }", "{ texunit0 = 'ab' }"},
	    {"{ usecamera = true }", "{ usecamera = false }"},
	    {"{ culling = 1028 }", "{ culling = 1029 }"},
	    {"{ postlist = 1 }", "{ prelist = 1 }"},
	    {"{ uniforms = { camerapos = 1 } }", "{ uniforms = { camerapos = 2 } }"},
	    {"{ uniforms = { teamcolor = 1 } }", "{ uniforms = { teamcolor = 2 } }"},
	};
	for (const SCase& c : cases) {
		const LuaMaterial lo = MaterialOf(L, c.lower);
		const LuaMaterial hi = MaterialOf(L, c.higher);
		EXPECT_EQ(LuaMaterial::Compare(lo, hi), -1) << c.lower << " < " << c.higher;
		EXPECT_EQ(LuaMaterial::Compare(hi, lo), 1) << c.higher << " > " << c.lower;
	}
	EXPECT_EQ(LuaMaterial::Compare(MaterialOf(L, "{}", LUAMAT_ALPHA), MaterialOf(L, "{}", LUAMAT_OPAQUE)), -1);
}

TEST(LuaMatHandler, EqualMaterialsShareOneCountedBinKeptInOrder)
{
	CTestLuaState L;
	ASSERT_EQ(BinCount(LUAMAT_OPAQUE), 0u);
	{
		LuaMatRef first = LuaMatHandler::handler.GetRef(MaterialOf(L, "{ uuid = 1, order = 5 }"));
		LuaMatRef second = LuaMatHandler::handler.GetRef(MaterialOf(L, "{ uuid = 2, order = 5 }"));
		ASSERT_TRUE(first.IsActive());
		EXPECT_EQ(first.GetBin(), second.GetBin());
		EXPECT_EQ(first.GetBin()->GetRefCount(), 2);
		EXPECT_EQ(first.GetBin()->uuid, 1) << "the bin keeps the first material's copy";

		// a material sorting before every bin goes first; the others keep their order
		LuaMatRef later = LuaMatHandler::handler.GetRef(MaterialOf(L, "{ order = 9 }"));
		// Each reference needs a name: a temporary would release its bin at the end of the
		// statement. The orders -1, 5 and 9 give the positions expected below.
		LuaMatRef earliest = LuaMatHandler::handler.GetRef(MaterialOf(L, "{ order = -1 }"));
		const auto& bins = LuaMatHandler::handler.GetBins(LUAMAT_OPAQUE);
		ASSERT_EQ(bins.size(), 3u);
		EXPECT_EQ(bins[0], earliest.GetBin());
		EXPECT_EQ(bins[1], first.GetBin());
		EXPECT_EQ(bins[2], later.GetBin());

		// assigning a reference to its own bin never frees it
		first = second;
		EXPECT_EQ(first.GetBin()->GetRefCount(), 2);
		second.Reset();
		EXPECT_EQ(BinCount(LUAMAT_OPAQUE), 3u) << "one reference still holds it";
		EXPECT_EQ(first.GetBin()->GetRefCount(), 1);
	}
	EXPECT_EQ(BinCount(LUAMAT_OPAQUE), 0u) << "the last references freed every bin";

	CLogCapture log;
	// A default material has type -1, which has no list of bins, so the reference stays empty.
	const LuaMatRef untyped = LuaMatHandler::handler.GetRef(LuaMaterial());
	EXPECT_FALSE(untyped.IsActive());
	EXPECT_NE(log.AllText().find("[LuaMatHandler::GetRef] untyped material -1"), std::string::npos);
}

TEST(LuaMatHandler, LODSlotsHoldReferencesAndClampTheLastLOD)
{
	CTestLuaState L;
	LuaObjectMaterial om;
	om.SetLODCount(0);
	// The last LOD is the count minus one in unsigned arithmetic, and 0 - 1 wraps to the largest
	// 32-bit value.
	EXPECT_EQ(om.GetLastLOD(), 4294967295u);
	om.SetLastLOD(5);
	EXPECT_EQ(om.GetLastLOD(), 5u) << "without LODs the index stands";
	om.SetLODCount(3);
	om.SetLastLOD(10);
	EXPECT_EQ(om.GetLastLOD(), 2u);

	// Slots 0 and 1 share the bin of order 1, and slot 2 alone holds the one of order 2. Shrinking
	// to one slot releases slots 1 and 2: the first bin falls from two references to one, the
	// second from one to none and is freed.
	om.GetMaterial(1)->materialRef = LuaMatHandler::handler.GetRef(MaterialOf(L, "{ order = 1 }"));
	om.GetMaterial(2)->materialRef = LuaMatHandler::handler.GetRef(MaterialOf(L, "{ order = 2 }"));
	om.GetMaterial(0)->materialRef = om.GetMaterial(1)->materialRef;
	EXPECT_EQ(BinCount(LUAMAT_OPAQUE), 2u);
	om.SetLODCount(1);
	ASSERT_EQ(BinCount(LUAMAT_OPAQUE), 1u) << "the bin only LOD 3 used went with it";
	EXPECT_EQ(om.GetMaterial(0)->materialRef.GetBin()->GetRefCount(), 1);
	om.SetLODCount(0);
	EXPECT_EQ(BinCount(LUAMAT_OPAQUE), 0u);
}

TEST(LuaMatHandler, ObjectListsArePerKindAndClearedPerType)
{
	CTestLuaState L;
	LuaMatRef ref = LuaMatHandler::handler.GetRef(MaterialOf(L, "{}"));
	// The lists hold plain pointers, and these made-up addresses must not be followed.
	const auto* unit = reinterpret_cast<const CSolidObject*>(0x1000);
	const auto* feature = reinterpret_cast<const CSolidObject*>(0x2000);
	ref.AddUnit(unit);
	ref.AddFeature(feature);
	// An empty reference has no bin to add to and must ignore the call.
	LuaMatRef().AddUnit(unit);
	const LuaMatBin* bin = ref.GetBin();
	EXPECT_EQ(bin->GetObjects(LUAOBJ_UNIT), (std::vector<const CSolidObject*>{unit}));
	EXPECT_EQ(bin->GetObjects(LUAOBJ_FEATURE), (std::vector<const CSolidObject*>{feature}));
	EXPECT_TRUE(bin->GetObjects(7).empty());
	// Material type 9 does not exist and ALPHA is not the type of this bin, so both calls must
	// leave the opaque unit list alone.
	LuaMatHandler::handler.ClearBins(LUAOBJ_UNIT, 9);
	LuaMatHandler::handler.ClearBins(LUAOBJ_UNIT, LUAMAT_ALPHA);
	EXPECT_EQ(bin->GetObjects(LUAOBJ_UNIT).size(), 1u) << "other material types are left alone";
	LuaMatHandler::handler.ClearBins(LUAOBJ_UNIT, LUAMAT_OPAQUE);
	EXPECT_TRUE(bin->GetObjects(LUAOBJ_UNIT).empty());
	EXPECT_EQ(bin->GetObjects(LUAOBJ_FEATURE).size(), 1u);
	LuaMatHandler::handler.ClearBins(LUAOBJ_FEATURE);
	EXPECT_TRUE(bin->GetObjects(LUAOBJ_FEATURE).empty());
}

namespace {
// The two recording functions have no object to write to, so they share this list. A trailing " d"
// marks the deferred pass.
std::vector<std::string> callbacks;
void RecordSetup(unsigned type, bool deferred)
{
	callbacks.push_back("setup " + std::to_string(type) + (deferred ? " d" : ""));
}
void RecordReset(unsigned type, bool deferred)
{
	callbacks.push_back("reset " + std::to_string(type) + (deferred ? " d" : ""));
}

class LuaMaterialExecute : public ::testing::Test {
protected:
	void SetUp() override
	{
		GL_STUB(rec, CallList);
		GL_STUB(rec, UseProgram);
		GL_STUB(rec, ActiveTexture);
		GL_STUB(rec, BindTexture);
		GL_STUB(rec, Enable);
		GL_STUB(rec, Disable);
		GL_STUB(rec, PushMatrix);
		GL_STUB(rec, PopMatrix);
		GL_STUB(rec, LoadIdentity);
		GL_STUB(rec, CullFace);
		GL_STUB(rec, Uniform1i);
		GL_STUB(rec, Uniform3fv);
		GL_STUB(rec, Uniform1fv);
		GL_STUB(rec, Uniform4fv);
		GL_STUB(rec, UniformMatrix4fv);
		GL_STUB(rec, GetUniformLocation, 12);
		GL_STUB(rec, GetProgramiv);
		GL_STUB(rec, GetActiveUniform);
		for (int t = 0; t < 3; ++t) {
			LuaMatHandler::handler.shaderSetupFuncs[static_cast<std::size_t>(t)] = RecordSetup;
			LuaMatHandler::handler.shaderResetFuncs[static_cast<std::size_t>(t)] = RecordReset;
		}
		callbacks.clear();
	}
	void TearDown() override
	{
		// The handler outlives the fixture, so the callbacks are taken out again before another
		// test switches materials.
		LuaMatHandler::handler.shaderSetupFuncs = {};
		LuaMatHandler::handler.shaderResetFuncs = {};
	}
	CTestLuaState L;
	CGLRecorder rec;
};
} // namespace

TEST_F(LuaMaterialExecute, SwitchesOnlyTheStateThatDiffers)
{
	const LuaMaterial three = MaterialOf(L, "{ texunits = { [0] = 'a', [1] = 'b', [2] = 'c' } }");
	const LuaMaterial seven = MaterialOf(L, "{ texunit7 = 'abcdefg', usecamera = false, culling = 1029 }");
	ASSERT_EQ(three.texCount, 3);
	ASSERT_EQ(seven.texCount, 8);
	// Execute makes its own material current; the argument is the one that was active before, and
	// false selects the standard pass.
	seven.Execute(three, false);
	// units 0 to 2 lose their textures and 7 gets one; the others compare equal
	const auto active = rec.Texts("glActiveTexture");
	// The higher texCount is 8, so units 0 to 7 matter; 3 to 6 are empty in both materials and
	// cause no call. 0x84c0 is GL_TEXTURE0, and the last call makes unit 0 active again.
	EXPECT_EQ(active,
	          (std::vector<std::string>{"glActiveTexture(0x84c0)", "glActiveTexture(0x84c1)", "glActiveTexture(0x84c2)",
	                                    "glActiveTexture(0x84c7)", "glActiveTexture(0x84c0)"}));
	// Leaving the camera pushes a matrix and loads the identity. The matching pop belongs to the
	// switch back, so each must come exactly once or the matrix stack would drift.
	EXPECT_EQ(rec.Count("glPushMatrix"), 1u);
	EXPECT_EQ(rec.Count("glLoadIdentity"), 1u);
	EXPECT_EQ(rec.Texts("glCullFace"), (std::vector<std::string>{"glCullFace(0x405)"}));
	rec.Clear();

	// between two materials without the camera nothing moves; back to the camera pops
	seven.Execute(seven, false);
	EXPECT_EQ(rec.Count("glPushMatrix") + rec.Count("glPopMatrix"), 0u);
	rec.Clear();
	// In the calls expected below, 0xde1 is GL_TEXTURE_2D and 0xb44 is GL_CULL_FACE.
	three.Execute(seven, false);
	EXPECT_EQ(rec.Count("glPopMatrix"), 1u);
	// unit 7's texture is let go and the now empty unit turns texturing off, then culling goes off
	EXPECT_EQ(rec.Texts("glDisable"),
	          (std::vector<std::string>{"glDisable(0xde1)", "glDisable(0xde1)", "glDisable(0xb44)"}));
}

TEST_F(LuaMaterialExecute, ShaderSwitchesCallCallbacksOnlyWhenTheTypeChanges)
{
	const LuaMaterial engineA = MaterialOf(L, "{ deferred_shader = '3do', prelist = 4 }");
	// Its post list is called only when the next material takes over, so list 6 shows up during
	// the Execute of lua5.
	const LuaMaterial engineB = MaterialOf(L, "{ deferred_shader = '3do', order = 1, postlist = 6 }");
	const LuaMaterial lua5 = MaterialOf(L, "{ deferred_shader = 5 }");
	const LuaMaterial lua6 = MaterialOf(L, "{ deferred_shader = 6 }");
	// Building the materials has already called GL; only the switches below are to be compared.
	rec.Clear();

	// Each call takes over from the one before, so the argument must be the material last
	// executed. The walk is default, 3do, 3do, program 5, program 6, default.
	engineA.Execute(LuaMaterial::defMat, true);
	engineB.Execute(engineA, true);
	lua5.Execute(engineB, true);
	lua6.Execute(lua5, true);
	LuaMaterial::defMat.Execute(lua6, true);
	// Setup runs on entering engineA, and reset when lua5 replaces engineB. The Lua programs
	// trigger no callback of their own.
	EXPECT_EQ(callbacks, (std::vector<std::string>{"setup 0 d", "reset 0 d"}))
	    << "two materials of one engine type keep the state set up";
	EXPECT_EQ(rec.Texts("glUseProgram"),
	          (std::vector<std::string>{"glUseProgram(0x5)", "glUseProgram(0x6)", "glUseProgram(0x0)"}));
	// the previous material's post list, then this one's pre list
	EXPECT_EQ(rec.Texts("glCallList"), (std::vector<std::string>{"glCallList(0x4)", "glCallList(0x6)"}));
}

TEST_F(LuaMaterialExecute, PerObjectUniformsLookUpOnceAndWarnOnceWhenAbsent)
{
	LuaMatRef ref = LuaMatHandler::handler.GetRef(MaterialOf(L, "{ shader = 5 }"));
	LuaMatBin* bin = ref.GetBin();
	rec.Clear();
	LuaMatUniforms::ObjectUniforms slots;
	std::strcpy(slots[0].name, "glow");
	slots[0].type = GL_FLOAT_VEC3;
	slots[0].count = 2;
	// -2 means not looked up yet: the first use asks GL and stores the answer. -1 means known to
	// be absent, and such a slot is passed over without a lookup or a uniform call.
	slots[0].loc = -2;
	std::strcpy(slots[1].name, "gone");
	slots[1].type = GL_FLOAT;
	slots[1].count = 1;
	slots[1].loc = -1;
	bin->uniforms[0].objectUniforms[LUAOBJ_UNIT][42] = slots;

	// The first call looks glow up and the second reuses location 12, so one lookup serves two
	// uniform calls. Id 43 and the deferred pass have no slots and add nothing.
	bin->ExecuteInstanceUniforms(42, LUAOBJ_UNIT, false);
	bin->ExecuteInstanceUniforms(42, LUAOBJ_UNIT, false);
	bin->ExecuteInstanceUniforms(43, LUAOBJ_UNIT, false);
	bin->ExecuteInstanceUniforms(42, LUAOBJ_UNIT, true);
	EXPECT_EQ(rec.Count("glGetUniformLocation"), 1u);
	EXPECT_EQ(rec.Texts("glUniform3fv"),
	          (std::vector<std::string>{"glUniform3fv(12, 2, ptr)", "glUniform3fv(12, 2, ptr)"}));
	EXPECT_EQ(rec.Count("glUniform1fv"), 0u);

	CLogCapture log;
	GL_STUB(rec, GetUniformLocation, -1);
	// The local slots still hold -2 for glow, since the lookup above wrote to the bin's copy. The
	// lookup therefore happens again, and now it fails.
	bin->uniforms[1].objectUniforms[LUAOBJ_FEATURE][7] = slots;
	bin->ExecuteInstanceUniforms(7, LUAOBJ_FEATURE, true);
	bin->ExecuteInstanceUniforms(7, LUAOBJ_FEATURE, true);
	// The failed lookup stores -1, which silences the second call; gone starts at -1 and gives no
	// warning. The uuid is -1 because the table sets none.
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Warning: [LuaMaterial::ExecuteInstanceUniforms(objId=7 objType=1)][uuid=-1] uniform "
	                           "\"glow\" not present in deferred shader for material LUAMAT_OPAQUE"}));
}

TEST(LuaMatUniforms, ClearingAUniformMovesTheLastOneIntoItsPlace)
{
	LuaMatUniforms u;
	LuaMatUniforms::ObjectUniforms slots;
	for (int i = 0; i < 3; ++i) {
		std::snprintf(slots[static_cast<std::size_t>(i)].name, 32, "u%d", i);
		slots[static_cast<std::size_t>(i)].loc = -2;
	}
	u.objectUniforms[LUAOBJ_UNIT][5] = slots;
	EXPECT_FALSE(u.ClearObjectUniform(6, LUAOBJ_UNIT, "u0"));
	EXPECT_FALSE(u.ClearObjectUniform(5, LUAOBJ_FEATURE, "u0"));
	EXPECT_FALSE(u.ClearObjectUniform(5, LUAOBJ_UNIT, "U0")) << "names compare exactly";
	// The used slots stay packed at the front: from u0, u1, u2, removing u0 moves u2 into slot 0
	// and leaves u2, u1 and a free slot.
	EXPECT_TRUE(u.ClearObjectUniform(5, LUAOBJ_UNIT, "u0"));
	const auto& left = u.objectUniforms[LUAOBJ_UNIT][5];
	EXPECT_STREQ(left[0].name, "u2");
	EXPECT_STREQ(left[1].name, "u1");
	// -3 marks a free slot, as opposed to the -2 and -1 of a slot that holds a uniform.
	EXPECT_EQ(left[2].loc, -3);
	EXPECT_TRUE(u.ClearObjectUniform(5, LUAOBJ_UNIT, "u1"));
	EXPECT_TRUE(u.ClearObjectUniform(5, LUAOBJ_UNIT, "u2"));
	EXPECT_EQ(u.objectUniforms[LUAOBJ_UNIT].count(5), 1u) << "the entry stays, empty";
}
