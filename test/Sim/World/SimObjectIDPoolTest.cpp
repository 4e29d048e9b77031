/*
 * Checks the id pool that simulation objects draw from: hand-out order, reservation of a requested
 * id, immediate and delayed freeing, and saving. The order is fixed when a range is added and
 * depends on the state of the global gsRNG, so tests seed it first and can then predict a pool's
 * sequence from a second pool built the same way. The fixture starts each of its tests with ids 0
 * to 31999 free; the plain tests build smaller pools to look at ranges.
 */
#include "Sim/World/SimObjectIDPool.h"

#include "Sim/World/SimWorldTestUtil.h"
#include "System/GlobalRNG.h"
#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {
constexpr unsigned PoolSize = 32000;

class SimObjectIDPoolTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Must come before Expand, which draws from this generator to shuffle; seeding afterwards
		// would leave the order dependent on whichever test ran before.
		gsRNG.SetSeed(18655, true);
		pool.Expand(0, PoolSize);
	}

	/// Hands out n ids.
	std::vector<unsigned> Extract(SimObjectIDPool& p, unsigned n)
	{
		std::vector<unsigned> ids;
		// There is no check for an empty pool: asking for more ids than are free would append
		// InvalidID.
		for (unsigned i = 0; i < n; ++i)
			ids.push_back(p.ExtractID());
		return ids;
	}

	SimObjectIDPool pool;
};
} // namespace

TEST_F(SimObjectIDPoolTest, EveryIdIsFreeExactlyOnceInAShuffledOrder)
{
	const std::vector<unsigned> ids = Extract(pool, PoolSize);
	const std::set<unsigned> distinct(ids.begin(), ids.end());
	EXPECT_EQ(distinct.size(), PoolSize);
	EXPECT_EQ(*distinct.begin(), 0u);
	EXPECT_EQ(*distinct.rbegin(), PoolSize - 1);

	unsigned inPlace = 0;
	// A random permutation leaves about one id in its own place on average, whatever its size, so
	// 100 is a generous bound.
	for (unsigned i = 0; i < PoolSize; ++i)
		inPlace += (ids[i] == i) ? 1 : 0;
	EXPECT_LT(inPlace, 100u) << "the hand-out order is shuffled";

	EXPECT_TRUE(pool.IsEmpty());
	EXPECT_EQ(pool.ExtractID(), SimObjectIDPool::InvalidID) << "an empty pool says so instead of inventing an id";
	sim_world_test::CPlainSolidObject o;
	EXPECT_FALSE(pool.AssignID(&o));
	EXPECT_EQ(o.id, -1);
}

TEST_F(SimObjectIDPoolTest, TheSameGeneratorStateGivesTheSameSequence)
{
	SimObjectIDPool other;
	gsRNG.SetSeed(18655, true);
	other.Expand(0, PoolSize);
	EXPECT_EQ(Extract(pool, 500), Extract(other, 500));

	SimObjectIDPool reseeded;
	gsRNG.SetSeed(1, true);
	reseeded.Expand(0, PoolSize);
	EXPECT_NE(Extract(pool, 50), Extract(reseeded, 50));
}

TEST(SimObjectIDPool, ExpandingByOneIdDrawsNothing)
{
	gsRNG.SetSeed(7, true);
	// Comparing the raw generator state catches even one draw, which would shift every later
	// synced random number.
	const uint64_t state = gsRNG.pcg.state;
	SimObjectIDPool p;
	p.Expand(40, 1);
	EXPECT_EQ(gsRNG.pcg.state, state);
	EXPECT_TRUE(p.HasID(40));
	EXPECT_EQ(p.ExtractID(), 40u);

	p.Expand(100, 0);
	EXPECT_EQ(gsRNG.pcg.state, state);
}

TEST(SimObjectIDPool, ARangeBelowTheIdsAlreadyHeldJoinsThemWhole)
{
	gsRNG.SetSeed(3, true);
	SimObjectIDPool p;
	p.Expand(1000, 50);
	p.Expand(10, 20);
	std::set<unsigned> ids;
	while (!p.IsEmpty())
		ids.insert(p.ExtractID());
	// 50 + 20 ids, running from 10 to 1000 + 50 - 1 = 1049.
	EXPECT_EQ(ids.size(), 70u);
	EXPECT_EQ(*ids.begin(), 10u);
	EXPECT_EQ(*ids.rbegin(), 1049u);
	p.FreeID(15, false);
	p.FreeID(1020, false);
	EXPECT_TRUE(p.HasID(15));
	EXPECT_TRUE(p.HasID(1020));
}

TEST_F(SimObjectIDPoolTest, ADelayedIdComesBackAtOnceWhenNothingElseIsFree)
{
	const std::vector<unsigned> ids = Extract(pool, PoolSize);
	pool.FreeID(ids[123], true);
	EXPECT_TRUE(pool.HasID(ids[123])) << "the pool was empty, so the delayed id is free at once";
	EXPECT_EQ(pool.GetNumDelayed(), 0u);
	EXPECT_EQ(pool.ExtractID(), ids[123]);
}

