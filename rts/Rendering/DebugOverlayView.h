// Who looks at the debug overlays and through which camera: the local
// player's team, ally team and spectator state, his selection and the active
// camera's position and frustum tests. The program shell fills it from the
// player and camera it knows; drawing reads it and never reaches the player or
// the camera itself. Main thread only. Unsynced.
#pragma once

#include "System/float3.h"
#include "System/float4.h"

#include <array>

#include <functional>
#include <vector>

struct SOverlayView {
	int team = 0;
	int allyTeam = 0;
	bool spectating = false;
	bool spectatingFullView = false;
	/// Ids of the units the viewer has selected, ascending.
	std::vector<int> selectedUnits;
	float3 cameraPos;
	/// The active camera's far-plane distance, its far-plane corners (bottom-left,
	/// bottom-right, top-right, top-left) and its near plane (inward normal, distance).
	float farPlaneDist = 0.0f;
	std::array<float3, 4> farCorners = {};
	float4 nearPlane;
	/// The unit direction of the camera ray through the mouse pixel.
	float3 mouseDir = {0.0f, 0.0f, 1.0f};
	/// Axis-aligned box against the active camera's frustum; unset sees everything.
	std::function<bool(const float3& mins, const float3& maxs)> boxInView;
	/// Sphere against the active camera's frustum; unset sees everything.
	std::function<bool(const float3& pos, float radius)> sphereInView;
	/// Multiplies the minimap's placement onto the current matrix; unset leaves it.
	std::function<void()> applyMinimapConstraints;

	bool BoxInView(const float3& mins, const float3& maxs) const { return !boxInView || boxInView(mins, maxs); }
	bool InView(const float3& pos, float radius = 0.0f) const { return !sphereInView || sphereInView(pos, radius); }
};

namespace DebugOverlay {
/// Pushes both matrices and maps height-map squares onto the minimap's unit square, z
/// downwards; 2D texturing off.
void PushMinimapSquareSpace(const SOverlayView& view);
/// Opaque white, 2D texturing on, both matrices popped; the model-view matrix stays selected.
void PopMinimapSquareSpace();
} // namespace DebugOverlay
