// Ground units among each other: the trap check, steering around neighbours,
// pushes and crushes, impulses and skids, drops, direct control and the turn that
// aims a unit's first weapon, on the unit tests' flat map; and on a shore, ground
// units and water too deep for them.
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/Systems/UnitTrapCheckSystem.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/Weapons/Weapon.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {
// Fixture for a flat world whose tank spawns as a ground unit of the tank2 class. Most tests call
// single steps of the move type by hand and read the forces, flags and events they leave, so a
// result can be pinned to one step rather than to a whole frame.
class GroundCollisionTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		// With a tree (no model, blocking) for the worlds that make features.
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           UnitTestDefs, "return {}",
		           "{post_dead = {featureDead = 'post_heap'}, post_heap = {featureDead = 'post_dead'}, "
		           "tree = {drawType = 1, health = 5, mass = 20, footprintX = 1, footprintZ = 1}}");
		// The global pointer is aimed at a member of this fixture, so it is valid only while the
		// fixture lives; TearDown has to take it back.
		pathManager = &paths;
		// The definition is shared by the tanks that spawn from it, hence the cast away from
		// const. It is changed before the first spawn because Rover expects the unit to come out
		// with a ground move type.
		auto* tank = const_cast<UnitDef*>(Def("tank"));
		tank->canMove = true;
		tank->upright = true;
		tank->pathType = static_cast<int>(moveDefHandler.GetMoveDefByName("tank2")->pathType);
		// The avoidance tests ask for a direction with a single call and expect the answer from
		// that call, so the update rate is set to its shortest step.
		modInfo.groundUnitCollisionAvoidanceUpdateRate = 1;
	}
	void TearDown() override
	{
		// Reset before the base teardown runs, so that nothing done there reaches the path manager
		// that is about to be destroyed with the fixture.
		pathManager = &nullPathManager;
		CUnitWorldTest::TearDown();
	}

	// Spawns a tank and hands back its move type; the unit itself is reached through owner. The
	// checks are EXPECT because gtest's ASSERT macros work only in functions that return void.
	CGroundMoveType* Rover(float x, float z, int team = 0, int facing = 0)
	{
		CUnit* u = Spawn("tank", x, z, team, facing);
		EXPECT_NE(u, nullptr);
		auto* mt = dynamic_cast<CGroundMoveType*>(u->moveType);
		EXPECT_NE(mt, nullptr);
		return mt;
	}

	// Counts the registrations waiting for the trap check. The registry may hold no storage for
	// the component yet, and that counts as none.
	static std::size_t TrapChecks()
	{
		const auto* s = Sim::registry.FindStorage<MoveTypes::UnitTrapCheck>();
		return (s != nullptr) ? s->Size() : 0;
	}
	// Counts the events of type T in the list attached to the unit's own entity. A unit without
	// such a list counts as 0, so callers can compare numbers without testing for the component
	// first.
	template <typename T> static std::size_t Events(const CGroundMoveType* mt)
	{
		const T* list = Sim::registry.TryGet<T>(mt->owner->entityReference);
		return (list != nullptr) ? list->value.size() : 0;
	}

	CStraightLinePathManager paths;
};

// Follows the trap check from start to end: a stop registers the unit, the system's update
// examines the registration once, and the flag forceStaticObjectCheck shows which units were
// tagged.
TEST_F(GroundCollisionTest, AStoppingPushResistantUnitTagsTheGroundUnitsItsFootprintOverlaps)
{
	CGroundMoveType* blocker = Rover(400.0f, 400.0f);
	const CUnit* b = blocker->owner;
	const int x1 = b->mapPos.x;
	// One past the last square of the footprint, which covers x1 up to x2 - 1.
	const int x2 = x1 + b->xsize;
	const int hx = b->moveDef->xsizeh;
	// A square is 8 wide, so n * 8 + 4 is the centre of square n: square 55 gives 444, and 444 / 8
	// truncates back to 55. The two sides differ: on the far side a footprint starting at x2 is
	// tagged, while on the near side one ending at x1 - 1 is not.
	const struct {
		const char* name;
		float x;
		bool tagged;
	} cases[] = {
	    {"half inside the footprint", b->pos.x + 8.0f, true},
	    // ux - hx == x2: the square just beyond the footprint still counts
	    {"footprint edge on the square beyond", static_cast<float>((x2 + hx) * 8 + 4), true},
	    {"one square further", static_cast<float>((x2 + hx + 1) * 8 + 4), false},
	    {"on the other side", static_cast<float>((x1 - hx - 1) * 8 + 4), false},
	};
	std::vector<CGroundMoveType*> others;
	for (const auto& c : cases)
		others.push_back(Rover(c.x, b->pos.z));
	// A building has no ground move type to tag; it must simply be passed over.
	ASSERT_NE(Spawn("post", b->pos.x, b->pos.z), nullptr);
	// Cleared after the last spawn, so that a flag found set later can only come from the calls
	// below.
	for (CGroundMoveType* mt : others)
		mt->forceStaticObjectCheck = false;
	blocker->forceStaticObjectCheck = false;

	// A negative frame number stands for the time before the game starts; the same call is
	// repeated below at frame 5, where it does register.
	gs->frameNum = -1;
	blocker->pushResistant = true;
	blocker->UpdateOwnerSpeed(1.0f, 0.0f, 0.0f);
	EXPECT_EQ(TrapChecks(), 0u) << "nothing registers before the game starts";

	gs->frameNum = 5;
	blocker->UpdateOwnerSpeed(1.0f, 0.0f, 0.0f);
	EXPECT_TRUE(blocker->pushResistanceBlockActive);
	// A second registration on top of the one made by the stop must not add an entry, or the unit
	// would be examined twice.
	MoveTypes::RegisterUnitForUnitTrapCheck(blocker->owner);
	EXPECT_EQ(TrapChecks(), 1u);
	UnitTrapCheckSystem::Update();
	EXPECT_EQ(UnitTrapCheckSystem::LastExamined(), 1) << "registered twice, examined once";
	EXPECT_EQ(TrapChecks(), 0u) << "no registration survives the update";
	EXPECT_TRUE(blocker->forceStaticObjectCheck) << "its own footprint overlaps";
	for (std::size_t i = 0; i < others.size(); ++i)
		EXPECT_EQ(others[i]->forceStaticObjectCheck, cases[i].tagged) << cases[i].name;

	// With nothing registered the count falls back to 0, which shows it belongs to the latest
	// update and is not a running total.
	UnitTrapCheckSystem::Update();
	EXPECT_EQ(UnitTrapCheckSystem::LastExamined(), 0);
}

