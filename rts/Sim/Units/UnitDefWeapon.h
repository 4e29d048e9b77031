// One weapon slot of a unit definition: the weapon with the aiming and
// targeting settings of the unit's "weapons" entry. Plain value, part of the
// synced unit definitions; read-only once they are loaded.
#pragma once

#include "System/float3.h"

#include <cstdint>

class LuaTable;
struct WeaponDef;

struct UnitDefWeapon {
	UnitDefWeapon() = default;
	/// A slot with the defaults, as filler slots get.
	explicit UnitDefWeapon(const WeaponDef* weaponDef) : def(weaponDef) {}
	/// The defaults, then the keys of one "weapons" entry.
	UnitDefWeapon(const WeaponDef* weaponDef, const LuaTable& weaponTable);

	/// Owned by the weapon definition handler; null in an empty slot.
	const WeaponDef* def = nullptr;
	/// 1-based slot of the weapon this one is slaved to; 0 for none.
	int32_t slavedTo = 0;
	/// Cosine of half the aiming cone around mainDir.
	float maxMainDirAngleDif = -1.0f;
	uint32_t badTargetCat = 0;
	uint32_t onlyTargetCat = 0;
	/// Centre of the aiming cone in unit space, normalised.
	float3 mainDir = {0.0f, 0.0f, 1.0f};
	bool fastAutoRetargeting = false;
	bool fastQueryPointUpdate = false;
	int32_t accurateLeading = 0;
	int32_t burstControlWhenOutOfArc = 0;
	float weaponAimAdjustPriority = 1.0f;
};
