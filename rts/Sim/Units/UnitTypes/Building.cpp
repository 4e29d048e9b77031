#include "Sim/Units/UnitTypes/Building.h"

#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitLoadParams.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GameHelper.h"

CR_BIND_DERIVED(CBuilding, CUnit)
CR_REG_METADATA(CBuilding, (CR_IGNORED(blockMap), CR_POSTLOAD(PostLoad)))

namespace {
const uint8_t* YardMapOf(const UnitDef* ud)
{
	if (ud == nullptr || ud->yardmap.empty())
		return nullptr;
	return reinterpret_cast<const uint8_t*>(ud->yardmap.data());
}

/// Heavier than any transport can lift.
constexpr float UntransportableMass = 100000.0f;
} // namespace

CBuilding::~CBuilding()
{
	// The unit part unblocks too, but by then the yard map is no longer this class's, and
	// the exit-only and no-building flags of the yard would stay behind.
	UnBlock();
}

void CBuilding::PreInit(const UnitLoadParams& params)
{
	SetUnitDef(params.unitDef);
	blockMap = YardMapOf(unitDef);
	blockHeightChanges = unitDef->levelGround;
	CUnit::PreInit(params);
}

void CBuilding::PostInit(const CUnit* builder)
{
	if (unitDef->cantBeTransported)
		StoreMass(UntransportableMass);
	CUnit::PostInit(builder);
}

void CBuilding::FinishedBuilding(bool postInit)
{
	CUnit::FinishedBuilding(postInit);
	// The unit part sets the definition's mass when the building is finished, also while it
	// is created finished: the transport mass would not outlast PostInit otherwise.
	if (!beingBuilt && unitDef->cantBeTransported)
		StoreMass(UntransportableMass);
}

void CBuilding::PostLoad()
{
	blockMap = YardMapOf(unitDef);
}

void CBuilding::ForcedMove(const float3& newPos)
{
	SetHeading(GetHeadingFromFacing(buildFacing));
	UpdateDirVectors(false, false, 0.0f);
	SetVelocity(float3());

	const float3 snapped = CGameHelper::Pos2BuildPos(BuildInfo(unitDef, newPos, buildFacing), true);
	CUnit::ForcedMove(snapped);
	CUnitLoader::GetInstance()->FlattenGround(this);
}
