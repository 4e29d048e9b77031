// A map from integer keys to values kept dense for iteration: the values sit
// in one vector in insertion order, except that erasing moves the last value
// into the hole. Keys given back are kept for reuse; which one a caller takes
// is its choice (the projectile handler draws synced ones at random). One
// thread at a time; with the synced hash, iteration and reuse are the same on
// every machine.
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/creg/Creg.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tarnel {

/// The bucket of a dense integer key in the key-to-index table: the keys are scattered
/// (the finaliser of splitmix64, the same on every machine), since the identity would pile
/// a dense range of keys into one run that every reused key's lookup walks to its end.
/// Nothing iterates the table, so the order of its buckets reaches no result.
template <typename TKey> struct DenseKeyHash {
	std::size_t operator()(TKey key) const
	{
		std::uint64_t x = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<TKey>>(key));
		x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
		x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
		return static_cast<std::size_t>(x ^ (x >> 31));
	}
};

/// Each instantiation that goes into saved games defines its registry entry (the
/// members in declaration order) in the source of its owner.
template <typename TVal, typename TKey> class FreeListMapCompact {
	CR_DECLARE_STRUCT(FreeListMapCompact)

public:
	using KeyIndexMap = emilib::HashMap<TKey, std::int64_t, DenseKeyHash<TKey>>;

	std::size_t size() const { return vault.size(); }
	bool empty() const { return vault.empty(); }
	TVal& operator[](std::size_t index) { return vault[index]; }
	const TVal& operator[](std::size_t index) const { return vault[index]; }
	auto begin() { return vault.begin(); }
	auto end() { return vault.end(); }
	auto begin() const { return vault.begin(); }
	auto end() const { return vault.end(); }

	/// The key that a new entry gets when it takes the most recently freed one,
	/// or the number of live keys when none is free; the key leaves the free list.
	TKey TakeLastFreeKey()
	{
		if (freeKeys.empty())
			return static_cast<TKey>(kpMap.size());
		const TKey key = freeKeys.back();
		freeKeys.pop_back();
		return key;
	}
	/// Takes the free key at `index` (< freeKeys.size()); the last free key moves into its place.
	TKey TakeFreeKeyAt(std::size_t index)
	{
		const TKey key = freeKeys[index];
		freeKeys[index] = freeKeys.back();
		freeKeys.pop_back();
		return key;
	}

	/// Appends the value under a key that is not live.
	void Insert(TKey key, const TVal& value)
	{
		kpMap.insert(key, static_cast<std::int64_t>(vault.size()));
		pkVec.push_back(key);
		vault.push_back(value);
	}

	/// Removes the key's value, moving the last value into its place; the key becomes free.
	/// False when the key is not live.
	bool Erase(TKey key)
	{
		const auto it = kpMap.find(key);
		if (it == kpMap.end())
			return false;
		const std::size_t index = static_cast<std::size_t>(it->second);
		kpMap.erase(it);
		const std::size_t last = vault.size() - 1;
		if (index != last) {
			vault[index] = vault[last];
			pkVec[index] = pkVec[last];
			kpMap[pkVec[index]] = static_cast<std::int64_t>(index);
		}
		vault.pop_back();
		pkVec.pop_back();
		freeKeys.push_back(key);
		return true;
	}

	/// The value of a live key, or null.
	TVal* Find(TKey key)
	{
		const std::int64_t* index = kpMap.try_get(key);
		return (index == nullptr) ? nullptr : &vault[static_cast<std::size_t>(*index)];
	}
	const TVal* Find(TKey key) const { return const_cast<FreeListMapCompact*>(this)->Find(key); }
	bool Contains(TKey key) const { return kpMap.contains(key); }
	TKey KeyAt(std::size_t index) const { return pkVec[index]; }

	/// Forgets every entry and every free key.
	void Clear()
	{
		vault.clear();
		freeKeys.clear();
		pkVec.clear();
		kpMap.clear();
	}
	/// Room for `n` entries without moving the values.
	void Reserve(std::size_t n)
	{
		vault.reserve(n);
		pkVec.reserve(n);
	}

	/// True when the members agree with each other: as many keys as values, the map the
	/// inverse of the key list, no key both live and free, no free key twice, and the keys
	/// live or free exactly those below their count (so the next new key, the live count
	/// when none is free, is never one in use). What a loaded map must satisfy before
	/// anything uses it.
	bool IsConsistent() const
	{
		if (vault.size() != pkVec.size() || kpMap.size() != pkVec.size())
			return false;
		const std::size_t issued = pkVec.size() + freeKeys.size();
		const auto outside = [issued](TKey key) {
			return key < TKey{0} || static_cast<std::size_t>(key) >= issued;
		};
		for (std::size_t i = 0; i < pkVec.size(); ++i) {
			if (outside(pkVec[i]))
				return false;
			const std::int64_t* index = kpMap.try_get(pkVec[i]);
			if (index == nullptr || *index != static_cast<std::int64_t>(i))
				return false;
		}
		emilib::HashMap<TKey, bool, tarnel::synced_hash<TKey>> seen;
		for (const TKey key : freeKeys) {
			if (outside(key) || kpMap.contains(key) || !seen.insert(key, true).second)
				return false;
		}
		return true;
	}

	std::vector<TVal> vault;
	std::vector<TKey> freeKeys;
	std::vector<TKey> pkVec;
	KeyIndexMap kpMap;
};

} // namespace tarnel
