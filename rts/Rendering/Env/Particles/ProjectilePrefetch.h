// Asking for the lines of a projectile that the drawer reads first, a few entries
// before it gets there: the translucent and shadow passes and the per-frame update
// visit projectiles all over memory, and each visit otherwise waits for its first
// reads. Main thread and the update's workers. Unsynced.
#pragma once

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/Projectile.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace ProjectileDraw {
/// How many entries ahead of the one drawn: far enough for the lines to arrive while
/// the entries between are drawn, near enough that they are still there.
inline constexpr std::size_t PrefetchAhead = 10;

/// The vtable and the world object's position and speed at the start, and around the
/// type flags (shot, piece, synced, type), which every pass reads first and which sit
/// hundreds of bytes in: the line before them and the two after, where each kind's own
/// fields begin. A hint only: nothing is read.
inline void PrefetchProjectile(const CProjectile* p)
{
	// plain addresses: a line past the end of a small kind is asked for, never formed as a pointer
	const auto start = reinterpret_cast<std::uintptr_t>(p);
	const auto flags = reinterpret_cast<std::uintptr_t>(&p->weapon);
	for (const std::uintptr_t line : {start, start + 64, flags - 64, flags, flags + 64, flags + 128})
		__builtin_prefetch(reinterpret_cast<const void*>(line));
}

/// Both lines a record may span: a pass walking in sorted order finds records all over the
/// list, and the call to an effect's drawing waits for the record that names it.
inline void PrefetchRecord(const SProjectileDrawRecord& r)
{
	const auto* first = reinterpret_cast<const char*>(&r);
	__builtin_prefetch(first);
	__builtin_prefetch(first + sizeof(r) - 1);
}
} // namespace ProjectileDraw