TEST_F(SimObjectIDPoolTest, DelayedIdsWaitForRecycling)
{
	const std::vector<unsigned> ids = Extract(pool, 3);
	pool.FreeID(ids[0], true);
	pool.FreeID(ids[1], true);
	EXPECT_FALSE(pool.HasID(ids[0]));
	EXPECT_NE(pool.ExtractID(), ids[0]) << "a delayed id is not handed out";

	EXPECT_TRUE(pool.RecycleID(ids[0]));
	EXPECT_TRUE(pool.HasID(ids[0]));
	EXPECT_FALSE(pool.RecycleID(ids[0])) << "only once";
	EXPECT_FALSE(pool.RecycleID(ids[2])) << "in use, not delayed";

	pool.RecycleIDs();
	EXPECT_TRUE(pool.HasID(ids[1]));
	EXPECT_EQ(pool.GetNumDelayed(), 0u);
}

TEST_F(SimObjectIDPoolTest, AFreedIdReturnsToItsOldPlaceInTheOrder)
{
	const std::vector<unsigned> ids = Extract(pool, 3);
	pool.FreeID(ids[1], false);
	// Freed in the reverse of their hand-out order, so a pool that queued returned ids would give
	// ids[1] first.
	pool.FreeID(ids[0], false);
	EXPECT_EQ(pool.ExtractID(), ids[0]);
	EXPECT_EQ(pool.ExtractID(), ids[1]);
	EXPECT_NE(pool.ExtractID(), ids[2]);

	const std::size_t free = pool.GetNumFree();
	pool.FreeID(PoolSize + 5, false);
	pool.FreeID(PoolSize + 5, true);
	EXPECT_EQ(pool.GetNumFree(), free) << "ids the pool never held are ignored";
	EXPECT_EQ(pool.GetNumDelayed(), 0u);
}

TEST_F(SimObjectIDPoolTest, RequestedIds)
{
	// A twin with the same seed and range, so its hand-outs foretell those of the fixture's pool.
	SimObjectIDPool copy;
	gsRNG.SetSeed(18655, true);
	copy.Expand(0, PoolSize);
	const unsigned first = copy.ExtractID();

	sim_world_test::CPlainSolidObject o;
	// A non-negative id asks for that very id, while the -1 of a new object takes the next free
	// one.
	o.id = static_cast<int>(first);
	ASSERT_TRUE(pool.AssignID(&o));
	EXPECT_EQ(o.id, static_cast<int>(first));
	EXPECT_FALSE(pool.HasID(first));
	const unsigned next = pool.ExtractID();
	EXPECT_EQ(next, copy.ExtractID()) << "the next hand-out skips exactly the reserved id";

	const struct {
		int id;
		const char* why;
	} refused[] = {
	    {static_cast<int>(first), "already taken"},
	    {static_cast<int>(PoolSize), "equal to the limit"},
	    {1 << 30, "far outside the pool"},
	};
	// A refusal must leave the object's id as it was.
	for (const auto& c : refused) {
		SCOPED_TRACE(c.why);
		sim_world_test::CPlainSolidObject r;
		r.id = c.id;
		EXPECT_FALSE(pool.HasID(static_cast<unsigned>(c.id)));
		EXPECT_FALSE(pool.AssignID(&r));
		EXPECT_EQ(r.id, c.id);
	}

	sim_world_test::CPlainSolidObject fresh;
	ASSERT_TRUE(pool.AssignID(&fresh));
	// Both pools are at their third id, which also shows that the refused requests used none up.
	EXPECT_EQ(fresh.id, static_cast<int>(copy.ExtractID()));
}

TEST_F(SimObjectIDPoolTest, SavedPoolHandsOutTheSameIds)
{
	const std::vector<unsigned> ids = Extract(pool, 10);
	// One id delayed and one free again, so the save has to carry both states.
	pool.FreeID(ids[3], true);
	pool.FreeID(ids[4], false);

	SimObjectIDPool* loaded = creg_test::LoadPackage<SimObjectIDPool>(creg_test::SavePackage(pool));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetNumFree(), pool.GetNumFree());
	EXPECT_FALSE(loaded->HasID(ids[3]));
	EXPECT_TRUE(loaded->RecycleID(ids[3]));
	// Recycled in both pools to keep them in step; ids[3] and ids[4] then lead the next twenty.
	EXPECT_TRUE(pool.RecycleID(ids[3]));
	EXPECT_EQ(Extract(*loaded, 20), Extract(pool, 20));
	// The loaded pool belongs to the test and is released through its creg class.
	SimObjectIDPool::creg_class.DeleteInstance(loaded);
}
