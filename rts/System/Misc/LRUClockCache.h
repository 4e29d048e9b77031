// A fixed-capacity cache that evicts with a clock of two hands: the clearing
// hand takes survival marks away, the evicting hand half the capacity behind
// it takes the first slot left unmarked. A miss fills the slot through the
// loader; a slot written by the user reaches the saver when it is evicted.
// Fonts keep their measured widths and heights in it. No lock: one owner at a
// time. Unsynced.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnel {

template <typename Key, typename Value, typename Index = std::uint64_t> class LRUClockCache {
public:
	using Loader = std::function<Value(const Key&)>;
	using Saver = std::function<void(const Key&, const Value&)>;

	/// capacity must be at least 1; both functions are needed once the cache is used.
	LRUClockCache(Index capacity, Loader loader, Saver saver)
	    : loader(std::move(loader)), saver(std::move(saver)), capacity(capacity), slotValues(capacity),
	      survivalMarks(capacity, 0), dirtyMarks(capacity, 0), slotKeys(capacity), evictingHand(capacity / 2)
	{
		slotOfKey.reserve(capacity);
	}

	/// A read passes (key, nullptr, false), a write (key, &value, true); returns the cached value.
	/// An empty loader or saver that has to be called throws std::bad_function_call.
	Value AccessClock2Hand(const Key& key, const Value* value, bool write)
	{
		if (const auto it = slotOfKey.find(key); it != slotOfKey.end()) {
			const Index slot = it->second;
			survivalMarks[slot] = 1;
			if (write) {
				dirtyMarks[slot] = 1;
				slotValues[slot] = *value;
			}
			return slotValues[slot];
		}

		const Index victim = FindVictim();
		if (dirtyMarks[victim] != 0) {
			if (!write)
				dirtyMarks[victim] = 0;
			saver(slotKeys[victim], slotValues[victim]);
		} else if (write) {
			dirtyMarks[victim] = 1;
		}

		Value fresh = write ? *value : loader(key);
		// a slot never filled still holds the default key, which may be cached
		// elsewhere: only drop the mapping that points here
		if (const auto old = slotOfKey.find(slotKeys[victim]); old != slotOfKey.end() && old->second == victim)
			slotOfKey.erase(old);
		slotValues[victim] = fresh;
		survivalMarks[victim] = 0;
		slotOfKey.emplace(key, victim);
		slotKeys[victim] = key;
		return fresh;
	}

	Index GetCapacity() const { return capacity; }
	/// The slot that holds key, or capacity when it is not cached.
	Index GetSlotOf(const Key& key) const
	{
		const auto it = slotOfKey.find(key);
		return it == slotOfKey.end() ? capacity : it->second;
	}

private:
	Index FindVictim()
	{
		// the evicting hand always trails by capacity / 2, so a slot hit since the
		// clearing hand passed it survives until the evicting hand arrives
		while (true) {
			survivalMarks[clearingHand] = 0;
			clearingHand = (clearingHand + 1 == capacity) ? 0 : clearingHand + 1;

			const Index at = evictingHand;
			evictingHand = (evictingHand + 1 == capacity) ? 0 : evictingHand + 1;
			if (survivalMarks[at] == 0)
				return at;
		}
	}

	Loader loader;
	Saver saver;
	Index capacity;
	std::unordered_map<Key, Index> slotOfKey;
	std::vector<Value> slotValues;
	std::vector<std::uint8_t> survivalMarks;
	std::vector<std::uint8_t> dirtyMarks;
	std::vector<Key> slotKeys;
	Index clearingHand = 0;
	Index evictingHand;
};

} // namespace tarnel
