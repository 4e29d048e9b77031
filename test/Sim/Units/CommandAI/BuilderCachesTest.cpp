// The builder caches: which registered builders count as reclaiming a unit or
// feature or resurrecting a feature, by their front orders and alliances, and
// which of them the tests drop from their sets.
#include "Sim/Units/CommandAI/BuilderCaches.h"

#include "Sim/Features/FeatureHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitTestUtil.h"

namespace {
// Selects both the set a case registers its builders in and the question asked of it.
enum class Query { UnitReclaimed, FeatureReclaimed, FeatureResurrected };

struct SBuilderOrder {
	int builder;  // index into the fixture's builders
	int cmdID;    // -1: an empty queue
	std::vector<float> params;
};

// Holds one worker each for teams 0, 1 and 2, so a builder's index is also its team, and a tank of
// team 2 as the unit to reclaim.
class BuilderCachesTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		// teams 0 and 1 are allies, team 2 is not
		for (const int team : {0, 1, 2})
			builders.push_back(Spawn("worker", 100.0f + 50.0f * float(builders.size()), 200.0f, team));
		target = Spawn("tank", 400.0f, 400.0f, 2);
		for (const CUnit* u : builders)
			ASSERT_NE(u, nullptr);
		ASSERT_NE(target, nullptr);
		ASSERT_NE(target->id, 12345) << "the other unit a case names";
	}
	float FeatureParam(int featureID) const { return float(featureID + unitHandler->MaxUnits()); }

	std::vector<CUnit*> builders;
	CUnit* target = nullptr;
};
} // namespace

