// The pool every unit object lives in: 32 pages of 1000 slots, each slot
// large enough for the largest unit class. Owned by the unit handler's
// translation unit; synced (slot order is deterministic); main thread only.
#pragma once

#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "System/MemPoolTypes.h"

#include <algorithm>

inline constexpr std::size_t UnitSlotBytes =
    std::max({sizeof(CUnit), sizeof(CBuilder), sizeof(CBuilding), sizeof(CExtractorBuilding), sizeof(CFactory)});

using UnitMemPool = FixedDynMemPool<UnitSlotBytes, 32, 1000>;
extern UnitMemPool unitMemPool;
