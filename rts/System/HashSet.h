// Open-addressing hash set, the companion of emilib::HashMap: the same table,
// probing and iteration order, holding keys only. One thread at a time.
#pragma once

#include "System/HashMap.h"

namespace emilib {
namespace detail {
	struct Identity {
		template <typename K> const K& operator()(const K& k) const { return k; }
	};
} // namespace detail

template <typename Key, typename Hash = std::hash<Key>, typename Eq = std::equal_to<Key>>
class HashSet : public detail::OpenTable<Key, Key, detail::Identity, Hash, Eq> {
	using Base = detail::OpenTable<Key, Key, detail::Identity, Hash, Eq>;

public:
	using key_type = Key;
	using value_type = Key;
	using typename Base::const_iterator;
	using typename Base::iterator;

	HashSet() = default;
	HashSet(std::initializer_list<Key> init)
	{
		this->reserve(init.size());
		for (const Key& k : init)
			insert(k);
	}

	/// Inserts unless present; returns the element and whether it inserted.
	std::pair<iterator, bool> insert(const Key& key)
	{
		const auto [b, inserted] = this->FindOrEmplace(key, key);
		return {iterator(this, b), inserted};
	}
	std::pair<iterator, bool> emplace(const Key& key) { return insert(key); }
};
} // namespace emilib
