#include "Sim/Sight/LosInstanceTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace {
/// The table beside an ordered map of lists that is given the same changes, as the
/// handler kept its instances before: the walks must visit the same instances in the same order.
struct STwoTables {
	void Add(SLosInstance* instance, uint32_t key)
	{
		instance->hashNum = key;
		table.ListFor(key).push_back(instance);
		reference[key].push_back(instance);
	}
	void Remove(SLosInstance* instance)
	{
		table.Remove(instance);
		const auto it = reference.find(instance->hashNum);
		if (it == reference.end())
			return;
		std::vector<SLosInstance*>& list = it->second;
		const auto pos = std::find(list.begin(), list.end(), instance);
		if (pos != list.end()) {
			*pos = list.back();
			list.pop_back();
		}
		if (list.empty())
			reference.erase(it);
	}
	std::vector<SLosInstance*> Walked(int parity) const
	{
		std::vector<SLosInstance*> seen;
		table.ForEachInKeyOrder([parity](const SLosInstance* i) { return i->id % 2 == parity || parity < 0; },
		                        [&seen](SLosInstance* i) { seen.push_back(i); });
		return seen;
	}
	std::vector<SLosInstance*> Expected(int parity) const
	{
		std::vector<SLosInstance*> seen;
		for (const auto& [key, list] : reference)
			for (SLosInstance* i : list)
				if (i->id % 2 == parity || parity < 0)
					seen.push_back(i);
		return seen;
	}

	CLosInstanceTable table;
	std::map<uint32_t, std::vector<SLosInstance*>> reference;
};

TEST(LosInstanceTable, WalksInKeyOrderAndListOrderThroughAddsAndRemovals)
{
	std::deque<SLosInstance> instances(400);
	for (std::size_t i = 0; i < instances.size(); ++i)
		instances[i].id = static_cast<int>(i);
	STwoTables t;
	std::mt19937 rng(11);
	// few keys, so that lists of several instances form, lose middle members and empty out;
	// keys spread over the whole range, where a table's own order differs from theirs
	std::uniform_int_distribution<uint32_t> keyOf(0, 24);
	std::vector<SLosInstance*> live;
	std::size_t next = 0;
	for (int round = 0; round < 2000; ++round) {
		const bool add = next < instances.size() && (live.empty() || rng() % 3 != 0);
		if (!add && live.empty())
			break;
		if (add) {
			SLosInstance* instance = &instances[next++];
			const uint32_t key = keyOf(rng) * 0x9E3779B1u;
			t.Add(instance, key);
			live.push_back(instance);
		} else {
			const std::size_t at = rng() % live.size();
			t.Remove(live[at]);
			live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
		}
		if (round % 50 == 0) {
			for (const int parity : {-1, 0, 1})
				ASSERT_EQ(t.Walked(parity), t.Expected(parity)) << "round " << round << " parity " << parity;
		}
	}
	for (SLosInstance* instance : live)
		t.Remove(instance);
	EXPECT_TRUE(t.Walked(-1).empty());
}

TEST(LosInstanceTable, RemovingAnInstanceThatIsNotListedChangesNothing)
{
	SLosInstance a, b, stranger;
	a.id = 0;
	b.id = 1;
	STwoTables t;
	t.Add(&a, 7);
	t.Add(&b, 7);
	// an unknown key, and a known key that does not list the instance
	stranger.hashNum = 8;
	t.table.Remove(&stranger);
	stranger.hashNum = 7;
	t.table.Remove(&stranger);
	EXPECT_EQ(t.Walked(-1), (std::vector<SLosInstance*>{&a, &b}));
	// a key emptied and made again starts with an empty list
	t.Remove(&a);
	t.Remove(&b);
	EXPECT_TRUE(t.table.ListFor(7).empty());
}
} // namespace
