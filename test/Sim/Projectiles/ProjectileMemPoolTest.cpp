#include "Sim/Projectiles/ProjectileMemPool.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

static_assert(ProjMemPool::StrideBytes == 1168, "1152-byte slots behind a 16-byte header");

TEST(ProjectileMemPool, ResetHandsOutTheLowestIndexOfTheLastPageFirst)
{
	auto pool = std::make_unique<ProjMemPool>();
	std::vector<void*> slots;
	for (int i = 0; i < 2001; ++i)
		slots.push_back(pool->Alloc(64));
	EXPECT_EQ(ProjMemPool::IndexOf(slots[0]), 0u) << "a new page hands out its lowest index first";
	EXPECT_EQ(ProjMemPool::IndexOf(slots[2000]), 2000u);
	ASSERT_EQ(pool->NumPages(), 2u);

	pool->Reset();
	EXPECT_EQ(pool->NumLive(), 0u);
	void* first = pool->Alloc(64);
	EXPECT_EQ(ProjMemPool::IndexOf(first), 2000u) << "the last page comes back first, lowest index first";
	EXPECT_EQ(ProjMemPool::IndexOf(pool->Alloc(64)), 2001u);
	EXPECT_EQ(pool->NumPages(), 2u) << "pages stay allocated";
}

TEST(ProjectileMemPool, FreeingASlotThatIsNotInUseIsCaughtAndLeavesTheFreeListAlone)
{
	struct SCase {
		const char* name;
		/// Leaves the pool with one object in use (index 0) and returns a slot not in use.
		std::function<void*(ProjMemPool&)> stray;
	};
	const SCase cases[] = {
	    {"freed twice",
	     [](ProjMemPool& pool) {
		     void* twice = pool.Alloc(64);
		     pool.Free(twice);
		     EXPECT_EQ(pool.Alloc(64), twice);
		     void* freed = pool.Alloc(64);
		     pool.Free(freed);
		     return freed;
	     }},
	    {"never handed out",
	     [](ProjMemPool& pool) { return static_cast<std::byte*>(pool.Alloc(64)) + ProjMemPool::StrideBytes; }},
	    {"held across a reset",
	     [](ProjMemPool& pool) {
		     void* kept = pool.Alloc(64);
		     void* held = pool.Alloc(64);
		     pool.Reset();
		     EXPECT_EQ(pool.Alloc(64), kept);
		     return held;
	     }},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.name);
		auto pool = std::make_unique<ProjMemPool>();
		void* stray = c.stray(*pool);
		ASSERT_EQ(pool->NumLive(), 1u);
		EXPECT_NONFATAL_FAILURE(pool->Free(stray), "assertion failed");
		EXPECT_EQ(pool->NumLive(), 1u);
		// Listed once: the slot and the next one come out once each, then a new one.
		void* first = pool->Alloc(64);
		void* second = pool->Alloc(64);
		void* third = pool->Alloc(64);
		EXPECT_EQ(first, stray);
		EXPECT_NE(second, stray);
		EXPECT_NE(third, stray);
		EXPECT_NE(second, third);
	}
}

/// Whether the bytes [begin, end) of object are all zero.
static bool AllZero(const void* object, std::size_t begin, std::size_t end)
{
	const auto* bytes = static_cast<const unsigned char*>(object);
	for (std::size_t b = begin; b < end; ++b) {
		if (bytes[b] != 0)
			return false;
	}
	return true;
}

TEST(ProjectileMemPool, ASlotHandedOutAgainIsZeroOverWhatItAsksForWhateverItHeldBefore)
{
	auto pool = std::make_unique<ProjMemPool>();
	// The same slot each time: a small object, the whole slot, a tiny one, then one that
	// reaches past the tiny one into bytes the whole-slot object wrote.
	for (const std::size_t size : {std::size_t{40}, ProjectileSlotBytes, std::size_t{1}, std::size_t{700}}) {
		void* object = pool->Alloc(size);
		ASSERT_EQ(ProjMemPool::IndexOf(object), 0u) << size;
		EXPECT_TRUE(AllZero(object, 0, size)) << size;
		std::memset(object, 0xAB, size);
		pool->Free(object);
	}
	// Reset hands out slots that were in use before it without clearing them itself.
	void* held = pool->Alloc(ProjectileSlotBytes);
	std::memset(held, 0xCD, ProjectileSlotBytes);
	pool->Reset();
	void* again = pool->Alloc(ProjectileSlotBytes);
	ASSERT_EQ(again, held);
	EXPECT_TRUE(AllZero(again, 0, ProjectileSlotBytes));
}

TEST(ProjectileMemPool, AnObjectBuiltInAUsedSlotReadsZeroWhereItsConstructorWritesNothing)
{
	// Built through the callers' path, where the object's size is known when compiling
	// and its constructor runs right after the slot is cleared.
	struct SPartlyBuilt {
		SPartlyBuilt() : set(7) {}
		int set;
		unsigned char unset[800];
	};
	auto pool = std::make_unique<ProjMemPool>();
	void* used = pool->Alloc(ProjectileSlotBytes);
	std::memset(used, 0xAB, ProjectileSlotBytes);
	pool->Free(used);
	SPartlyBuilt* built = pool->New<SPartlyBuilt>();
	ASSERT_EQ(static_cast<void*>(built), used);
	EXPECT_EQ(built->set, 7);
	EXPECT_TRUE(AllZero(built->unset, 0, sizeof(built->unset)));
	pool->Delete(built);
	EXPECT_EQ(pool->NumLive(), 0u);
}

TEST(ProjectileMemPool, TheClassRegistryGetsAWholeZeroSlotWhateverSizeItAsks)
{
	const std::size_t live = projMemPool.NumLive();
	void* used = projMemPool.Alloc(ProjectileSlotBytes);
	std::memset(used, 0xEF, ProjectileSlotBytes);
	projMemPool.Free(used);
	// A loaded object's members that its constructor leaves alone must read zero.
	void* loaded = CExpGenSpawnable::_Alloc(16);
	ASSERT_EQ(loaded, used);
	EXPECT_TRUE(AllZero(loaded, 0, ProjectileSlotBytes));
	CExpGenSpawnable::_Free(loaded);
	EXPECT_EQ(projMemPool.NumLive(), live);
}