// The tag is set by hand here, so this covers the second half of the trap check: what a tagged
// unit does on its next frame.
TEST_F(GroundCollisionTest, ATaggedUnitInsideABuildingIsStuckAndPushedOut)
{
	CGroundMoveType* mt = Rover(600.0f, 600.0f);
	// Placed 4 to the side of the unit and not right on it, so that the two overlap but the way
	// out has a direction.
	const CUnit* post = Spawn("post", 604.0f, 600.0f);
	ASSERT_NE(post, nullptr);
	const float start = (mt->owner->pos - post->pos).Length2D();
	mt->forceStaticObjectCheck = true;
	++gs->frameNum;
	unitHandler->Update();
	EXPECT_TRUE(mt->positionStuck);
	EXPECT_FALSE(mt->forceStaticObjectCheck) << "the check is done once";
	// The push-out is gradual, so the distance is compared after 90 frames, and a gain of more
	// than 2 is asked for to tell it from jitter.
	for (int i = 0; i < 90; ++i) {
		++gs->frameNum;
		unitHandler->Update();
	}
	EXPECT_GT((mt->owner->pos - post->pos).Length2D(), start + 2.0f);
}

TEST_F(GroundCollisionTest, AvoidanceSteersAroundTheUnitsAheadThatWillNotGiveWay)
{
	// Offsets in the owner's frame: ahead along its front, and along its right.
	const struct {
		const char* name;
		float ahead, right;
		// Rover puts the steering unit on team 0; in these rows team 1 is its ally and team 2 its
		// enemy.
		int team;
		bool pushResistant;
		// The neighbour stands 20 ahead: a goal at 400 lies well past it, while a goal at 12 is
		// reached before the neighbour matters, so that row expects no steering.
		float goalAhead;
		bool backwards;
		int steer; // +1 right, -1 left, 0 straight on
	} cases[] = {
	    {"an enemy head-on, on its left", 20.0f, -6.0f, 2, false, 400.0f, false, +1},
	    {"an enemy head-on, on its right", 20.0f, 6.0f, 2, false, 400.0f, false, -1},
	    {"an enemy behind", -20.0f, -6.0f, 2, false, 400.0f, false, 0},
	    {"an enemy beyond the goal", 20.0f, -6.0f, 2, false, 12.0f, false, 0},
	    {"a standing mobile ally", 20.0f, -6.0f, 1, false, 400.0f, false, 0},
	    {"a standing push-resistant ally", 20.0f, -6.0f, 1, true, 400.0f, false, +1},
	    {"an enemy ahead of a unit heading backwards", 20.0f, -6.0f, 2, false, 400.0f, true, 0},
	};
	for (const auto& c : cases) {
		// A new world for each row, since a neighbour left from the row before would be avoided as
		// well.
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
		CGroundMoveType* a = Rover(300.0f, 300.0f);
		const float3 front = a->owner->frontdir;
		const float3 right = a->owner->rightdir;
		const float3 at = a->owner->pos + front * c.ahead + right * c.right;
		// Facing 2 is a half turn from the default 0, so the two units stand front to front.
		CGroundMoveType* b = Rover(at.x, at.z, c.team, 2);
		b->pushResistant = c.pushResistant;
		a->StartMoving(a->owner->pos + front * c.goalAhead, 4.0f);
		// Without a path the avoidance returns the unit's front whatever stands ahead, and the
		// rows expecting 0 would then pass for the wrong reason.
		ASSERT_NE(a->pathID, 0u) << c.name;

		const float3 desired = c.backwards ? -front : front;
		const float3 dir = a->GetObstacleAvoidanceDir(desired);
		// The part of the change that points to the unit's right: a direction bent by 0.1 to the
		// right gives about 0.1 and counts as +1. Changes within 0.0001 are taken as rounding and
		// count as straight on.
		const float side = (dir - desired).dot(right);
		const int steer = (side > 1e-4f) ? 1 : ((side < -1e-4f) ? -1 : 0);
		EXPECT_EQ(steer, c.steer) << c.name;
		EXPECT_EQ(a->avoidingUnits, c.steer != 0) << c.name;

		// Only for the enemy on the left is the same question put to the other unit. If both turn
		// to their own right they pass each other; if one turned left they would stay in each
		// other's way.
		if (c.steer != 0 && c.team == 2 && c.right < 0.0f) {
			// Each is on the other's left: the other steers to its own right as well.
			b->StartMoving(b->owner->pos + float3(b->owner->frontdir) * 400.0f, 4.0f);
			const float3 bFront = b->owner->frontdir;
			const float bSide = (b->GetObstacleAvoidanceDir(bFront) - bFront).dot(b->owner->rightdir);
			EXPECT_GT(bSide, 1e-4f) << c.name;
		}
	}
}

