// The drawer of Lua-material objects over the unit test world and the unit
// drawer family: the LOD each unit gets from its distance, its queueing out of
// the engine's own bins, the bins walked team by team with the GL recorded, the
// deferred pass skipping materials without a deferred shader, and the material
// stage leaving the drawer's implementation stack as it found it.
#include "LuaUnsynced/LuaObjectDrawer.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "LuaUnsynced/LuaMaterial.h"
#include "Rendering/Common/ModelDrawerLuaStage.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/RenderingTestEnv.h"
#include "Rendering/Units/UnitDrawerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
/// A camera at the origin looking along +z whose LOD factor is 1: distances are plain z.
bool TestCameraView(float3* pos, float3* forward, float* lodFactor)
{
	*pos = float3(0.0f, 0.0f, 0.0f);
	*forward = float3(0.0f, 0.0f, 1.0f);
	*lodFactor = 1.0f;
	return true;
}

/// Takes over the bins whose material has an id, as a Lua DrawMaterial call-in may.
class CMaterialTaker : public CEventClient {
public:
	// Registration lasts exactly as long as the object, so a test takes part in the call-in just
	// by holding a local instance.
	CMaterialTaker() : CEventClient("[MaterialTaker]", 1, false) { eventHandler.AddClient(this); }
	~CMaterialTaker() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "DrawMaterial"; }
	bool DrawMaterial(const LuaMaterial* material) override
	{
		uuids.push_back(material->uuid);
		// Returning true claims the bin as drawn, and the drawer then leaves out its units.
		return true;
	}
	std::vector<int> uuids;
};

// Runs the Lua object drawer with GL calls recorded instead of executed. The tests mostly take one
// glMultMatrixf as one drawn unit, so the recorder has to be cleared, or the earlier count allowed
// for, before a second draw is judged.
class LuaObjectDrawerTest : public UnitDrawerTest {
protected:
	void SetUp() override
	{
		UnitDrawerTest::SetUp();
		// The camera hooks are installed process-wide, so the previous ones are kept for TearDown.
		savedCamera = InstalledHooks<SLuaMatCameraHooks>();
		InstallHooks(SLuaMatCameraHooks{&TestCameraView});
		LuaObjectDrawer::Init();
		// the world drawer's order: the Lua object drawer first, its stage to the model drawers
		Data().luaStage = LuaObjectDrawer::Stage();
		CUnitDrawer::SelectImplementation(true, true, true);
		// The factor is computed from the camera hook, so this has to follow InstallHooks. With
		// the hook's factor of 1 and scales of 1, the LOD lengths in the tests compare directly
		// with z.
		LuaObjectDrawer::SetDrawPassGlobalLODFactor(LUAOBJ_UNIT);
	}
	void TearDown() override
	{
		LuaObjectDrawer::Kill();
		InstallHooks(savedCamera);
		// Done before the base class tears down the world, and not left to the member's
		// destructor, which would run later still.
		refs.clear();
		UnitDrawerTest::TearDown();
	}

	/// The unit gets `lods` LODs and `mat` (a new material of `order` and shader type) at every one.
	LuaMatRef GiveMaterial(CUnit* u, unsigned lods, int order, LuaMatShader::Type shader = LuaMatShader::LUASHADER_3DO,
	                       LuaMatType type = LUAMAT_OPAQUE)
	{
		LuaMaterial mat(type);
		// The order is part of what tells materials apart: calls with equal settings end up
		// sharing one material and one bin, while a different order gives a separate bin.
		mat.order = order;
		mat.shaders[0].type = shader;
		// Slot 1 is the deferred shader. Leaving it empty keeps these materials out of the
		// deferred pass.
		mat.shaders[1].type = LuaMatShader::LUASHADER_NONE;
		LuaMatRef ref = LuaMatHandler::handler.GetRef(mat);
		// the test model has no pieces, which SetObjectLOD asks for
		u->localModel.luaMaterialData.SetLODCount(lods);
		// Every LOD gets the same reference, so whichever one the distance picks has a material
		// and the unit is queued.
		for (unsigned lod = 0; lod < lods; ++lod)
			u->GetLuaMaterialData()->GetMaterial(type).GetMaterial(lod)->materialRef = ref;
		refs.push_back(ref);
		return ref;
	}

