#include "Sim/Projectiles/ProjectileMemPool.h"

#include <gtest/gtest.h>

#include <cstring>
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

TEST(ProjectileMemPool, AFreedSlotIsZeroHeaderIncludedWhateverSizeItHeld)
{
	auto pool = std::make_unique<ProjMemPool>();
	const auto slotOf = [](void* object) { return static_cast<const unsigned char*>(object) - ProjMemPool::HeaderBytes; };
	const auto allZero = [](const unsigned char* slot) {
		for (std::size_t b = 0; b < ProjMemPool::StrideBytes; ++b) {
			if (slot[b] != 0)
				return false;
		}
		return true;
	};
	// A small object, then the whole slot, then a small one again in the same slot.
	for (const std::size_t size : {std::size_t{40}, ProjectileSlotBytes, std::size_t{1}, std::size_t{700}}) {
		void* object = pool->Alloc(size);
		ASSERT_EQ(ProjMemPool::IndexOf(object), 0u) << size;
		std::memset(object, 0xAB, size);
		pool->Free(object);
		EXPECT_TRUE(allZero(slotOf(object))) << size;
	}
}
