// Helpers the quad field's sources share, and the projectiles' collision search
// with them: the unordered removal of list entries, the visit tags of main-thread
// queries and the volume searches' sphere test and fetches. Main thread.
#pragma once

#include "System/float3.h"

#include <algorithm>
#include <cstddef>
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

/// Whether a volume's bounding sphere at `centre` meets the sphere.
inline bool NearVolume(const float3& pos, float radius, const float3& centre, float boundingRadius)
{
	const float dx = pos.x - centre.x, dy = pos.y - centre.y, dz = pos.z - centre.z;
	const float r = radius + boundingRadius;
	return (dx * dx + dy * dy) + dz * dz < r * r;
}

/// A volume search over a crowded quad reads four scattered lines of every object it tests
/// (tag, volume, centre, directions): asked for a few objects ahead, the misses overlap.
constexpr std::size_t PrefetchAhead = 6;

template <typename T> void PrefetchVolumeLines(const T* o)
{
	__builtin_prefetch(&o->tempNum);
	__builtin_prefetch(&o->collisionVolume);
	__builtin_prefetch(&o->midPos);
	__builtin_prefetch(&o->frontdir);
}
} // namespace quadfield