	// Lists the GL entry points that drawing in these tests goes through. Drawing code that starts
	// to call another one needs a stub for it here as well.
	void StubDrawingGL()
	{
		GL_STUB(rec, PushAttrib);
		GL_STUB(rec, PopAttrib);
		GL_STUB(rec, PolygonMode);
		GL_STUB(rec, CullFace);
		GL_STUB(rec, Enable);
		GL_STUB(rec, Disable);
		GL_STUB(rec, AlphaFunc);
		GL_STUB(rec, BlendFunc);
		GL_STUB(rec, ActiveTexture);
		GL_STUB(rec, BindTexture);
		GL_STUB(rec, PushMatrix);
		GL_STUB(rec, PopMatrix);
		GL_STUB(rec, MultMatrixf);
		GL_STUB(rec, UseProgram);
		GL_STUB(rec, CallList);
		GL_STUB(rec, Uniform4fv);
	}

	CGLRecorder rec;
	SLuaMatCameraHooks savedCamera;
	std::vector<LuaMatRef> refs;
};
} // namespace

TEST_F(LuaObjectDrawerTest, TheLODFollowsTheDistanceAlongTheView)
{
	CUnit* u = Spawn("tank", 300.0f, 300.0f, 0);
	ASSERT_NE(u, nullptr);
	GiveMaterial(u, 3, 0);
	LuaObjectMaterialData* data = u->GetLuaMaterialData();
	// LOD 0 needs no length, as it is what remains when no other is reached. At z = 500 the 800 of
	// LOD 2 is not reached but the 400 of LOD 1 is, so LOD 1 is picked.
	data->SetLODLength(1, 400.0f);
	data->SetLODLength(2, 800.0f);
	struct SCase {
		float z;
		unsigned lastLOD;
		unsigned lod;
		const char* why;
	};
	const SCase cases[] = {
	    {100.0f, 2, 0, "nearer than every length"},
	    {500.0f, 2, 1, "past LOD 2's length"},
	    {900.0f, 2, 2, "past every length"},
	    {-900.0f, 2, 0, "behind the camera counts as distance 0"},
	    {900.0f, 1, 1, "the material's last LOD caps the walk"},
	    {900.0f, 0, 0, "a last LOD of 0 always uses LOD 0"},
	};
	for (const SCase& c : cases) {
		// The position is written directly, without moving the unit through the simulation,
		// because the pick reads only the distance along the camera's view.
		u->pos = float3(0.0f, 0.0f, c.z);
		data->GetMaterial(LUAMAT_OPAQUE).SetLastLOD(c.lastLOD);
		EXPECT_TRUE(LuaObjectDrawer::AddOpaqueMaterialObject(u, LUAOBJ_UNIT)) << c.why;
		EXPECT_EQ(data->GetCurrentLOD(), c.lod) << c.why;
	}
	data->GetMaterial(LUAMAT_OPAQUE).SetLastLOD(2);
	// Shows that the higher LOD takes precedence: at distance 10 the 400 of LOD 1 is not reached,
	// yet LOD 2 is picked because its length does not compare as greater than the distance.
	data->SetLODLength(2, std::numeric_limits<float>::quiet_NaN());
	u->pos = float3(0.0f, 0.0f, 10.0f);
	LuaObjectDrawer::AddOpaqueMaterialObject(u, LUAOBJ_UNIT);
	EXPECT_EQ(data->GetCurrentLOD(), 2u) << "a length that is not a number counts as passed";
	// The calls above queued the unit and no pass has drawn it, so the bin has to be emptied by
	// hand.
	LuaMatHandler::handler.ClearBins(LUAOBJ_UNIT);

	// without a material at the picked LOD the engine draws the unit itself
	data->GetMaterial(LUAMAT_OPAQUE).GetMaterial(2)->materialRef.Reset();
	// The length of LOD 2 is still not a number, so LOD 2 is picked again and now has no material.
	// LODs 0 and 1 still have theirs, but the drawer does not fall back to them.
	EXPECT_FALSE(LuaObjectDrawer::AddOpaqueMaterialObject(u, LUAOBJ_UNIT));
	EXPECT_FALSE(LuaObjectDrawer::AddShadowMaterialObject(u, LUAOBJ_UNIT)) << "no shadow material";
}

