// The light the sky owns: the direction towards the sun with its intensity,
// taken from the map's lighting when the sky is made and later set by Lua, and
// its polar frame. Owned by the current sky (ISky::sky); main thread. Unsynced.
#pragma once

#include "System/float4.h"

class ISkyLight {
public:
	/// The map info's "sunDir", or zero without a map info.
	ISkyLight();
	explicit ISkyLight(const float4& dir) : lightDir(dir) {}

	/// xyz the unit direction towards the sun, w the intensity.
	const float4& GetLightDir() const { return lightDir; }
	void SetLightDir(const float4& dir) { lightDir = dir; }

	/// Fills the polar axes and the light direction in their frame from `lightDir`.
	void CalcPolarLightDir();

	float4 lightDir;
	/// The direction the specular cube map was last made for.
	float4 prevLightDir;
	/// Horizontal, perpendicular to the sun's compass direction.
	float3 polarAxisX;
	/// Horizontal unit vector towards the sun's compass direction.
	float3 polarAxisZ;
	/// `lightDir` in the frame (polarAxisX, up, polarAxisZ).
	float3 polarLightDir;
};
