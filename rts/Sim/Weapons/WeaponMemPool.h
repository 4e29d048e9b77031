// The pool every weapon lives in: at most 256 pages of 4000 slots of 768 bytes
// behind an 8-byte header (a stride of 776 bytes), so at most 1,024,000 weapons
// at once. Owned by the weapon loader's translation unit; the slot order is
// synced. Main thread only.
#pragma once

#include "System/MemPoolTypes.h"

inline constexpr std::size_t WeaponSlotBytes = 768;

using WeaponMemPool = FixedDynMemPool<WeaponSlotBytes, 256, 4000, 8>;
extern WeaponMemPool weaponMemPool;
