// Water too deep for a ground unit's move class, as the classes' terrain test sees a
// square: by its highest corner. Steps that ignore the terrain test (a stuck unit's,
// a skid's) use these so that they never take a unit deeper into such water, and a unit
// that ends up there (thrown by an explosion, say) is led to the nearest ground it may
// stand on, and one that comes down in it is set on the nearest such ground instead.
// Reads the synced map only; any thread.
#pragma once

#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "System/float3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace GroundMoveDepth {
/// The highest corner of the square; the highest float off the map, where no
/// depth test applies (the map's edge is the other tests' business).
inline float SquareTop(int x, int z)
{
	if (readMap == nullptr || x < 0 || z < 0 || x >= mapDims.mapx || z >= mapDims.mapy)
		return std::numeric_limits<float>::max();
	return readMap->GetMaxHeightMapSynced()[z * mapDims.mapx + x];
}

inline int SquareOf(float c)
{
	return static_cast<int>(std::floor(c / SQUARE_SIZE));
}

inline float SquareTop(const float3& p)
{
	return SquareTop(SquareOf(p.x), SquareOf(p.z));
}

/// Only the ground classes stand on the bottom; hovercraft and ships float.
inline bool StandsOnBottom(const MoveDef* md)
{
	return md != nullptr && (md->speedModClass == MoveDef::Tank || md->speedModClass == MoveDef::KBot);
}

inline bool TooDeep(const MoveDef* md, const float3& p)
{
	return StandsOnBottom(md) && -SquareTop(p) > md->depth;
}

/// A step from p to q that ends deeper than p in water the class may not stand in.
inline bool Sinks(const MoveDef* md, const float3& p, const float3& q)
{
	return TooDeep(md, q) && SquareTop(q) < SquareTop(p);
}

/// How far a unit in water too deep for it looks for ground it may stand on, in squares.
constexpr int ShoreSearchSquares = 24;

/// From a square too deep for the class: a flat step of at most the given length
/// towards the nearest square it may stand in (by rings of squares around it, the first
/// of a ring row by row), else towards the shallowest of the eight squares around it;
/// zero when there is neither or the unit may stand where it is.
inline float3 TowardsShallower(const MoveDef* md, const float3& p, float length)
{
	if (!TooDeep(md, p))
		return ZeroVector;
	const int px = SquareOf(p.x);
	const int pz = SquareOf(p.z);
	const auto standable = [md](int x, int z) {
		const float top = SquareTop(x, z);
		return top != std::numeric_limits<float>::max() && -top <= md->depth;
	};
	int bx = px;
	int bz = pz;
	for (int r = 1; r <= ShoreSearchSquares && bx == px && bz == pz; ++r) {
		for (int dz = -r; dz <= r && bx == px && bz == pz; ++dz) {
			for (int dx = -r; dx <= r; ++dx) {
				if (std::max(std::abs(dx), std::abs(dz)) == r && standable(px + dx, pz + dz)) {
					bx = px + dx;
					bz = pz + dz;
					break;
				}
			}
		}
	}
	if (bx == px && bz == pz) {
		float best = SquareTop(px, pz);
		for (int dz = -1; dz <= 1; ++dz) {
			for (int dx = -1; dx <= 1; ++dx) {
				const float top = SquareTop(px + dx, pz + dz);
				if (top == std::numeric_limits<float>::max() || top <= best)
					continue;
				best = top;
				bx = px + dx;
				bz = pz + dz;
			}
		}
	}
	if (bx == px && bz == pz)
		return ZeroVector;
	float3 dir((bx + 0.5f) * SQUARE_SIZE - p.x, 0.0f, (bz + 0.5f) * SQUARE_SIZE - p.z);
	const float len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
	if (!(len > 0.0f))
		return ZeroVector;
	return dir * (std::min(length, len) / len);
}

/// Where a unit that comes down at p, in water too deep for its class, is set instead:
/// the middle of the nearest square it may stand in (by TowardsShallower's search, its
/// shallower neighbours taken one by one while none lies within reach); p itself when it
/// may stand there or no shallower square is left. The height is p's.
inline float3 Shore(const MoveDef* md, float3 p)
{
	for (int i = 0; i < 4 * ShoreSearchSquares && TooDeep(md, p); ++i) {
		const float3 step = TowardsShallower(md, p, std::numeric_limits<float>::max());
		if (step.binarySame(ZeroVector))
			break;
		p += step;
	}
	return p;
}
} // namespace GroundMoveDepth
