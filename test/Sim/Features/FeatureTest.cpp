/*
 * Checks how a single feature behaves: moving under impulses, taking damage, being reclaimed or
 * repaired, burning, being seen, being saved, and smoking as a vent. The tests place features
 * through the fixture, act on them directly and let RunFrames advance the handler. The update list
 * is the common signal: a feature enters it when something sets it going and, unless it is a vent,
 * leaves it once at rest, which is why several tests first run three frames. Rule fields of the
 * shared `modInfo` are changed in place and put back to their usual values at the end, since other
 * tests read the same object.
 */
#include "FeatureTestUtil.h"

#include "Rendering/Env/Particles/Effects/EffectsMaker.h"
#include "Rendering/Env/Particles/Effects/GeoThermSmokeProjectile.h"
#include "Sim/Rules/DamageArray.h"
#include "System/creg/CregTestUtil.h"
#include "System/creg/RuntimeTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
/// A hit that deals `damage` with the given impulse.
void Hit(CFeature* f, float damage, const float3& impulse)
{
	DamageArray d(damage);
	f->DoDamage(d, impulse, nullptr, -1, -1);
}
} // namespace

TEST_F(CFeatureWorldTest, ImpulsesMoveEachKindAsItsMasksAllow)
{
	struct Case {
		const char* def;
		bool withUnit;
		bool getsSpeed;
		bool slides;
		const char* why;
	};
	const Case cases[] = {
	    {"tree", false, true, false, "a tree takes horizontal speed but its position moves only vertically"},
	    {"rock", false, false, false, "a rock without a unit definition takes no impulse at all"},
	    {"wreck", true, true, true, "the wreck of a mobile unit slides"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CFeature* f = Place(c.def, 300.0f, 300.0f, -1, c.withUnit ? Def("tank") : nullptr);
		ASSERT_NE(f, nullptr);
		RunFrames(3);
		ASSERT_FALSE(InUpdateList(f)) << "a new feature settles and leaves the update list";
		const float3 start = f->pos;

		// Zero damage leaves only the impulse to act. Scaling by the mass gives each kind the same
		// push per unit of mass: 4000 for the tree of mass 20, 20000 for the wreck of mass 100.
		Hit(f, 0.0f, float3(200.0f * f->mass, 0.0f, 0.0f));
		EXPECT_EQ(f->speed.x != 0.0f, c.getsSpeed);
		EXPECT_EQ(InUpdateList(f), c.getsSpeed) << "speed puts the feature into the update list";

		RunFrames(1);
		EXPECT_EQ(f->pos.x != start.x, c.slides);
		EXPECT_EQ(f->pos.z, start.z);

		RunFrames(200);
		EXPECT_FALSE(InUpdateList(f)) << "it comes to rest";
		EXPECT_EQ(float3(f->speed), float3()) << "at rest the speed is cleared";
		EXPECT_EQ(f->pos.y, GroundHeight);
	}
}

TEST_F(CFeatureWorldTest, AFeatureMovedByForceIntoTheAirFallsBackToTheGround)
{
	CFeature* f = Place("wreck", 300.0f, 300.0f, -1, Def("tank"));
	ASSERT_NE(f, nullptr);
	RunFrames(3);
	ASSERT_FALSE(InUpdateList(f));

	// The position changes at once, even to a point 100 above the ground; the fall only happens in
	// the frames that follow.
	f->ForcedMove(float3(400.0f, GroundHeight + 100.0f, 300.0f));
	EXPECT_EQ(f->pos, float3(400.0f, GroundHeight + 100.0f, 300.0f));
	EXPECT_TRUE(InUpdateList(f)) << "a moved feature is updated until it rests again";
	RunFrames(300);
	EXPECT_EQ(f->pos.y, GroundHeight);
	EXPECT_FALSE(InUpdateList(f));
}

TEST_F(CFeatureWorldTest, DamageHealsOnlyUpToTheDefinitionAndDestructionLeavesAProportionalWreck)
{
	CFeature* rock = Place("rock", 200.0f, 200.0f);
	ASSERT_NE(rock, nullptr);
	// The rock is at its full 100 already, so without the limit this hit would raise it to 600.
	Hit(rock, -500.0f, float3());
	EXPECT_EQ(rock->health, 100.0f) << "negative damage heals up to the definition's health";

	// reclaim a third gradually, then destroy it: the wreck holds the same fraction of its
	// own resources
	CUnit* worker = Spawn("worker", 220.0f, 200.0f);
	ASSERT_NE(worker, nullptr);
	gs->frameNum = 10;
	// Method 0 takes resources out with each step, so 30 of the 90 reclaim time lowers the rock's
	// metal from 90 to 60. Under method 1 the metal would stay whole until the end and the heap
	// below would show no reduction.
	modInfo.reclaimMethod = 0;
	ASSERT_TRUE(rock->AddBuildPower(worker, -30.0f));
	modInfo.reclaimMethod = 1;
	// The destroyed rock stays active until the next pass, so the count rises by one for the new
	// heap instead of staying level.
	const int before = static_cast<int>(featureHandler->GetActiveFeatureIDs().size());
	Hit(rock, 1000.0f, float3());
	EXPECT_TRUE(rock->deleteMe);
	ASSERT_EQ(static_cast<int>(featureHandler->GetActiveFeatureIDs().size()), before + 1);

	CFeature* heap = nullptr;
	// DoDamage hands back no pointer to the wreck. A new feature starts in the update list, so the
	// heap is looked up there by its definition.
	for (CFeature* f : featureHandler->GetUpdateFeatures()) {
		if (f->def == FDef("rock_heap"))
			heap = f;
	}
	ASSERT_NE(heap, nullptr);
	// The rock had 60 of its 90 metal left, so the heap gets two thirds of its own 30, which is
	// 20.
	EXPECT_FLOAT_EQ(heap->resources.metal, 30.0f * (60.0f / 90.0f));
	EXPECT_FLOAT_EQ(heap->resources.energy, 0.0f);
	EXPECT_EQ(heap->pos, rock->pos);

	const float healthAfter = rock->health;
	Hit(rock, 10.0f, float3());
	EXPECT_EQ(rock->health, healthAfter) << "a feature marked for deletion takes no more damage";
}

TEST_F(CFeatureWorldTest, ReclaimPaysByTheRuleMethod)
{
	struct Case {
		int method;
		std::vector<float> gains;
		const char* why;
	};
	// four steps of a quarter each of a feature of 90 metal
	const Case cases[] = {
	    {1, {0.0f, 0.0f, 0.0f, 90.0f}, "all at the end"},
	    {0, {22.5f, 22.5f, 22.5f, 22.5f}, "gradually"},
	    {3, {0.0f, 30.0f, 30.0f, 30.0f}, "a third when 2/3 and 1/3 are crossed, the rest at the end"},
	};
	CUnit* worker = Spawn("worker", 220.0f, 200.0f);
	ASSERT_NE(worker, nullptr);
	CTeam* team = teamHandler.Team(worker->team);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		modInfo.reclaimMethod = c.method;
		CFeature* rock = Place("rock", 200.0f, 200.0f);
		ASSERT_NE(rock, nullptr);
		// The fraction left falls to 0.75, 0.5, 0.25 and 0. With method 3 the second step crosses
		// 2/3 and the third crosses 1/3, each paying 30 of the 90 metal, and the fourth pays the
		// remaining 30.
		for (size_t step = 0; step < c.gains.size(); ++step) {
			// Each step gets a frame of its own, because a second reclaim in the same frame can be
			// ignored, as the next test shows.
			++gs->frameNum;
			const float metal = team->res.metal;
			const bool more = rock->AddBuildPower(worker, -22.5f);
			EXPECT_NEAR(team->res.metal - metal, c.gains[step], 1e-3f) << "step " << step;
			// AddBuildPower returns true while there is work left and false on the step that
			// finishes the feature.
			EXPECT_EQ(more, step + 1 < c.gains.size());
		}
		EXPECT_TRUE(rock->deleteMe) << "fully reclaimed";
		EXPECT_FLOAT_EQ(rock->resources.metal, 0.0f);
		// Destroys the reclaimed rock before the next case places another on the same spot.
		RunFrames(1);
	}
	modInfo.reclaimMethod = 1;
}

