// The object rendering table of the rules environment over the unit test world:
// LOD counts and lengths, materials through tables and MatRef userdata, the
// per-object uniforms kept in the bins, and the Lua-draw switches. A plain Lua
// state holds the table (no GL stores: shader and list numbers name nothing).
#include "LuaUnsynced/LuaObjectRendering.h"

#include "LuaUnsynced/LuaMaterial.h"
#include "LuaSynced/LuaRules.h"
#include "Rendering/Units/UnitDrawerFixture.h"
#include "System/Log/LogCapture.h"
#include "lib/lua/LuaTestUtil.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <string>

namespace {
/// An error result whose message ends with `tail`.
::testing::AssertionResult Raised(const std::string& result, const std::string& tail)
{
	// The size test must come before compare(): with a result shorter than the tail the unsigned
	// subtraction would wrap, and compare() would throw for a start past the end.
	if (result.rfind("error: ", 0) == 0 && result.size() >= tail.size() &&
	    result.compare(result.size() - tail.size(), tail.size(), tail) == 0)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << result;
}

// Gives each test a tank known to Lua as the global "id" and the rendering table as the global
// "UR". Lua globals live as long as L, so a test can set one in one Eval and use it in the next.
class LuaObjectRenderingTest : public UnitDrawerTest {
protected:
	void SetUp() override
	{
		UnitDrawerTest::SetUp();
		// The base library supplies type() and collectgarbage(), which the tests' snippets call.
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
		lua_newtable(L);
		// The entries go into the table on top of the stack, and lua_setglobal then pops that
		// table under its name, so nothing may be left above it in between.
		ASSERT_TRUE(LuaObjectRenderingImpl::PushEntries(L, LUAOBJ_UNIT));
		lua_setglobal(L, "UR");
		unit = Spawn("tank", 300.0f, 300.0f, 0);
		ASSERT_NE(unit, nullptr);
		// LOD counts go to objects whose models have pieces; the test model has none
		unit->localModel.pieces.emplace_back();
		lua_pushnumber(L, static_cast<lua_Number>(unit->id));
		lua_setglobal(L, "id");
	}
	void TearDown() override
	{
		// the environment's MatRefs go with it, before the world's units
		lua_gc(L, LUA_GCCOLLECT, 0);
		UnitDrawerTest::TearDown();
	}
	std::string Eval(const std::string& code) { return EvalLua(L, code); }
	LuaObjectMaterialData& Data() { return unit->localModel.luaMaterialData; }

	CTestLuaState L;
	CUnit* unit = nullptr;
};
} // namespace

TEST_F(LuaObjectRenderingTest, LODCountsClampAndLengthsTakeOneBasedLODs)
{
	// Eval joins several results with tabs, so the expected text holds both values GetLODCount
	// returns. The 5000 asked for is cut to 1024.
	EXPECT_EQ(Eval("UR.SetLODCount(id, 5000) return UR.GetLODCount(id)"), "1024\t0");
	EXPECT_EQ(Data().GetMaterial(LUAMAT_SHADOW).GetLODCount(), 1024u) << "every material type follows";
	EXPECT_EQ(Eval("UR.SetLODCount(id, -3) return UR.GetLODCount(id)"), "0\t0") << "a negative count means none";
	// The last LOD is an unsigned count minus one, so a count of 0 wraps to the largest 32 bit
	// value.
	EXPECT_EQ(Data().GetMaterial(LUAMAT_OPAQUE).GetLastLOD(), 4294967295u);

	Eval("UR.SetLODCount(id, 3)");
	// Lua's LOD n is index n - 1: 2.7 is cut to 2 and lands at index 1. Indices 0 and 2 keep -1,
	// the value of a length nobody set.
	Eval("UR.SetLODLength(id, 0, 5) UR.SetLODLength(id, 4, 5) UR.SetLODLength(id, 2.7, 50)");
	EXPECT_EQ(Data().GetLODLengths(), (std::vector<float>{-1.0f, 50.0f, -1.0f})) << "2.7 is LOD 2; 0 and 4 are none";
	Eval("UR.SetLODDistance(id, 1, 1000)");
	EXPECT_FLOAT_EQ(Data().GetLODLength(0), 1.0786812f);

	EXPECT_EQ(Eval("return UR.GetLODCount(99999)"), "") << "no object: nothing";
	// Lua puts the caller's position in front of the message
	EXPECT_TRUE(Raised(Eval("return UR.GetLODCount('x')"), ": [GetLODCount] objectID (arg #1) not a number\n"));
	// The forward setter reports under the name SetMaterialUniform, so the expected tail differs
	// from the function called.
	EXPECT_TRUE(Raised(Eval("return UR.SetForwardMaterialUniform({}, 'opaque', 1, 'u', 5126, {})"),
	                   ": [SetMaterialUniform] objectID (arg #1) not a number\n"));
	// The message is left open here: rfind() from position 0 only tests that the result starts
	// with "error: ".
	EXPECT_EQ(Eval("return UR.SetLODCount(id)").rfind("error: ", 0), 0u) << "the count is checked first";
}

