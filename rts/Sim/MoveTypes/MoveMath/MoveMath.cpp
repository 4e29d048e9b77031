/*
 * Turns a square's ground height, slope and terrain type into a speed factor for one movement
 * class. GetPosSpeedMod looks the values up in the synced maps, applies the formula of the class
 * and scales the result by the terrain type's speed for that class. Its overload with a move
 * direction also derives a signed climb term from the ground normal, which lets the formulas treat
 * uphill and downhill differently. The CSquareSpeeds constructor gathers the same map data and the
 * matching speed field up front for one class.
 */
#include "Sim/MoveTypes/MoveMath/MoveMath.h"

#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/SquareSpeeds.h"

#include <algorithm>

float CMoveMath::waterDamageCost = 0.0f;
bool CMoveMath::noHoverWaterMove = false;

float CMoveMath::yLevel(const MoveDef& md, int xSqr, int zSqr)
{
	// This is the square's low corner, not its centre.
	return yLevel(md, float3(static_cast<float>(xSqr * SQUARE_SIZE), 0.0f, static_cast<float>(zSqr * SQUARE_SIZE)));
}

float CMoveMath::yLevel(const MoveDef& md, const float3& pos)
{
	// Ships take the default and travel at height 0.
	switch (md.speedModClass) {
	case MoveDef::Tank:
	case MoveDef::KBot:
		return CGround::GetHeightReal(pos.x, pos.z, true) + 10.0f;
	case MoveDef::Hover:
		return CGround::GetHeightAboveWater(pos.x, pos.z, true) + 10.0f;
	default:
		return 0.0f;
	}
}

float CMoveMath::GroundSpeedMod(const MoveDef& md, float height, float slope)
{
	return MoveMathSpeeds::GroundSpeedMod<false>(md, height, slope, 0.0f);
}

float CMoveMath::GroundSpeedMod(const MoveDef& md, float height, float slope, float dirSlopeMod)
{
	return MoveMathSpeeds::GroundSpeedMod<true>(md, height, slope, dirSlopeMod);
}

float CMoveMath::HoverSpeedMod(const MoveDef& md, float height, float slope)
{
	// water is always full speed, unless the map forbids it
	if (height < 0.0f)
		return noHoverWaterMove ? 0.0f : 1.0f;
	// Reached only at height 0 or above, so a steep sea bed never stops a hover. A slope equal to
	// maxSlope still passes.
	if (md.maxSlope < slope)
		return 0.0f;
	// Slope 0.25 with slopeMod 4 gives 1 / (1 + 1) = 0.5.
	return 1.0f / (1.0f + slope * md.slopeMod);
}

float CMoveMath::HoverSpeedMod(const MoveDef& md, float height, float slope, float dirSlopeMod)
{
	if (height < 0.0f)
		return noHoverWaterMove ? 0.0f : 1.0f;
	if (md.maxSlope < slope)
		return 0.0f;
	// Downhill the product is negative and clamps to 0, giving full speed; the maxSlope limit
	// above holds in either direction.
	return 1.0f / (1.0f + std::max(0.0f, slope * dirSlopeMod) * md.slopeMod);
}

float CMoveMath::ShipSpeedMod(const MoveDef& md, float height, float slope)
{
	(void)slope;
	// Negated height is the water depth: with md.depth 10, height -10 passes and -9 gives 0.
	return (-height < md.depth) ? 0.0f : 1.0f;
}

float CMoveMath::ShipSpeedMod(const MoveDef& md, float height, float slope, float dirSlopeMod)
{
	// Must come before the downhill case, which would otherwise give full speed on land.
	if (height >= 0.0f)
		return 0.0f;
	// Heading down the slope skips the depth test, so a ship in too shallow water can still move
	// towards deeper water.
	if (dirSlopeMod < 0.0f)
		return 1.0f;
	return ShipSpeedMod(md, height, slope);
}

namespace {
/// A square's terrain type. A world built without map information (a tool's or a
/// test's) has one plain type that slows nothing, as it has no gravity either.
const CMapInfo::TerrainType plainTerrain{"", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, true};

const CMapInfo::TerrainType& SquareTerrain(unsigned typeIdx)
{
	if (mapInfo == nullptr)
		return plainTerrain;
	return mapInfo->terrainTypes[readMap->GetTypeMapSynced()[typeIdx]];
}
} // namespace