TEST_F(CFeatureWorldTest, OneBuilderReclaimsPerFrameUnlessTheRulesAllowMore)
{
	CUnit* a = Spawn("worker", 220.0f, 200.0f);
	CUnit* b = Spawn("worker", 180.0f, 200.0f);
	CFeature* rock = Place("rock", 200.0f, 200.0f);
	ASSERT_TRUE(a != nullptr && b != nullptr && rock != nullptr);

	gs->frameNum = 50;
	// Takes 9 of the 90 reclaim time, so a tenth of the rock is gone before the second builder
	// tries.
	ASSERT_TRUE(rock->AddBuildPower(a, -9.0f));
	const float left = rock->reclaimLeft;
	EXPECT_TRUE(rock->AddBuildPower(b, -9.0f)) << "the second builder is told to go on";
	EXPECT_EQ(rock->reclaimLeft, left) << "but changes nothing in the same frame";

	// The frame number is deliberately left at 50: only the rule changes, so the second builder's
	// success in the same frame is due to it.
	modInfo.multiReclaim = 1;
	EXPECT_TRUE(rock->AddBuildPower(b, -9.0f));
	EXPECT_LT(rock->reclaimLeft, left);
	modInfo.multiReclaim = 0;
}

TEST_F(CFeatureWorldTest, RepairBeforeResurrectNeedsAUnitAndFillsTheWreckUp)
{
	CUnit* worker = Spawn("worker", 220.0f, 200.0f);
	CFeature* rock = Place("rock", 200.0f, 200.0f);
	CFeature* wreck = Place("wreck", 260.0f, 200.0f, -1, Def("tank"));
	ASSERT_TRUE(worker != nullptr && rock != nullptr && wreck != nullptr);

	// Positive build power means repair, negative means reclaim. False tells the builder that
	// there is nothing to repair, both for a feature without a unit and for a whole wreck; only
	// the flag tells the two apart.
	EXPECT_FALSE(rock->AddBuildPower(worker, 10.0f)) << "no unit to resurrect";
	EXPECT_FALSE(rock->isRepairingBeforeResurrect);
	EXPECT_FALSE(wreck->AddBuildPower(worker, 10.0f)) << "a whole wreck needs no repair";
	EXPECT_TRUE(wreck->isRepairingBeforeResurrect);

	// Writes a half reclaimed wreck directly: half the fraction left and 25 of its 50 metal.
	wreck->reclaimLeft = 0.5f;
	wreck->resources = {25.0f, 0.0f};
	// Ample stock rules out a shortage as the cause of any result below.
	teamHandler.Team(worker->team)->res = {1000.0f, 1000.0f};
	// 50 of the 200 reclaim time is a quarter, so the fraction goes from 0.5 to 0.75 and the metal
	// to 0.75 * 50 = 37.5.
	EXPECT_TRUE(wreck->AddBuildPower(worker, 50.0f));
	EXPECT_FLOAT_EQ(wreck->reclaimLeft, 0.75f);
	EXPECT_FLOAT_EQ(wreck->resources.metal, 37.5f);
	// This is five times the whole reclaim time; the fraction has to stop at exactly 1, which also
	// ends the repair state.
	EXPECT_TRUE(wreck->AddBuildPower(worker, 1000.0f));
	EXPECT_EQ(wreck->reclaimLeft, 1.0f);
	EXPECT_EQ(wreck->resources.metal, 50.0f) << "never more than the intact wreck holds";
	EXPECT_FALSE(wreck->isRepairingBeforeResurrect);
}