TEST_F(LuaObjectRenderingTest, MaterialsComeFromTablesOrAreSharedThroughMatRefs)
{
	Eval("UR.SetLODCount(id, 2)");
	// "mat" is a Lua global on purpose: it outlives this Eval and holds the bin's first reference,
	// the 1 counted below.
	EXPECT_EQ(Eval("mat = UR.GetMaterial('opaque', { order = 3 }) return mat.anything, type(mat)"), "nil\tuserdata");
	EXPECT_EQ(Eval("mat.x = 1 return mat.x"), "nil") << "assignments are ignored";
	ASSERT_EQ(LuaMatHandler::handler.GetBins(LUAMAT_OPAQUE).size(), 1u);
	const LuaMatBin* bin = LuaMatHandler::handler.GetBins(LUAMAT_OPAQUE)[0];
	EXPECT_EQ(bin->GetRefCount(), 1);

	Eval("UR.SetMaterial(id, 1, 'opaque', mat)");
	EXPECT_EQ(bin->GetRefCount(), 2) << "the slot shares the MatRef's bin";
	// The uuid does not keep the two materials apart: order 3 with uuid 8 lands in the bin made
	// from order 3 alone. The holders are now mat, slot 1 and slot 2.
	Eval("UR.SetMaterial(id, 2, 'opaque', { order = 3, uuid = 8 })");
	EXPECT_EQ(bin->GetRefCount(), 3) << "an equal table finds the same bin";
	EXPECT_EQ(Data().GetMaterial(LUAMAT_OPAQUE).GetMaterial(1)->materialRef.GetBin(), bin);
	// Clearing slot 2 takes the count from 3 to 2. LOD 3 is index 2 in a material with two LODs,
	// so that call adds no reference.
	Eval("UR.SetMaterial(id, 2, 'opaque', nil) UR.SetMaterial(id, 3, 'opaque', mat)");
	EXPECT_FALSE(Data().GetMaterial(LUAMAT_OPAQUE).GetMaterial(1)->materialRef.IsActive()) << "nil clears the slot";
	EXPECT_EQ(bin->GetRefCount(), 2) << "LOD 3 is past the count: nothing";

	// Dropping the global is not enough, as the reference is given back when the userdata is
	// collected. Slot 1 is then the only holder.
	Eval("mat = nil collectgarbage()");
	EXPECT_EQ(bin->GetRefCount(), 1);
	// Removing the LODs destroys slot 1 and with it the bin, so the bin pointer must not be used
	// from here on.
	Eval("UR.SetLODCount(id, 0)");
	EXPECT_TRUE(LuaMatHandler::handler.GetBins(LUAMAT_OPAQUE).empty()) << "the last reference freed the bin";

	CLogCapture log;
	// An unknown type name is logged but raises no error, and the caller still gets a userdata. A
	// material that is not a table does raise one.
	EXPECT_EQ(Eval("local m = UR.GetMaterial('unknown', {}) return type(m)"), "userdata");
	EXPECT_NE(log.AllText().find("[ParseMaterialType] unknown Lua material type \"unknown\""), std::string::npos);
	EXPECT_TRUE(Raised(Eval("return UR.GetMaterial('opaque', 5)"), ": Incorrect arguments to GetMaterial"));

	// The last LOD is also one-based in Lua: 2 is stored as 1, and 10 is limited to 2, the last
	// index of three LODs.
	Eval("UR.SetLODCount(id, 3) UR.SetMaterialLastLOD(id, 'shadow', 2) UR.SetMaterialLastLOD(id, 'alpha', 10)");
	EXPECT_EQ(Data().GetMaterial(LUAMAT_SHADOW).GetLastLOD(), 1u);
	EXPECT_EQ(Data().GetMaterial(LUAMAT_ALPHA).GetLastLOD(), 2u);
}

