// The unit drawer family over the unit test world: the framework's selection,
// its stack and the pass bodies with a state that records into the GL call
// record; the drawer data's flags per viewer and camera, and the per-unit pass
// tests.
#include "Rendering/Units/UnitDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Units/UnitDrawerFixture.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

TEST_F(UnitDrawerTest, SelectionFallsBackToTheLegacyPathAndLogsForcedTypes)
{
	CUnitDrawer::SelectImplementation(true, true, true);
	EXPECT_EQ(CUnitDrawer::GetDrawer(), CUnitDrawer::modelDrawers[0].get()) << "no modern path: the legacy one";
	EXPECT_EQ(CUnitDrawer::GetDrawerState(), &state);

	CLogCapture log;
	CUnitDrawer::mtModelDrawer = false;
	CUnitDrawer::preferedDrawerType = MODEL_DRAWER_GLSL;
	CUnitDrawer::SelectImplementation(true, true, true);
	CUnitDrawer::preferedDrawerType = MODEL_DRAWER_GL4;
	CUnitDrawer::SelectImplementation(false, true, true);
	EXPECT_EQ(CUnitDrawer::preferedDrawerType, MODEL_DRAWER_GL4) << "no selection asked: the preference waits";
	// a pass's push consumes it, and pushes allow the legacy path only
	CUnitDrawer::Push(true, false, false);
	EXPECT_EQ(CUnitDrawer::preferedDrawerType, MODEL_DRAWER_CNT);
	CUnitDrawer::Pop();
	CUnitDrawer::mtModelDrawer = true;
	std::vector<std::string> texts;
	for (const SCapturedRecord& r : log.Records())
		texts.push_back(r.text);
	EXPECT_EQ(texts,
	          (std::vector<std::string>{
	              "[CUnitDrawer::SelectImplementation] Force-switching to GLSL: legacy standard shader path(ST)",
	              "Error: [CUnitDrawer::SelectImplementation] Couldn't force-switch to GL4 : modern standard shader "
	              "path(ST)"}));
	EXPECT_EQ(CUnitDrawer::GetDrawer(), CUnitDrawer::modelDrawers[0].get());
}

TEST_F(UnitDrawerTest, ThePushIsPoppedWhenThePassThrows)
{
	CUnitDrawer::SelectImplementation(true, true, true);
	CUnitDrawer::mtModelDrawer = true;
	try {
		const CUnitDrawer::ScopedPush push(true, false, false);
		EXPECT_FALSE(CUnitDrawer::mtModelDrawer);
		throw std::runtime_error("stage");
	} catch (const std::runtime_error&) {
	}
	EXPECT_TRUE(CUnitDrawer::mtModelDrawer);
	EXPECT_TRUE(CUnitDrawer::implStack.empty());
	EXPECT_EQ(CUnitDrawer::GetDrawer(), CUnitDrawer::modelDrawers[0].get());
}

TEST_F(UnitDrawerTest, DrawFlagsFollowTheViewerTheCamerasAndTheUnit)
{
	CUnit* u = Spawn("tank", 300.0f, 300.0f, 0);
	ASSERT_NE(u, nullptr);
	struct SCase {
		const char* why;
		SViewer viewer;
		std::uint8_t los;
		bool cloaked;
		bool noDraw;
		bool playerSees;
		bool shadows;
		std::uint8_t expected;
	};
	const SCase cases[] = {
	    {"in sight, shadows on", {1, false}, CUnit::LOS_INLOS, false, false, true, true, 1 | 16},
	    {"in sight, shadows off", {1, false}, CUnit::LOS_INLOS, false, false, true, false, 1},
	    {"cloaked", {1, false}, CUnit::LOS_INLOS, true, false, true, true, 2 | 32},
	    {"in radar only", {1, false}, CUnit::LOS_INRADAR, false, false, true, true, 0},
	    {"a full view sees everything", {1, true}, 0, false, false, true, true, 1 | 16},
	    {"no ally team", {-1, false}, CUnit::LOS_INLOS, false, false, true, true, 0},
	    {"not drawn at all", {1, false}, CUnit::LOS_INLOS, false, true, true, true, 0},
	    {"outside the player's view: its shadow still falls",
	     {1, false},
	     CUnit::LOS_INLOS,
	     false,
	     false,
	     false,
	     true,
	     16},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		SetLos(u, 1, c.los);
		u->isCloaked = c.cloaked;
		Data().SwitchesOf(u->id).noDraw = c.noDraw;
		SCameras::sees[0] = c.playerSees;
		Update(c.viewer, c.shadows);
		EXPECT_EQ(int(Data().GetDrawFlag(u)), int(c.expected));
	}
}

