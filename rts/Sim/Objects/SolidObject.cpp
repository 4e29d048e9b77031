#include "Sim/Objects/SolidObject.h"

#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Rendering/Models/3DModel.h"
#include "Sim/Misc/GroundBlockingObjectMap.h"
#include "lib/streflop/streflop_math.h"

#include <algorithm>

uint8_t CSolidObject::GetGroundBlockingMaskAtPos(const float3& worldPos) const
{
	const uint8_t* m = GetBlockMap();
	if (m == nullptr)
		return 0;

	const int dx = static_cast<int>(worldPos.x * 0.125f) - (mapPos.x + (xsize >> 1));
	const int dz = static_cast<int>(worldPos.z * 0.125f) - (mapPos.y + (zsize >> 1));
	const int hx = footprint.x >> 1;
	const int hz = footprint.y >> 1;

	// Turn the offset back into the definition's orientation.
	int bx = 0;
	int bz = 0;
	switch (buildFacing) {
	case 0:
		bx = dx + hx;
		bz = dz + hz;
		break;
	case 1:
		bx = -dz + hx - 1;
		bz = dx + hz;
		break;
	case 2:
		bx = -dx + hx - 1;
		bz = -dz + hz - 1;
		break;
	case 3:
		bx = dz + hx;
		bz = -dx + hz - 1;
		break;
	default:
		return 0;
	}
	if (static_cast<unsigned>(bx) >= static_cast<unsigned>(footprint.x) ||
	    static_cast<unsigned>(bz) >= static_cast<unsigned>(footprint.y))
		return 0;
	return m[bx + bz * footprint.x];
}

int2 CSolidObject::GetMapPosStatic(const float3& pos, int xsize, int zsize)
{
	// max(0, ...) first: a footprint wider than the map has no valid range and
	// starts at the first square (the blocking map clips its far side).
	const int x = static_cast<int>(pos.x) / 8 - xsize / 2;
	const int z = static_cast<int>(pos.z) / 8 - zsize / 2;
	return {std::max(0, std::min(x, mapDims.mapx - xsize)), std::max(0, std::min(z, mapDims.mapy - zsize))};
}

CR_BIND_DERIVED_ABSTRACT(CWorldObject, CObject)
CR_REG_METADATA(CWorldObject,
                (CR_MEMBER(id), CR_MEMBER(tempNum), CR_MEMBER(mtTempNum), CR_MEMBER(radius), CR_MEMBER(buildeeRadius),
                 CR_MEMBER(height), CR_MEMBER(sqRadius), CR_MEMBER(drawRadius), CR_MEMBER(preFrameTra), CR_MEMBER(pos),
                 CR_MEMBER(speed), CR_MEMBER(useAirLos), CR_MEMBER(alwaysVisible), CR_IGNORED(model)))

CR_BIND_DERIVED_ABSTRACT(CSolidObject, CWorldObject)
CR_REG_METADATA(CSolidObject,
                (CR_MEMBER(health), CR_MEMBER(maxHealth), CR_MEMBER(entityReference), CR_MEMBER(mass),
                 CR_MEMBER(crushResistance), CR_MEMBER(immobile), CR_MEMBER(yardOpen), CR_MEMBER(blockHeightChanges),
                 CR_MEMBER(xsize), CR_MEMBER(zsize), CR_MEMBER(footprint), CR_MEMBER(heading), CR_MEMBER(physicalState),
                 CR_MEMBER(collidableState), CR_MEMBER(team), CR_MEMBER(allyteam), CR_MEMBER_UN(paletteIndex),
                 CR_MEMBER(creationFrame), CR_IGNORED(moveDef), CR_MEMBER(localModel), CR_MEMBER(collisionVolume),
                 CR_MEMBER(selectionVolume), CR_MEMBER(frontdir), CR_MEMBER(rightdir), CR_MEMBER(updir),
                 CR_MEMBER(relMidPos), CR_MEMBER(relAimPos), CR_MEMBER(midPos), CR_MEMBER(aimPos), CR_MEMBER(mapPos),
                 CR_MEMBER(groundBlockPos), CR_MEMBER(buildFacing)))

void CWorldObject::SetRadiusAndHeight(const S3DModel* mdl)
{
	radius = mdl->radius;
	height = mdl->height;
	sqRadius = radius * radius;
	drawRadius = (mdl->maxs - mdl->mins).Length() * 0.5f;
}

void CSolidObject::UpdatePhysicalState(float eps)
{
	const float g = CGround::GetHeightReal(pos.x, pos.z);
	const float gw = std::max(g, 0.0f);
	const float top = midPos.y + radius;
	uint32_t ps = physicalState & ~0x1Fu;
	if (pos.y - g <= eps)
		ps |= PHYS_ON_GROUND;
	if (pos.y <= 0.0f)
		ps |= PHYS_IN_WATER;
	if (top < 0.0f)
		ps |= PHYS_UNDER_WATER;
	if (top < g) {
		ps |= PHYS_UNDER_GROUND;
		if (pos.y - gw > eps)
			ps |= PHYS_IN_AIR;
	} else if (pos.y - gw > eps || (ps & 0x7u) == 0) {
		ps |= PHYS_IN_AIR;
	}
	physicalState = ps;
}

void CSolidObject::UpdateDirVectors(bool, bool, float)
{
	const float a = static_cast<float>(heading) * (6.28318530717958647692f / 65536.0f);
	frontdir = float3(math::sin(a), 0.0f, math::cos(a));
	rightdir = float3(-frontdir.z, 0.0f, frontdir.x);
	updir = float3(0.0f, 1.0f, 0.0f);
}

void CSolidObject::Block()
{
	if ((collidableState & COLL_SOLID_OBJECTS) == 0)
		return;
	if ((physicalState & PHYS_BLOCKING) != 0)
		groundBlockingObjectMap.RemoveGroundBlockingObject(this);
	groundBlockingObjectMap.AddGroundBlockingObject(this);
}

void CSolidObject::UnBlock()
{
	if ((physicalState & PHYS_BLOCKING) != 0)
		groundBlockingObjectMap.RemoveGroundBlockingObject(this);
}
