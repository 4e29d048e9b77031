// The sensor instances of one type under their lookup keys. Each key holds a
// list in insertion order, where a removed instance's place goes to the key's
// last one. A unit looks its key up on every cell change, so the keys sit in a
// hash table and emptied lists keep their storage for the next key: a lookup
// touches one bucket and a new key allocates nothing once the game has warmed
// up. Walks whose order reaches the rasters go in key order, then list order.
#pragma once

#include "Sim/Sight/LosMap.h"
#include "System/HashMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CLosInstanceTable {
public:
	/// The list of the key, made empty when the key is new.
	std::vector<SLosInstance*>& ListFor(uint32_t key)
	{
		const auto [it, inserted] = listOfKey.insert(key, 0);
		if (inserted)
			it->second = TakeList();
		return lists[it->second];
	}

	/// Takes the instance out of the list of its key; an emptied key is dropped.
	void Remove(const SLosInstance* instance)
	{
		const auto it = listOfKey.find(instance->hashNum);
		if (it == listOfKey.end())
			return;
		std::vector<SLosInstance*>& list = lists[it->second];
		const auto pos = std::find(list.begin(), list.end(), instance);
		if (pos != list.end()) {
			*pos = list.back();
			list.pop_back();
		}
		// units wander over many cells: keys without instances would pile up
		if (list.empty()) {
			freeLists.push_back(it->second);
			listOfKey.erase(it);
		}
	}

	void Clear()
	{
		listOfKey.clear();
		lists.clear();
		freeLists.clear();
	}

	/// Calls f on every instance that passes the filter, in key order and list order
	/// within a key, as an ordered map of lists would give them.
	template <typename Filter, typename F> void ForEachInKeyOrder(Filter&& filter, F&& f) const
	{
		struct Found {
			uint32_t key;
			std::size_t at;
			SLosInstance* instance;
		};
		// the table's own order depends on its capacity: sort what passed, which is few
		std::vector<Found> found;
		for (const auto& [key, index] : listOfKey) {
			const std::vector<SLosInstance*>& list = lists[index];
			for (std::size_t i = 0; i < list.size(); ++i) {
				if (filter(static_cast<const SLosInstance*>(list[i])))
					found.push_back({key, i, list[i]});
			}
		}
		std::sort(found.begin(), found.end(),
		          [](const Found& a, const Found& b) { return (a.key != b.key) ? a.key < b.key : a.at < b.at; });
		for (const Found& e : found)
			f(e.instance);
	}

	/// Every key with its list, by ascending key (what a saved game keeps of the table).
	std::vector<std::pair<uint32_t, const std::vector<SLosInstance*>*>> SortedLists() const
	{
		std::vector<std::pair<uint32_t, const std::vector<SLosInstance*>*>> sorted;
		for (const auto& [key, index] : listOfKey)
			sorted.emplace_back(key, &lists[index]);
		std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
		return sorted;
	}

private:
	uint32_t TakeList()
	{
		if (freeLists.empty()) {
			lists.emplace_back();
			return static_cast<uint32_t>(lists.size() - 1);
		}
		const uint32_t index = freeLists.back();
		freeLists.pop_back();
		return index;
	}

	emilib::HashMap<uint32_t, uint32_t> listOfKey;
	/// Emptied lists stay here, their capacity kept, until a new key takes them.
	std::vector<std::vector<SLosInstance*>> lists;
	std::vector<uint32_t> freeLists;
};