TEST_F(UnitDrawerTest, ThePoolUpdatesEveryUnitWhileTheCallerRunsItsOwnWorkOnce)
{
	// enough units for the parallel update, in runs that do not divide them evenly
	std::vector<CUnit*> units;
	for (int i = 0; i < 301; ++i) {
		CUnit* u = Spawn("tank", 100.0f + 40.0f * static_cast<float>(i % 20), 100.0f + 40.0f * static_cast<float>(i / 20));
		ASSERT_NE(u, nullptr);
		units.push_back(u);
	}
	const struct {
		int threads;
		bool meanwhile;
	} cases[] = {{1, true}, {4, false}, {4, true}, {8, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(::testing::Message() << c.threads << " threads, work of its own " << c.meanwhile);
		// unseen first, on the calling thread alone, so that a unit the update skips keeps a flag that tells
		ThreadPool::SetThreadCount(1);
		Update({1, false});
		ThreadPool::SetMaxThreadsOverride(c.threads);
		ThreadPool::SetThreadCount(c.threads);
		SUnitDrawFrame frame;
		frame.viewer = {1, true};
		frame.frameNum = gs->frameNum;
		frame.drawShadows = true;
		frame.timeOffset = 0.25f;
		for (CUnit* u : units)
			u->preFrameTra.t = float3(u->pos) - float3(8.0f, 0.0f, 4.0f);
		int calls = 0;
		int thread = -1;
		const auto own = [&] {
			++calls;
			thread = ThreadPool::GetThreadNum();
		};
		if (c.meanwhile)
			Data().Update(frame, own);
		else
			Data().Update(frame);
		EXPECT_EQ(calls, c.meanwhile ? 1 : 0);
		EXPECT_EQ(thread, c.meanwhile ? 0 : -1);
		int wrong = 0;
		for (const CUnit* u : units) {
			const float3 expected = float3(u->pos) - float3(6.0f, 0.0f, 3.0f);
			const float3& drawn = Data().GetRecord(u).drawPos;
			if (Data().GetDrawFlag(u) != (1 | 16) || std::abs(drawn.x - expected.x) > 1e-3f ||
			    std::abs(drawn.z - expected.z) > 1e-3f)
				++wrong;
		}
		EXPECT_EQ(wrong, 0);
	}
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}

TEST_F(UnitDrawerTest, TheDrawPositionFollowsTheFramesOffsetAndACarriersMove)
{
	CUnit* carrier = Spawn("tank", 300.0f, 300.0f);
	CUnit* cargo = Spawn("tank", 500.0f, 500.0f);
	ASSERT_NE(carrier, nullptr);
	ASSERT_NE(cargo, nullptr);
	// the carrier moved (16, 0, 8) since the last frame; the cargo's own position lags elsewhere
	carrier->preFrameTra.t = float3(carrier->pos) - float3(16.0f, 0.0f, 8.0f);
	cargo->preFrameTra.t = float3(cargo->pos) - float3(4.0f, 0.0f, -4.0f);
	const float3 cargoFrom = cargo->preFrameTra.t;
	const float3 cargoStep = float3(4.0f, 0.0f, -4.0f);
	const float3 carrierStep = float3(16.0f, 0.0f, 8.0f);
	const struct {
		const char* name;
		bool carried;
		float offset;
		float share;
	} cases[] = {
	    {"at the last frame", false, 0.0f, 0.0f},
	    {"a quarter on", false, 0.25f, 0.25f},
	    {"at this frame", false, 1.0f, 1.0f},
	    {"unknown offset draws this frame", false, std::nanf(""), 1.0f},
	    {"past this frame stops at it", false, 3.0f, 1.0f},
	    {"before the last frame stops at it", false, -2.0f, 0.0f},
	    {"carried, a quarter on", true, 0.25f, 0.25f},
	    {"carried, unknown offset", true, std::nanf(""), 1.0f},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		cargo->transporter = c.carried ? carrier : nullptr;
		SUnitDrawFrame frame;
		frame.viewer = {1, true};
		frame.frameNum = gs->frameNum;
		frame.timeOffset = c.offset;
		Data().Update(frame);
		const float3 expected = cargoFrom + (c.carried ? carrierStep : cargoStep) * c.share;
		const float3& drawn = Data().GetRecord(cargo).drawPos;
		EXPECT_NEAR(drawn.x, expected.x, 1e-3f);
		EXPECT_NEAR(drawn.y, expected.y, 1e-3f);
		EXPECT_NEAR(drawn.z, expected.z, 1e-3f);
		// the middle keeps its height above the drawn place
		const float3 mid = Data().GetRecord(cargo).drawMidPos;
		EXPECT_NEAR(mid.y - drawn.y, float3(cargo->midPos).y - float3(cargo->pos).y, 1e-3f);
		// what else draws at the unit (its shield) places it where the drawer does
		const float3 shared = InterpolatedDrawPos(*cargo, DrawTimeOffset(c.offset));
		EXPECT_EQ(shared, drawn);
	}
	cargo->transporter = nullptr;
}

TEST(UnitIconProjection, IconsProjectThroughTheFramesCameraOrNotAtAll)
{
	// a camera at the origin looking down -z: aspect 2, a 45 degree half angle, planes at 10 and 1000
	SUnitDrawFrame frame;
	frame.projects = true;
	frame.viewProjection = CMatrix44f::PerspProj(2.0f, 1.0f, 10.0f, 1000.0f);
	frame.viewportWidth = 200;
	frame.viewportHeight = 100;
	const struct {
		const char* name;
		float3 pos;
		float3 expected;
	} cases[] = {
	    {"the near plane's centre", {0.0f, 0.0f, -10.0f}, {100.0f, 50.0f, 0.0f}},
	    {"the far plane's centre", {0.0f, 0.0f, -1000.0f}, {100.0f, 50.0f, 1.0f}},
	    {"the near plane's right edge", {20.0f, 0.0f, -10.0f}, {200.0f, 50.0f, 0.0f}},
	    {"the near plane's top edge", {0.0f, 10.0f, -10.0f}, {100.0f, 100.0f, 0.0f}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const float3 p = IconViewPortCoordinates(frame, c.pos);
		EXPECT_NEAR(p.x, c.expected.x, 1e-3f);
		EXPECT_NEAR(p.y, c.expected.y, 1e-3f);
		EXPECT_NEAR(p.z, c.expected.z, 1e-4f);
	}
	EXPECT_GT(IconViewPortCoordinates(frame, {0.0f, 0.0f, -20.0f}).z, 0.0f) << "depth grows away from the camera";
	frame.projects = false;
	EXPECT_EQ(IconViewPortCoordinates(frame, {0.0f, 0.0f, -10.0f}), float3(0.0f, 0.0f, -1.0f)) << "no camera";
}

TEST_F(UnitDrawerTest, LuasSwitchesOutliveTheUnitsListingAndGoWithTheUnit)
{
	// a gadget may switch a unit in its created call-in, between its two render events
	CUnit* u = Spawn("tank", 300.0f, 300.0f, 0);
	ASSERT_NE(u, nullptr);
	Data().SwitchesOf(u->id) = {true, true, true, 6};
	Data().RenderUnitPreCreated(u);
	Data().RenderUnitCreated(u, 0);
	const SObjectDrawSwitches& kept = Data().GetSwitches(u);
	EXPECT_TRUE(kept.noDraw && kept.luaDraw && kept.alwaysUpdateMat);
	EXPECT_EQ(kept.engineDrawMask, 6);
	// the next unit of that id starts with none
	Data().RenderUnitDestroyed(u);
	const SObjectDrawSwitches none = Data().SwitchesOf(u->id);
	EXPECT_FALSE(none.noDraw || none.luaDraw || none.alwaysUpdateMat);
	EXPECT_EQ(none.engineDrawMask, 0xFF);
	// a record made by a switch for an id never listed is no listed unit
	const std::size_t listed = Data().GetAllObjects().size();
	Data().SwitchesOf(5000).noDraw = true;
	EXPECT_EQ(Data().GetAllObjects().size(), listed);
}

TEST_F(UnitDrawerTest, TheRecordHandsThePassesTheSlotsTheUnitWasListedWith)
{
	CUnit* a = Spawn("tank", 300.0f, 300.0f, 0);
	CUnit* b = Spawn("tank", 340.0f, 300.0f, 0);
	ASSERT_TRUE(a != nullptr && b != nullptr);
	for (CUnit* u : {a, b}) {
		Data().RenderUnitPreCreated(u);
		Data().RenderUnitCreated(u, 0);
	}
	const auto slotsOfA = Data().GetObjectSlots(a);
	ASSERT_NE(slotsOfA.first, ScopedTransformMemAlloc::InvalidPosition);
	EXPECT_EQ(Data().GetListedSlots(a), slotsOfA);
	EXPECT_EQ(Data().GetListedSlots(b), Data().GetObjectSlots(b));
	EXPECT_NE(Data().GetListedSlots(a).first, Data().GetListedSlots(b).first);
	// announced again (a new model, say), the unit keeps its slots and its record says so
	Data().RenderUnitPreCreated(a);
	EXPECT_EQ(Data().GetListedSlots(a), slotsOfA);
	EXPECT_EQ(Data().GetObjectSlots(a), slotsOfA);
	// an id never listed has no slots to draw from
	EXPECT_EQ(Data().GetRecordByID(5000).transformSlot, ScopedTransformMemAlloc::InvalidPosition);
}

TEST_F(UnitDrawerTest, PassTestsReadTheFlagsAndTheEngineDrawMask)
{
	CUnit* u = Spawn("tank", 300.0f, 300.0f, 0);
	CUnit* pilot = Spawn("tank", 400.0f, 300.0f, 0);
	ASSERT_TRUE(u != nullptr && pilot != nullptr);
	SUnitDrawFrame frame;
	frame.viewer = {0, false};
	frame.drawShadows = true;
	frame.drawReflection = true;
	for (CUnit* unit : {u, pilot})
		SetLos(unit, 0, CUnit::LOS_INLOS);
	Data().Update(frame);
	EXPECT_TRUE(CUnitDrawer::ShouldDrawOpaqueUnit(u, DRAW_FLAG_OPAQUE));
	EXPECT_TRUE(CUnitDrawer::ShouldDrawOpaqueUnit(u, DRAW_FLAG_REFLECTION));
	EXPECT_FALSE(CUnitDrawer::ShouldDrawOpaqueUnit(u, DRAW_FLAG_REFRACTION)) << "not in water";
	EXPECT_FALSE(CUnitDrawer::ShouldDrawAlphaUnit(u, DRAW_FLAG_ALPHA)) << "opaque units are not translucent";
	EXPECT_TRUE(CUnitDrawer::ShouldDrawUnitShadow(u));

	// the engine draw mask's shadow bit takes only the shadow
	Data().SwitchesOf(u->id).engineDrawMask = static_cast<std::uint8_t>(0xFF & ~DRAW_FLAG_SHADOW_OPAQUE);
	EXPECT_FALSE(CUnitDrawer::ShouldDrawUnitShadow(u));
	EXPECT_TRUE(CUnitDrawer::ShouldDrawOpaqueUnit(u, DRAW_FLAG_OPAQUE));
	Data().SwitchesOf(u->id).engineDrawMask = static_cast<std::uint8_t>(0xFF & ~DRAW_FLAG_OPAQUE);
	EXPECT_FALSE(CUnitDrawer::ShouldDrawOpaqueUnit(u, DRAW_FLAG_OPAQUE));

	// the unit the player steers shows only in the water's mirror
	CUnitDrawer::directControlUnit = pilot;
	EXPECT_FALSE(CUnitDrawer::ShouldDrawOpaqueUnit(pilot, DRAW_FLAG_OPAQUE));
	EXPECT_TRUE(CUnitDrawer::ShouldDrawOpaqueUnit(pilot, DRAW_FLAG_REFLECTION));

	EXPECT_EQ(CUnitDrawer::OpaqueMask(false, false), DRAW_FLAG_OPAQUE);
	EXPECT_EQ(CUnitDrawer::AlphaMask(false, false), DRAW_FLAG_ALPHA);
	EXPECT_EQ(CUnitDrawer::AlphaMask(true, true), DRAW_FLAG_REFLECTION | DRAW_FLAG_REFRACTION);
}

TEST_F(UnitDrawerTest, TheOpaquePassWalksOnlyModelTypesWithUnitsAndColoursEachUnit)
{
	CUnitDrawer::SelectImplementation(true, true, true);
	CGLRecorder rec;
	StubOpaquePassGL(rec);
	GL_STUB(rec, MultMatrixf);

	// no units: the brackets and nothing between them
	CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false);
	EXPECT_EQ(rec.Count("glBindTexture"), 0u);
	EXPECT_EQ(rec.Count("glPushMatrix"), 0u);
	EXPECT_EQ(rec.Count("glPushAttrib"), 1u);
	rec.Clear();

	CUnit* a = Spawn("tank", 300.0f, 300.0f, 1);
	CUnit* b = Spawn("tank", 340.0f, 300.0f, 0);
	CUnit* hidden = Spawn("tank", 380.0f, 300.0f, 0);
	ASSERT_TRUE(a != nullptr && b != nullptr && hidden != nullptr);
	Data().SwitchesOf(hidden->id).noDraw = true;
	Update({0, true});
	CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false);
	// one bin: its textures bound once, then each drawn unit under its own matrix
	EXPECT_EQ(rec.Count("glPushMatrix"), 2u);
	EXPECT_EQ(rec.Count("glMultMatrixf"), 2u);
	EXPECT_EQ(state.teams, (std::vector<int>{1, 0}));
	EXPECT_EQ(rec.Count("glBindTexture"), 2u) << "units 0 and 1 of the one bin";
}