TEST_F(GroundCollisionTest, WithoutAPathAUnitSteersAlongItsFront)
{
	CGroundMoveType* a = Rover(300.0f, 300.0f);
	// An enemy 18 ahead, nearer than the 20 at which a unit with a path steers aside, so the
	// straight answer comes from the missing path and not from an empty field.
	Rover(300.0f, 318.0f, 2, 2);
	ASSERT_EQ(a->pathID, 0u);
	// The direction asked for is along x, yet the answer is the flat front: the argument is not
	// used when there is no path.
	EXPECT_EQ(a->GetObstacleAvoidanceDir(float3(1.0f, 0.0f, 0.0f)), a->flatFrontDir);
	EXPECT_FALSE(a->avoidingUnits);
}

// Two overlapping units are put through one collision step per row. A crush and a push are
// separate outcomes: the first row expects a crush and a static push, and the crushed ally is
// pushed as a mobile unit too.
TEST_F(GroundCollisionTest, OverlappingUnitsPushCrushAndReportByTheRules)
{
	const struct {
		const char* name;
		int otherTeam;
		bool crushAllies;
		bool pushEnemies;
		float speed, otherSpeed;
		bool reversing;
		bool crush;
		bool movingPush; // pushed as a mobile unit, else only out of a static obstacle
		// The other unit lets enemies push it; it resists pushes; neither unit is pushed.
		bool otherGivesWay = false;
		bool otherResists = false;
		bool noPush = false;
	} cases[] = {
	    {"a faster, heavier enemy crushes", 2, false, false, 2.0f, 0.0f, false, true, false},
	    {"backwards, the crush impulse points backwards", 2, false, false, 2.0f, 0.0f, true, true, false},
	    {"an enemy as fast and heavy is not crushed", 2, false, true, 2.0f, 2.0f, false, false, true},
	    {"an ally is not crushed", 1, false, false, 2.0f, 0.0f, false, false, true},
	    {"an ally is crushed where the rules allow it", 1, true, false, 2.0f, 0.0f, false, true, true},
	    {"enemies that block pushing push out statically", 2, false, false, 0.0f, 0.0f, false, false, false},
	    {"enemies push each other where the rules allow it", 2, false, true, 0.0f, 0.0f, false, false, true},
	    {"an enemy that gives way is left to move itself", 2, false, false, 0.0f, 0.0f, false, false, false, true,
	     false, true},
	    {"an enemy that would give way but resists pushes is a static obstacle", 2, false, false, 0.0f, 0.0f, false,
	     false, false, true, true},
	};
	for (const auto& c : cases) {
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
		// Both rules are set in every row, so that no row depends on what the one before it left
		// behind.
		modInfo.allowCrushingAlliedUnits = c.crushAllies;
		modInfo.allowPushingEnemyUnits = c.pushEnemies;
		CGroundMoveType* a = Rover(300.0f, 300.0f);
		CGroundMoveType* b = Rover(306.0f, 303.0f, c.otherTeam);
		// Crushable and without resistance, so that team, rule and speed decide whether it is
		// crushed, not the strength of the unit.
		b->owner->crushable = true;
		b->owner->crushResistance = 0.0f;
		if (c.otherGivesWay)
			b->owner->blockEnemyPushing = false;
		b->pushResistant = c.otherResists;
		a->reversing = c.reversing;
		// The static push-out moves by at most the current speed.
		a->currentSpeed = 1.0f + c.speed;
		// A reversing unit keeps its front and moves against it, which is why the velocity is
		// negated rather than the unit turned.
		a->owner->SetVelocityAndSpeed(float3(a->owner->frontdir) * (c.reversing ? -c.speed : c.speed));
		b->owner->SetVelocityAndSpeed(float3(b->owner->frontdir) * c.otherSpeed);

		a->HandleObjectCollisions();
		ASSERT_EQ(Events<MoveTypes::UnitCrushEvents>(a), c.crush ? 1u : 0u) << c.name;
		if (c.crush) {
			const auto& ev = Sim::registry.TryGet<MoveTypes::UnitCrushEvents>(a->owner->entityReference)->value[0];
			EXPECT_EQ(ev.crushed, b->owner) << c.name;
			// The impulse must follow the motion, not the front: its part along the front is
			// negative exactly in the row that reverses.
			EXPECT_EQ(ev.impulse.dot(a->owner->frontdir) < 0.0f, c.reversing) << c.name;
		}
		// The two forces are compared with zero bit by bit. A row expects a push in one of the two
		// fields, or in neither when noPush is set, but not in both.
		EXPECT_EQ(!a->forceFromMovingCollidees.binarySame(ZeroVector), c.movingPush) << c.name;
		EXPECT_EQ(!a->forceFromStaticCollidees.binarySame(ZeroVector), !c.movingPush && !c.noPush) << c.name;

		// One collision event for the pair, on the unit of the lower id, naming it first.
		b->HandleObjectCollisions();
		// Both units have now handled the same contact, and the sum of their lists shows that it
		// was reported once, whichever of them got the lower id.
		EXPECT_EQ(Events<MoveTypes::UnitCollisionEvents>(a) + Events<MoveTypes::UnitCollisionEvents>(b), 1u)
		    << c.name;
		const CGroundMoveType* lower = (a->owner->id < b->owner->id) ? a : b;
		ASSERT_EQ(Events<MoveTypes::UnitCollisionEvents>(lower), 1u) << c.name;
		EXPECT_EQ(Sim::registry.TryGet<MoveTypes::UnitCollisionEvents>(lower->owner->entityReference)->value[0].collider,
		          lower->owner)
		    << c.name;
	}
}

