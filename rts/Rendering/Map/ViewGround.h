// Terrain queries for drawing and the interface: the same answers as CGround,
// read over the heights the local player is shown (the view's copy, which takes
// a height change only once the viewer sees its square) rather than the synced
// heights. Where no view copy exists (the headless program, simulation tests)
// they read the synced heights, which is what the view would show: nothing here
// lets the simulation read view state, the dependency runs only the other way.
// Main thread, or any thread that does not overlap a height change.
#pragma once

#include "System/float3.h"

class ViewGround {
public:
	/// Interpolated ground height at world (x, z), clamped into the map.
	static float GetHeightReal(float x, float z);
	/// As GetHeightReal, never below 0.
	static float GetHeightAboveWater(float x, float z);
	/// Centre height of the square under (x, z).
	static float GetApproximateHeight(float x, float z);
	/// Centre height of square (xs, zs); no checks.
	static float GetApproximateHeightUnsafe(int xs, int zs);

	/// Centre normal of the square under (x, z).
	static const float3& GetNormal(float x, float z);
	/// Blended from four square centre normals.
	static float3 GetSmoothNormal(float x, float z);
	/// Slope of the 16-unit cell under (x, z).
	static float GetSlope(float x, float z);

	/// Distance from `from` to the first terrain hit on the segment, or -1.
	static float LineGroundCol(const float3& from, const float3& to);
	static float LineGroundCol(const float3& from, const float3& dir, float length);
	/// As LineGroundCol along the ray, stopping at the water surface when testWater is set.
	static float LineGroundWaterCol(const float3& from, const float3& dir, float length, bool testWater);
};