TEST_F(LuaObjectRenderingTest, PerObjectUniformsLiveInTheBinPerPass)
{
	Eval("UR.SetLODCount(id, 1) UR.SetMaterial(id, 1, 'opaque', { order = 1 })");
	LuaMatBin* bin = Data().GetMaterial(LUAMAT_OPAQUE).GetMaterial(0)->materialRef.GetBin();
	ASSERT_NE(bin, nullptr);
	// Pass 0 is filled by the forward setters and pass 1 by the deferred ones. The slots are
	// looked up anew at each call, so every check sees the current state.
	const auto slots = [&](int pass) -> const LuaMatUniforms::ObjectUniforms& {
		return bin->uniforms[static_cast<std::size_t>(pass)].objectUniforms[LUAOBJ_UNIT][unit->id];
	};

	// GL_FLOAT_VEC3 (0x8b51) with seven numbers keeps two vectors; the same name twice keeps one slot
	EXPECT_EQ(Eval("return UR.SetForwardMaterialUniform(id, 'opaque', 1, 'glow', 35665, {1,2,3,4,5,6,7})"), "true");
	// Seven numbers make 7 / 3 = 2 whole vectors, and the odd one is dropped.
	EXPECT_EQ(slots(0)[0].count, 2);
	// Setting a known name again replaces type, count and data together, so the vec3 slot becomes
	// a single float.
	EXPECT_EQ(Eval("return UR.SetForwardMaterialUniform(id, 'opaque', 1, 'glow', 5126, {9})"), "true");
	EXPECT_EQ(slots(0)[0].type, 5126u);
	EXPECT_EQ(slots(0)[0].count, 1);
	EXPECT_FLOAT_EQ(slots(0)[0].data.f[0], 9.0f);
	// A loc of -3 marks a slot that holds no uniform. Had the second call taken a new slot, it
	// would show here.
	EXPECT_EQ(slots(0)[1].loc, -3) << "one slot only";
	EXPECT_EQ(Eval("return UR.SetForwardMaterialUniform(id, 'opaque', 1, 'm2', 35674, {1,2,3,4})"), "")
	    << "GL_FLOAT_MAT2 takes nothing";
	EXPECT_EQ(Eval("return UR.SetForwardMaterialUniform(id, 'opaque', 2, 'x', 5126, {1})"), "") << "no such LOD";

	// sixteen names fit, the seventeenth does not
	EXPECT_EQ(
	    Eval("local r for i = 1, 15 do r = UR.SetForwardMaterialUniform(id, 'opaque', 1, 'u' .. i, 5124, {i}) end "
	         "return r, UR.SetForwardMaterialUniform(id, 'opaque', 1, 'u16', 5124, {1})"),
	    "true\tfalse");

	// names are kept cut to 31 characters and found again as kept
	const std::string longName(40, 'n');
	// The second call must cut the 40 characters before it compares. Comparing the full name with
	// the kept 31 would never match and would take a second slot.
	EXPECT_EQ(Eval("UR.SetDeferredMaterialUniform(id, 'opaque', 1, '" + longName +
	               "', 5126, {1}) return "
	               "UR.SetDeferredMaterialUniform(id, 'opaque', 1, '" +
	               longName + "', 5126, {2})"),
	          "true");
	EXPECT_EQ(std::string(slots(1)[0].name), std::string(31, 'n'));
	EXPECT_EQ(slots(1)[1].loc, -3);

	EXPECT_EQ(Eval("return UR.ClearDeferredMaterialUniform(id, 'opaque', 1, 'glow')"), "false")
	    << "the forward uniform is not the deferred pass's";
	EXPECT_EQ(Eval("return UR.ClearForwardMaterialUniform(id, 'opaque', 1, 'glow')"), "true");
	// "$obj" clears what this unit still has in the pass, u1 to u15 here. The second call finds
	// nothing left and answers false.
	EXPECT_EQ(Eval("return UR.ClearForwardMaterialUniform(id, 'opaque', 1, '$obj'), "
	               "UR.ClearForwardMaterialUniform(id, 'opaque', 1, '$obj')"),
	          "true\tfalse");
	// "$all" empties the pass's uniforms of every unit in the bin
	bin->uniforms[1].objectUniforms[LUAOBJ_UNIT][unit->id + 1] = {};
	EXPECT_EQ(Eval("return UR.ClearDeferredMaterialUniform(id, 'opaque', 1, '$all')"), "true");
	EXPECT_TRUE(bin->uniforms[1].objectUniforms[LUAOBJ_UNIT].empty());
}

