// Helpers for vectors kept sorted or free of duplicates, and a look-up that
// answers null for a missing key. Templates only; the
// caller owns the vector and its thread rules. Used by synced code, so the
// results depend on nothing but the ordering and the values.
#pragma once

#include <algorithm>
#include <vector>

namespace tarnel {
/// Inserts `value` at the first position not ordered before it, unless the
/// element there is `value` already; returns whether it inserted.
template <typename T, typename Less> bool VectorInsertUniqueSorted(std::vector<T>& v, const T& value, Less less)
{
	const auto it = std::lower_bound(v.begin(), v.end(), value, less);
	if (it != v.end() && *it == value)
		return false;
	v.insert(it, value);
	return true;
}

/// Removes `value` when the element at its ordered position is `value`;
/// returns whether it removed.
template <typename T, typename Less> bool VectorEraseUniqueSorted(std::vector<T>& v, const T& value, Less less)
{
	const auto it = std::lower_bound(v.begin(), v.end(), value, less);
	if (it == v.end() || !(*it == value))
		return false;
	v.erase(it);
	return true;
}

/// Appends `value` unless the vector holds it already; returns whether it appended.
template <typename T> bool VectorInsertUnique(std::vector<T>& v, const T& value)
{
	if (std::find(v.begin(), v.end(), value) != v.end())
		return false;
	v.push_back(value);
	return true;
}

/// Removes the first `value`, moving the last element into its place; returns whether it removed.
template <typename T> bool VectorEraseUnordered(std::vector<T>& v, const T& value)
{
	const auto it = std::find(v.begin(), v.end(), value);
	if (it == v.end())
		return false;
	*it = v.back();
	v.pop_back();
	return true;
}
} // namespace tarnel

namespace Quenor {
/// The value stored under `key`, or null when the map has none.
template <typename Map, typename Key> auto map_try_get(Map& map, const Key& key) -> decltype(&map.find(key)->second)
{
	const auto it = map.find(key);
	return (it == map.end()) ? nullptr : &it->second;
}
} // namespace Quenor
