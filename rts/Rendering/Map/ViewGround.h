// Terrain queries for drawing and the interface: the same answers as CGround,
// read over the heights the local player is shown (the view's copy, which takes
// a height change only once the viewer sees its square) rather than the synced
// heights. Where no view copy exists (the headless program, simulation tests)
// they read the synced heights, which is what the view would show: nothing here
// lets the simulation read view state, the dependency runs only the other way.
// The grid walk over the squares a view may see is here too: it reads only the
// view record and the map's size. Main thread, or any thread that does not
// overlap a height change.
#pragma once

#include "Map/TerrainView.h"
#include "System/float3.h"

#include <optional>

class ViewGround {
public:
	/// Receives the visible quads of GridVisibility.
	class IQuadDrawer {
	public:
		virtual ~IQuadDrawer() = default;
		virtual void ResetState() = 0;
		virtual void DrawQuad(int x, int y) = 0;
	};

	/// The culling camera's view with its ground lines in squares, over the map's current
	/// height bounds: what GridVisibility walks. None before the cameras exist.
	static std::optional<STerrainView> CullingView();
	/// Hands qd every quad of quadSize squares within maxDist of the view's eye and between
	/// its ground lines (in squares), widened by extraSize quads on each side of a row.
	static void GridVisibility(const STerrainView& view, IQuadDrawer* qd, float maxDist, int quadSize,
	                           int extraSize = 0);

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
