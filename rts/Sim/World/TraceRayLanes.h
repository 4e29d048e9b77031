// The ray trace's first, loose look at the objects of its quads: each object's point and
// loose reach, as the quad field keeps them packed, go into columns, and the objects that may touch the ray are kept,
// four or eight objects at a time. Both widths keep the very same objects and write the very same columns, bit for bit.
// Synced; any thread, each on columns of its own.
#pragma once

#include "System/float3.h"

#include <cstddef>
#include <cstdint>

namespace TraceRayLanes {
/// Where a look writes: one slot per object in each column, and the kept objects' indices.
/// Every column holds the object count rounded up to a multiple of eight. For each object:
/// its point less the segment's start (x, y, z), its loose reach, how far along the
/// segment its nearest point lies, toPos.dot(dir) / dirSq, and the squared distance to that
/// point clamped to the segment, as the trace's MayTouch takes them.
struct SColumns {
	float* x;
	float* y;
	float* z;
	float* reach;
	float* along;
	float* distSq;
	std::uint32_t* kept;
};

/// The segment a look is taken for: `dirSq` is dir.SqLength().
struct SRay {
	float3 start;
	float3 dir;
	float dirSq;
	float length;
};

/// The floats of one object's place.
inline constexpr std::size_t PlaceFloats = 8;

/// Whether this processor runs the eight-lane look (AVX2, with the system saving its registers).
[[nodiscard]] bool HasEightLanes();

/// Keeps, in order, every one of the `count` objects for which the trace's MayTouch may hold
/// at the segment's length or at any shorter one; returns how many, their indices in
/// `out.kept`. `places` holds PlaceFloats floats per object, the first four its point
/// x, y, z and loose reach (infinite for a piece-tree volume), for `count` objects and then
/// copies of the last up to a multiple of eight.
std::size_t KeepFour(const float* places, std::size_t count, const SRay& ray, const SColumns& out);
/// KeepFour's result and columns, eight objects at a time; only where HasEightLanes().
std::size_t KeepEight(const float* places, std::size_t count, const SRay& ray, const SColumns& out);
} // namespace TraceRayLanes
