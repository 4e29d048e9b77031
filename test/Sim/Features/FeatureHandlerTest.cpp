/*
 * Puts the feature handler through creating, deleting, waking and killing features and checks its
 * bookkeeping of ids and pool objects. Deletion has two phases: DeleteFeature only marks a
 * feature, and the next pass run by RunFrames destroys it and puts its id on the deleted list,
 * where it waits until a later frame releases it. The tests therefore delete, advance frames, and
 * compare the pool's live count with the active, deleted and update lists. Whether an id may be
 * released also depends on a static hook of the handler that asks if a builder still reclaims it.
 */
#include "FeatureTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {
/// The feature ids some builder reclaims, as the builders' caches would answer.
std::set<int> reclaimedIDs;
// Matches the signature of the handler's hook. The unit argument is ignored, so the answer depends
// on the id alone and a test steers it by editing `reclaimedIDs`.
bool IsReclaimed(int id, const CUnit*)
{
	return reclaimedIDs.count(id) != 0;
}

bool Contains(const std::vector<int>& ids, int id)
{
	return std::find(ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

TEST_F(CFeatureWorldTest, DeletingTwiceDestroysOnce)
{
	CFeature* rock = Place("rock", 200.0f, 200.0f);
	ASSERT_NE(rock, nullptr);
	// Lets the new rock settle and leave the update list, so that finding it there further down is
	// the effect of the deletion.
	RunFrames(3);
	const int id = rock->id;
	const size_t live = featureMemPool.NumLive();

	featureHandler->DeleteFeature(rock);
	featureHandler->DeleteFeature(rock);
	EXPECT_TRUE(InUpdateList(rock)) << "listed once";
	EXPECT_NE(featureHandler->GetFeature(id), nullptr) << "destroyed only at the next pass";

	RunFrames(1);
	EXPECT_EQ(featureHandler->GetFeature(id), nullptr);
	EXPECT_EQ(featureMemPool.NumLive(), live - 1);
	EXPECT_EQ(
	    std::count(featureHandler->GetDeletedFeatureIDs().begin(), featureHandler->GetDeletedFeatureIDs().end(), id),
	    1);
	EXPECT_EQ(featureHandler->GetActiveFeatureIDs().count(id), 0u);
	EXPECT_TRUE(featureHandler->GetUpdateFeatures().empty());
}

TEST_F(CFeatureWorldTest, AnIdHeldByAReclaimingBuilderIsFreedOnlyAtABoundaryWithoutReclaimers)
{
	reclaimedIDs.clear();
	// The pointer is static and would outlast this test; the fixture's TearDown sets it back to
	// null.
	CFeatureHandler::isFeatureBeingReclaimed = &IsReclaimed;
	CFeature* rock = Place("rock", 200.0f, 200.0f);
	CFeature* other = Place("rock", 400.0f, 200.0f);
	ASSERT_TRUE(rock != nullptr && other != nullptr);
	const int held = rock->id;
	const int plain = other->id;
	reclaimedIDs.insert(held);

	// The deletion pass then runs in frame 21, between two release boundaries, so both ids are
	// still waiting when the steps begin.
	gs->frameNum = 20;
	featureHandler->DeleteFeature(rock);
	featureHandler->DeleteFeature(other);
	RunFrames(1);
	ASSERT_TRUE(Contains(featureHandler->GetDeletedFeatureIDs(), held));

	struct Step {
		int toFrame;
		bool reclaimed;
		bool heldWaiting, plainWaiting;
		const char* why;
	};
	const Step steps[] = {
	    {31, true, true, true, "nothing is released between boundaries"},
	    {32, true, true, false, "frame 32: the id nobody reclaims goes back, the reclaimed one stays"},
	    {50, false, true, false, "no reclaimer any more, but no boundary yet"},
	    {64, false, false, false, "released at the next boundary"},
	};
	for (const Step& s : steps) {
		SCOPED_TRACE(s.why);
		if (!s.reclaimed)
			reclaimedIDs.clear();
		// `toFrame` is absolute: starting from frame 21 the steps run 10, 1, 18 and 14 frames,
		// ending at 31, 32, 50 and 64.
		RunFrames(s.toFrame - gs->frameNum);
		EXPECT_EQ(Contains(featureHandler->GetDeletedFeatureIDs(), held), s.heldWaiting);
		EXPECT_EQ(Contains(featureHandler->GetDeletedFeatureIDs(), plain), s.plainWaiting);
	}

	FeatureLoadParams p;
	p.featureDef = FDef("rock");
	p.pos = float3(300.0f, GroundHeight, 300.0f);
	p.featureID = held;
	EXPECT_EQ(featureHandler->LoadFeature(p), nullptr) << "a released id stays delayed until the pool recycles it";
}

TEST_F(CFeatureWorldTest, RequestedIdsThatCannotBeHadCreateNothing)
{
	CFeature* rock = Place("rock", 200.0f, 200.0f);
	ASSERT_NE(rock, nullptr);
	const int taken = rock->id;
	CFeature* gone = Place("rock", 400.0f, 200.0f);
	const int destroyed = gone->id;
	featureHandler->DeleteFeature(gone);
	RunFrames(1);

	const size_t live = featureMemPool.NumLive();
	// An id in use, one whose feature is destroyed but which is not free again, the first number
	// past the valid range 0 to MaxFeatures - 1, and one further out. The unchanged live count
	// shows that a refusal leaves no object behind in the pool.
	for (const int id : {taken, destroyed, CFeatureHandler::MaxFeatures, CFeatureHandler::MaxFeatures + 5}) {
		SCOPED_TRACE(id);
		FeatureLoadParams p;
		p.featureDef = FDef("rock");
		p.pos = float3(300.0f, GroundHeight, 300.0f);
		p.featureID = id;
		EXPECT_EQ(featureHandler->LoadFeature(p), nullptr);
		EXPECT_EQ(featureMemPool.NumLive(), live);
	}

	FeatureLoadParams p;
	p.featureDef = FDef("rock");
	p.pos = float3(300.0f, GroundHeight, 300.0f);
	p.featureID = 12345;
	// The handler picked the ids of the first two features itself, so the request steps aside if
	// one of them happens to be 12345.
	if (12345 == taken || 12345 == destroyed)
		p.featureID = 12346;
	CFeature* chosen = featureHandler->LoadFeature(p);
	ASSERT_NE(chosen, nullptr);
	EXPECT_EQ(chosen->id, p.featureID);
}

TEST_F(CFeatureWorldTest, TheFeatureAfterTheLastFreeIdIsNotCreated)
{
	// Spreads the markers in rows of 1000, one unit apart in x and 8 in z: i = 2500 lands at x =
	// 508, z = 24.
	for (int i = 0; i < CFeatureHandler::MaxFeatures; ++i)
		ASSERT_NE(Place("marker", 8.0f + (i % 1000), 8.0f + (i / 1000) * 8.0f), nullptr) << i;
	EXPECT_EQ(featureMemPool.NumLive(), size_t(CFeatureHandler::MaxFeatures));

	EXPECT_EQ(Place("marker", 50.0f, 50.0f), nullptr);
	EXPECT_EQ(featureMemPool.NumLive(), size_t(CFeatureHandler::MaxFeatures)) << "nothing was created";
	EXPECT_EQ(featureHandler->GetActiveFeatureIDs().size(), size_t(CFeatureHandler::MaxFeatures));
}

TEST_F(CFeatureWorldTest, WreckageWalksTheDeathChainAndKeepsTheUnitByTheResurrectRule)
{
	FeatureLoadParams p;
	p.pos = float3(200.0f, GroundHeight, 200.0f);
	// The unit is offered in each case, so a created feature without one shows that the resurrect
	// rule dropped it.
	p.unitDef = Def("tank");
	p.smokeTime = 2;

	struct Case {
		const char* def;
		int levels;
		const char* made; // null: nothing created
		bool keepsUnit;
		const char* why;
	};
	const Case cases[] = {
	    {"wreck", 0, "wreck", true, "no step taken: resurrectable 1 keeps the unit"},
	    {"wreck", 1, "rock", false, "one step to the rock, whose default -1 drops the unit after a step"},
	    {"rock", 1, "rock_heap", false, "the heap keeps no unit after a step"},
	    {"rock", 0, "rock", true, "default -1 keeps the unit when no step is taken"},
	    {"rock", 2, nullptr, false, "the heap has no death feature of its own"},
	    {"tree", 0, nullptr, false, "a definition without a model leaves nothing"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		p.featureDef = FDef(c.def);
		// Counts steps along the `featureDead` links wreck, rock, rock_heap. From the rock one
		// step gives the heap; a second finds no further link and nothing is created.
		p.wreckLevels = c.levels;
		CFeature* made = featureHandler->CreateWreckage(p);
		if (c.made == nullptr) {
			EXPECT_EQ(made, nullptr);
			continue;
		}
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->def, FDef(c.made));
		EXPECT_EQ(made->udef != nullptr, c.keepsUnit);
		// The parameter is a factor on the smoke time of the definition reached at the end of the
		// chain, not of the one the walk started from.
		EXPECT_EQ(made->smokeTime, 2 * FDef(c.made)->smokeTime);
	}
}

TEST_F(CFeatureWorldTest, TerrainChangesWakeTheFeaturesOverThemOnce)
{
	CFeature* near = Place("rock", 100.0f, 100.0f);
	CFeature* far = Place("rock", 900.0f, 900.0f);
	ASSERT_TRUE(near != nullptr && far != nullptr);
	// Both rocks must have left the update list first, or their presence in it would not prove
	// that the terrain change woke them.
	RunFrames(3);
	ASSERT_TRUE(featureHandler->GetUpdateFeatures().empty());

	featureHandler->TerrainChanged(0, 0, 4, 4);
	featureHandler->TerrainChanged(0, 0, 4, 4);
	EXPECT_TRUE(InUpdateList(near)) << "listed once although asked twice";
	EXPECT_FALSE(InUpdateList(far));
	EXPECT_EQ(featureHandler->GetUpdateFeatures().size(), 1u);
}

TEST_F(CFeatureWorldTest, KillDestroysEverythingAndEmptiesThePool)
{
	Place("rock", 100.0f, 100.0f);
	CFeature* marked = Place("tree", 300.0f, 100.0f);
	// Leaves one feature marked but not yet destroyed, so Kill has to deal with a pending deletion
	// as well as with a plain active feature.
	featureHandler->DeleteFeature(marked);
	featureHandler->Kill();
	EXPECT_EQ(featureMemPool.NumLive(), 0u);
	EXPECT_TRUE(featureHandler->GetActiveFeatureIDs().empty());
	EXPECT_TRUE(featureHandler->GetFeatures().empty());
	EXPECT_TRUE(featureHandler->GetUpdateFeatures().empty());
	QuadFieldQuery qfq;
	// Both features stood 100 from this centre, well inside the radius, so a stale quad field
	// entry of either would be found.
	quadField.GetFeaturesExact(qfq, float3(200.0f, 0.0f, 100.0f), 500.0f);
	EXPECT_TRUE(qfq.features->empty()) << "the destructors left the quad field";
	// Sets the killed handler up again before the fixture's TearDown runs.
	featureHandler->Init();
}