TEST_F(CFeatureWorldTest, FireLastsTwoHundredToTwoHundredTwentyNineFramesFromTheSyncedGenerator)
{
	for (const uint64_t seed : {1u, 2u, 3u, 99u}) {
		SCOPED_TRACE(seed);
		CFeature* tree = Place("tree", 400.0f, 400.0f);
		ASSERT_NE(tree, nullptr);
		RunFrames(3);

		// Draws the expected number first, then seeds again so that StartFire receives the same
		// draw. NextInt(30) gives 0 to 29, hence 200 to 229 frames. The prediction holds only
		// while StartFire takes its duration from the first draw of this generator.
		gsRNG.SetSeed(seed, false);
		const int expected = 200 + static_cast<int>(gsRNG.NextInt(30));
		gsRNG.SetSeed(seed, false);
		tree->StartFire();
		EXPECT_EQ(tree->fireTime, expected);
		EXPECT_TRUE(InUpdateList(tree));
		tree->StartFire();
		EXPECT_EQ(tree->fireTime, expected) << "a burning feature is not lit again";

		// Kept by value, because the `tree` pointer must not be used once the pass after the
		// marking has destroyed the feature.
		const int id = tree->id;
		int updates = 0;
		// The limit lies above the longest fire of 229 frames and ends the loop if the tree never
		// burns down.
		while (!tree->deleteMe && updates < 300) {
			RunFrames(1);
			++updates;
		}
		EXPECT_EQ(updates, expected) << "marked in its n-th update, when the count came down to 1";
		RunFrames(1);
		EXPECT_EQ(featureHandler->GetFeature(id), nullptr);
	}

	CFeature* rock = Place("rock", 100.0f, 100.0f);
	rock->StartFire();
	EXPECT_EQ(rock->fireTime, 0) << "not flammable";
}

