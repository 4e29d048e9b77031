#include "ExternalAI/SkirmishAICallbackDefs.h"

#include "ExternalAI/AICallbackThread.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/StringUtil.h"

#include <string>

namespace {
// entry 0 of the unit and feature tables is a placeholder, never a definition
const UnitDef* CheckedUnitDef(int id)
{
	AssertAICallbackThread();
	return unitDefHandler->GetUnitDefByID(id);
}
const WeaponDef* CheckedWeaponDef(int id)
{
	AssertAICallbackThread();
	return weaponDefHandler->GetWeaponDefByID(id);
}
const FeatureDef* CheckedFeatureDef(int id)
{
	AssertAICallbackThread();
	return featureDefHandler->GetFeatureDefByID(id);
}

/// Copy rule over the ids first, first + 1, ..., first + count - 1.
int CopyIds(int* ids, int maxSize, int first, int count)
{
	if (ids == nullptr)
		return count;
	if (maxSize < 0)
		return maxSize;
	const int copied = (maxSize < count) ? maxSize : count;
	for (int i = 0; i < copied; ++i)
		ids[i] = first + i;
	return copied;
}

/// Where cell (x, z) of a width by depth map goes when turned by the facing.
int TurnedIndex(int x, int z, int width, int depth, int facing)
{
	switch (facing) {
	case 1:
		return (width - 1 - x) * depth + z;
	case 2:
		return width * depth - 1 - (z * width + x);
	case 3:
		return x * depth + (depth - 1 - z);
	default:
		return z * width + x;
	}
}
} // namespace

#define SKIRMISH_AI_DEFINE_GETTER(family, checked, name, type, expr, fail)                                             \
	type skirmishAiCallback_##family##_##name(int, int defId)                                                          \
	{                                                                                                                  \
		const auto* found = checked(defId);                                                                            \
		if (found == nullptr)                                                                                          \
			return fail;                                                                                               \
		const auto& def = *found;                                                                                      \
		return expr;                                                                                                   \
	}
#define SKIRMISH_AI_DEFINE_UNITDEF(name, type, expr, fail)                                                             \
	SKIRMISH_AI_DEFINE_GETTER(UnitDef, CheckedUnitDef, name, type, expr, fail)
#define SKIRMISH_AI_DEFINE_WEAPONDEF(name, type, expr, fail)                                                           \
	SKIRMISH_AI_DEFINE_GETTER(WeaponDef, CheckedWeaponDef, name, type, expr, fail)
#define SKIRMISH_AI_DEFINE_FEATUREDEF(name, type, expr, fail)                                                          \
	SKIRMISH_AI_DEFINE_GETTER(FeatureDef, CheckedFeatureDef, name, type, expr, fail)

extern "C" {
SKIRMISH_AI_UNITDEF_GETTERS(SKIRMISH_AI_DEFINE_UNITDEF)
SKIRMISH_AI_WEAPONDEF_GETTERS(SKIRMISH_AI_DEFINE_WEAPONDEF)
SKIRMISH_AI_FEATUREDEF_GETTERS(SKIRMISH_AI_DEFINE_FEATUREDEF)

int skirmishAiCallback_getUnitDefs(int, int* unitDefIds, int unitDefIdsMaxSize)
{
	AssertAICallbackThread();
	return CopyIds(unitDefIds, unitDefIdsMaxSize, 1, static_cast<int>(unitDefHandler->NumUnitDefs()));
}

int skirmishAiCallback_getUnitDefByName(int, const char* unitName)
{
	AssertAICallbackThread();
	if (unitName == nullptr)
		return -1;
	const UnitDef* def = unitDefHandler->GetUnitDefByName(unitName);
	return (def != nullptr) ? def->id : -1;
}

int skirmishAiCallback_getWeaponDefs(int)
{
	AssertAICallbackThread();
	return static_cast<int>(weaponDefHandler->GetWeaponDefsVec().size());
}

int skirmishAiCallback_getWeaponDefByName(int, const char* weaponDefName)
{
	AssertAICallbackThread();
	if (weaponDefName == nullptr)
		return -1;
	const WeaponDef* def = weaponDefHandler->GetWeaponDef(StringToLower(weaponDefName));
	return (def != nullptr) ? def->id : -1;
}

int skirmishAiCallback_getFeatureDefs(int, int* featureDefIds, int featureDefIdsMaxSize)
{
	AssertAICallbackThread();
	const size_t size = featureDefHandler->GetFeatureDefsVec().size();
	return CopyIds(featureDefIds, featureDefIdsMaxSize, 1, (size > 0) ? static_cast<int>(size - 1) : 0);
}

int skirmishAiCallback_UnitDef_getYardMap(int, int unitDefId, int facing, short* yardMap, int yardMapMaxSize)
{
	const UnitDef* def = CheckedUnitDef(unitDefId);
	if (def == nullptr)
		return 0;
	const int count = static_cast<int>(def->yardmap.size());
	if (yardMap == nullptr || def->yardmap.empty())
		return count;
	// a map that does not match the footprint would send cells outside the output
	if (count != def->xsize * def->zsize)
		return 0;
	for (int z = 0; z < def->zsize; ++z) {
		for (int x = 0; x < def->xsize; ++x) {
			const int at = TurnedIndex(x, z, def->xsize, def->zsize, facing);
			if (at < yardMapMaxSize)
				yardMap[at] = static_cast<short>(def->yardmap[static_cast<size_t>(z * def->xsize + x)]);
		}
	}
	return (yardMapMaxSize < count) ? yardMapMaxSize : count;
}

float skirmishAiCallback_UnitDef_getCost(int, int unitDefId, int resourceId)
{
	const UnitDef* def = CheckedUnitDef(unitDefId);
	if (def == nullptr)
		return 0.0f;
	return (resourceId == 0) ? def->metal : (resourceId == 1) ? def->energy : 0.0f;
}
}
