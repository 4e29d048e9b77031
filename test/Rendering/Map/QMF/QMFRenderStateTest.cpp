/*
 * Checks how the ground drawer picks a render state and what each state accepts. The first two
 * cases run without the fixture and look at the factory's choice, the no-op state and the fixed
 * definition text. The others load a map on a real context, build a drawer on it, and read back
 * uniforms, the stage chosen for a draw pass, and whether a Lua program counts as present.
 */
#include "Rendering/Map/QMF/QMFRenderState.h"

#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Shaders/Shader.h"
#include "TerrainTestEnv.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <memory>

TEST(QMFRenderState, TheNoOpFlagWinsAndNoOpDrawsNothing)
{
	const struct {
		bool lua;
		bool noop;
		bool isNoop;
	} cases[] = {{true, true, true}, {false, true, true}, {true, false, false}, {false, false, false}};
	for (const auto& c : cases) {
		std::unique_ptr<IQMFRenderState> state(IQMFRenderState::GetInstance(c.lua, c.noop, nullptr));
		EXPECT_EQ(dynamic_cast<QMFRenderStateNOOP*>(state.get()) != nullptr, c.isNoop) << c.lua << c.noop;
	}
	QMFRenderStateNOOP noop;
	for (int pass = DrawPass::Normal; pass <= DrawPass::TerrainDeferred; ++pass)
		EXPECT_TRUE(noop.HasValidShader(DrawPass::e(pass)));
	// Reporting a valid shader for a pass is no promise to draw: the same state refuses both the
	// forward and the deferred path.
	EXPECT_FALSE(noop.CanDrawForward(nullptr));
	EXPECT_FALSE(noop.CanDrawDeferred(nullptr));
	EXPECT_FALSE(noop.Init(nullptr));
}

TEST(QMFRenderState, DefinitionsAreTheTwoFixedLines)
{
	EXPECT_EQ(QMFRenderStateGLSL::GetDefinitions(),
	          "#define QMF_TEXSQUARE_SIZE 1024.000000\n#define QMF_INTENSITY_MULT 0.823486\n");
}

namespace {
class QMFRenderStateGLTest : public CTerrainTest {
protected:
	void SetUp() override { ASSERT_TRUE(context->ok); }

	/// What the program was last given, also for a uniform its stage compiled away.
	static std::array<float, 2> Uniform2f(const Shader::IProgramObject* po, const char* name)
	{
		// A name not found yields a negative pair, which cannot equal the positive fractions
		// expected below.
		for (const auto& [hash, state] : po->GetUniformStates())
			if (std::string(state.GetName()) == name)
				return {state.GetFltValues()[0], state.GetFltValues()[1]};
		return {-1.0f, -1.0f};
	}
};
} // namespace

TEST_F(QMFRenderStateGLTest, MapSizeUniformsFollowTheMapDimensions)
{
	LoadFlatMap(1024, 768);
	CQMFGroundDrawer drawer(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
	auto* glsl = static_cast<QMFRenderStateGLSL*>(drawer.GetRenderState(CQMFGroundDrawer::RENDER_STATE_SSP));
	for (int s = 0; s < QMFRenderStateGLSL::STAGE_COUNT; ++s) {
		const Shader::IProgramObject* po = glsl->GetShader(QMFRenderStateGLSL::ShaderStage(s));
		SCOPED_TRACE(QMFRenderStateGLSL::StageNames[s]);
		ASSERT_TRUE(po->IsValid()) << po->GetLog();
		// A square is 8 world units, so 1024 * 8 = 8192 and 768 * 8 = 6144. The info scale is 1 /
		// 8192 both ways, as if 768 were raised to the next power of two, 1024.
		EXPECT_EQ(Uniform2f(po, "specularTexGen"), (std::array<float, 2>{1.0f / 8192.0f, 1.0f / 6144.0f}));
		EXPECT_EQ(Uniform2f(po, "infoTexGen"), (std::array<float, 2>{1.0f / 8192.0f, 1.0f / 8192.0f}));
	}
}

TEST_F(QMFRenderStateGLTest, WithoutAdvancedShadingTheStandardProgramDrawsForward)
{
	configHandler->Set("AdvMapShading", false);
	LoadFlatMap(128, 128);
	CQMFGroundDrawer drawer(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
	auto* glsl = static_cast<QMFRenderStateGLSL*>(drawer.GetRenderState(CQMFGroundDrawer::RENDER_STATE_SSP));
	for (const DrawPass::e pass : {DrawPass::Normal, DrawPass::WaterReflection, DrawPass::Shadow}) {
		glsl->SetCurrentShader(&drawer, pass);
		EXPECT_EQ(glsl->GetCurrentShader(), glsl->GetShader(QMFRenderStateGLSL::STAGE_FORWARD_STD)) << pass;
	}
	// Selecting a stage and being allowed to draw are separate: this pass still gets the advanced
	// stage, and CanDrawDeferred is what says no.
	glsl->SetCurrentShader(&drawer, DrawPass::TerrainDeferred);
	EXPECT_EQ(glsl->GetCurrentShader(), glsl->GetShader(QMFRenderStateGLSL::STAGE_DEFERRED_ADV));
	EXPECT_FALSE(glsl->CanDrawDeferred(&drawer));
}

TEST_F(QMFRenderStateGLTest, TheLuaStateNeedsLiveLuaPrograms)
{
	LoadFlatMap(128, 128);
	CQMFGroundDrawer drawer(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
	IQMFRenderState* lua = drawer.GetRenderState(CQMFGroundDrawer::RENDER_STATE_LUA);
	EXPECT_FALSE(lua->HasValidShader(DrawPass::Normal)) << "no Lua program yet";
	EXPECT_EQ(drawer.SelectRenderState(DrawPass::Normal), drawer.GetRenderState(CQMFGroundDrawer::RENDER_STATE_SSP));

	// An empty program, never linked, is enough here: the check asks for a live name, not a linked
	// program.
	const GLuint program = glCreateProgram();
	LuaMapShaderData data;
	data.shaderIDs[0] = program;
	drawer.SetLuaShader(&data);
	EXPECT_TRUE(lua->HasValidShader(DrawPass::Normal));
	EXPECT_FALSE(lua->HasValidShader(DrawPass::TerrainDeferred)) << "no deferred program was given";
	EXPECT_EQ(drawer.SelectRenderState(DrawPass::Normal), lua);
	EXPECT_TRUE(drawer.HaveLuaRenderState());

	glDeleteProgram(program);
	// data still holds the old non-zero name, so comparing with zero alone would not catch this.
	drawer.SetLuaShader(&data);
	EXPECT_FALSE(lua->HasValidShader(DrawPass::Normal)) << "a deleted name is no program";
}
