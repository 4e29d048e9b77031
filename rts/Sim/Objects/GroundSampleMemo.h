// SGroundSampleMemo: the synced ground under one point as last looked up (height,
// smoothed and square normals, slope), kept by an object that asks about the same point every
// frame while it rests. Each answer is that of CGround for the same x and z bits at
// the same synced terrain revision, which grows with every change of the synced
// terrain, so a kept answer is always the one the lookup would give now. Not saved:
// an empty memo looks up once more. Used by the thread that updates its object.
#pragma once

#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "System/float3.h"

#include <bit>
#include <cstdint>

struct SGroundSampleMemo {
	float HeightReal(float x, float z)
	{
		if (!Holds(x, z, HaveHeight)) {
			height = CGround::GetHeightReal(x, z);
			have |= HaveHeight;
		}
		return height;
	}
	float3 SmoothNormal(float x, float z)
	{
		if (!Holds(x, z, HaveNormal)) {
			normal = CGround::GetSmoothNormal(x, z);
			have |= HaveNormal;
		}
		return normal;
	}
	float3 Normal(float x, float z)
	{
		if (!Holds(x, z, HaveCenterNormal)) {
			centerNormal = CGround::GetNormal(x, z);
			have |= HaveCenterNormal;
		}
		return centerNormal;
	}
	float Slope(float x, float z)
	{
		if (!Holds(x, z, HaveSlope)) {
			slope = CGround::GetSlope(x, z);
			have |= HaveSlope;
		}
		return slope;
	}

private:
	static constexpr uint8_t HaveHeight = 1;
	static constexpr uint8_t HaveNormal = 2;
	static constexpr uint8_t HaveSlope = 4;
	static constexpr uint8_t HaveCenterNormal = 8;

	/// Whether the answer `what` is kept for (x, z) now; a new point or terrain drops every answer.
	bool Holds(float x, float z, uint8_t what)
	{
		// Bits, not values: -0 and 0, or two NaNs, may look up different squares.
		const uint32_t xb = std::bit_cast<uint32_t>(x);
		const uint32_t zb = std::bit_cast<uint32_t>(z);
		const uint64_t rev = CReadMap::GetSyncedTerrainRevision();
		if (xb != xBits || zb != zBits || rev != revision) {
			xBits = xb;
			zBits = zb;
			revision = rev;
			have = 0;
		}
		return (have & what) != 0;
	}

	uint64_t revision = 0;
	uint32_t xBits = 0;
	uint32_t zBits = 0;
	float height = 0.0f;
	float slope = 0.0f;
	float3 normal;
	float3 centerNormal;
	uint8_t have = 0;
};
