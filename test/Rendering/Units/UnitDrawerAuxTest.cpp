// What the legacy path draws outside the render bins: the AIs' temporary units
// (their lifetime, their footprint outline) and the viewer's building ghosts in
// the translucent pass, which full-view spectators never see; single definitions
// and the cursor's planned buildings.
#include "Rendering/GLRecorder.h"
#include "Rendering/Units/UnitDrawerFixture.h"
#include "LuaHosting/EventHandler.h"
#include "System/creg/Serializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The alpha flag also asks for the border, so a translucent unit from here is an outlined one too.
// The timeout is an absolute frame number, not a duration.
CUnitDrawerData::TempDrawUnit TempUnit(int defId, int timeout, bool alpha)
{
	CUnitDrawerData::TempDrawUnit t;
	t.unitDefId = defId;
	t.team = 1;
	t.timeout = timeout;
	t.pos = float3(300, 10, 300);
	t.drawAlpha = alpha;
	t.drawBorder = alpha;
	return t;
}

// The lists are split by model type. Summing them all keeps the tests independent of the type the
// tank's model has.
std::size_t Count(const PerModelType<CUnitDrawerData::TempDrawUnit>& lists)
{
	std::size_t n = 0;
	for (const auto& list : lists)
		n += list.size();
	return n;
}
} // namespace

TEST_F(UnitDrawerTest, TemporaryUnitsLastUntilTheirTimeoutFrame)
{
	const int tank = Def("tank")->id;
	gs->frameNum = 20;
	Data().AddTempDrawUnit(TempUnit(tank, 20, false));
	Data().AddTempDrawUnit(TempUnit(tank, 21, false));
	Data().AddTempDrawUnit(TempUnit(tank, 25, true));
	EXPECT_EQ(Count(Data().savedData.tempOpaqueUnits), 2u);
	EXPECT_EQ(Count(Data().savedData.tempAlphaUnits), 1u);
	// A unit goes once the frame reaches its timeout: at frame 20 the one with 20 is dropped and
	// the one with 21 stays.
	Update({0, false});
	EXPECT_EQ(Count(Data().savedData.tempOpaqueUnits), 1u) << "a lifetime of 0 ends at the first update";
	// The frame jumps past 21, so expiry must not depend on an update at the exact frame.
	gs->frameNum = 24;
	Update({0, false});
	EXPECT_EQ(Count(Data().savedData.tempOpaqueUnits), 0u);
	EXPECT_EQ(Count(Data().savedData.tempAlphaUnits), 1u);
	gs->frameNum = 25;
	Update({0, false});
	EXPECT_EQ(Count(Data().savedData.tempAlphaUnits), 0u) << "gone at the stored frame itself";
}

TEST_F(UnitDrawerTest, ATranslucentTemporaryUnitOutlinesItsFootprint)
{
	CUnitDrawerData::TempDrawUnit t = TempUnit(Def("tank")->id, 100, true);
	const std::vector<VA_TYPE_C> border = CUnitDrawerGLSL::MakeTempUnitBorder(t, 0.7f);
	// Four corners plus the first one again, which closes the outline when it is drawn as a strip.
	ASSERT_EQ(border.size(), 5u);
	EXPECT_EQ(border.front().pos, border.back().pos) << "the loop closes";
	for (const VA_TYPE_C& v : border) {
		EXPECT_FLOAT_EQ(v.pos.y, border[0].pos.y);
		EXPECT_EQ(int(v.color.r), 51);
		EXPECT_EQ(int(v.color.g), 255);
		EXPECT_EQ(int(v.color.b), 51);
		// The alpha of 0.7 gives 0.7 * 255 = 178.5, which is cut to 178, not rounded up.
		EXPECT_EQ(int(v.color.a), 178);
	}
	EXPECT_GT(border[0].pos.y, GroundHeight) << "one unit above the build position";
	EXPECT_LT(border[0].pos.y, GroundHeight + 1.5f);
	// These two fix the winding: the first edge runs towards smaller x, the second towards smaller
	// z.
	EXPECT_GT(border[0].pos.x, border[1].pos.x);
	EXPECT_GT(border[1].pos.z, border[2].pos.z);
}