// A query both answers and tidies its set: a builder whose front order is not a single-target
// order of the asked kind is erased, while one with another target or of an enemy team stays. So
// each case checks the answer and then how many builders remain.
TEST_F(BuilderCachesTest, TestsCountBuildersByTheirFrontOrderAndAllianceAndDropTheIdleOnes)
{
	constexpr int FeatureID = 7;
	const float unit = 0.0f; // replaced by the target's id below
	struct Case {
		const char* why;
		Query query;
		std::vector<SBuilderOrder> orders; // every builder named here is registered
		int asker;                         // index of the asking builder; -1: none
		bool expected;
		std::size_t remaining;
	};
	// In the repair case builder 0 is registered as a reclaimer but has a repair in front, so the
	// answer is false and 0 remain. A reclaim of 12345 also answers false, yet 1 remains because
	// that builder is still reclaiming.
	const Case cases[] = {
	    {"an empty set", Query::UnitReclaimed, {}, -1, false, 0},
	    {"a reclaimer of the unit", Query::UnitReclaimed, {{0, CMD_RECLAIM, {unit}}}, -1, true, 1},
	    {"a builder whose queue emptied is dropped", Query::UnitReclaimed, {{0, -1, {}}}, -1, false, 0},
	    {"one now repairing is dropped", Query::UnitReclaimed, {{0, CMD_REPAIR, {unit}}}, -1, false, 0},
	    {"one now moving is dropped", Query::UnitReclaimed, {{0, CMD_MOVE, {1, 2, 3}}}, -1, false, 0},
	    {"an area reclaim has no single target", Query::UnitReclaimed, {{0, CMD_RECLAIM, {1, 2, 3, 50}}}, -1, false, 0},
	    {"a target with an area counts", Query::UnitReclaimed, {{0, CMD_RECLAIM, {unit, 1, 2, 3, 50}}}, -1, true, 1},
	    {"any team counts without an asker", Query::UnitReclaimed, {{2, CMD_RECLAIM, {unit}}}, -1, true, 1},
	    {"an enemy's reclaimer does not count and stays", Query::UnitReclaimed, {{2, CMD_RECLAIM, {unit}}}, 0, false, 1},
	    {"an ally's reclaimer counts", Query::UnitReclaimed, {{1, CMD_RECLAIM, {unit}}}, 0, true, 1},
	    {"a reclaimer of another unit stays", Query::UnitReclaimed, {{0, CMD_RECLAIM, {12345}}}, -1, false, 1},
	    {"a feature is named past the unit limit", Query::FeatureReclaimed, {{0, CMD_RECLAIM, {-1}}}, -1, true, 1},
	    {"a unit order never matches a feature", Query::FeatureReclaimed, {{0, CMD_RECLAIM, {float(FeatureID)}}}, -1,
	     false, 1},
	    {"a resurrecter of the feature", Query::FeatureResurrected, {{0, CMD_RESURRECT, {-1}}}, -1, true, 1},
	    {"a reclaim is no resurrection", Query::FeatureResurrected, {{0, CMD_RECLAIM, {-1}}}, -1, false, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Empties the sets, so builders registered by the case before do not count in this one.
		CBuilderCaches::InitStatic();
		for (const SBuilderOrder& o : c.orders) {
			// The queue is filled by hand, so the order is neither checked nor started and the
			// sets hold just what the case registers.
			CCommandQueue& q = builders[o.builder]->commandAI->commandQue;
			q.clear();
			if (o.cmdID < 0)
				continue;
			Command cmd(o.cmdID, 0);
			for (const float p : o.params)
				cmd.PushParam(p);
			// the placeholders: the target unit, and the feature by its id past the unit limit
			if (o.params.size() == 1 || o.params.size() == 5) {
				// One or five parameters begin with a target id; three or four are a position,
				// whose numbers stay as written. Here -1 becomes feature 7 plus the unit limit,
				// while a plain 7 is left alone and names a unit.
				if (o.params[0] == unit)
					cmd.SetParam(0, float(target->id));
				else if (o.params[0] == -1.0f)
					cmd.SetParam(0, FeatureParam(FeatureID));
			}
			q.push_back(cmd);
			switch (c.query) {
			case Query::UnitReclaimed:
				CBuilderCaches::AddUnitToReclaimers(builders[o.builder]);
				break;
			case Query::FeatureReclaimed:
				CBuilderCaches::AddUnitToFeatureReclaimers(builders[o.builder]);
				break;
			case Query::FeatureResurrected:
				CBuilderCaches::AddUnitToResurrecters(builders[o.builder]);
				break;
			}
		}
		// a builder whose queue emptied is still registered
		for (const SBuilderOrder& o : c.orders) {
			// An empty queue goes with the unit reclaimers whatever the query; the one case that
			// has it asks about a unit.
			if (o.cmdID < 0)
				CBuilderCaches::AddUnitToReclaimers(builders[o.builder]);
		}
		const CUnit* asker = (c.asker >= 0) ? builders[c.asker] : nullptr;
		switch (c.query) {
		case Query::UnitReclaimed:
			// The question comes before the count because asking is what erases builders whose
			// front order no longer fits.
			EXPECT_EQ(CBuilderCaches::IsUnitBeingReclaimed(target, asker), c.expected);
			EXPECT_EQ(CBuilderCaches::Reclaimers().size(), c.remaining);
			break;
		case Query::FeatureReclaimed:
			EXPECT_EQ(CBuilderCaches::IsFeatureBeingReclaimed(FeatureID, asker), c.expected);
			EXPECT_EQ(CBuilderCaches::FeatureReclaimers().size(), c.remaining);
			break;
		case Query::FeatureResurrected:
			EXPECT_EQ(CBuilderCaches::IsFeatureBeingResurrected(FeatureID, asker), c.expected);
			EXPECT_EQ(CBuilderCaches::Resurrecters().size(), c.remaining);
			break;
		}
	}
}

TEST_F(BuilderCachesTest, SetsHoldEachBuilderOnceAndForgetItWithItsCommandAI)
{
	CBuilderCaches::InitStatic();
	CBuilderCaches::AddUnitToReclaimers(builders[0]);
	CBuilderCaches::AddUnitToReclaimers(builders[0]);
	CBuilderCaches::AddUnitToFeatureReclaimers(builders[0]);
	CBuilderCaches::AddUnitToResurrecters(builders[1]);
	EXPECT_EQ(CBuilderCaches::Reclaimers().size(), 1u);
	CBuilderCaches::RemoveUnitFromReclaimers(builders[2]);
	EXPECT_EQ(CBuilderCaches::Reclaimers().size(), 1u) << "removing an absent builder changes nothing";

	// the feature handler asks through its hook, without an asker
	ASSERT_NE(CFeatureHandler::isFeatureBeingReclaimed, nullptr);
	// Builder 0 was registered with an empty queue; the hook needs this front order to count it
	// for feature 3.
	builders[0]->commandAI->commandQue.push_back(Command(CMD_RECLAIM, 0, FeatureParam(3)));
	EXPECT_TRUE(CFeatureHandler::isFeatureBeingReclaimed(3, nullptr));

	// The destructor takes the builder out of the sets. A new command AI is built at once in the
	// unit's own buffer, since the unit is still alive and its teardown expects one.
	builders[0]->commandAI->~CCommandAI();
	builders[0]->commandAI = new (builders[0]->caiMemBuffer.data()) CCommandAI(builders[0]);
	EXPECT_TRUE(CBuilderCaches::Reclaimers().empty());
	EXPECT_TRUE(CBuilderCaches::FeatureReclaimers().empty());
	// Builder 1 kept its command AI, so its entry stays.
	EXPECT_EQ(CBuilderCaches::Resurrecters().size(), 1u);
}