TEST_F(CFeatureWorldTest, VisibilityFollowsTheRule)
{
	// Team 2 is in ally team 1; without a gaia team, gaia's ally team counts as 0.
	CFeature* owned = Place("rock", 100.0f, 100.0f, 2);
	CFeature* gaia = Place("rock", 300.0f, 100.0f);
	ASSERT_TRUE(owned != nullptr && gaia != nullptr);
	ASSERT_EQ(owned->allyteam, 1);

	// Rule 3 shows all features, 2 shows gaia's and those of one's own ally team, 1 only gaia's
	// and 0 none. The stranger to the owned rock is ally team 0, but for gaia's rock it has to be
	// ally team 1, since gaia itself counts as 0.
	struct Case {
		int rule;
		bool toOwner, toStranger, gaiaToStranger;
	};
	// Without line of sight only the rule decides.
	const Case cases[] = {
	    {3, true, true, true}, {2, true, false, true}, {1, false, false, true}, {0, false, false, false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.rule);
		modInfo.featureVisibility = c.rule;
		EXPECT_EQ(owned->IsInLosForAllyTeam(1), c.toOwner);
		EXPECT_EQ(owned->IsInLosForAllyTeam(0), c.toStranger);
		EXPECT_EQ(gaia->IsInLosForAllyTeam(1), c.gaiaToStranger);
		EXPECT_TRUE(owned->IsInLosForAllyTeam(-1)) << "ally team -1 sees everything";
	}
	modInfo.featureVisibility = 3;
}

TEST_F(CFeatureWorldTest, CreationClampsIntoTheMapAndSetsTheShapeByDrawType)
{
	FeatureLoadParams p;
	p.featureDef = FDef("tree");
	// Lies outside the map on both axes, below the minimum in x and beyond the far edge in z, so
	// both ends of the clamp are covered.
	p.pos = float3(-50.0f, GroundHeight, 5000.0f);
	CFeature* tree = featureHandler->LoadFeature(p);
	ASSERT_NE(tree, nullptr);
	EXPECT_EQ(tree->pos.x, 0.0f);
	EXPECT_EQ(tree->pos.z, MapSquares * 8.0f);
	// The tree has draw type 1 and no model, so its size is a fixed one, while the rock below
	// takes the radius of its model.
	EXPECT_EQ(tree->radius, 20.0f);
	EXPECT_EQ(tree->height, 40.0f);
	// The two masks differ on purpose: a tree may hold horizontal speed, yet its position changes
	// only vertically.
	EXPECT_EQ(tree->moveCtrl.movementMask, float3(0.0f, 1.0f, 0.0f));
	EXPECT_EQ(tree->moveCtrl.velocityMask, float3(1.0f, 1.0f, 1.0f));
	EXPECT_EQ(tree->team, 0) << "gaia is absent here: team and ally team are raised to 0";

	CFeature* rock = Place("rock", 200.0f, 200.0f, 2);
	ASSERT_NE(rock, nullptr);
	EXPECT_EQ(rock->radius, model.radius);
	EXPECT_EQ(rock->allyteam, 1) << "the ally team of the team, not the one asked for";
	EXPECT_EQ(rock->moveCtrl.velocityMask, float3(0.0f, 1.0f, 0.0f));
	// Features are numbered after the units in the blocking map, so feature 7 becomes MaxUnits + 7
	// and cannot be mistaken for unit 7.
	EXPECT_EQ(rock->GetBlockingMapID(), rock->id + unitHandler->MaxUnits());
	EXPECT_EQ(rock->collisionVolume.GetVolumeType(), CollisionVolume::COLVOL_TYPE_SPHERE);

	CFeature* stray = Place("rock", 400.0f, 200.0f, 99);
	ASSERT_NE(stray, nullptr);
	EXPECT_EQ(stray->team, 0) << "a team outside the game belongs to nobody, as a negative one";
	EXPECT_EQ(stray->allyteam, 0);
}

