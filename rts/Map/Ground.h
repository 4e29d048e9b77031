// Terrain queries over the loaded map: ground height (exact on the two
// triangles of a square, or the square's centre), original height, normals,
// slope, the square under a position, and where rays, lines and trajectories
// first meet the ground or the water surface. Stateless; reads `readMap` and
// `mapDims`. Callers pass synced = true in simulation code (bit-identical on
// every machine) and false for drawing and interface code. Any thread that
// does not overlap a height change.
#pragma once

#include "Map/MapIndex.h"
#include "Map/ReadMap.h"
#include "System/float3.h"
#include "System/type2.h"

class CGround {
public:
	/// Interpolated ground height at world (x, z), clamped into the map. Inline: callers
	/// ask thousands of times per frame.
	static float GetHeightReal(float x, float z, bool synced = true)
	{
		return InterpolateHeight(x, z, readMap->GetCornerHeightMap(synced));
	}
	/// As GetHeightReal, never below 0.
	static float GetHeightAboveWater(float x, float z, bool synced = true);
	/// Interpolated height of the start-of-match heights.
	static float GetOrigHeight(float x, float z);
	/// Centre height of the square under (x, z).
	static float GetApproximateHeight(float x, float z, bool synced = true);
	/// Centre height of square (xs, zs); no checks.
	static float GetApproximateHeightUnsafe(int xs, int zs, bool synced = true);
	static const float* GetApproximateHeightUnsafePtr(int xs, int zs, bool synced = true);

	/// Centre normal of the square under (x, z).
	static const float3& GetNormal(float x, float z, bool synced = true);
	/// Up where the ground is at or below 0, else GetNormal.
	static const float3& GetNormalAboveWater(float x, float z, bool synced = true);
	/// Blended from four square centre normals.
	static float3 GetSmoothNormal(float x, float z, bool synced = true);
	/// Slope of the 16-unit cell under (x, z).
	static float GetSlope(float x, float z, bool synced = true);
	/// Index z * mapx + x of the square under pos.
	static int GetSquare(const float3& pos);

	/// Distance from `from` to the first terrain hit on the segment, or -1.
	static float LineGroundCol(float3 from, float3 to, bool synced = true);
	static float LineGroundCol(const float3& from, const float3& dir, float length, bool synced = true);
	/// Distance along the ray to the plane y = height, -1, or the largest float.
	static float LinePlaneCol(const float3& from, const float3& dir, float length, float height);
	static float LineGroundWaterCol(const float3& from, const float3& dir, float length, bool testWater,
	                                bool synced = true);
	/// Horizontal distance at which the parabola first dips below the approximate ground, or -1.
	static float TrajectoryGroundCol(const float3& from, const float3& flatDir, float length, float linear,
	                                 float quadratic);
	/// Horizontal distance at which a simulated trajectory meets the ground, or -1; args = (speed, range).
	static float SimTrajectoryGroundColDist(const float3& startPos, const float3& startDir, const float3& gravity,
	                                        const float2& args);

	/// Column and row of the square under world (x, z), clamped into the map.
	static int2 SquareOf(float x, float z);

	/// The coordinate clamped into [0, hi]; NaN reads as 0, and -0 stays -0 as std::clamp
	/// keeps it. Two selects the compiler makes a maximum and a minimum of.
	static float ClampCoord(float v, float hi)
	{
		const float up = (v >= 0.0f) ? v : 0.0f;
		return (up <= hi) ? up : hi;
	}

	/// Height at world (x, z) of a corner array, exact on the square's two triangles.
	static float InterpolateHeight(float x, float z, const float* corners)
	{
		x = ClampCoord(x, float3::maxxpos);
		z = ClampCoord(z, float3::maxzpos);

		// x is now in [0, mapx * 8 - 1] and no NaN, so sx truncates to a column of the
		// map; the minimum only guards bounds that disagree with the map's size.
		const float sx = x * 0.125f;
		const float sz = z * 0.125f;
		const int ix = std::min(static_cast<int>(sx), mapDims.mapxm1);
		const int iz = std::min(static_cast<int>(sz), mapDims.mapym1);
		const float dx = sx - static_cast<float>(ix);
		const float dz = sz - static_cast<float>(iz);

		const int w = mapDims.mapxp1;
		const float* row = corners + iz * w + ix;
		const float h00 = row[0];
		const float h10 = row[1];
		const float h01 = row[w];
		const float h11 = row[w + 1];

		if (dx + dz < 1.0f)
			return ((h10 - h00) * dx + h00) + (h01 - h00) * dz;
		return ((1.0f - dx) * (h01 - h11) + h11) + (1.0f - dz) * (h10 - h11);
	}
};
