// The request for one weapon projectile, as weapons, Lua and unit scripts fill
// it and the weapon-projectile factory reads it. Every field has a default, so a
// caller sets only what it knows. Plain value; any thread may build one, only
// the main thread hands it to the factory. Synced.
#pragma once

#include "System/float3.h"

#include <cstdint>

class CUnit;
class CWorldObject;
struct S3DModel;
struct WeaponDef;

struct ProjectileParams {
	float3 pos;
	/// Aim point.
	float3 end;
	/// World units per frame.
	float3 speed;
	float3 spread;
	float3 error;

	/// Unit, feature or weapon projectile aimed at; not owned.
	CWorldObject* target = nullptr;
	CUnit* owner = nullptr;
	/// Null means the definition's model.
	S3DModel* model = nullptr;
	/// Decides the class that is built.
	const WeaponDef* weaponDef = nullptr;

	/// Used when `owner` is null.
	std::uint32_t ownerID = ~0u;
	std::uint32_t teamID = ~0u;
	/// Index of the firing weapon in its owner's weapon list.
	std::uint32_t weaponID = ~0u;
	/// All bits set: the definition's trail generator.
	std::uint32_t cegID = ~0u;

	std::int32_t ttl = 0;
	float gravity = 0.0f;
	float tracking = 0.0f;
	float maxRange = 0.0f;
	/// Negative: the definition's own.
	float upTime = -1.0f;
	float startAlpha = 0.0f;
	float endAlpha = 1.0f;
};