TEST_F(CFeatureWorldTest, SavedFeaturesWriteTheirDefinitionsAsIds)
{
	std::vector<std::string> findings;
	// Collects the findings instead of printing them, so that a failure can show the first one in
	// its message.
	EXPECT_TRUE(creg::RuntimeTest({&CFeature::creg_class, &CFeature::MoveCtrl::creg_class},
	                              [&](int, const std::string& line) { findings.push_back(line); }))
	    << (findings.empty() ? "" : findings.front());

	struct Case {
		const FeatureDef* def;
		const UnitDef* udef;
		const char* why;
	};
	const Case cases[] = {
	    {FDef("wreck"), Def("tank"), "both definitions by id"},
	    {FDef("rock"), nullptr, "no unit definition: -1, read back as none"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CFeature saved;
		saved.def = c.def;
		saved.udef = c.udef;
		saved.reclaimLeft = 0.25f;
		saved.fireTime = 17;
		saved.moveCtrl.velocityMask = {0.0f, 1.0f, 0.0f};

		const creg_test::Bytes package = creg_test::SavePackage(saved);
		CFeature* loaded = creg_test::LoadPackage<CFeature>(package);
		ASSERT_NE(loaded, nullptr);
		// Comparing pointers is enough: the saved id has to lead back to the very same definition
		// object.
		EXPECT_EQ(loaded->def, c.def);
		EXPECT_EQ(loaded->udef, c.udef);
		EXPECT_EQ(loaded->reclaimLeft, 0.25f);
		EXPECT_EQ(loaded->fireTime, 17);
		EXPECT_EQ(loaded->moveCtrl.velocityMask, float3(0.0f, 1.0f, 0.0f));
		saved.def = nullptr; // never entered anywhere: nothing to leave on destruction
		// The loader created this object through creg, so it is also destroyed through its creg
		// class.
		CFeature::creg_class.DeleteInstance(loaded);
	}
}

TEST_F(CFeatureWorldTest, AVentSmokesUnlessAGeothermalBuildingStandsOnIt)
{
	// Has to be a named local that lasts for the whole test, or the announced smoke would not be
	// built.
	const CEffectsMaker effects; // the effects side builds what the simulation announces
	CFeature* vent = Place("vent", 504.0f, 504.0f);
	ASSERT_NE(vent, nullptr);
	// RunFrames updates only the feature handler, not the projectile handler, so smoke does not
	// age away between the checks and this count simply adds up.
	const auto smokes = [] { return projectileHandler.GetProjectilesOf<CGeoThermSmokeProjectile>().size(); };

	RunFrames(10);
	EXPECT_TRUE(InUpdateList(vent)) << "a vent never leaves the update list";
	const size_t free = smokes();
	EXPECT_EQ(free, 10u) << "one puff a frame below the particle limits";

	// The definition is shared by all units of this kind, so the flag is changed before the spawn
	// and given its old value back at the end.
	UnitDef* postDef = const_cast<UnitDef*>(Def("post"));
	const bool savedNeedGeo = postDef->needGeo;
	postDef->needGeo = true;
	CUnit* plant = Spawn("post", 504.0f, 504.0f);
	ASSERT_NE(plant, nullptr);
	RunFrames(10);
	EXPECT_EQ(vent->solidOnTop, plant);
	const size_t covered = smokes();
	EXPECT_LE(covered, free + 5) << "smoke stops once the building is found (every fifth frame)";
	RunFrames(10);
	EXPECT_EQ(smokes(), covered) << "no smoke under the building";

	// The link is cleared by the deletion itself, without a frame in between; the next frame then
	// adds exactly one puff again.
	unitHandler->DeleteUnit(plant);
	EXPECT_EQ(vent->solidOnTop, nullptr) << "the building's death clears it";
	RunFrames(1);
	EXPECT_EQ(smokes(), covered + 1);
	postDef->needGeo = savedNeedGeo;

	// Counted before the vent goes, so the check covers every puff that still pointed to it.
	const uint32_t vents = static_cast<uint32_t>(smokes());
	featureHandler->DeleteFeature(vent);
	RunFrames(1);
	size_t orphaned = 0;
	for (const CGeoThermSmokeProjectile* p : projectileHandler.GetProjectilesOf<CGeoThermSmokeProjectile>())
		orphaned += (p->geo == nullptr) ? 1 : 0;
	EXPECT_EQ(orphaned, vents) << "a destroyed vent's smoke forgets it";
}
