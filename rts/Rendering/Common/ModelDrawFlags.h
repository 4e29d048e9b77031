// The draw-flag bits the model drawers' bookkeeping gives each object per drawn
// frame, and the cameras' visibility test it asks. The cameras sit above
// drawing, so the program installs the test; without it every camera sees
// every object. Any thread. Unsynced.
#pragma once

#include "System/float3.h"

#include <cstdint>

enum DrawFlags : std::uint8_t {
	DRAW_FLAG_NONE = 0,
	DRAW_FLAG_OPAQUE = 1,
	DRAW_FLAG_ALPHA = 2,
	DRAW_FLAG_REFLECTION = 4,
	DRAW_FLAG_REFRACTION = 8,
	DRAW_FLAG_SHADOW_OPAQUE = 16,
	DRAW_FLAG_SHADOW_ALPHA = 32,
	DRAW_FLAG_ICON = 128,
};

/// Camera slots: 0 the player's, 1 the reflection's, 2 the shadow's.
struct SModelDrawerViewHooks {
	bool (*sphereInView)(int cameraSlot, const float3& pos, float radius) = nullptr;
};

/// The installed test, or true.
bool SphereInCameraView(int cameraSlot, const float3& pos, float radius);