TEST_F(UnitDrawerTest, TheProgramsLearnOnlyWhatTheViewerSeesOfAUnit)
{
	// a store of its own: earlier cases leave records of units at the same addresses
	modelUniformsStorage.Kill();
	modelUniformsStorage.Init();
	CUnit* u = Spawn("tank", 300.0f, 300.0f, 1);
	ASSERT_NE(u, nullptr);
	u->health = 120.0f;
	SetLos(u, 1, CUnit::LOS_INRADAR);
	Update({1, false});
	const ModelUniformData& hidden = modelUniformsStorage.GetObjUniformsArray(static_cast<const CWorldObject*>(u));
	EXPECT_EQ(hidden.composite1 & 0xFFu, Data().GetDrawFlag(u));
	EXPECT_EQ(hidden.composite1 >> 16, 0u) << "a radar blip keeps its identity";
	EXPECT_EQ(hidden.health, 0.0f);

	SetLos(u, 1, CUnit::LOS_INLOS);
	Update({1, false});
	const ModelUniformData& seen = modelUniformsStorage.GetObjUniformsArray(static_cast<const CWorldObject*>(u));
	EXPECT_EQ(seen.composite1 & 0xFFu, Data().GetDrawFlag(u));
	EXPECT_EQ(seen.composite1 >> 16, static_cast<std::uint32_t>(u->id));
	EXPECT_EQ(seen.composite2 & 0xFFu, 1u);
	EXPECT_EQ(seen.health, 120.0f);
	EXPECT_EQ(float3(seen.drawPos), Data().GetRecord(u).drawPos);
	modelUniformsStorage.Kill();
}