TEST_F(UnitDrawerTest, GhostsShowInTheTranslucentPassExceptToAFullView)
{
	CUnitDrawer::SelectImplementation(true, true, true);
	CGLRecorder rec;
	GL_STUB(rec, PushAttrib);
	GL_STUB(rec, PopAttrib);
	GL_STUB(rec, Enable);
	GL_STUB(rec, Disable);
	GL_STUB(rec, AlphaFunc);
	GL_STUB(rec, ActiveTexture);
	GL_STUB(rec, BindTexture);
	GL_STUB(rec, PushMatrix);
	GL_STUB(rec, PopMatrix);
	GL_STUB(rec, MultMatrixf);
	GL_STUB(rec, Translatef);
	GL_STUB(rec, Rotatef);
	GL_STUB(rec, Color4f);
	GL_STUB(rec, BlendFunc);
	GL_STUB(rec, DepthMask);
	GL_STUB(rec, PolygonMode);
	GL_STUB(rec, CullFace);
	GL_STUB(rec, Color4fv);
	setup.ghostedBuildings = true;
	CUnit* seen = Spawn("post", 300, 300, 2);
	// an unrelated unit keeps the model type's bin in the pass
	ASSERT_NE(Spawn("tank", 200, 200, 0), nullptr);
	seen->leavesGhost = true;
	// The unit has to be marked as a ghost leaver and as seen before when UnitLeftLos is called,
	// so both are set first.
	SetLos(seen, 0, CUnit::LOS_PREVLOS);
	Data().UnitLeftLos(seen, 0);
	Update({0, false});
	// The recorded teams are emptied right before each pass, so the count covers that pass alone.
	state.teams.clear();
	CUnitDrawer::GetDrawer()->DrawAlphaPass(false, false);
	EXPECT_EQ(std::count(state.teams.begin(), state.teams.end(), 2), 1) << "the live ghost, in its team's colour";

	state.teams.clear();
	// The second field switches the update to a full view. The ghost's data is not touched, so
	// only the view can make it disappear.
	Update({0, true});
	CUnitDrawer::GetDrawer()->DrawAlphaPass(false, false);
	EXPECT_EQ(std::count(state.teams.begin(), state.teams.end(), 2), 0);
}

TEST_F(UnitDrawerTest, AnAIsTemporaryUnitSurvivesASaveUntilItsStoredFrame)
{
	gs->frameNum = 10;
	// the drawer hears the AIs' requests on the bus while it exists
	eventHandler.AITempDrawUnitAdded(Def("tank")->id, 1, 0, 30, float3(300, 10, 300), 0.5f, false, false);
	ASSERT_EQ(Count(Data().savedData.tempOpaqueUnits), 1u);

	std::ostringstream out;
	creg::COutputStreamSerializer().SavePackage(&out, &Data().savedData, &CUnitDrawerData::SavedData::creg_class);
	// The list is emptied before loading, so the unit counted afterwards can only come from the
	// stream.
	Data().savedData.tempOpaqueUnits = {};
	std::istringstream in(out.str());
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	creg::CInputStreamSerializer().LoadPackage(&in, root, rootClass, &CUnitDrawerData::SavedData::creg_class);
	auto* loaded = static_cast<CUnitDrawerData::SavedData*>(root);
	ASSERT_NE(loaded, nullptr);
	// The loaded object is a separate instance that the test owns. Its list is copied out before
	// the instance is destroyed, and since root is an untyped pointer, only its creg class can
	// delete it.
	Data().savedData.tempOpaqueUnits = loaded->tempOpaqueUnits;
	rootClass->DeleteInstance(root);
	ASSERT_EQ(Count(Data().savedData.tempOpaqueUnits), 1u);
	for (auto& list : Data().savedData.tempOpaqueUnits)
		for (CUnitDrawerData::TempDrawUnit& t : list) {
			EXPECT_EQ(t.timeout, 30);
			EXPECT_FLOAT_EQ(t.rotation, 0.5f);
			EXPECT_EQ(t.GetUnitDef(), Def("tank")) << "the definition comes back from its id";
		}
	gs->frameNum = 29;
	Update({0, false});
	EXPECT_EQ(Count(Data().savedData.tempOpaqueUnits), 1u);
	gs->frameNum = 30;
	Update({0, false});
	EXPECT_EQ(Count(Data().savedData.tempOpaqueUnits), 0u);
}

