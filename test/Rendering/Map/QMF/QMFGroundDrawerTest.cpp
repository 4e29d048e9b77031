/*
 * Exercises the ground drawer on a loaded map: cycling mesh drawers, clamping and scaling detail,
 * selecting a render state, and the GL calls its passes make. The fixture loads a flat map first,
 * because the drawer is built from that map's read map and from the current map renderer. Messages
 * are compared through a log capture that is filtered down to the drawer's notices. GL behaviour
 * is judged from a recorder, which lists the functions hooked with GL_RECORD. Settings and
 * rendering flags are shared between tests, so a test that depends on one sets it itself.
 */
#include "Rendering/Map/QMF/QMFGroundDrawer.h"

#include "Rendering/Map/QMF/Basic/BasicMeshDrawer.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Map/QMF/QMFRenderState.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Log/LogCapture.h"
#include "TerrainTestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {
class QMFGroundDrawerTest : public CTerrainTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		LoadFlatMap(256, 256, 100);
	}
	// Call this after a map is loaded: the cast relies on readMap being a QMF map, and the
	// renderer is fetched through Get() at that moment.
	std::unique_ptr<CQMFGroundDrawer> MakeDrawer()
	{
		return std::make_unique<CQMFGroundDrawer>(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
	}
	// Keeps records that contain "Mesh Render" or "GroundDetail", in log order, so the exact list
	// comparisons below are not upset by unrelated messages. "Switching to Basic Mesh Rendering"
	// passes through the first of the two.
	std::vector<std::string> Notices(const CLogCapture& log) const
	{
		std::vector<std::string> texts;
		for (const SCapturedRecord& r : log.Records())
			if (r.text.find("Mesh Render") != std::string::npos || r.text.find("GroundDetail") != std::string::npos)
				texts.push_back(r.text);
		return texts;
	}
};
} // namespace

TEST_F(QMFGroundDrawerTest, CyclingTheMeshDrawerPassesTheRetiredMode)
{
	// Set before the drawer is made, since its starting mode of 2 is what the cycling below counts
	// from.
	configHandler->Set("ROAM", 1);
	auto drawer = MakeDrawer();
	ASSERT_EQ(drawer->GetDrawerMode(), 2);

	CLogCapture log;
	// -1 asks for the next mode. From 2 it wraps round to 0, which has no renderer of its own any
	// more: a basic drawer is returned and two notices are logged, but the stored mode is still 0.
	IMeshDrawer* first = drawer->SwitchMeshDrawer(-1);
	EXPECT_EQ(drawer->GetDrawerMode(), 0);
	EXPECT_NE(dynamic_cast<CBasicMeshDrawer*>(first), nullptr);
	EXPECT_EQ(Notices(log), (std::vector<std::string>{"Legacy Mesh Renderer is no longer available",
	                                                  "Switching to Basic Mesh Rendering"}));

	// Cleared so that the list holds the second switch alone. Going from 0 to 1 logs one notice,
	// without the line about the retired renderer.
	log.Clear();
	drawer->SwitchMeshDrawer(-1);
	EXPECT_EQ(drawer->GetDrawerMode(), 1);
	EXPECT_EQ(Notices(log), (std::vector<std::string>{"Switching to Basic Mesh Rendering"}));

	log.Clear();
	// Asking for the mode already in use must hand back the same object; a rebuilt drawer would
	// show up as another pointer or as a notice.
	IMeshDrawer* current = drawer->GetMeshDrawer();
	EXPECT_EQ(drawer->SwitchMeshDrawer(1), current) << "the current mode keeps its drawer";
	EXPECT_TRUE(Notices(log).empty());
}