namespace {
/// Listens to DrawUnit and shares its work across a drawer's loop as a Lua handle
/// does: it joins the open pass at its first call and is told when the pass ends.
class CDrawUnitProbe : public CEventClient {
public:
	CDrawUnitProbe() : CEventClient("DrawUnitProbe", 5, false)
	{
		eventHandler.AddClient(this);
		EXPECT_TRUE(eventHandler.InsertEvent(this, "DrawUnit"));
	}
	~CDrawUnitProbe() override { eventHandler.RemoveClient(this); }
	bool DrawUnit(const CUnit*) override
	{
		++calls;
		outsidePass += eventHandler.InObjectDrawPass() ? 0 : 1;
		if (eventHandler.InObjectDrawPass() && !joined) {
			joined = true;
			++joins;
			eventHandler.JoinObjectDrawPass(this);
		}
		return false;
	}
	void ObjectDrawPassEnded() override
	{
		joined = false;
		++ends;
	}
	int calls = 0;
	int outsidePass = 0;
	int joins = 0;
	int ends = 0;
	bool joined = false;
};

// The units drawn of the current loop, and whether each came inside an open pass.
std::vector<bool> drawnInPass;
void MultMatrixInPass(const GLfloat*)
{
	drawnInPass.push_back(eventHandler.InObjectDrawPass());
}
} // namespace