TEST_F(LuaObjectDrawerTest, LODScalesReadAsReciprocalsWithNonPositiveAsOne)
{
	struct SCase {
		const char* setting;
		float scale;
	};
	// A setting of 2 gives 1/2 and one of 4 gives 1/4. Text that is not a number ends up at 1,
	// just like zero and negative values, so the reciprocal never divides by zero.
	const SCase cases[] = {{"2", 0.5f}, {"0", 1.0f}, {"-1", 1.0f}, {"abc", 1.0f}, {"4", 0.25f}};
	// A configuration is created only if none is installed yet, and the optional keeps it alive to
	// the end of the test.
	std::optional<ScopedConfig> config;
	if (configHandler == nullptr)
		config.emplace();
	for (const SCase& c : cases) {
		configHandler->SetString("LODScale", c.setting);
		configHandler->SetString("LODScaleShadow", c.setting);
		LuaObjectDrawer::ReadLODScales(LUAOBJ_FEATURE);
		EXPECT_FLOAT_EQ(LuaObjectDrawer::LODScale[LUAOBJ_FEATURE], c.scale) << c.setting;
		EXPECT_FLOAT_EQ(LuaObjectDrawer::LODScaleShadow[LUAOBJ_FEATURE], c.scale) << c.setting;
	}
	LuaObjectDrawer::LODScale[LUAOBJ_FEATURE] = 0.25f;
	// While shadows are drawn both scales apply. The shadow scale is still 0.25 from the last case
	// and the camera's factor is 1, so the result is 0.25 * 0.25 = 0.0625.
	shadowHandler.drawingShadows = true;
	LuaObjectDrawer::SetDrawPassGlobalLODFactor(LUAOBJ_FEATURE);
	shadowHandler.drawingShadows = false;
	EXPECT_FLOAT_EQ(LuaObjectMaterialData::GLOBAL_LOD_FACTORS[LUAOBJ_FEATURE], 0.25f * 0.25f);
	// The scales are static and would otherwise carry over into later tests.
	LuaObjectDrawer::LODScale[LUAOBJ_FEATURE] = LuaObjectDrawer::LODScaleShadow[LUAOBJ_FEATURE] = 1.0f;
}