namespace {
// The fake is a plain function without access to the test's locals, so the mode it reports is kept
// at namespace scope.
GLint matrixMode = GL_MODELVIEW;
void FakeGetIntegerv(GLenum name, GLint* out)
{
	*out = (name == GL_MATRIX_MODE) ? matrixMode : 0;
}
} // namespace

TEST_F(UnitDrawerTest, ADefinitionIsDrawnOnlyUnderTheModelViewMatrixAndBuildIconsOnlyForBuilds)
{
	CUnitDrawer::SelectImplementation(true, true, true);
	CGLRecorder rec;
	GL_FAKE(rec, GetIntegerv, &FakeGetIntegerv);
	GL_STUB(rec, PushAttrib);
	GL_STUB(rec, PopAttrib);
	GL_STUB(rec, Enable);
	GL_STUB(rec, Disable);
	GL_STUB(rec, AlphaFunc);
	GL_STUB(rec, PolygonMode);
	GL_STUB(rec, CullFace);
	GL_STUB(rec, BlendFunc);
	GL_STUB(rec, DepthMask);
	GL_STUB(rec, MatrixMode);
	GL_STUB(rec, PushMatrix);
	GL_STUB(rec, PopMatrix);
	GL_STUB(rec, LoadIdentity);
	GL_STUB(rec, Translatef);
	GL_STUB(rec, Rotatef);
	GL_STUB(rec, Color4f);
	GL_STUB(rec, ActiveTexture);
	GL_STUB(rec, BindTexture);
	const UnitDef* post = Def("post");
	// The drawer asks GL for the current matrix mode, so changing the fake's answer is enough to
	// make it refuse.
	matrixMode = GL_PROJECTION;
	CUnitDrawer::GetDrawer()->DrawIndividualDefAlpha(post, 2, false, false);
	EXPECT_TRUE(state.teams.empty()) << "another matrix is current: nothing drawn";
	matrixMode = GL_MODELVIEW;
	CUnitDrawer::GetDrawer()->DrawIndividualDefAlpha(post, 2, false, true);
	EXPECT_EQ(state.teams, std::vector<int>{2});
	EXPECT_EQ(rec.Count("glPopMatrix"), 2u) << "the saved projection and model-view come back";

	state.teams.clear();
	// The recorder still holds the calls of the drawing above and has to be emptied, or the check
	// for no calls would fail.
	rec.Clear();
	CUnitDrawer::GetDrawer()->DrawBuildIcons({});
	EXPECT_TRUE(rec.Calls().empty()) << "no icons, no state";
	// A build command is the negative definition id, so 5 is some other command and -9999 a build
	// with no definition behind it. The last field is the facing, and 1 becomes the 90 degree turn
	// checked below.
	const std::vector<SBuildIconView> icons = {
	    {float3(300, 10, 300), -post->id, 1, 1}, {float3(300, 10, 300), 5, 1, 0}, {float3(300, 10, 300), -9999, 1, 0}};
	CUnitDrawer::GetDrawer()->DrawBuildIcons(icons);
	EXPECT_EQ(state.teams, std::vector<int>{1}) << "only the build of a known definition";
	EXPECT_EQ(rec.Texts("glRotatef"), std::vector<std::string>{"glRotatef(90, 0, 1, 0)"});
}

TEST(UnitDrawerGL4, ATemporaryUnitTurnsTheWayTheLegacyPathTurnsIt)
{
	// the legacy path's glRotatef(r in degrees) about +y takes the model's x axis to
	// (cos r, 0, -sin r) and its z axis to (sin r, 0, cos r)
	for (const float r : {0.7f, -2.0f, 1.5707964f}) {
		SCOPED_TRACE(r);
		CUnitDrawerData::TempDrawUnit t;
		t.pos = float3(300.0f, 10.0f, 200.0f);
		t.rotation = r;
		const CMatrix44f m = CUnitDrawerGL4::TempUnitMatrix(t);
		const float3 x = m.GetX();
		const float3 z = m.GetZ();
		EXPECT_NEAR(x.x, std::cos(r), 1e-5f);
		EXPECT_NEAR(x.y, 0.0f, 1e-6f);
		EXPECT_NEAR(x.z, -std::sin(r), 1e-5f);
		EXPECT_NEAR(z.x, std::sin(r), 1e-5f);
		EXPECT_NEAR(z.z, std::cos(r), 1e-5f);
		EXPECT_EQ(m.GetPos(), t.pos);
	}
}