// A loop of many units with a DrawUnit listener runs inside one pass of the bus: the
// listener joins once and is told once, and the pass is closed after the loop. Without
// a listener the loop opens no pass.
TEST_F(UnitDrawerTest, TheUnitLoopOpensOnePassOfDrawUnitOnlyWhenItIsListened)
{
	CUnitDrawer::SelectImplementation(true, true, true);
	CGLRecorder rec;
	StubOpaquePassGL(rec);
	GL_FAKE(rec, MultMatrixf, &MultMatrixInPass);

	constexpr int count = 40;
	SpawnLuaDrawnTanks(count);
	ASSERT_FALSE(HasFatalFailure());
	Update({0, true});

	drawnInPass.clear();
	CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false);
	EXPECT_EQ(drawnInPass, std::vector<bool>(count, false)) << "no listener: no pass";

	{
		CDrawUnitProbe probe;
		for (int round = 1; round <= 2; ++round) {
			drawnInPass.clear();
			CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false);
			EXPECT_EQ(drawnInPass, std::vector<bool>(count, true));
			EXPECT_EQ(probe.calls, count * round);
			EXPECT_EQ(probe.outsidePass, 0);
			EXPECT_EQ(probe.joins, round) << "one join per loop, not per unit";
			EXPECT_EQ(probe.ends, round);
			EXPECT_FALSE(eventHandler.InObjectDrawPass());
		}

		// A client leaving the bus within the pass is told at once, and not again at the end.
		{
			const CEventHandler::ObjectDrawPass pass;
			const CUnit* any = nullptr;
			probe.DrawUnit(any);
			EXPECT_EQ(probe.joins, 3);
			eventHandler.RemoveClient(&probe);
			EXPECT_EQ(probe.ends, 3);
		}
		EXPECT_EQ(probe.ends, 3);
	}
	drawnInPass.clear();
	CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false);
	EXPECT_EQ(drawnInPass, std::vector<bool>(count, false)) << "the listener gone: no pass again";
}
