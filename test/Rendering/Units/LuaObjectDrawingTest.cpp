// The `gl` functions that draw engine objects, over the unit test world with the
// GL recorded: which units an environment may draw, the LOD a draw picks, the
// draw check and argument errors, and what stays balanced when a function drawn
// at a unit raises.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaUnsynced/LuaMaterial.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaObjectDrawer.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Units/UnitDrawerFixture.h"
#include "System/Log/LogCapture.h"
#include "lib/lua/LuaTestUtil.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// Runs snippets of Lua against a state whose gl table holds the object drawing functions, and
// reads the effect from the recorded GL calls. Two units are ready as Lua globals: one in sight of
// ally team 0 and one out of it. Tests change the environment between snippets through Ctx().
class LuaObjectDrawingTest : public UnitDrawerTest {
protected:
	void SetUp() override
	{
		UnitDrawerTest::SetUp();
		// after the world's set-up, which starts the memory pools afresh
		ctxHolder = std::make_unique<luaContextData>(false, false);
		// The context data is also the allocator's user pointer, so it has to exist before the
		// state and outlive it.
		L = lua_newstate(tarnel_lua_alloc, ctxHolder.get());
		LuaLibs::OpenUnsynced(L);
		lua_newtable(L);
		ASSERT_NE(LuaOpenGL::objectDrawEntries, nullptr) << "the functions are installed with the materials";
		// The entries are added to the table on top of the stack, so the new table has to be there
		// first. lua_setglobal then pops it and names it gl.
		LuaOpenGL::objectDrawEntries(L);
		lua_setglobal(L, "gl");
		Ctx().drawingEnabled = true;
		Ctx().readAllyTeam = 0;

		seen = Spawn("tank", 300.0f, 300.0f, 0);
		hidden = Spawn("tank", 340.0f, 300.0f, 2);
		ASSERT_TRUE(seen != nullptr && hidden != nullptr);
		SetLos(seen, 0, CUnit::LOS_INLOS);
		SetLos(hidden, 0, 0);
		SetGlobal("seen", seen->id);
		SetGlobal("hidden", hidden->id);
		Update({0, false});
		CUnitDrawer::SelectImplementation(true, true, true);
		LuaObjectDrawer::Init();
		Data().luaStage = LuaObjectDrawer::Stage();

		GL_STUB(rec, PushAttrib);
		GL_STUB(rec, PopAttrib);
		GL_STUB(rec, PushMatrix);
		GL_STUB(rec, PopMatrix);
		GL_STUB(rec, MultMatrixf);
		GL_STUB(rec, Translatef);
		GL_STUB(rec, DepthMask);
		GL_STUB(rec, Enable);
		GL_STUB(rec, Disable);
		GL_STUB(rec, PolygonMode);
		GL_STUB(rec, CullFace);
		GL_STUB(rec, AlphaFunc);
		GL_STUB(rec, ActiveTexture);
		GL_STUB(rec, BindTexture);
		GL_STUB(rec, UseProgram);
		GL_STUB(rec, CallList);
	}
	void TearDown() override
	{
		// Closing the state frees its memory through the allocator, which still needs the context
		// data. That is why the holder is reset only afterwards.
		lua_close(L);
		ctxHolder.reset();
		LuaObjectDrawer::Kill();
		UnitDrawerTest::TearDown();
	}
	void SetGlobal(const char* name, int value)
	{
		lua_pushnumber(L, static_cast<lua_Number>(value));
		lua_setglobal(L, name);
	}
	std::string Eval(const std::string& code) { return EvalLua(L, code); }

	std::unique_ptr<luaContextData> ctxHolder;
	luaContextData& Ctx() { return *ctxHolder; }
	lua_State* L = nullptr;
	CGLRecorder rec;
	CUnit* seen = nullptr;
	CUnit* hidden = nullptr;
};
} // namespace

TEST_F(LuaObjectDrawingTest, OnlyUnitsTheReadAllyTeamSeesAreDrawn)
{
	struct SCase {
		int readAllyTeam;
		const char* unit;
		bool drawn;
	};
	// The read ally team decides alone: -1 sees nothing, not even the unit in sight of team 0, and
	// -2 sees everything. The id 99999 belongs to no unit and is passed over without an error.
	const SCase cases[] = {
	    {0, "seen", true}, {0, "hidden", false}, {-1, "seen", false}, {-2, "hidden", true}, {0, "99999", false},
	};
	for (const SCase& c : cases) {
		Ctx().readAllyTeam = c.readAllyTeam;
		rec.Clear();
		// The returned 1 shows that the snippet ran to its end, so a unit that may not be drawn is
		// skipped quietly and raises no error. Whether it was drawn shows only in the recorded
		// attribute push.
		EXPECT_EQ(Eval(std::string("gl.UnitRaw(") + c.unit + ", true) return 1"), "1");
		EXPECT_EQ(rec.Count("glPushAttrib") == 1, c.drawn) << c.unit << " for ally team " << c.readAllyTeam;
		EXPECT_EQ(rec.Count("glPushAttrib"), rec.Count("glPopAttrib"));
	}
}

