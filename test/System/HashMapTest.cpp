/*
 * Compares the hash map with std::map over random operations and checks the results of insertion,
 * erasure, copying and moving, then the basic behaviour of the set. A second map, whose hash is
 * constant, goes through the same random steps, so that long probe chains and reused slots are
 * covered as well.
 */
#include "System/HashMap.h"
#include "System/HashSet.h"
#include "System/SyncedHash.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {
/// Every key in one bucket: probing and erasure markers do all the work.
struct CollidingHash {
	std::size_t operator()(int) const { return 3; }
};
} // namespace

TEST(HashMap, AgreesWithAnOrderedMapOverRandomOperations)
{
	emilib::HashMap<int, int> map;
	emilib::HashMap<int, int, CollidingHash> colliding;
	std::map<int, int> reference;
	std::mt19937 rng(7);
	for (int step = 0; step < 5000; ++step) {
		// Only 200 keys over 5000 steps, so keys are overwritten, erased and inserted again many
		// times.
		const int key = static_cast<int>(rng() % 200);
		switch (rng() % 4) {
		case 0:
		case 1:
			map[key] = step;
			colliding[key] = step;
			reference[key] = step;
			break;
		case 2:
			EXPECT_EQ(map.erase(key), reference.erase(key) == 1);
			colliding.erase(key);
			break;
		case 3: {
			const int* found = map.try_get(key);
			const auto it = reference.find(key);
			ASSERT_EQ(found != nullptr, it != reference.end());
			if (found != nullptr) {
				EXPECT_EQ(*found, it->second);
			}
			break;
		}
		}
	}
	ASSERT_EQ(map.size(), reference.size());
	ASSERT_EQ(colliding.size(), reference.size());
	// The iteration order of a hash map is not sorted, so the entries go through a std::map before
	// comparing.
	std::map<int, int> iterated(map.begin(), map.end());
	EXPECT_EQ(iterated, reference);
	std::map<int, int> iteratedColliding(colliding.begin(), colliding.end());
	EXPECT_EQ(iteratedColliding, reference);
}

TEST(HashMap, InsertKeepsAnExistingValueAndAssignReplacesIt)
{
	emilib::HashMap<std::string, int> map;
	EXPECT_TRUE(map.insert("a", 1).second);
	// The second member tells whether a new entry was made. insert leaves the stored 1 alone;
	// insert_or_assign also returns false for an existing key but replaces the value.
	EXPECT_FALSE(map.insert("a", 2).second);
	EXPECT_EQ(map["a"], 1);
	EXPECT_FALSE(map.insert_or_assign("a", 3).second);
	EXPECT_EQ(map["a"], 3);
	EXPECT_EQ(map.count("b"), 0u);
	EXPECT_EQ(map.size(), 1u);
}

TEST(HashMap, ErasingDuringIterationVisitsEveryOtherEntryOnce)
{
	emilib::HashMap<int, int> map;
	for (int i = 0; i < 100; ++i)
		map[i] = i;
	int visited = 0;
	for (auto it = map.begin(); it != map.end();) {
		++visited;
		// erase returns the iterator to the following entry, and the erased one must not be
		// advanced. The count of 100 shows that erasing neither skips nor repeats entries.
		it = (it->first % 2 == 0) ? map.erase(it) : std::next(it);
	}
	EXPECT_EQ(visited, 100);
	EXPECT_EQ(map.size(), 50u);
	for (const auto& [k, v] : map)
		EXPECT_EQ(k % 2, 1);
}

TEST(HashMap, CopiesIterateInTheSameOrder)
{
	emilib::HashMap<int, int, tarnel::synced_hash<int>> map;
	for (int i : {40, 3, 17, 3000, 8})
		map[i] = i;
	// The erasure leaves a gap behind, and the copy must still iterate in the same order as the
	// map it came from.
	map.erase(17);
	const auto copy = map;
	EXPECT_TRUE(std::equal(map.begin(), map.end(), copy.begin(), copy.end()));
	auto moved = std::move(map);
	EXPECT_TRUE(std::equal(moved.begin(), moved.end(), copy.begin(), copy.end()));
	// A moved-from map is expected to be empty, which is more than the standard asks of its own
	// containers in general.
	EXPECT_TRUE(map.empty());
}

TEST(HashSet, HoldsEachKeyOnce)
{
	emilib::HashSet<int> set = {1, 2, 2, 3};
	EXPECT_EQ(set.size(), 3u);
	EXPECT_FALSE(set.insert(2).second);
	EXPECT_TRUE(set.erase(2));
	EXPECT_FALSE(set.contains(2));
	set.clear();
	EXPECT_TRUE(set.empty());
	EXPECT_EQ(set.begin(), set.end());
}