TEST_F(GroundCollisionTest, AUnitMeetsTheFeaturesItTouchesInItsOwnQuadOrAcrossAnEdgeOrCorner)
{
	// Quads are 128 wide: each row sets the unit 3 short of a quad corner and a tree beside
	// it, on either side of the edges. The tree's radius is cut to 1 (its footprint keeps it
	// touching): listed only in its own quads, it is found only by a search of those.
	const struct {
		const char* name;
		float dx, dz; // the tree from the unit
		bool touches;
	} cases[] = {
	    {"in the unit's own quad", -8.0f, 0.0f, true},
	    {"across the edge in x", 8.0f, 0.0f, true},
	    {"across the edge in z", 0.0f, 8.0f, true},
	    {"across the corner", 6.0f, 6.0f, true},
	    {"out of reach across the corner", 30.0f, 30.0f, false},
	};
	for (const auto& c : cases) {
		SimWorld::Rebuild(SimServices(
		    {ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units, ESimService::Features}));
		// The positions in this test are worked out for quads 128 wide; with another size the rows
		// would no longer cross the edges they are named after.
		ASSERT_EQ(quadField.GetQuadSizeX(), 128) << c.name;
		// The corner is at 3 * 128 = 384, so 381 is 3 short of it on both axes. A tree 8 further
		// in x stands at 389, in the next quad; one 8 back stands at 373, in the unit's own.
		CGroundMoveType* mt = Rover(381.0f, 381.0f);
		FeatureLoadParams p;
		p.featureDef = featureDefHandler->GetFeatureDef("tree", false);
		ASSERT_NE(p.featureDef, nullptr);
		p.pos = float3(381.0f + c.dx, GroundHeight, 381.0f + c.dz);
		p.teamID = -1;
		CFeature* tree = featureHandler->LoadFeature(p);
		ASSERT_NE(tree, nullptr) << c.name;
		// Taken out while it still has the radius it was listed under, then listed anew with the
		// small one. Changing the radius in place would leave it in quads chosen for the old size.
		quadField.RemoveFeature(tree);
		tree->SetRadius(1.0f);
		quadField.AddFeature(tree);

		mt->HandleObjectCollisions();
		ASSERT_EQ(Events<MoveTypes::FeatureCollisionEvents>(mt), c.touches ? 1u : 0u) << c.name;
		if (c.touches) {
			const auto* list = Sim::registry.TryGet<MoveTypes::FeatureCollisionEvents>(mt->owner->entityReference);
			EXPECT_EQ(list->value[0].collidee, tree) << c.name;
			EXPECT_FALSE(mt->forceFromStaticCollidees.binarySame(ZeroVector)) << c.name;
		}
	}
}

TEST_F(GroundCollisionTest, AStepsForcesStartAfreshWhateverTheLastStepLeftInThem)
{
	// The step leaves a field alone when it already holds the new value: "already" must
	// mean the same bits, or a left-over value close to the new one stays.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct {
		const char* name;
		// Negative zero equals zero in a float comparison but differs in its sign bit, so a test
		// with == would keep it. Not a number is unequal even to itself.
		float3 left;
	} cases[] = {
	    {"negative zeros", float3(-0.0f, -0.0f, -0.0f)},
	    {"a tiny push", float3(1e-30f, 0.0f, -1e-30f)},
	    {"a push under a ten-thousandth", float3(5e-5f, 0.0f, 5e-5f)},
	    {"not a number", float3(nan, 0.0f, nan)},
	};
	for (const bool neighbour : {false, true}) {
		// Each pair apart from the other and from the other row.
		const float z = neighbour ? 600.0f : 300.0f;
		// The reference unit and the tested unit get the same surroundings, with a neighbour
		// offset by (5, 2) in both pairs, so their forces can be compared to the last bit.
		CGroundMoveType* fresh = Rover(300.0f, z);
		CGroundMoveType* a = Rover(600.0f, z);
		if (neighbour) {
			Rover(305.0f, z + 2.0f);
			Rover(605.0f, z + 2.0f);
		}
		// The reference steps once from its own start; the other unit has to arrive at the same
		// bits after each kind of left-over.
		fresh->UpdateCollisionDetections();
		for (const auto& c : cases) {
			a->resultantForces = c.left;
			a->forceFromMovingCollidees = c.left;
			a->forceFromStaticCollidees = c.left;
			a->UpdateCollisionDetections();
			const std::string name = std::string(c.name) + (neighbour ? ", beside a neighbour" : ", alone");
			EXPECT_TRUE(a->resultantForces.binarySame(fresh->resultantForces)) << name;
			EXPECT_TRUE(a->forceFromMovingCollidees.binarySame(fresh->forceFromMovingCollidees)) << name;
			EXPECT_TRUE(a->forceFromStaticCollidees.binarySame(fresh->forceFromStaticCollidees)) << name;
		}
		// Guards the comparison itself: with a neighbour there must be a real push, otherwise the
		// rows would only compare zeros.
		EXPECT_EQ(!fresh->forceFromMovingCollidees.binarySame(ZeroVector), neighbour);
	}
}

