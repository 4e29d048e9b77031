// What the sky, the water and the cube maps reach above drawing: the game's draw
// mode, the camera slots they borrow (1 for water reflections, 3 for cube-map
// faces) and the drawers of models and projectiles their passes call. The world
// drawer has them from its peers and hands them to the passes it calls (and to
// the sky it makes); with the defaults the mode stays normal, no camera moves and
// the passes draw only the ground and the sky. Main thread. Unsynced.
#pragma once

#include "System/float3.h"

#include <cstdint>

namespace EnvCameraSlot {
constexpr std::uint32_t Reflection = 1;
constexpr std::uint32_t EnvMap = 3;
} // namespace EnvCameraSlot

namespace EnvDrawMode {
constexpr int Normal = 1;
constexpr int Reflection = 3;
constexpr int Refraction = 4;
} // namespace EnvDrawMode

struct SEnvDrawHooks {
	int (*gameDrawMode)() = [] { return EnvDrawMode::Normal; };
	void (*setGameDrawMode)(int mode) = [](int) {};

	/// Makes the slot active; the slot that was active.
	int (*activateCamera)(std::uint32_t slot) = [](std::uint32_t) { return 0; };
	/// Makes the slot active again, updates it in full and loads its matrices and viewport.
	void (*restoreCamera)(int slot) = [](int) {};
	/// The active camera becomes the mirror of camera `fromSlot` at the water plane,
	/// with a size x size viewport set and loaded.
	void (*mirrorCamera)(int fromSlot, int size) = [](int, int) {};
	/// The active camera looks along forward from camera `fromSlot`'s position with a
	/// 90 degree square view of size x size texels; matrices and viewport loaded.
	void (*faceCamera)(int fromSlot, const float3& forward, const float3& right, const float3& up,
	                   int size) = [](int, const float3&, const float3&, const float3&, int) {};
	/// The active camera's ray through a pixel (y grows downwards).
	float3 (*pixelDir)(int x, int y) = [](int, int) { return float3(0.0f, -1.0f, 0.0f); };

	void (*drawOpaqueModels)(bool reflection, bool refraction) = [](bool, bool) {};
	void (*drawAlphaModels)(bool reflection, bool refraction) = [](bool, bool) {};
	void (*drawOpaqueProjectiles)(bool reflection, bool refraction) = [](bool, bool) {};
	void (*drawAlphaProjectiles)(bool aboveWater, bool belowWater, bool reflection,
	                             bool refraction) = [](bool, bool, bool, bool) {};
	/// Begins a reflection's or refraction's translucent projectiles under its camera, for
	/// the pass's drawAlphaProjectiles to draw after its opaque objects.
	void (*startAlphaProjectiles)(bool reflection, bool refraction) = [](bool, bool) {};
};
