// What the terrain's drawing and the view's grid culling need of a camera: its
// slot, eye, view direction, view range and frustum. The cameras sit above the
// map and its drawers, so the program installs the hooks that describe them;
// until then (and in programs without cameras) there is no camera and nothing
// is culled in. Unsynced; main thread only.
#pragma once

#include "System/InstalledHooks.h"
#include "System/Matrix44f.h"
#include "System/TarnelMath.h"
#include "System/float3.h"
#include "System/float4.h"

#include <cstdint>
#include <optional>
#include <vector>

struct STerrainView {
	/// The camera slot: 0 player, 1 reflection, 2 shadow, 3 environment map, 4 culling.
	uint32_t camType = 0;
	float3 pos;
	float3 forward = {0.0f, 0.0f, 1.0f};
	/// The far-plane distance, its current view range.
	float farDist = 0.0f;
	/// Left, right, bottom, top, near, far: inward normal and distance.
	float4 planes[6];
	CMatrix44f viewMatrix;
	CMatrix44f projectionMatrix;

	/// A side plane cut at the ground: x = base + dir * z, in the units grid culling asked for.
	struct SGroundLine {
		float base = 0.0f;
		float dir = 0.0f;
	};
	/// The lines bounding the view towards lower x (inside is right of them) and towards higher x.
	std::vector<SGroundLine> lowerXLines;
	std::vector<SGroundLine> upperXLines;

	/// Whether any of the box may be seen: the box's positive vertex lies inside every plane.
	bool InView(const AABB& box) const
	{
		for (const float4& pl : planes) {
			const float vx = (pl.x >= 0.0f) ? box.maxs.x : box.mins.x;
			const float vy = (pl.y >= 0.0f) ? box.maxs.y : box.mins.y;
			const float vz = (pl.z >= 0.0f) ? box.maxs.z : box.mins.z;
			if (pl.x * vx + pl.y * vy + pl.z * vz + pl.w < 0.0f)
				return false;
		}
		return true;
	}
};

struct STerrainViewHooks {
	/// The active camera; none before the cameras exist.
	std::optional<STerrainView> (*active)() = [] { return std::optional<STerrainView>(); };
	/// The camera of a slot (0 to 4); none before the cameras exist.
	std::optional<STerrainView> (*slot)(uint32_t camType) = [](uint32_t) { return std::optional<STerrainView>(); };
	/// The culling camera with its ground lines for heights minY to maxY, divided by scale.
	std::optional<STerrainView> (*cullingGroundLines)(float minY, float maxY, float scale) = [](float, float, float) {
		return std::optional<STerrainView>();
	};
};

inline std::optional<STerrainView> ActiveTerrainView()
{
	return InstalledHooks<STerrainViewHooks>().active();
}
inline std::optional<STerrainView> TerrainViewOfSlot(uint32_t camType)
{
	return InstalledHooks<STerrainViewHooks>().slot(camType);
}
