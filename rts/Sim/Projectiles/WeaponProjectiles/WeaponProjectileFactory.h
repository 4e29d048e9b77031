// Turns a projectile request into the weapon projectile class of its
// definition's projectile type code, from a table of the built classes that
// tests may override per code. Main thread only; synced.
#pragma once

#include <cstdint>

struct ProjectileParams;
class CWeaponProjectile;

namespace WeaponProjectileFactory {
/// Builds one class's projectile in the projectile pool; null when the pool is full.
using Creator = CWeaponProjectile* (*)(const ProjectileParams& params);

/// The new projectile's id, or all bits set when nothing was made: no definition, a type code
/// without a class, a non-finite position, aim point, speed or gravity, or a full pool.
std::uint32_t LoadProjectile(const ProjectileParams& params);

/// The class built for a type code (a power of two from 2 to 2048); null puts back the
/// built-in class.
void SetCreator(int projectileType, Creator creator);
} // namespace WeaponProjectileFactory
