// The pool every projectile, ground flash and effect object lives in: 64 pages
// of 2000 slots of 1152 bytes, so at most 128,000 such objects at once. Owned
// by the projectile handler's translation unit; the slot order is synced. The
// main thread uses it alone, except while the unsynced projectiles update in
// parallel, when creators hold `CProjectile::mut`.
#pragma once

#include "System/MemPoolTypes.h"

inline constexpr std::size_t ProjectileSlotBytes = 1152;

using ProjMemPool = FixedDynMemPool<ProjectileSlotBytes, 64, 2000, 16>;
extern ProjMemPool projMemPool;
