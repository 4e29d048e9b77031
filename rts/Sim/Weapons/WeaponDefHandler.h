// Owner of every weapon definition, kept in one contiguous array indexed by
// definition id (from 0). Synced; main thread only.
#pragma once

#include "Sim/Weapons/WeaponDef.h"

#include <vector>

class CWeaponDefHandler {
public:
	/// `defs[i].id` is expected to be i.
	explicit CWeaponDefHandler(std::vector<WeaponDef> defs) : weaponDefsVector(std::move(defs)) {}

	/// The definition of `id` when 0 <= id < number of definitions, else null.
	const WeaponDef* GetWeaponDefByID(int id) const
	{
		if (id < 0 || id >= static_cast<int>(weaponDefsVector.size()))
			return nullptr;
		return &weaponDefsVector[id];
	}
	const std::vector<WeaponDef>& GetWeaponDefsVec() const { return weaponDefsVector; }

private:
	std::vector<WeaponDef> weaponDefsVector;
};

inline CWeaponDefHandler* weaponDefHandler = nullptr;