TEST_F(LuaObjectDrawerTest, TheOpaquePassDrawsQueuedUnitsTeamByTeamInTheMaterialStage)
{
	// The spawn order puts a unit of team 0 between two of team 2, so drawing in queue order would
	// set team 2's colour twice and fail the check on the teams.
	CUnit* a = Spawn("tank", 300.0f, 300.0f, 2);
	CUnit* b = Spawn("tank", 340.0f, 300.0f, 0);
	CUnit* c = Spawn("tank", 380.0f, 300.0f, 2);
	CUnit* plain = Spawn("tank", 420.0f, 300.0f, 1);
	ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr && plain != nullptr);
	const LuaMatRef ref = GiveMaterial(a, 1, 0);
	GiveMaterial(b, 1, 0);
	GiveMaterial(c, 1, 0);
	ASSERT_EQ(LuaMatHandler::handler.GetBins(LUAMAT_OPAQUE).size(), 1u) << "one material, one bin";
	// Sorts the units: the three with a material go to the Lua bin, and the plain one stays in the
	// engine's own.
	Update({0, true});
	StubDrawingGL();

	CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false);
	// the plain unit in the engine's bin, then team 0 before both of team 2, whose colour is set once
	EXPECT_EQ(state.teams, (std::vector<int>{1, 0, 2}));
	// One matrix for the plain unit and one for each of the three with a material.
	EXPECT_EQ(rec.Count("glMultMatrixf"), 4u);
	EXPECT_TRUE(ref.GetBin()->GetObjects(LUAOBJ_UNIT).empty()) << "the bins are emptied after drawing";
	EXPECT_TRUE(CUnitDrawer::implStack.empty());

	// the bins' attribute bracket and the opaque alpha test
	const auto attribs = rec.Texts("glPushAttrib");
	// The whole opaque pass also records the engine's own calls, so the expected text is searched
	// for among them instead of being compared with the full list.
	EXPECT_NE(std::find(attribs.begin(), attribs.end(), "glPushAttrib(0x43000)"), attribs.end());
	const auto alpha = rec.Texts("glAlphaFunc");
	EXPECT_NE(std::find(alpha.begin(), alpha.end(), "glAlphaFunc(0x204, 0.5)"), alpha.end());
	EXPECT_EQ(rec.Count("glPushAttrib"), rec.Count("glPopAttrib"));

	// a unit whose LOD loses its material between queueing and drawing is skipped
	rec.Clear();
	ASSERT_TRUE(LuaObjectDrawer::AddOpaqueMaterialObject(b, LUAOBJ_UNIT));
	b->GetLuaMaterialData()->GetMaterial(LUAMAT_OPAQUE).GetMaterial(0)->materialRef.Reset();
	// Calls the Lua object drawer alone instead of the whole pass; the plain unit would otherwise
	// add a matrix of its own to a count that has to be 0.
	LuaObjectDrawer::DrawOpaqueMaterialObjects(LUAOBJ_UNIT, false);
	EXPECT_EQ(rec.Count("glMultMatrixf"), 0u);
}

TEST_F(LuaObjectDrawerTest, BinsOfTheAlphaPassBlendAndDeferredPassesSkipMaterialsWithoutADeferredShader)
{
	CUnit* a = Spawn("tank", 300.0f, 300.0f, 0);
	ASSERT_NE(a, nullptr);
	GiveMaterial(a, 1, 0, LuaMatShader::LUASHADER_GL, LUAMAT_ALPHA);
	// The second call sets the LOD count to the 1 it already is, which leaves the alpha material
	// from the first call in place. The unit then has a material for both passes.
	GiveMaterial(a, 1, 0, LuaMatShader::LUASHADER_GL, LUAMAT_OPAQUE);
	StubDrawingGL();

	ASSERT_TRUE(LuaObjectDrawer::AddAlphaMaterialObject(a, LUAOBJ_UNIT));
	LuaObjectDrawer::DrawAlphaMaterialObjects(LUAOBJ_UNIT, false);
	EXPECT_EQ(rec.Texts("glAlphaFunc"), (std::vector<std::string>{"glAlphaFunc(0x204, 0.1)"}));
	EXPECT_EQ(rec.Texts("glBlendFunc"), (std::vector<std::string>{"glBlendFunc(0x302, 0x303)"}));
	EXPECT_EQ(rec.Count("glMultMatrixf"), 1u);
	rec.Clear();

	ASSERT_TRUE(LuaObjectDrawer::AddOpaqueMaterialObject(a, LUAOBJ_UNIT));
	LuaObjectDrawer::DrawOpaqueMaterialObjects(LUAOBJ_UNIT, true);
	EXPECT_EQ(rec.Count("glMultMatrixf"), 0u) << "no deferred shader: no part in the deferred pass";
	EXPECT_TRUE(LuaMatHandler::handler.GetBins(LUAMAT_OPAQUE)[0]->GetObjects(LUAOBJ_UNIT).empty());
	// The deferred pass emptied the bin without drawing from it, so the unit has to be queued
	// again before the forward pass can show it.
	ASSERT_TRUE(LuaObjectDrawer::AddOpaqueMaterialObject(a, LUAOBJ_UNIT));
	LuaObjectDrawer::DrawOpaqueMaterialObjects(LUAOBJ_UNIT, false);
	EXPECT_EQ(rec.Count("glMultMatrixf"), 1u) << "the forward pass draws it";
}

