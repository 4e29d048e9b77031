// The speed factors of one movement class read square after square while the map
// stays as it is, as a path search reads them: the values of
// CMoveMath::GetPosSpeedMod without a direction, with the map's arrays and the
// class's terrain speeds looked up once. The reads are inline here because a search
// makes several per node. Each reader is used by one thread; any thread may make
// one. Synced.
#pragma once

#include "Map/MapInfo.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"

#include <algorithm>
#include <cstdint>

namespace MoveMathSpeeds {
/// The depth factor, whose common case (above the depth where it starts) is taken inline.
inline float DepthMod(const MoveDef& md, float height)
{
	if (height > -md.depthModParams[MoveDef::DEPTHMOD_MIN_HEIGHT])
		return 1.0f;
	return md.GetDepthMod(height);
}

/// The ground classes' formula; a direction only eases the slope penalty downhill.
template <bool Directional>
inline float GroundSpeedMod(const MoveDef& md, float height, float slope, float dirSlopeMod)
{
	// the limits use the plain slope
	if (md.maxSlope < slope || -height > md.depth)
		return 0.0f;

	const float slopeTerm = Directional ? std::max(0.0f, slope * dirSlopeMod) : slope;
	float speedMod = 1.0f / (1.0f + slopeTerm * md.slopeMod);
	if (height < 0.0f)
		speedMod *= CMoveMath::waterDamageCost;
	return speedMod * DepthMod(md, height);
}
} // namespace MoveMathSpeeds

class CSquareSpeeds {
public:
	/// For the loaded map, which must not change while the reader is used.
	explicit CSquareSpeeds(const MoveDef& md);

	/// GetPosSpeedMod(md, xSquare, zSquare): 0 off the map.
	float operator()(unsigned xSquare, unsigned zSquare) const
	{
		if (xSquare >= mapX || zSquare >= mapZ)
			return 0.0f;
		const unsigned squareIdx = xSquare + zSquare * mapX;
		const unsigned typeIdx = (xSquare >> 1) + (zSquare >> 1) * cellsX;
		const float height = heights[squareIdx];
		const float slope = slopes[typeIdx];
		const float typeSpeed = plainTerrain ? 1.0f : terrainTypes[types[typeIdx]].*classSpeed;

		switch (md->speedModClass) {
		case MoveDef::Tank:
		case MoveDef::KBot:
			return MoveMathSpeeds::GroundSpeedMod<false>(*md, height, slope, 0.0f) * typeSpeed;
		case MoveDef::Hover:
			return CMoveMath::HoverSpeedMod(*md, height, slope) * typeSpeed;
		case MoveDef::Ship:
			return CMoveMath::ShipSpeedMod(*md, height, slope) * typeSpeed;
		default:
			return 0.0f;
		}
	}

private:
	const MoveDef* md;
	const float* heights;
	const float* slopes;
	const std::uint8_t* types;
	unsigned mapX;
	unsigned mapZ;
	unsigned cellsX;
	/// No map information: one plain type that slows nothing, and the type map is not read.
	bool plainTerrain;
	/// The map's terrain types and the class's speed field in them, read where a square
	/// is: a search meets few types, while taking all of them first would read every one.
	const CMapInfo::TerrainType* terrainTypes = nullptr;
	float CMapInfo::TerrainType::*classSpeed = &CMapInfo::TerrainType::tankSpeed;
};