TEST_F(LuaObjectRenderingTest, LuaDrawSwitchesNeedABooleanAndAnObject)
{
	// The number 1 is not taken as a boolean, and the unknown id is skipped. Neither raises an
	// error, or Eval would give an error text in place of "0".
	EXPECT_EQ(Eval("UR.SetUnitLuaDraw(id, 1) UR.SetUnitLuaDraw(99999, true) return 0"), "0");
	EXPECT_FALSE(CUnitDrawer::GetDrawerData()->GetSwitches(unit).luaDraw);
	Eval("UR.SetUnitLuaDraw(id, true)");
	EXPECT_TRUE(CUnitDrawer::GetDrawerData()->GetSwitches(unit).luaDraw);
	Eval("UR.SetUnitLuaDraw(id, false)");
	EXPECT_FALSE(CUnitDrawer::GetDrawerData()->GetSwitches(unit).luaDraw);
	// No such projectile or feature exists in this world, and the calls must pass over that
	// quietly.
	EXPECT_EQ(Eval("UR.SetProjectileLuaDraw(123, true) UR.SetFeatureLuaDraw(5, true) return 1"), "1");
}

TEST_F(LuaObjectRenderingTest, ClosingTheRulesTakesTheirDrawingFromEveryObject)
{
	Eval("UR.SetLODCount(id, 2) UR.SetMaterial(id, 1, 'opaque', { order = 4 }) UR.SetUnitLuaDraw(id, true)");
	ASSERT_EQ(LuaMatHandler::handler.GetBins(LUAMAT_OPAQUE).size(), 1u);
	ASSERT_NE(CLuaRules::unsyncedClosed, nullptr);
	// Called directly, as no rules environment is loaded here. The hook has to undo the LODs, the
	// switch and the bin references by itself.
	CLuaRules::unsyncedClosed();
	EXPECT_EQ(Data().GetLODCount(), 0u);
	EXPECT_FALSE(CUnitDrawer::GetDrawerData()->GetSwitches(unit).luaDraw);
	EXPECT_TRUE(unit->localModel.GetPiece(0)->GetLODDispLists().empty()) << "the piece lists too";
	// The material came from a table and no MatRef was made, so the unit's slot was the bin's only
	// holder.
	EXPECT_TRUE(LuaMatHandler::handler.GetBins(LUAMAT_OPAQUE).empty()) << "no object holds the bin any more";
}
