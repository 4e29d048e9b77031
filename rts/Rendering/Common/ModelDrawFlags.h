// The draw-flag bits the model drawers' bookkeeping gives each object per drawn
// frame, and the cameras' visibility test it asks. The cameras sit above
// drawing, so whoever builds the model drawer families hands them the test;
// without it every camera sees every object. Any thread. Unsynced.
#pragma once

#include "System/float3.h"

#include <array>
#include <cstdint>
#include <cstring>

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

/// All that a camera's sphere test answers by: its planes (inward normal and distance) and
/// which of them it tests. While a slot's key stays the same, so does every answer of the
/// test in that slot. An empty slot, which sees every sphere, has a key of its own.
struct SCameraCullKey {
	std::array<float, 24> planes{};
	std::uint8_t planeMask = 0;
	bool present = false;

	/// Bit for bit: a plane that went from 0 to -0 only costs another walk.
	bool SameAs(const SCameraCullKey& o) const
	{
		return present == o.present && planeMask == o.planeMask &&
		       std::memcmp(planes.data(), o.planes.data(), sizeof(float) * planes.size()) == 0;
	}
};

/// Camera slots: 0 the player's, 1 the reflection's, 2 the shadow's.
struct SModelDrawerViewHooks {
	bool (*sphereInView)(int cameraSlot, const float3& pos, float radius) = nullptr;
	/// The slot's key; may stay unset, and then nothing can tell whether a camera moved.
	void (*cullKey)(int cameraSlot, SCameraCullKey& key) = nullptr;
};

/// The cameras' test, or true.
bool SphereInCameraView(const SModelDrawerViewHooks& cameras, int cameraSlot, const float3& pos, float radius);
/// The slot's key into `key`; false when the cameras have a test without a key, so that no
/// answer of the test may be kept. Without a test every slot has the empty slot's key.
bool CameraCullKey(const SModelDrawerViewHooks& cameras, int cameraSlot, SCameraCullKey& key);