// The neighbours all stand on the +x side, so their pushes add up instead of cancelling.
TEST_F(GroundCollisionTest, ACombinedPushIsCutToTheTopSpeed)
{
	modInfo.maxCollisionPushMultiplier = 1.0f;
	CGroundMoveType* a = Rover(300.0f, 300.0f);
	for (const float3& d : {float3(5.0f, 0.0f, 0.0f), float3(4.0f, 0.0f, 3.0f), float3(5.0f, 0.0f, -1.0f)})
		Rover(300.0f + d.x, 300.0f + d.z);
	// Cut well below what three pushes come to. The check further down that the sum exceeds it
	// keeps the test from passing without a cut.
	a->maxSpeed = 0.5f;
	a->HandleObjectCollisions();
	ASSERT_GT(a->forceFromMovingCollidees.Length(), a->maxSpeed) << "the pushes add up past the top speed";
	EXPECT_GT(a->resultantForces.Length(), 0.0f);
	// The factor 1.0001 leaves room for rounding when the force is scaled down to the limit.
	EXPECT_LE(a->resultantForces.Length(), a->maxSpeed * 1.0001f);
}

TEST_F(GroundCollisionTest, AUnitIgnoresTheTransportThatSetItDownUntilTheyPart)
{
	CGroundMoveType* a = Rover(300.0f, 300.0f);
	CGroundMoveType* transport = Rover(305.0f, 300.0f);
	// Marks the other unit as the transport just left. Without this the overlap at 5 apart would
	// produce a push, as it does between other units.
	a->owner->unloadingTransportId = transport->owner->id;
	a->HandleObjectCollisions();
	EXPECT_TRUE(a->forceFromMovingCollidees.binarySame(ZeroVector));
	EXPECT_TRUE(a->forceFromStaticCollidees.binarySame(ZeroVector));
	EXPECT_FALSE(a->owner->requestRemoveUnloadTransportId) << "still touching";

	// Beyond contact, within the search (which takes in the candidate's radius: a big transport).
	transport->owner->radius = 30.0f;
	// Half a unit inside the reach of the search, so the transport is still found; the check below
	// makes sure that this is also beyond contact.
	const float apart = a->UnitCollisionSearchRadius() + transport->owner->radius - 0.5f;
	ASSERT_GT(apart, 2.0f * a->owner->moveDef->CalcFootPrintMaxInteriorRadius() + 0.1f);
	transport->owner->Move(float3(300.0f + apart, 10.0f, 300.0f), false);
	// The quad field has to learn of the new place and the larger radius, because the collision
	// search takes its candidates from there.
	quadField.MovedUnit(transport->owner);
	a->HandleObjectCollisions();
	EXPECT_TRUE(a->owner->requestRemoveUnloadTransportId) << "found without contact: the transport is forgotten";
}

TEST_F(GroundCollisionTest, ImpulsesAreRefusedWhenTinyOrNotFiniteAndDrawOnce)
{
	CGroundMoveType* mt = Rover(300.0f, 300.0f);
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// The first impulse is about 0.098 long, since 0.0081 + 0.0016 = 0.0097. The other two carry a
	// value that would spoil the velocity for good if it were added.
	for (const float3& refused : {float3(0.09f, 0.0f, 0.04f), float3(nan, 0.0f, 0.0f), float3(0.0f, inf, 0.0f)}) {
		// The generator is copied before the call; if the copy and the original then give the same
		// next number, the call drew nothing. It matters because the simulation shares this
		// generator, and one extra draw shifts the numbers that follow.
		const auto before = gsRNG;
		EXPECT_FALSE(mt->CanApplyImpulse(refused)) << refused.x << ", " << refused.y;
		auto after = before;
		EXPECT_EQ(after.NextInt(), gsRNG.NextInt()) << "a refused impulse draws nothing";
	}
	for (const float3& accepted : {float3(3.0f, 0.0f, 0.0f), float3(0.0f, 4.0f, 0.0f)}) {
		// Here the copy is moved on by one draw first, so the two agree afterwards only if the
		// accepted impulse drew exactly once.
		auto expected = gsRNG;
		(void)expected.NextInt(1u << 24);
		EXPECT_TRUE(mt->CanApplyImpulse(accepted));
		EXPECT_EQ(expected.NextInt(), gsRNG.NextInt()) << "one draw, lifted or not";
	}

	// Through the unit: the velocity is left alone by a refused impulse.
	mt->owner->physicalState &= ~(CSolidObject::PHYS_SKIDDING | CSolidObject::PHYS_FLYING);
	mt->owner->SetVelocityAndSpeed(ZeroVector);
	// The upward part is a plain 1 that would show in the velocity if the impulse were let through
	// or taken in part.
	mt->owner->ApplyImpulse(float3(nan, 1.0f, 0.0f));
	EXPECT_TRUE(float3(mt->owner->speed).binarySame(ZeroVector));
}

TEST_F(GroundCollisionTest, ASkidSlowsByAFixedStepAndEndsAlongTheFront)
{
	// Without drag the skid's own braking is all that slows the unit.
	auto* tank = const_cast<UnitDef*>(Def("tank"));
	tank->groundFrictionCoefficient = 0.0f;
	tank->atmosphericDragCoefficient = 0.0f;
	CGroundMoveType* mt = Rover(300.0f, 300.0f);
	CUnit* u = mt->owner;
	// A push straight to the side, which the unit cannot turn into driving, so it skids without
	// leaving the ground.
	u->ApplyImpulse(float3(u->rightdir) * 3.0f);
	ASSERT_NE(u->physicalState & CSolidObject::PHYS_SKIDDING, 0u);
	ASSERT_EQ(u->physicalState & CSolidObject::PHYS_FLYING, 0u);
	const float before = u->speed.w;
	mt->UpdateSkid();
	// The w part of the speed is its length. At 0.35 a step a speed of 3 lasts about 3 / 0.35, or
	// 9 steps, so the limit of 12 below leaves some slack.
	EXPECT_NEAR(before - u->speed.w, 0.35f, 1e-4f);

	int frames = 0;
	while ((u->physicalState & CSolidObject::PHYS_SKIDDING) != 0 && frames < 60) {
		mt->UpdateSkid();
		++frames;
	}
	EXPECT_EQ(u->physicalState & CSolidObject::PHYS_SKIDDING, 0u) << "the skid ends";
	EXPECT_LT(frames, 12);
	const float along = float3(u->speed).dot(u->frontdir);
	// The motion along the front is squared with its sign kept, so sliding backwards does not
	// count as being aligned. The 0.01 covers a unit that has nearly stopped, where both sides are
	// close to zero.
	EXPECT_GE(std::fabs(along) * along + 0.01f, float3(u->speed).SqLength() * mt->sqSkidSpeedMult);
}

