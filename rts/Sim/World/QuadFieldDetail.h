// Helpers the quad field's sources share: the unordered removal of list
// entries and the visit tags of main-thread queries. Internal to the quad
// field; main thread.
#pragma once

#include <algorithm>
#include <vector>

namespace quadfield {
/// Lists are unordered sets: the last entry fills the gap, so the order of every list follows
/// from the history of changes alone.
template <typename T> bool EraseSwapLast(std::vector<T>& v, const T& x)
{
	const auto it = std::find(v.begin(), v.end(), x);
	if (it == v.end())
		return false;
	*it = v.back();
	v.pop_back();
	return true;
}

/// True the first time the object is met in the query of that tag.
template <typename T> bool Visit(T* o, unsigned tag)
{
	if (o->tempNum == tag)
		return false;
	o->tempNum = tag;
	return true;
}
} // namespace quadfield
