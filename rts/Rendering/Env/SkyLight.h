// The light the sky owns: the direction towards the sun, taken from the map's
// lighting when the sky is made and later set by Lua. Owned by the current sky
// (ISky::sky); main thread. Unsynced.
#pragma once

#include "System/float4.h"

class ISkyLight {
public:
	explicit ISkyLight(const float4& dir) : lightDir(dir) {}
	virtual ~ISkyLight() = default;

	/// xyz the unit direction towards the sun, w 1 by default.
	const float4& GetLightDir() const { return lightDir; }
	void SetLightDir(const float4& dir) { lightDir = dir; }

	float4 lightDir;
};