TEST_F(GroundCollisionTest, LandingsAndSkidHitsDamageByTheRules)
{
	const struct {
		const char* name;
		float fall;
		bool damageRule;
		bool hurt;
	} landings[] = {
	    {"a landing below the collision speed", 2.0f, true, false},
	    {"a hard landing", 8.0f, true, true},
	    {"a hard landing without collision damage", 8.0f, false, false},
	};
	for (const auto& c : landings) {
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
		modInfo.allowUnitCollisionDamage = c.damageRule;
		// The collision speed lies between the two falls used above, 2 and 8, so the rows fall on
		// either side of it.
		const_cast<UnitDef*>(Def("tank"))->minCollisionSpeed = 5.0f;
		CGroundMoveType* mt = Rover(300.0f, 300.0f);
		CUnit* u = mt->owner;
		const float health = u->health;
		u->physicalState |= CSolidObject::PHYS_FLYING | CSolidObject::PHYS_SKIDDING;
		// Lowered by 1 to below the ground, so that the single skid step that follows is the one
		// that lands.
		u->Move(float3(0.0f, -1.0f, 0.0f), true);
		u->SetVelocityAndSpeed(float3(0.0f, -c.fall, 0.0f));
		mt->UpdateSkid();
		EXPECT_EQ(u->physicalState & CSolidObject::PHYS_FLYING, 0u) << c.name;
		EXPECT_EQ(u->health < health, c.hurt) << c.name;
	}

	// A heavy, fast skid into a building: each hit deals at most 1000.
	SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
	modInfo.allowUnitCollisionDamage = true;
	const_cast<UnitDef*>(Def("tank"))->minCollisionSpeed = 0.5f;
	const_cast<UnitDef*>(Def("post"))->minCollisionSpeed = 0.5f;
	CGroundMoveType* mt = Rover(300.0f, 300.0f);
	CUnit* post = Spawn("post", 316.0f, 300.0f);
	ASSERT_NE(post, nullptr);
	CUnit* u = mt->owner;
	// The mass and a speed of 10 are chosen to take the damage far past the limit, and the health
	// of 100000 lets both sides survive, so the loss can be read off exactly as 1000 each.
	u->mass = 1e6f;
	u->maxHealth = u->health = 1e5f;
	post->maxHealth = post->health = 1e5f;
	u->physicalState |= CSolidObject::PHYS_SKIDDING;
	u->SetVelocityAndSpeed(float3(10.0f, 0.0f, 0.0f));
	mt->CheckCollisionSkid();
	EXPECT_FLOAT_EQ(u->health, 1e5f - 1000.0f);
	EXPECT_FLOAT_EQ(post->health, 1e5f - 1000.0f);
}

// Two separate steps are covered: the controlled drop, then the keys of direct control.
TEST_F(GroundCollisionTest, ADropFallsByItsFallSpeedAndDirectControlDrives)
{
	for (const float fallSpeed : {0.0f, 0.2f}) {
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
		CGroundMoveType* mt = Rover(300.0f, 300.0f);
		CUnit* u = mt->owner;
		u->fallSpeed = fallSpeed;
		u->physicalState |= CSolidObject::PHYS_FALLING;
		// Raised by 50 so that the step is spent in the air and the landing does not touch the
		// speed.
		u->Move(float3(0.0f, 50.0f, 0.0f), true);
		u->SetVelocityAndSpeed(ZeroVector);
		mt->UpdateControlledDrop();
		if (fallSpeed == 0.0f)
			EXPECT_EQ(u->speed.y, 0.0f) << "no gravity";
		else
			EXPECT_LT(u->speed.y, 0.0f);
	}

	CGroundMoveType* mt = Rover(400.0f, 400.0f);
	const float3 front = mt->owner->frontdir;
	mt->directControlKeys = CGroundMoveType::DirectBack;
	// The return value tells whether the unit reverses, and the waypoint is set 100 along the
	// chosen way. From z = 400 with a front towards +z, back alone aims at 300; with forward held
	// as well it aims at 500 and does not reverse.
	EXPECT_TRUE(mt->UpdateDirectControl()) << "back alone reverses";
	EXPECT_NEAR(mt->earlyCurrWayPoint.x, mt->owner->pos.x - front.x * 100.0f, 1e-3f);
	EXPECT_NEAR(mt->earlyCurrWayPoint.z, mt->owner->pos.z - front.z * 100.0f, 1e-3f);
	mt->directControlKeys = CGroundMoveType::DirectBack | CGroundMoveType::DirectForward;
	EXPECT_FALSE(mt->UpdateDirectControl());
	EXPECT_NEAR(mt->earlyCurrWayPoint.z, mt->owner->pos.z + front.z * 100.0f, 1e-3f);
}

