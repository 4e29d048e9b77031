// A map from integer keys to values kept dense for iteration: the values sit
// in one vector in insertion order, except that erasing moves the last value
// into the hole. Keys given back are kept for reuse; which one a caller takes
// is its choice (the projectile handler draws synced ones at random). One
// thread at a time; iteration and reuse depend only on the calls made, so
// they are the same on every machine.
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/TarnelAssert.h"
#include "System/creg/Creg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnel {

/// The key-to-index table of a FreeListMapCompact. Its keys are dense (every key ever
/// issued is below the number issued), so the key itself is the slot: a look-up is one
/// array read, and no churn of erasures ever slows it down. Saved as a map of key to
/// index, in ascending key order. Keys outside [0, MaxKeys) cannot be stored: a loaded
/// table that names one is marked damaged, which the owner's consistency check refuses.
template <typename TKey> class DenseKeyIndex {
public:
	using key_type = TKey;
	using mapped_type = std::int64_t;
	/// Far beyond the 128,000 objects the projectile pool holds.
	static constexpr std::size_t MaxKeys = std::size_t{1} << 20;
	static constexpr std::int64_t NotLive = -1;

	/// Walks the live keys in ascending order; each entry is a (key, index) pair kept
	/// in the iterator, its index a reference to the table's.
	class Iter {
	public:
		struct Entry {
			TKey first;
			std::int64_t& second;
		};
		Iter(std::int64_t* at, std::int64_t* begin, std::int64_t* stop) : slot(at), base(begin), end(stop) { SkipFree(); }
		Entry& operator*() { return entry.emplace(Entry{static_cast<TKey>(slot - base), *slot}); }
		Iter& operator++()
		{
			++slot;
			SkipFree();
			return *this;
		}
		bool operator==(const Iter& o) const { return slot == o.slot; }

	private:
		void SkipFree()
		{
			while (slot != end && *slot == NotLive)
				++slot;
		}
		std::int64_t* slot;
		std::int64_t* base;
		std::int64_t* end;
		std::optional<Entry> entry;
	};

	std::size_t size() const { return numLive; }
	bool empty() const { return numLive == 0; }
	Iter begin() { return {slots.data(), slots.data(), slots.data() + slots.size()}; }
	Iter end() { return {slots.data() + slots.size(), slots.data(), slots.data() + slots.size()}; }

	/// The index of a live key, or null.
	const std::int64_t* try_get(TKey key) const
	{
		const std::size_t k = Slot(key);
		return (k < slots.size() && slots[k] != NotLive) ? &slots[k] : nullptr;
	}
	std::int64_t* try_get(TKey key) { return const_cast<std::int64_t*>(std::as_const(*this).try_get(key)); }
	bool contains(TKey key) const { return try_get(key) != nullptr; }
	/// The index slot of a key, made live (with index 0) when it was not; what the loader fills.
	std::int64_t& operator[](TKey key)
	{
		const std::size_t k = Slot(key);
		if (k >= MaxKeys) {
			damaged = true;
			scratch = 0;
			return scratch;
		}
		if (k >= slots.size())
			Grow(k + 1);
		std::int64_t& index = slots[k];
		if (index == NotLive) {
			index = 0;
			++numLive;
		}
		return index;
	}
	/// Makes a free key live with that index; false when it was live or cannot be stored.
	bool Add(TKey key, std::int64_t index)
	{
		const std::size_t k = Slot(key);
		if (k >= MaxKeys)
			return false;
		if (k >= slots.size())
			Grow(k + 1);
		if (slots[k] != NotLive)
			return false;
		slots[k] = index;
		++numLive;
		return true;
	}
	/// False when the key was not live.
	bool erase(TKey key)
	{
		std::int64_t* index = try_get(key);
		if (index == nullptr)
			return false;
		Erase(index);
		return true;
	}
	/// Makes the key of a live index slot (from try_get) free.
	void Erase(std::int64_t* index)
	{
		*index = NotLive;
		--numLive;
	}
	void clear()
	{
		slots.clear();
		numLive = 0;
		damaged = false;
	}
	void reserve(std::size_t n) { slots.reserve(std::min(n, MaxKeys)); }
	/// A key outside [0, MaxKeys) was asked to be stored.
	bool IsDamaged() const { return damaged; }

private:
	/// Negative keys wrap to huge slots, which no table reaches.
	static std::size_t Slot(TKey key) { return static_cast<std::size_t>(static_cast<std::make_unsigned_t<TKey>>(key)); }
	void Grow(std::size_t n)
	{
		if (n > slots.capacity())
			slots.reserve(std::max(n, 2 * slots.capacity()));
		slots.resize(n, NotLive);
	}

	std::vector<std::int64_t> slots;
	std::size_t numLive = 0;
	std::int64_t scratch = 0;
	bool damaged = false;
};

/// Each instantiation that goes into saved games defines its registry entry (the
/// members in declaration order) in the source of its owner.
template <typename TVal, typename TKey> class FreeListMapCompact {
	CR_DECLARE_STRUCT(FreeListMapCompact)

public:
	using KeyIndexMap = DenseKeyIndex<TKey>;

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
		const bool added = kpMap.Add(key, static_cast<std::int64_t>(vault.size()));
		TARNEL_ASSERT(added);
		pkVec.push_back(key);
		vault.push_back(value);
	}

	/// Removes the key's value, moving the last value into its place; the key becomes free.
	/// False when the key is not live.
	bool Erase(TKey key)
	{
		std::int64_t* found = kpMap.try_get(key);
		if (found == nullptr)
			return false;
		const std::size_t index = static_cast<std::size_t>(*found);
		kpMap.Erase(found);
		const std::size_t last = vault.size() - 1;
		if (index != last) {
			vault[index] = vault[last];
			pkVec[index] = pkVec[last];
			*kpMap.try_get(pkVec[index]) = static_cast<std::int64_t>(index);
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
		if (kpMap.IsDamaged() || vault.size() != pkVec.size() || kpMap.size() != pkVec.size())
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

namespace creg {
template <typename K> struct DeduceType<tarnel::DenseKeyIndex<K>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<MapType<tarnel::DenseKeyIndex<K>>>(); }
};
} // namespace creg
