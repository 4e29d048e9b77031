/*
 * Checks the state a unit has once it is created, and how it follows later changes of move type,
 * team and direction, and a reload. Tests spawn units from a few test definitions and read the
 * fields directly; calls into a unit's script are read from the recording script. Builder, team,
 * facing and game setup also shape the result, and the tests vary them one at a time. A unit
 * spawned without the being-built flag has been through finishing too, so it shows the values of a
 * completed unit.
 */
#include "Sim/Units/Unit.h"

#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitToolTipMap.h"
#include "UnitTestUtil.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

namespace {
class UnitCreationTest : public CUnitWorldTest {};

/// The current mode of the unit's menu entry for the state command: the state orders the
/// unit gives itself at creation rewrite it.
std::string ModeOf(const CUnit* u, int cmdID)
{
	for (const SCommandDescription* cd : u->commandAI->GetPossibleCommands()) {
		// The first parameter is the current mode. An entry without parameters is passed over, and
		// a unit with no such entry yields an empty string, which matches no state number.
		if (cd->id == cmdID && !cd->params.empty())
			return cd->params[0];
	}
	return "";
}

int CallsNamed(const CUnit* u, const std::string& name)
{
	int n = 0;
	for (const CRecordingUnitScript::Call& c : CRecordingUnitScript::CallsOf(u))
		n += (c.name == name) ? 1 : 0;
	return n;
}

TEST_F(UnitCreationTest, FacingGivesHeadingAndTurnsTheFootprint)
{
	struct Case {
		int facing;
		short buildFacing;
		short heading;
		const char* why;
	};
	// A full turn is 65536 heading steps, so a quarter is 16384; three quarters, 49152, reads as
	// -16384 in a signed 16-bit short, and half a turn is held at the largest short. For -1 the
	// sign goes before the modulo, giving 1 and not 3. INT_MIN is a multiple of 4 and so gives 0.
	const Case cases[] = {
	    {0, 0, 0, "facing +z"},
	    {1, 1, 16384, "facing +x"},
	    {2, 2, 32767, "half a turn is 32767, not 32768"},
	    {3, 3, -16384, "facing -x"},
	    {-1, 1, 16384, "the absolute value folds negative facings"},
	    {5, 1, 16384, "modulo 4"},
	    {INT_MIN, 0, 0, "the most negative facing has no absolute value in an int"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const CUnit* u = Spawn("post", 200.0f, 200.0f, 0, c.facing);
		ASSERT_NE(u, nullptr);
		EXPECT_EQ(u->buildFacing, c.buildFacing);
		EXPECT_EQ(u->heading, c.heading);
		// Odd facings look along x and swap the sides: the definition's 4 by 2 becomes 2 by 4.
		const bool odd = (c.buildFacing & 1) != 0;
		EXPECT_EQ(u->xsize, odd ? 2 : 4);
		EXPECT_EQ(u->zsize, odd ? 4 : 2);
		EXPECT_EQ(u->footprint, int2(4, 2)) << "the footprint stays unturned";
	}
}

TEST_F(UnitCreationTest, NanoframeKeepsTheDefaultMassUntilFinished)
{
	// The last argument asks for a unit still being built. It knows its full maxHealth from the
	// start, while health begins at 0.1 and not at 0.
	const CUnit* frame = Spawn("tank", 100.0f, 100.0f, 0, 0, true);
	const CUnit* done = Spawn("tank", 140.0f, 100.0f);
	ASSERT_NE(frame, nullptr);
	ASSERT_NE(done, nullptr);

	EXPECT_TRUE(frame->beingBuilt);
	EXPECT_FLOAT_EQ(frame->health, 0.1f);
	EXPECT_FLOAT_EQ(frame->maxHealth, 300.0f);
	EXPECT_FLOAT_EQ(frame->mass, CSolidObject::DefaultMass);
	EXPECT_FLOAT_EQ(frame->buildProgress, 0.0f);

	EXPECT_FALSE(done->beingBuilt);
	EXPECT_FLOAT_EQ(done->health, 300.0f);
	EXPECT_FLOAT_EQ(done->mass, 200.0f);
	EXPECT_FLOAT_EQ(done->buildProgress, 1.0f) << "a unit created finished has been through FinishedBuilding";
}

TEST_F(UnitCreationTest, DerivedValuesFromTheDefinition)
{
	const CUnit* scout = Spawn("scout", 100.0f, 100.0f);
	const CUnit* post = Spawn("post", 200.0f, 200.0f);
	const CUnit* tank = Spawn("tank", 300.0f, 300.0f, 2);
	ASSERT_TRUE(scout != nullptr && post != nullptr && tank != nullptr);

	// The real radius is the definition's sight limited to the range 0 to MaxSensorRadius;
	// losRadius is the one in effect.
	EXPECT_EQ(scout->realLosRadius, CUnit::MaxSensorRadius) << "sight 40000 is clamped";
	EXPECT_EQ(scout->realAirLosRadius, 0) << "a negative sight gives 0";
	EXPECT_EQ(scout->radarRadius, CUnit::MaxSensorRadius);
	EXPECT_EQ(scout->losRadius, scout->realLosRadius) << "finishing puts the sight into effect";

	EXPECT_FLOAT_EQ(post->buildeeRadius, 20.0f);
	EXPECT_FLOAT_EQ(tank->buildeeRadius, tank->radius) << "no buildee radius: the unit's radius";
	EXPECT_FLOAT_EQ(tank->radius, model.radius);

	EXPECT_EQ(tank->team, 2);
	EXPECT_EQ(tank->allyteam, 1);
	EXPECT_EQ(tank->paletteIndex, 2);
	// The per-frame sight update leaves an entry with all mask bits set as it stands, so it does
	// not take this one away.
	EXPECT_EQ(tank->losStatus[1], 0xFF) << "its own ally team sees everything";
	EXPECT_EQ(tank->losStatus[0], 0);
	EXPECT_EQ(unitToolTipMap.Get(tank->id), "Tank - Rolls");
	EXPECT_NEAR(tank->midPos.y, tank->pos.y + model.relMidPos.y, 1e-3f);

	EXPECT_NE(post->collidableState & CSolidObject::COLL_SOLID_OBJECTS, 0u);
	EXPECT_NE(post->physicalState & CSolidObject::PHYS_BLOCKING, 0u) << "a blocking definition blocks the ground";
	EXPECT_TRUE(post->immobile);
	EXPECT_FALSE(tank->immobile);
}

TEST_F(UnitCreationTest, GhostsFollowTheDefinitionUnlessTheGameTurnsThemOff)
{
	const CUnit* post = Spawn("post", 200.0f, 200.0f);
	const CUnit* tank = Spawn("tank", 300.0f, 300.0f);
	ASSERT_TRUE(post != nullptr && tank != nullptr);
	EXPECT_TRUE(post->leavesGhost) << "a building leaves a ghost by default";
	EXPECT_FALSE(tank->leavesGhost);

	// The setting takes effect as a unit is created, so it must be cleared before the spawn it
	// should affect.
	setup.ghostedBuildings = false;
	const CUnit* unghosted = Spawn("post", 400.0f, 400.0f);
	ASSERT_TRUE(unghosted != nullptr);
	EXPECT_FALSE(unghosted->leavesGhost) << "a game without ghosted buildings gives none";
}

TEST_F(UnitCreationTest, CircularWreckChainEnds)
{
	const CUnit* post = Spawn("post", 200.0f, 200.0f);
	ASSERT_NE(post, nullptr);
	EXPECT_EQ(post->featureDefID, featureDefHandler->GetFeatureDef("post_dead", false)->id);
	// -1 stands for no corpse, so the field must be tested before it is used as a definition id.
	EXPECT_EQ(Spawn("tank", 100.0f, 100.0f)->featureDefID, -1) << "no corpse";
}

TEST_F(UnitCreationTest, ComponentsAreBuiltInsideTheUnit)
{
	const CUnit* u = Spawn("worker", 100.0f, 100.0f);
	ASSERT_NE(u, nullptr);
	const auto* begin = reinterpret_cast<const std::byte*>(u);
	const auto* end = begin + sizeof(CUnit);
	// The three pointers lead into the unit's own bytes. They are valid only as long as the unit
	// is, and a bytewise copy of it would still point into the original.
	for (const void* component : {static_cast<const void*>(u->moveType), static_cast<const void*>(u->commandAI),
	                              static_cast<const void*>(u->script)}) {
		const auto* p = static_cast<const std::byte*>(component);
		EXPECT_TRUE(p >= begin && p < end);
	}
	EXPECT_TRUE(unitHandler->HasBuilderCAI(u->id)) << "a builder's command AI registers itself";
	EXPECT_TRUE(u->inBuildStance) << "the builder's script reported its build stance";
	EXPECT_FALSE(Spawn("tank", 150.0f, 100.0f)->inBuildStance);
}

TEST_F(UnitCreationTest, ScriptHearsTheTerrainOnceAndIsCreated)
{
	const CUnit* u = Spawn("tank", 100.0f, 100.0f);
	ASSERT_NE(u, nullptr);
	EXPECT_EQ(CallsNamed(u, "Create"), 1);
	// Without the exact count, the loop below would also pass when no call was recorded.
	ASSERT_EQ(CallsNamed(u, "SetSFXOccupy"), 1);
	for (const CRecordingUnitScript::Call& c : CRecordingUnitScript::CallsOf(u)) {
		if (c.name == "SetSFXOccupy") {
			EXPECT_EQ(c.args[0], 0.0f);
		}
	}
	EXPECT_EQ(u->lastTerrainType, 0);
}

TEST_F(UnitCreationTest, StatesComeFromTheDefinitionOrTheBuilder)
{
	const CUnit* worker = Spawn("worker", 100.0f, 100.0f);
	const CUnit* plant = Spawn("plant", 300.0f, 300.0f);
	ASSERT_TRUE(worker != nullptr && plant != nullptr);
	// The worker's states differ from the scout's defaults in both fields, which lets the cases
	// below show which of them is handed down.
	EXPECT_EQ(worker->moveState, CUnit::MOVESTATE_ROAM);
	EXPECT_EQ(worker->fireState, CUnit::FIRESTATE_HOLDFIRE);

	struct Case {
		const CUnit* builder;
		int moveState;
		int fireState;
		const char* why;
	};
	const Case cases[] = {
	    {nullptr, CUnit::MOVESTATE_MANEUVER, CUnit::FIRESTATE_FIREATWILL, "without a builder the defaults stay"},
	    {worker, CUnit::MOVESTATE_ROAM, CUnit::FIRESTATE_FIREATWILL, "only a factory hands down its fire state"},
	    {plant, CUnit::MOVESTATE_ROAM, CUnit::FIRESTATE_HOLDFIRE, "a factory hands down both"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		UnitLoadParams p;
		p.unitDef = Def("scout");
		p.pos = float3(200.0f, GroundHeight, 100.0f);
		p.teamID = 0;
		p.builder = c.builder;
		const CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
		ASSERT_NE(u, nullptr);
		EXPECT_EQ(u->moveState, c.moveState);
		EXPECT_EQ(u->fireState, c.fireState);
		EXPECT_EQ(ModeOf(u, CUnit::CMD_MOVE_STATE), std::to_string(c.moveState));
		EXPECT_EQ(ModeOf(u, CUnit::CMD_FIRE_STATE), std::to_string(c.fireState));
		EXPECT_TRUE(u->commandAI->commandQue.empty()) << "state orders act at once and are not queued";
	}
}

TEST_F(UnitCreationTest, ScriptMoveTypeSwitchKeepsTheFirstMoveType)
{
	CUnit* u = Spawn("tank", 100.0f, 100.0f);
	ASSERT_NE(u, nullptr);
	// prevMoveType is both the way back and the mark of a switch: null means there is none. A
	// second enable must leave it alone, or it would hold the scripted move type and the normal
	// one would be lost.
	AMoveType* normal = u->moveType;

	u->DisableScriptMoveType();
	EXPECT_EQ(u->moveType, normal) << "nothing to switch back from";
	EXPECT_EQ(u->prevMoveType, nullptr);

	u->EnableScriptMoveType();
	AMoveType* scripted = u->moveType;
	u->EnableScriptMoveType();
	EXPECT_EQ(u->prevMoveType, normal);
	EXPECT_EQ(u->moveType, scripted) << "a second switch changes nothing";

	u->DisableScriptMoveType();
	EXPECT_EQ(u->moveType, normal);
	EXPECT_EQ(u->prevMoveType, nullptr);
	// The goal becomes the unit's present position, so the move type does not resume one set
	// before the switch.
	EXPECT_EQ(u->moveType->goalPos, u->pos);
}

TEST_F(UnitCreationTest, LoadingRestoresThePaletteIndex)
{
	CUnit* u = Spawn("tank", 100.0f, 100.0f, 1);
	ASSERT_NE(u, nullptr);
	// Not saved: a loaded unit starts from the constructor's 0.
	u->paletteIndex = 0;
	u->PostLoad();
	EXPECT_EQ(u->paletteIndex, 1);
	EXPECT_EQ(u->definedIconName, Def("tank")->iconType);
}

TEST_F(UnitCreationTest, ChangingTeamMovesThePaletteOnlyWhenItWasTheTeams)
{
	CUnit* own = Spawn("tank", 100.0f, 100.0f, 0);
	CUnit* custom = Spawn("tank", 140.0f, 100.0f, 0);
	ASSERT_TRUE(own != nullptr && custom != nullptr);
	// 300 is not the index of team 0, so it counts as custom and survives the change; the other
	// unit's 0 equals its team and follows to 2.
	custom->paletteIndex = 300;
	ASSERT_TRUE(own->ChangeTeam(2, CUnit::ChangeGiven));
	ASSERT_TRUE(custom->ChangeTeam(2, CUnit::ChangeGiven));
	EXPECT_EQ(own->paletteIndex, 2);
	EXPECT_EQ(custom->paletteIndex, 300);
	EXPECT_EQ(own->allyteam, 1);
	EXPECT_EQ(unitHandler->GetUnitsByTeamAndDef(2, Def("tank")->id).size(), 2u);
	EXPECT_TRUE(unitHandler->GetUnitsByTeamAndDef(0, Def("tank")->id).empty());
}
/// The previous-frame rotation kept per unit must be the one made afresh from the
/// directions now, whichever of them changed.
TEST_F(UnitCreationTest, KeptPreviousFrameRotationFollowsEveryDirectionChange)
{
	CUnit* u = Spawn("tank", 200.0f, 200.0f);
	ASSERT_NE(u, nullptr);
	u->UpdatePrevFrameTransform();
	// A change of one component alone, just large enough to show in the rotation (a
	// step of the last bit is often rounded away).
	const auto bump = [](SyncedFloat3& d, int axis) {
		float3 v = d;
		v[axis] += 1e-4f;
		d = v;
	};
	struct Step {
		const char* why;
		std::function<void(CUnit*)> change;
		bool turns;
	};
	// The steps run in order on one unit, each starting from the directions the last one left. The
	// final step sets the same angles as the third, so the rotation must turn back and not stay at
	// the bumped one.
	const Step steps[] = {
	    {"nothing changed", [](CUnit*) {}, false},
	    {"moved only", [](CUnit* v) { v->Move(float3(5.0f, 0.0f, 3.0f), true); }, false},
	    {"turned by a set heading", [](CUnit* v) { v->SetDirVectorsEuler(float3(0.0f, 0.7f, 0.0f)); }, true},
	    {"tilted about both axes", [](CUnit* v) { v->SetDirVectorsEuler(float3(0.3f, 0.7f, -0.2f)); }, true},
	    {"spun to a front and right",
	     [](CUnit* v) { v->ForcedSpin(float3(0.6f, 0.0f, 0.8f), float3(-0.8f, 0.0f, 0.6f)); }, true},
	    {"the right direction alone", [bump](CUnit* v) { bump(v->rightdir, 0); }, true},
	    {"the up direction alone", [bump](CUnit* v) { bump(v->updir, 1); }, true},
	    {"the front direction alone", [bump](CUnit* v) { bump(v->frontdir, 2); }, true},
	    {"back to a direction seen before", [](CUnit* v) { v->SetDirVectorsEuler(float3(0.0f, 0.7f, 0.0f)); }, true},
	};
	for (const Step& s : steps) {
		SCOPED_TRACE(s.why);
		const CQuaternion before = u->preFrameTra.r;
		s.change(u);
		u->UpdatePrevFrameTransform();
		const CQuaternion fresh = CQuaternion::MakeFrom(u->GetTransformMatrix());
		// Bytes are compared, so the kept rotation must match to the last bit; even 0 and -0 count
		// as different.
		EXPECT_EQ(std::memcmp(&u->preFrameTra.r, &fresh, sizeof(CQuaternion)), 0);
		// A step meant to turn the unit that did not would let an outdated rotation pass
		// unnoticed.
		EXPECT_EQ(std::memcmp(&before, &fresh, sizeof(CQuaternion)) != 0, s.turns) << "the step must test a change";
		// The position must be current after each step, also when the rotation stays the same, as
		// in the second.
		EXPECT_EQ(u->preFrameTra.t, float3(u->pos));
	}
}

} // namespace
