// The active camera: its position and frame (forward, right and up unit
// vectors), its type (2 while the shadow map is drawn), the sphere test of its
// view (a pyramid of its vertical field of view and aspect ratio, open at the
// far end) and the four movement keys the camera actions hold. No camera
// exists until the camera system installs one (headless clients never do).
// Main thread only. Unsynced.
#pragma once

#include "System/float3.h"
#include "lib/streflop/streflop_math.h"

class CCamera {
public:
	enum MoveState { MoveForward = 0, MoveBack = 1, MoveLeft = 2, MoveRight = 3 };
	enum CamType { CAMTYPE_PLAYER = 0, CAMTYPE_UWREFL = 1, CAMTYPE_SHADOW = 2 };

	/// The active camera; null while none exists.
	static CCamera* GetActive() { return active; }
	static void SetActive(CCamera* camera) { active = camera; }

	const float3& GetPos() const { return pos; }
	const float3& GetForward() const { return forward; }
	const float3& GetUp() const { return up; }
	int GetCamType() const { return camType; }
	void SetCamType(int type) { camType = type; }
	bool GetMovState(MoveState state) const { return movState[state]; }

	/// Whether a sphere reaches into the view: in front of the camera and inside its
	/// four side planes, each moved out by the radius.
	bool InView(const float3& p, float radius) const
	{
		const float tanV = math::tan(fov * 0.5f * (math::PI / 180.0f));
		const float tanH = tanV * aspect;
		const float3 d = p - pos;
		const float z = d.dot(forward);
		if (z < -radius)
			return false;
		const float reachV = radius * math::sqrt(1.0f + tanV * tanV);
		const float reachH = radius * math::sqrt(1.0f + tanH * tanH);
		const float y = d.dot(up);
		const float x = d.dot(right);
		return (y - z * tanV <= reachV) && (-y - z * tanV <= reachV) && (x - z * tanH <= reachH) &&
		       (-x - z * tanH <= reachH);
	}

	float3 pos;
	float3 forward = {0.0f, 0.0f, 1.0f};
	float3 right = {1.0f, 0.0f, 0.0f};
	float3 up = {0.0f, 1.0f, 0.0f};
	/// Vertical field of view in degrees, and width over height.
	float fov = 45.0f;
	float aspect = 1.0f;
	int camType = CAMTYPE_PLAYER;
	bool movState[4] = {};

private:
	static inline CCamera* active = nullptr;
};