TEST_F(LuaObjectDrawingTest, TheDrawCheckAndTheIdComeFirst)
{
	EXPECT_NE(Eval("gl.Unit('a')").find("Bad unitID parameter in UnitCommon()\n"), std::string::npos);
	Ctx().drawingEnabled = false;
	EXPECT_NE(Eval("gl.Unit(seen)").find("UnitCommon(): OpenGL calls can only be used in Draw() call-ins"),
	          std::string::npos);
	// the piece needs no draw call-in; piece 0 and one past the model are nothing
	EXPECT_EQ(Eval("gl.UnitPiece(seen, 0) gl.UnitPiece(seen, 2) return 1"), "1");
	Ctx().drawingEnabled = true;
	EXPECT_NE(Eval("gl.UnitTextures(seen)").find("bad argument #2"), std::string::npos)
	    << "an existing unit needs the boolean";
	// The boolean is missing here too, yet no error is raised: the unit is looked up before the
	// second argument is checked.
	EXPECT_EQ(Eval("gl.UnitTextures(99999) return 1"), "1") << "a free slot returns first";
}

TEST_F(LuaObjectDrawingTest, ANumberPicksTheLODAndANegativeOneDrawsWithoutTheMaterial)
{
	LuaObjectMaterialData& data = seen->localModel.luaMaterialData;
	data.SetLODCount(3);
	LuaMaterial mat(LUAMAT_OPAQUE);
	mat.shaders[0].type = LuaMatShader::LUASHADER_GL;
	mat.shaders[0].glID = 9;
	const LuaMatRef ref = LuaMatHandler::handler.GetRef(mat);
	// Only the last LOD gets a material and a list, so the program and list recorded below can
	// come from no other LOD.
	data.GetMaterial(LUAMAT_OPAQUE).GetMaterial(2)->materialRef = ref;
	data.GetMaterial(LUAMAT_OPAQUE).GetMaterial(2)->preList = 0x33;

	Eval("gl.Unit(seen, false, 7)");
	EXPECT_EQ(data.GetCurrentLOD(), 2u) << "7 is past the last of 3 LODs";
	EXPECT_EQ(rec.Texts("glUseProgram"), (std::vector<std::string>{"glUseProgram(0x9)", "glUseProgram(0x0)"}));
	EXPECT_EQ(rec.Texts("glCallList"), (std::vector<std::string>{"glCallList(0x33)"}));
	rec.Clear();

	// A negative number hides the LODs for the length of the draw, so the unit is drawn as if it
	// had no material. The count has to be restored afterwards, or the unit would lose its
	// material for good.
	Eval("gl.Unit(seen, false, -1)");
	EXPECT_EQ(rec.Count("glUseProgram"), 0u) << "drawn in the engine's own state";
	EXPECT_EQ(data.GetLODCount(), 3u) << "the hidden LOD count is back";
	data.SetLODCount(0);
}

TEST_F(LuaObjectDrawingTest, AFunctionAtAUnitGetsItsArgumentsAndItsErrorLeavesTheMatrixBalanced)
{
	// The arguments after the function are passed on to it, so a + b is 1 + 2 = 3.
	EXPECT_EQ(Eval("local got gl.DrawFuncAtUnit(seen, true, function(a, b) got = a + b end, 1, 2) return got"), "3");
	EXPECT_EQ(rec.Texts("glTranslatef").size(), 1u);
	rec.Clear();

	CLogCapture log;
	// The error has to be caught inside the draw function first, so that it can pop the matrix and
	// log the failure, and is then raised again for the calling snippet. The 2 in the logged text
	// is Lua's status for a runtime error.
	const std::string result = Eval("gl.DrawFuncAtUnit(seen, false, function() error('boom') end)");
	EXPECT_NE(result.find("boom"), std::string::npos) << result;
	EXPECT_EQ(rec.Count("glPushMatrix"), 1u);
	EXPECT_EQ(rec.Count("glPopMatrix"), 1u) << "popped before the error goes on";
	EXPECT_NE(log.AllText().find("gl.DrawFuncAtUnit: error(2) = "), std::string::npos) << log.AllText();
	EXPECT_NE(Eval("gl.DrawFuncAtUnit(seen, true, 5)").find("Missing function parameter in DrawFuncAtUnit()"),
	          std::string::npos);
	EXPECT_EQ(Eval("gl.DrawFuncAtUnit(hidden, true) return 1"), "1") << "an unseen unit reads no more arguments";
}