float CMoveMath::GetPosSpeedMod(const MoveDef& md, unsigned xSquare, unsigned zSquare)
{
	// unsigned: negative squares wrap to huge values and fall outside too
	if (xSquare >= static_cast<unsigned>(mapDims.mapx) || zSquare >= static_cast<unsigned>(mapDims.mapy))
		return 0.0f;

	const unsigned squareIdx = xSquare + zSquare * static_cast<unsigned>(mapDims.mapx);
	// Slopes and types are stored one per 2x2 squares. With mapx 8 and hmapx 4, square (5, 3) has
	// squareIdx 29 and typeIdx 2 + 1 * 4 = 6.
	const unsigned typeIdx = (xSquare >> 1) + (zSquare >> 1) * static_cast<unsigned>(mapDims.hmapx);

	const float height = readMap->GetMaxHeightMapSynced()[squareIdx];
	const float slope = readMap->GetSlopeMapSynced()[typeIdx];
	const CMapInfo::TerrainType& tt = SquareTerrain(typeIdx);

	// The terrain speed is a plain factor, so a 0 from the class formula stays 0.
	switch (md.speedModClass) {
	case MoveDef::Tank:
		return MoveMathSpeeds::GroundSpeedMod<false>(md, height, slope, 0.0f) * tt.tankSpeed;
	case MoveDef::KBot:
		return MoveMathSpeeds::GroundSpeedMod<false>(md, height, slope, 0.0f) * tt.kbotSpeed;
	case MoveDef::Hover:
		return HoverSpeedMod(md, height, slope) * tt.hoverSpeed;
	case MoveDef::Ship:
		return ShipSpeedMod(md, height, slope) * tt.shipSpeed;
	default:
		return 0.0f;
	}
}

float CMoveMath::GetPosSpeedMod(const MoveDef& md, unsigned xSquare, unsigned zSquare, float3 moveDir)
{
	if (xSquare >= static_cast<unsigned>(mapDims.mapx) || zSquare >= static_cast<unsigned>(mapDims.mapy))
		return 0.0f;

	const unsigned squareIdx = xSquare + zSquare * static_cast<unsigned>(mapDims.mapx);
	const unsigned typeIdx = (xSquare >> 1) + (zSquare >> 1) * static_cast<unsigned>(mapDims.hmapx);

	const float height = readMap->GetMaxHeightMapSynced()[squareIdx];
	const float slope = readMap->GetSlopeMapSynced()[typeIdx];
	const CMapInfo::TerrainType& tt = SquareTerrain(typeIdx);

	// uphill is against the horizontal part of the ground normal
	const float3 n = readMap->GetCenterNormals2DSynced()[squareIdx];
	// With n.x 0.5 on a slope, moving along -x gives +0.5 (uphill) and along +x gives -0.5. A
	// longer moveDir scales the value.
	const float dirSlopeMod = -(n.x * moveDir.x + n.y * moveDir.y + n.z * moveDir.z);

	switch (md.speedModClass) {
	case MoveDef::Tank:
		return MoveMathSpeeds::GroundSpeedMod<true>(md, height, slope, dirSlopeMod) * tt.tankSpeed;
	case MoveDef::KBot:
		return MoveMathSpeeds::GroundSpeedMod<true>(md, height, slope, dirSlopeMod) * tt.kbotSpeed;
	case MoveDef::Hover:
		return HoverSpeedMod(md, height, slope, dirSlopeMod) * tt.hoverSpeed;
	case MoveDef::Ship:
		return ShipSpeedMod(md, height, slope, dirSlopeMod) * tt.shipSpeed;
	default:
		return 0.0f;
	}
}

// Keeps the address of moveDef, which must outlive this object. Negative map sizes become 0, since
// the unsigned cast would make them huge.
CSquareSpeeds::CSquareSpeeds(const MoveDef& moveDef)
    : md(&moveDef), heights(readMap->GetMaxHeightMapSynced()), slopes(readMap->GetSlopeMapSynced()),
      types(readMap->GetTypeMapSynced()), mapX(static_cast<unsigned>(std::max(mapDims.mapx, 0))),
      mapZ(static_cast<unsigned>(std::max(mapDims.mapy, 0))), cellsX(static_cast<unsigned>(mapDims.hmapx)),
      plainTerrain(mapInfo == nullptr)
{
	// There is no terrain table to point into, so terrainTypes and classSpeed are not assigned
	// here.
	if (plainTerrain)
		return;
	terrainTypes = mapInfo->terrainTypes.data();
	// another class answers 0 without reading a type's speed
	switch (md->speedModClass) {
	case MoveDef::KBot:
		classSpeed = &CMapInfo::TerrainType::kbotSpeed;
		break;
	case MoveDef::Hover:
		classSpeed = &CMapInfo::TerrainType::hoverSpeed;
		break;
	case MoveDef::Ship:
		classSpeed = &CMapInfo::TerrainType::shipSpeed;
		break;
	default:
		classSpeed = &CMapInfo::TerrainType::tankSpeed;
		break;
	}
}
