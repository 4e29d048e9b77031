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

/// Every unit class's own alignment, a cache line: the fields CUnit groups for the
/// per-frame passes then share the lines it counts on.
inline constexpr std::size_t UnitAlignmentBytes = std::max(
    {alignof(CUnit), alignof(CBuilder), alignof(CBuilding), alignof(CExtractorBuilding), alignof(CFactory)});
static_assert(UnitAlignmentBytes == 64, "CUnit's component storages align it to a cache line");

using UnitMemPool = FixedDynMemPool<UnitSlotBytes, 32, 1000, UnitAlignmentBytes>;
extern UnitMemPool unitMemPool;
