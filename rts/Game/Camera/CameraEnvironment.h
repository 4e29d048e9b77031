// What the cameras and their controllers read of the world around them: the
// ground (always the unsynced, locally visible height map) and the clocks
// (the window's frame clock and the engine's wall clock). The installed forms
// read the map, the window state and the engine clock; tests install their
// own grounds and stepped clocks. The camera never writes synced state.
// Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

class ICameraGround {
public:
	virtual ~ICameraGround() = default;

	/// Map size in height-map squares (8 world units each).
	virtual int MapX() const = 0;
	virtual int MapY() const = 0;
	/// Terrain height at (x, z), clamped to the map; below 0 under water.
	virtual float HeightReal(float x, float z) const = 0;
	/// As HeightReal, but never below the water surface at 0.
	float HeightAboveWater(float x, float z) const;
	virtual float3 SmoothNormal(float x, float z) const = 0;
	/// Distance along the segment to the first terrain hit, or -1.
	virtual float LineGroundCol(const float3& from, const float3& to) const = 0;
	/// Lowest and highest current terrain height.
	virtual float MinHeight() const = 0;
	virtual float MaxHeight() const = 0;
	/// Whether the game builds the smoothed height mesh.
	virtual bool HasSmoothMesh() const = 0;
	virtual float SmoothHeight(float x, float z) const = 0;

	float MaxXPos() const { return MapX() * 8.0f - 1.0f; }
	float MaxZPos() const { return MapY() * 8.0f - 1.0f; }
};

class ICameraClock {
public:
	virtual ~ICameraClock() = default;

	/// Start of the last drawn frame and end of the last buffer swap, in milliseconds.
	virtual double FrameStartMs() const = 0;
	virtual double SwapEndMs() const = 0;
	/// Frames per second, and the last frame's duration in milliseconds.
	virtual float FPS() const = 0;
	virtual float LastFrameTimeMs() const = 0;
	/// Engine time since start-up in milliseconds.
	virtual double NowMs() const = 0;
};

namespace CameraEnv {
ICameraGround& Ground();
ICameraClock& Clock();
/// Replaces the ground or clock; null puts the installed form back.
void SetGround(ICameraGround* ground);
void SetClock(ICameraClock* clock);
} // namespace CameraEnv