TEST_F(GroundCollisionTest, TheMainHeadingTurnsTheFirstWeaponOntoTheTarget)
{
	CGroundMoveType* mt = Rover(300.0f, 300.0f);
	CUnit* u = mt->owner;
	ASSERT_FALSE(u->weapons.empty());
	CWeapon* w = u->weapons.front();
	w->mainDir = float3(1.0f, 0.0f, 0.0f);
	const float3 target = u->pos + float3(0.0f, 0.0f, 100.0f);

	mt->progressState = AMoveType::Active;
	mt->KeepPointingTo(target, 0.0f, true);
	mt->SetMainHeading();
	// The weapon points a quarter turn off the front: the unit turns side-on to the target.
	EXPECT_EQ(std::abs(mt->wantedHeading - GetHeadingFromVector(0.0f, 1.0f)), 16384);

	const float3 far = u->pos + float3(0.0f, 0.0f, 2000.0f);
	// Finished by hand, so that only KeepPointingTo can make it active again.
	mt->progressState = AMoveType::Done;
	mt->KeepPointingTo(far, 0.0f, true);
	EXPECT_EQ(mt->progressState, AMoveType::Active) << "out of range: turning again";

	mt->progressState = AMoveType::Done;
	// A vertical direction has no part in the ground plane, so no heading could bring it onto the
	// target; the finished state must stay even with the target out of range.
	w->mainDir = UpVector;
	mt->KeepPointingTo(far, 0.0f, true);
	EXPECT_EQ(mt->progressState, AMoveType::Done) << "a weapon pointing up needs no turn";
}
} // namespace

namespace {
/// Land at height 10 up to square column 40, then a bottom that falls 2 a square: for a
/// class that wades 8 deep, column 48 is the last it may stand in (its highest corner
/// is 6 deep) and every square from column 49 on is too deep.
class GroundDepthTest : public GroundCollisionTest {
protected:
	// Lower end of the height range. The slope would reach it at column 170, as 10 - 2 * 130 =
	// -250, so the falling bottom must end before that.
	static constexpr float MinHeight = -250.0f;
	static constexpr float MaxHeight = 10.0f;
	static constexpr int ShoreColumn = 48;

