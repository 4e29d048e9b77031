/*
 * Checks a map that hands out its own integer keys and stores its values densely. Values lie in
 * vault, pkVec holds the key of each slot, kpMap leads from key to slot, and freeKeys lists erased
 * keys waiting for reuse. The tests compare it with std::map over random operations, trace one
 * erasure through these members, and damage them one at a time to see that IsConsistent notices.
 */
#include "System/FreeListMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using IntMap = tarnel::FreeListMapCompact<int, int>;

TEST(FreeListMapCompact, AgreesWithAReferenceMapOverRandomOperations)
{
	IntMap map;
	std::map<int, int> reference;
	std::mt19937 rng(11);
	for (int step = 0; step < 100000; ++step) {
		switch (rng() % 5) {
		case 0:
		case 1: {
			// Both ways of taking a key: most recently freed, and a chosen free one.
			const bool chosen = (rng() % 2) == 0 && !map.freeKeys.empty();
			// TakeFreeKeyAt needs an index into freeKeys, hence the check for an empty list, which
			// also avoids a modulo by zero. TakeLastFreeKey works with an empty list too and then
			// issues a new key.
			const int key = chosen ? map.TakeFreeKeyAt(rng() % map.freeKeys.size()) : map.TakeLastFreeKey();
			ASSERT_FALSE(reference.contains(key)) << step;
			map.Insert(key, step);
			reference[key] = step;
			break;
		}
		case 2:
		case 3: {
			// Adding 8 lets the draw hit absent keys as well and keeps the divisor above zero
			// while the map is empty.
			const int key = static_cast<int>(rng() % (reference.size() + 8));
			ASSERT_EQ(map.Erase(key), reference.erase(key) == 1) << step;
			break;
		}
		case 4: {
			const int key = static_cast<int>(rng() % (reference.size() + 8));
			const int* found = map.Find(key);
			const auto it = reference.find(key);
			ASSERT_EQ(found != nullptr, it != reference.end()) << step;
			if (found != nullptr) {
				ASSERT_EQ(*found, it->second) << step;
			}
			break;
		}
		}
		ASSERT_EQ(map.size(), reference.size());
	}
	ASSERT_TRUE(map.IsConsistent());
	// Slot order depends on past erasures, so the pairs are sorted by key before comparing.
	std::map<int, int> dense;
	for (std::size_t i = 0; i < map.size(); ++i)
		dense[map.KeyAt(i)] = map[i];
	EXPECT_EQ(dense, reference);
}

TEST(FreeListMapCompact, ErasingMovesTheLastEntryIntoTheHoleAndFreesTheKey)
{
	IntMap map;
	// Keys 0 to 3 receive the values 0, 10, 20 and 30.
	for (int k = 0; k < 4; ++k)
		map.Insert(map.TakeLastFreeKey(), 10 * k);
	ASSERT_TRUE(map.Erase(1));
	// Key 1 occupied slot 1. The last entry, key 3 with value 30, moves there and the arrays
	// shrink to three, so kpMap must now send key 3 to slot 1.
	EXPECT_EQ(map.vault, (std::vector<int>{0, 30, 20}));
	EXPECT_EQ(map.pkVec, (std::vector<int>{0, 3, 2}));
	EXPECT_EQ(*map.Find(3), 30);
	// The freed key comes back before a new one is issued.
	EXPECT_EQ(map.TakeLastFreeKey(), 1);
	EXPECT_EQ(map.TakeLastFreeKey(), 3); // three live keys: the next unissued one
	EXPECT_FALSE(map.Erase(7));
}

TEST(FreeListMapCompact, ConsistencyCheckRefusesDamagedMembers)
{
	// Leaves keys 0 and 2 live in slots 0 and 1, and key 1 free. The damage below is written
	// against exactly this state.
	const auto base = [] {
		IntMap map;
		for (int k = 0; k < 3; ++k)
			map.Insert(k, k);
		map.Erase(1);
		return map;
	};
	ASSERT_TRUE(base().IsConsistent());

	struct Case {
		const char* name;
		void (*damage)(IntMap&);
	};
	const Case cases[] = {
	    {"value without key", [](IntMap& m) { m.vault.push_back(9); }},
	    {"key without value", [](IntMap& m) { m.pkVec.push_back(5); }},
	    {"map not the inverse", [](IntMap& m) { m.kpMap[2] = 0; }},
	    {"extra map entry", [](IntMap& m) { m.kpMap[8] = 1; }},
	    {"live key also free", [](IntMap& m) { m.freeKeys.push_back(2); }},
	    {"free key twice", [](IntMap& m) { m.freeKeys.push_back(1); }},
	    {"negative free key", [](IntMap& m) { m.freeKeys.push_back(-4); }},
	    // The next new key would be 2, which is live.
	    {"a hole without a free key", [](IntMap& m) { m.freeKeys.clear(); }},
	    {"a key never issued", [](IntMap& m) {
		     // Renames key 2 to 7 in both directions, so the two mappings still agree and only the
		     // check on issued keys can refuse it.
		     m.kpMap.erase(2);
		     m.pkVec[1] = 7;
		     m.kpMap[7] = 1;
	     }},
	    {"a key beyond what the table stores", [](IntMap& m) { m.kpMap[1 << 21] = 1; }},
	    {"negative live key", [](IntMap& m) {
		     m.kpMap.erase(2);
		     m.pkVec[1] = -2;
		     m.kpMap[-2] = 1;
	     }},
	};
	for (const Case& c : cases) {
		IntMap map = base();
		c.damage(map);
		EXPECT_FALSE(map.IsConsistent()) << c.name;
	}
}
