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
		return Kept(x, z, HaveHeight, height, [](float a, float b) { return CGround::GetHeightReal(a, b); });
	}
	float3 SmoothNormal(float x, float z)
	{
		return Kept(x, z, HaveNormal, normal, [](float a, float b) { return CGround::GetSmoothNormal(a, b); });
	}
	float3 Normal(float x, float z)
	{
		return Kept(x, z, HaveCenterNormal, centerNormal, [](float a, float b) { return CGround::GetNormal(a, b); });
	}
	float Slope(float x, float z)
	{
		return Kept(x, z, HaveSlope, slope, [](float a, float b) { return CGround::GetSlope(a, b); });
	}

private:
	static constexpr uint8_t HaveHeight = 1;
	static constexpr uint8_t HaveNormal = 2;
	static constexpr uint8_t HaveSlope = 4;
	static constexpr uint8_t HaveCenterNormal = 8;

	/// The answer `what` for (x, z): the kept one, else lookup(x, z), kept from now on.
	template <typename T, typename F> T Kept(float x, float z, uint8_t what, T& slot, F lookup)
	{
		if (!Holds(x, z, what)) {
			slot = lookup(x, z);
			have |= what;
		}
		return slot;
	}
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
