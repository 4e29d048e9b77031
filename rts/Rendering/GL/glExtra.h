// Range rings and stencil volumes for the interface and Lua: a circle lifted
// onto the ground, a weapon's real reach over the terrain in N directions
// (searched in parallel on the thread pool), and a two-pass stencil fill of
// the screen area a closed volume encloses. The engine forms draw through the
// position-only render buffer with a colour uniform, the Lua forms through the
// legacy vertex array with the colour per vertex. Render thread; the ring's
// directions read only const ground and weapon data. Unsynced.
#pragma once

#include "System/GL/VertexArrayTypes.h"
#include "System/Color.h"
#include "System/float3.h"

#include <vector>

class CWeapon;
struct WeaponDef;

void glSurfaceCircle(const float3& center, float radius, const SColor& col, unsigned int res);
void glSurfaceCircleLua(const float3& center, float radius, const SColor& col, unsigned int res);

/// params: x the starting radius (the weapon's range), y the slope by which the
/// height difference shortens it, z the gravity of a definition without its own.
void glBallisticCircle(const CWeapon* weapon, const WeaponDef* weaponDef, const SColor& col, unsigned int res,
                       const float3& center, const float3& params);
void glBallisticCircle(const CWeapon* weapon, const SColor& col, unsigned int res, const float3& center,
                       const float3& params);
void glBallisticCircle(const WeaponDef* weaponDef, const SColor& col, unsigned int res, const float3& center,
                       const float3& params);
void glBallisticCircleLua(const CWeapon* weapon, const WeaponDef* weaponDef, const SColor& col, unsigned int res,
                          const float3& center, const float3& params);
void glBallisticCircleLua(const CWeapon* weapon, const SColor& col, unsigned int res, const float3& center,
                          const float3& params);
void glBallisticCircleLua(const WeaponDef* weaponDef, const SColor& col, unsigned int res, const float3& center,
                          const float3& params);

/// The ring's points, 5 units above the ground, point 0 on the +z side.
std::vector<VA_TYPE_0> glBallisticCircleImpl(const CWeapon* weapon, const WeaponDef* weaponDef, unsigned int res,
                                             const float3& center, const float3& params);

/// Colours the pixels where the volume drawFunc draws (both passes) encloses
/// visible scene depth; leaves depth writes off.
void glDrawVolume(void (*drawFunc)(const void*), const void* data);