TEST_F(QMFGroundDrawerTest, DetailIsClampedToTheLimitsOfTheCurrentDrawer)
{
	auto drawer = MakeDrawer();
	// The cases share one drawer and run in order. Mode 2 accepts 4 to 200 and mode 1 accepts 0 to
	// 7, so the same kind of request is stored differently depending on the mode: 1000 becomes
	// 200, 9 becomes 7.
	const struct {
		int mode;
		int wanted;
		int stored;
		const char* logged;
		const char* why;
	} cases[] = {
	    {2, 1000, 200, "GroundDetail set to 200", "ROAM's upper limit"},
	    {2, 1, 4, "GroundDetail set to 4", "ROAM's lower limit"},
	    {1, -5, 0, "GroundDetail[Bias] set to 0", "the basic drawer's detail is a bias"},
	    {1, 9, 7, "GroundDetail[Bias] set to 7", "at most seven levels"},
	    {5, 1000, 200, "GroundDetail set to 200", "a mode past the last is ROAM, limits included"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		drawer->SwitchMeshDrawer(c.mode);
		// Created after the switch, so that the "Switching to ..." notice stays out of the exact
		// comparison at the end of the loop.
		CLogCapture log;
		drawer->SetDetail(c.wanted);
		EXPECT_EQ(drawer->GetGroundDetail(), c.stored);
		// saved as stored, though a read clamps to the setting's own minimum
		EXPECT_NE(config->FileText().find("GroundDetail = " + std::to_string(c.stored) + "\n"), std::string::npos)
		    << config->FileText();
		EXPECT_EQ(Notices(log), (std::vector<std::string>{c.logged}));
	}
	EXPECT_EQ(drawer->GetDrawerMode(), 2) << "mode 5 is stored as ROAM";
}

TEST_F(QMFGroundDrawerTest, MirroredPassesScaleTheDetailTowardsZero)
{
	auto drawer = MakeDrawer();
	drawer->SwitchMeshDrawer(2);
	drawer->SetDetail(60);
	// With a detail of 60, a scale of 0.5 gives 30, and 0.99 gives 59.4, stored as 59. The last
	// three rows show that the reflection scale leaves the normal, shadow and deferred passes at
	// 60.
	const struct {
		float scale;
		DrawPass::e pass;
		int detail;
	} cases[] = {
	    {0.5f, DrawPass::WaterReflection, 30}, {0.99f, DrawPass::WaterReflection, 59}, {0.99f, DrawPass::Normal, 60},
	    {0.99f, DrawPass::Shadow, 60},         {0.25f, DrawPass::TerrainDeferred, 60},
	};
	for (const auto& c : cases) {
		drawer->LODScaleReflection = c.scale;
		EXPECT_EQ(drawer->GetGroundDetail(c.pass), c.detail) << c.scale << " pass " << c.pass;
	}
	// Water refraction and terrain reflection have scales of their own: 60 * 0.5 = 30 and 60 * 0.1
	// = 6. The reflection scale is still 0.25 from the last case, so reading the wrong field would
	// give 15.
	drawer->LODScaleRefraction = 0.5f;
	drawer->LODScaleTerrainReflection = 0.1f;
	EXPECT_EQ(drawer->GetGroundDetail(DrawPass::WaterRefraction), 30);
	EXPECT_EQ(drawer->GetGroundDetail(DrawPass::TerrainReflection), 6);
}

TEST_F(QMFGroundDrawerTest, VoidWaterSparesOnlyTheReflectionFromTheAlphaTest)
{
	auto drawer = MakeDrawer();
	// The map rendering settings are global, so the whole object is copied here and written back
	// at the end.
	const CMapRendering saved = *mapRenderingInst;
	const DrawPass::e passes[] = {DrawPass::Normal,
	                              DrawPass::Shadow,
	                              DrawPass::WaterReflection,
	                              DrawPass::WaterRefraction,
	                              DrawPass::TerrainReflection,
	                              DrawPass::TerrainDeferred};
	for (const bool voidGround : {false, true}) {
		mapRenderingInst->voidWater = true;
		mapRenderingInst->voidGround = voidGround;
		for (const DrawPass::e pass : passes) {
			// With void water alone, the water reflection is the one pass without the alpha test.
			// Void ground brings it back for that pass too.
			const bool expected = voidGround || pass != DrawPass::WaterReflection;
			EXPECT_EQ(drawer->PassUsesAlphaTest(pass), expected) << "pass " << pass << " voidGround " << voidGround;
		}
	}
	mapRenderingInst->voidWater = false;
	mapRenderingInst->voidGround = false;
	EXPECT_FALSE(drawer->PassUsesAlphaTest(DrawPass::Normal));
	*mapRenderingInst = saved;
}

TEST_F(QMFGroundDrawerTest, EngineProgramsBuildAndAreSelected)
{
	auto drawer = MakeDrawer();
	IQMFRenderState* selected = drawer->SelectRenderState(DrawPass::Normal);
	EXPECT_EQ(selected, drawer->GetRenderState(CQMFGroundDrawer::RENDER_STATE_SSP));
	EXPECT_FALSE(drawer->HaveLuaRenderState());

	auto* glsl = static_cast<QMFRenderStateGLSL*>(selected);
	for (int s = 0; s < QMFRenderStateGLSL::STAGE_COUNT; ++s) {
		// An assertion rather than an expectation, because the next lines dereference the shader.
		ASSERT_NE(glsl->GetShader(QMFRenderStateGLSL::ShaderStage(s)), nullptr);
		EXPECT_TRUE(glsl->GetShader(QMFRenderStateGLSL::ShaderStage(s))->IsValid())
		    << QMFRenderStateGLSL::StageNames[s] << ": "
		    << glsl->GetShader(QMFRenderStateGLSL::ShaderStage(s))->GetLog();
	}
	// Selecting for the normal pass is enough to make the advanced forward shader current; no
	// SetCurrentShader call is needed first.
	EXPECT_EQ(glsl->GetCurrentShader(), glsl->GetShader(QMFRenderStateGLSL::STAGE_FORWARD_ADV));
	EXPECT_TRUE(glsl->CanDrawDeferred(drawer.get()));
}

TEST_F(QMFGroundDrawerTest, WithoutAnyProgramTheNoOpStateDrawsNoSurface)
{
	auto drawer = MakeDrawer();
	// Killed before the selection, so that the choice has to fall through to the no-op state,
	// which refuses both forward and deferred drawing.
	drawer->GetRenderState(CQMFGroundDrawer::RENDER_STATE_SSP)->Kill();
	IQMFRenderState* selected = drawer->SelectRenderState(DrawPass::Normal);
	EXPECT_EQ(selected, drawer->GetRenderState(CQMFGroundDrawer::RENDER_STATE_NOP));
	EXPECT_FALSE(selected->CanDrawForward(drawer.get()));
	EXPECT_FALSE(selected->CanDrawDeferred(drawer.get()));
}

TEST_F(QMFGroundDrawerTest, DestructionRemembersWhetherROAMWasInUse)
{
	const struct {
		int mode;
		const char* stored;
	} cases[] = {{2, "1"}, {1, "0"}, {0, "0"}};
	for (const auto& c : cases) {
		// A new drawer per case, because the setting is written by the destructor. A drawer may
		// start in the mode that the previous case left behind, hence the explicit switch.
		auto drawer = MakeDrawer();
		drawer->SwitchMeshDrawer(c.mode);
		// Destroyed by hand: at the end of the loop body it would be too late for the check below.
		drawer.reset();
		EXPECT_EQ(configHandler->GetString("ROAM"), c.stored) << "mode " << c.mode;
	}
}

namespace {
/// The texture units that got a non-zero and a zero 2D binding, from a recorded call list.
struct SUnitBinds {
	std::set<int> bound;
	std::set<int> unbound;
};
// Follows the active unit through the list, starting at unit 0 as GL does. Arguments are recorded
// as hex text, so "0x84c5" minus GL_TEXTURE0 (0x84c0) is unit 5. A unit bound to a texture and
// later to 0 ends up in both sets.
SUnitBinds UnitBinds(const std::vector<SGLCall>& calls)
{
	SUnitBinds out;
	int unit = 0;
	for (const SGLCall& c : calls) {
		if (c.name == "glActiveTexture")
			unit = int(std::stoul(c.args[0], nullptr, 16)) - GL_TEXTURE0;
		else if (c.name == "glBindTexture")
			(c.args[1] == "0x0" ? out.unbound : out.bound).insert(unit);
	}
	return out;
}
} // namespace

TEST_F(QMFGroundDrawerTest, PassesBindTheirUnitsAndReleaseExactlyThose)
{
	auto drawer = MakeDrawer();
	drawer->SwitchMeshDrawer(1);
	// splat normals 1 and 3 only
	CMapRenderer::Get()->SetLuaTexture({CMapRenderer::Get()->GetTexture(1, 0), 9, 0, {1, 1}});
	// Slot 2 of kind 9 is splat normal 3. The map's own detail texture serves as the id, so no
	// further texture has to be made.
	CMapRenderer::Get()->SetLuaTexture({CMapRenderer::Get()->GetTexture(1, 0), 9, 2, {1, 1}});

	const struct {
		bool adv;
		std::set<int> units;
		const char* why;
	} cases[] = {
	    {true, {1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}, "advanced: the map units and splat normals 1 and 3"},
	    {false, {1, 2, 3, 14}, "standard: height map, detail, shading and info"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Set before the state and its shader are chosen, since the set of units depends on it.
		drawer->advShading = c.adv;
		IQMFRenderState* state = drawer->SelectRenderState(DrawPass::Normal);
		state->SetCurrentShader(drawer.get(), DrawPass::Normal);
		// Recording starts after the shader is set, so the list holds the calls of Enable and,
		// after the Clear, those of Disable.
		CGLRecorder rec;
		GL_RECORD(rec, ActiveTexture);
		GL_RECORD(rec, BindTexture);
		state->Enable(drawer.get(), DrawPass::Normal);
		const SUnitBinds enabled = UnitBinds(rec.Calls());
		rec.Clear();
		// a rebuild in between must not change what is released
		drawer->advShading = !c.adv;
		state->Disable(drawer.get(), DrawPass::Normal);
		drawer->advShading = c.adv;
		const SUnitBinds disabled = UnitBinds(rec.Calls());
		// Units that Enable bound to 0 are added, so that the comparison covers all the units it
		// touched, whether or not the map has a texture for them.
		std::set<int> boundUnits = enabled.bound;
		// the ones that the map leaves empty are bound to 0 and count as released by Enable already
		for (const int u : enabled.unbound)
			boundUnits.insert(u);
		EXPECT_EQ(boundUnits, c.units);
		EXPECT_EQ(disabled.unbound, c.units);
		EXPECT_TRUE(disabled.bound.empty());
	}
}

TEST_F(QMFGroundDrawerTest, TheReflectionPassLeavesTheGeometryBufferAndBorderAlone)
{
	CGlobalRendering::InitStatic();
	auto drawer = MakeDrawer();
	drawer->SwitchMeshDrawer(1);
	// Edges and the deferred pass are both switched on, so whatever is skipped below is skipped
	// because of the pass and not because of a setting.
	drawer->drawMapEdges = true;
	drawer->drawDeferredPass = true;
	const uint32_t borderProgram =
	    CShaderHandler::GetInstance()->GetProgramObject("[QMFGroundDrawer]", "Border")->GetObjID();

	const struct {
		DrawPass::e pass;
		bool border;
	} cases[] = {{DrawPass::WaterReflection, false}, {DrawPass::Normal, true}};
	for (const auto& c : cases) {
		CGLRecorder rec;
		GL_RECORD(rec, BindFramebuffer);
		GL_RECORD(rec, BindFramebufferEXT);
		GL_RECORD(rec, UseProgram);
		drawer->Draw(c.pass);
		bool usedBorder = false;
		for (const SGLCall& call : rec.CallsOf("glUseProgram"))
			usedBorder |= std::stoul(call.args[0], nullptr, 16) == borderProgram;
		EXPECT_EQ(usedBorder, c.border) << "pass " << c.pass;
		const size_t fboBinds = rec.Count("glBindFramebuffer") + rec.Count("glBindFramebufferEXT");
		// Reads both ways: the reflection must bind no framebuffer through either entry point, and
		// the normal pass must bind at least one.
		EXPECT_EQ(fboBinds == 0, c.pass == DrawPass::WaterReflection) << "pass " << c.pass;
	}
	// The drawer goes before KillStatic, so its destructor still runs with the rendering globals
	// in place.
	drawer.reset();
	CGlobalRendering::KillStatic();
}
