// The camera as direct control reads it: the active camera's forward vector and
// the four movement keys the camera actions hold. No camera exists until the
// camera system installs one (headless clients never do). Main thread only.
// Unsynced.
#pragma once

#include "System/float3.h"

class CCamera {
public:
	enum MoveState { MoveForward = 0, MoveBack = 1, MoveLeft = 2, MoveRight = 3 };

	/// The active camera; null while none exists.
	static CCamera* GetActive() { return active; }
	static void SetActive(CCamera* camera) { active = camera; }

	const float3& GetForward() const { return forward; }
	bool GetMovState(MoveState state) const { return movState[state]; }

	float3 forward = {0.0f, 0.0f, 1.0f};
	bool movState[4] = {};

private:
	static inline CCamera* active = nullptr;
};
