#include "Sim/World/GameHelper.h"

#include "Map/Ground.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/UnitDef.h"
#include "lib/streflop/streflop_math.h"

#include <algorithm>

float3 CGameHelper::Pos2BuildPos(const BuildInfo& buildInfo, bool synced)
{
	float3 pos = buildInfo.pos;
	// Even footprints centre on a square corner of the 16-unit grid, odd ones on a square middle.
	if ((buildInfo.GetXSize() & 2) != 0)
		pos.x = math::floor(pos.x / 16.0f) * 16.0f + 8.0f;
	else
		pos.x = math::floor((pos.x + 8.0f) / 16.0f) * 16.0f;
	if ((buildInfo.GetZSize() & 2) != 0)
		pos.z = math::floor(pos.z / 16.0f) * 16.0f + 8.0f;
	else
		pos.z = math::floor((pos.z + 8.0f) / 16.0f) * 16.0f;

	pos.y = CGround::GetHeightReal(pos.x, pos.z, synced);
	if (buildInfo.def != nullptr && buildInfo.def->floatOnWater)
		pos.y = std::max(pos.y, 0.0f);
	return pos;
}