	// Does not call the parent's SetUp, which would build the flat map, and so repeats the tank
	// and path manager settings it needs.
	void SetUp() override
	{
		TarnelMath::Init();
		SetUpWorld(MakeMapSpec(MapSquares, MapSquares, &Bottom, MinHeight, MaxHeight), UnitTestDefs, "return {}",
		           UnitTestFeatureDefs, "{{name = 'tank2', footprintX = 2, speedModClass = 0, maxWaterDepth = 8}}");
		pathManager = &paths;
		auto* tank = const_cast<UnitDef*>(Def("tank"));
		tank->canMove = true;
		tank->upright = true;
		tank->pathType = static_cast<int>(moveDefHandler.GetMoveDefByName("tank2")->pathType);
		// as a map without water damage has it: shallow water is passable
		CMoveMath::waterDamageCost = 1.0f;
	}
	void TearDown() override
	{
		// A static value outlives the fixture, so it is put back before the next test builds its
		// world.
		CMoveMath::waterDamageCost = 0.0f;
		GroundCollisionTest::TearDown();
	}
	static uint16_t Bottom(int x, int)
	{
		const float h = MaxHeight - 2.0f * static_cast<float>(std::max(0, x - 40));
		// The height is stored as a fraction of the range in 16 bits and rounded to the nearest
		// step, about 0.004 high. Corner 48 has height -6: 244 / 260 * 65535 gives 61502.
		return static_cast<uint16_t>(std::lround((h - MinHeight) / (MaxHeight - MinHeight) * 65535.0f));
	}
	/// Whether the class's own terrain test lets the unit stand on the square under it.
	static bool MayStand(const CUnit* u)
	{
		return CMoveMath::GetPosSpeedMod(*u->moveDef, static_cast<unsigned>(u->pos.x / SQUARE_SIZE),
		                                 static_cast<unsigned>(u->pos.z / SQUARE_SIZE)) > 0.0f;
	}
	/// A ground unit of the class, standing on the bottom there.
	CGroundMoveType* Wader(float column, float z)
	{
		// Columns may be fractional: 50.5 becomes x = 404, the middle of column 50.
		CGroundMoveType* mt = Rover(column * SQUARE_SIZE, z);
		CUnit* u = mt->owner;
		// A relative move by the gap to the bottom. The real height is used because it goes below
		// the water level, where the unit is meant to stand.
		u->Move(float3(0.0f, CGround::GetHeightReal(u->pos.x, u->pos.z) - u->pos.y, 0.0f),
		        true);
		return mt;
	}
	void Frames(int n)
	{
		for (int i = 0; i < n; ++i) {
			++gs->frameNum;
			unitHandler->Update();
		}
	}
};

TEST_F(GroundDepthTest, AUnitInWaterTooDeepForItIsStuckAndHeadsForTheShore)
{
	const struct {
		float column;
		const char* why;
	} cases[] = {
	    {ShoreColumn + 2.5f, "just beyond the shore"},
	    {ShoreColumn + 20.5f, "far out, 40 deeper than it may stand"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CGroundMoveType* mt = Wader(c.column, 512.0f);
		CUnit* u = mt->owner;
		ASSERT_FALSE(MayStand(u));
		// A control unit on column 48, well away in z. If it could not stand there, reaching the
		// shore would prove nothing.
		ASSERT_TRUE(MayStand(Wader(ShoreColumn + 0.5f, 400.0f)->owner)) << "the shore is where the map says";
		const float start = u->pos.y;
		Frames(1);
		EXPECT_TRUE(mt->positionStuck) << "it is where it cannot be";
		int frames = 1;
		float lowest = u->pos.y;
		while (!MayStand(u) && frames < 600) {
			Frames(1);
			// The bottom rises steadily towards the shore, so any loss of height on the way means
			// it drove the wrong way.
			lowest = std::min(lowest, u->pos.y);
			++frames;
		}
		EXPECT_TRUE(MayStand(u)) << "still in the water at " << u->pos.x << " after " << frames << " frames";
		EXPECT_GE(lowest, start - 0.01f) << "it never went deeper on the way out";
		// Removed and given a frame, so that the unit of the next case does not run into it.
		u->KillUnit(nullptr, false, true, -1);
		Frames(1);
	}
}

TEST_F(GroundDepthTest, AUnitThatComesDownInWaterTooDeepForItIsSetOnTheShore)
{
	const struct {
		float column;
		float3 impulse;
		bool dropped;
		const char* why;
	} cases[] = {
	    {ShoreColumn - 1.5f, float3(6.0f, 6.0f, 0.0f), false, "thrown up and out over the deep water"},
	    {ShoreColumn - 1.5f, float3(3.0f, 2.0f, 1.0f), false, "thrown low, just past the shore"},
	    {ShoreColumn + 6.5f, ZeroVector, true, "dropped over the deep water"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CGroundMoveType* mt = Wader(c.column, 512.0f);
		CUnit* u = mt->owner;
		if (c.dropped) {
			// A fall speed of 0 would leave it hanging in the air, as the controlled drop has no
			// gravity then.
			u->fallSpeed = 1.0f;
			u->SetPhysicalStateBits(CSolidObject::PHYS_FALLING);
			u->Move(float3(0.0f, 4.0f, 0.0f), true);
		} else {
			u->ApplyImpulse(c.impulse);
			ASSERT_NE(u->physicalState & CSolidObject::PHYS_FLYING, 0u);
		}
		// Never on the bottom where it may not stand: the frame it comes down it is on
		// the shore. A thrown one is not even let within an elmo of that bottom.
		const float clearance = c.dropped ? 0.0f : 1.0f;
		int low = 0;
		int frames = 0;
		// Runs until the unit neither skids nor falls; the limit of 600 frames ends the loop if it
		// stays caught in one of these states.
		for (; frames < 600 && (u->physicalState & (CSolidObject::PHYS_SKIDDING | CSolidObject::PHYS_FALLING)) != 0;
		     ++frames) {
			Frames(1);
			const bool falling = (u->physicalState & CSolidObject::PHYS_FALLING) != 0;
			// A unit still in its controlled drop is left out, since it may pass close above the
			// bottom on its way down.
			if (!MayStand(u) && !falling && u->pos.y < CGround::GetHeightReal(u->pos.x, u->pos.z) + clearance)
				++low;
		}
		EXPECT_EQ(low, 0) << "frames on the bottom of the deep water";
		EXPECT_TRUE(MayStand(u)) << "came down at " << u->pos.x << " after " << frames << " frames";
		EXPECT_EQ(u->physicalState & (CSolidObject::PHYS_SKIDDING | CSolidObject::PHYS_FLYING), 0u);
		EXPECT_NEAR(u->pos.y, CGround::GetHeightReal(u->pos.x, u->pos.z), 0.01f) << "it rests on the ground";
		u->KillUnit(nullptr, false, true, -1);
		Frames(1);
	}
}

TEST_F(GroundDepthTest, ASkidAlongTheGroundStopsAtWaterTooDeepForTheUnit)
{
	auto* tank = const_cast<UnitDef*>(Def("tank"));
	tank->groundFrictionCoefficient = 0.0f;
	tank->atmosphericDragCoefficient = 0.0f;
	// At the shore's edge, sliding out towards the deep water.
	CGroundMoveType* mt = Wader(ShoreColumn + 0.9f, 512.0f);
	CUnit* u = mt->owner;
	ASSERT_TRUE(MayStand(u));
	// The unit starts at x = 391.2 and the deep water begins at 392, so a slide at 3 a step would
	// carry it over the edge at once if nothing held it.
	u->ApplyImpulse(float3(3.0f, 0.0f, 0.0f));
	ASSERT_NE(u->physicalState & CSolidObject::PHYS_SKIDDING, 0u);
	for (int i = 0; i < 60 && (u->physicalState & CSolidObject::PHYS_SKIDDING) != 0; ++i) {
		mt->UpdateSkid();
		EXPECT_TRUE(MayStand(u)) << "slid into the water at " << u->pos.x;
	}
}

TEST_F(GroundDepthTest, AStuckUnitCrossesNoSquareDeeperIntoTheWater)
{
	CGroundMoveType* mt = Wader(ShoreColumn + 3.5f, 512.0f);
	CUnit* u = mt->owner;
	// Highest corner of the square under the unit, the height its depth limit is measured against.
	// The map is stored row by row, so z = 512 reads row 64.
	const auto top = [u] {
		return readMap->GetMaxHeightMapSynced()[static_cast<int>(u->pos.z / SQUARE_SIZE) * mapDims.mapx +
		                                        static_cast<int>(u->pos.x / SQUARE_SIZE)];
	};
	const float start = top();
	mt->positionStuck = true;
	// Its own drive points out into the lake: a stuck unit may cross closed squares, but
	// within its square only, none deeper.
	for (int i = 0; i < 30; ++i) {
		// UpdateOwnerPos leaves the permitted movement in this field and the test applies it
		// itself, so what the last round left has to go first.
		mt->resultantForces = ZeroVector;
		// From x = 412, two steps of 2 would reach 416, where column 52 starts, 2 deeper than
		// column 51. Thirty rounds keep pressing against that edge.
		mt->UpdateOwnerPos(ZeroVector, float3(2.0f, 0.0f, 0.0f));
		u->Move(mt->resultantForces, true);
		EXPECT_GE(top(), start) << "frame " << i << " at " << u->pos.x;
	}
}
} // namespace