TEST_F(LuaObjectDrawerTest, BinsWithAMaterialIdAreOfferedToTheDrawMaterialCallIn)
{
	CUnit* a = Spawn("tank", 300.0f, 300.0f, 0);
	CUnit* b = Spawn("tank", 340.0f, 300.0f, 0);
	ASSERT_TRUE(a != nullptr && b != nullptr);
	GiveMaterial(a, 1, 0);
	// Order 1 against order 0 keeps the two materials in separate bins. With equal orders both
	// units would share one bin, and the id set next would apply to both.
	const LuaMatRef withId = GiveMaterial(b, 1, 1);
	withId.GetBin()->uuid = 12;
	StubDrawingGL();
	const CMaterialTaker taker;
	ASSERT_TRUE(LuaObjectDrawer::AddOpaqueMaterialObject(a, LUAOBJ_UNIT));
	ASSERT_TRUE(LuaObjectDrawer::AddOpaqueMaterialObject(b, LUAOBJ_UNIT));
	LuaObjectDrawer::DrawOpaqueMaterialObjects(LUAOBJ_UNIT, false);
	EXPECT_EQ(taker.uuids, (std::vector<int>{12})) << "only the bin with an id is offered";
	EXPECT_EQ(rec.Count("glMultMatrixf"), 1u) << "the call-in drew the other bin's unit";
	EXPECT_TRUE(withId.GetBin()->GetObjects(LUAOBJ_UNIT).empty()) << "a taken bin is emptied too";
}

TEST_F(LuaObjectDrawerTest, TheStagePopsTheImplementationWhenTheMaterialDrawingThrows)
{
	// A reference to the stage the drawer really uses, so replacing its function takes effect at
	// once. The copy below puts it back after the throw.
	SModelDrawerLuaStage& stage = Data().luaStage;
	const SModelDrawerLuaStage saved = stage;
	stage.drawOpaqueMaterialObjects = [](int, bool) { throw std::runtime_error("material"); };
	StubDrawingGL();
	// Given a known value first, so that the check after the throw can tell whether it was left
	// changed. The stage switches the implementation while it draws, and that switch has to be
	// undone even when an exception leaves it.
	CUnitDrawer::mtModelDrawer = true;
	EXPECT_THROW(CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false), std::runtime_error);
	stage = saved;
	EXPECT_TRUE(CUnitDrawer::implStack.empty());
	EXPECT_TRUE(CUnitDrawer::mtModelDrawer);
	EXPECT_EQ(CUnitDrawer::GetDrawer(), CUnitDrawer::modelDrawers[0].get());
}

TEST_F(LuaObjectDrawerTest, ASingleUnitDrawsWithItsOpaqueMaterialOutsideTheBins)
{
	CUnit* a = Spawn("tank", 300.0f, 300.0f, 1);
	CUnit* plain = Spawn("tank", 340.0f, 300.0f, 1);
	ASSERT_TRUE(a != nullptr && plain != nullptr);
	GiveMaterial(a, 2, 0, LuaMatShader::LUASHADER_GL);
	a->GetLuaMaterialData()->GetMaterial(LUAMAT_OPAQUE).GetMaterial(1)->preList = 17;
	// The LOD is set by hand because drawing a single unit uses the current one and does not work
	// it out from the distance. Only index 1 has list 17, which is 0x11, so the recorded call
	// proves which LOD was used.
	a->GetLuaMaterialData()->SetCurrentLOD(1);
	StubDrawingGL();
	// False means that nothing was drawn and the caller has to draw the unit in the engine's way.
	EXPECT_FALSE(LuaObjectDrawer::DrawSingleObject(plain, LUAOBJ_UNIT));
	EXPECT_TRUE(LuaObjectDrawer::DrawSingleObject(a, LUAOBJ_UNIT));
	EXPECT_EQ(rec.Count("glMultMatrixf"), 1u);
	EXPECT_EQ(rec.Texts("glCallList"), (std::vector<std::string>{"glCallList(0x11)"})) << "LOD 2's pre list";
	EXPECT_TRUE(LuaObjectDrawer::DrawSingleObjectNoTrans(a, LUAOBJ_UNIT));
	EXPECT_EQ(rec.Count("glMultMatrixf"), 1u) << "the caller set the matrix";
}
