// Owner of every weapon definition: built once per game load from the
// definitions' "WeaponDefs" table, kept in one array indexed by definition id
// (from 0) that never moves once built, and looked up by id or lower-cased
// name. Built on the loading thread; read from any thread afterwards. Synced.
#pragma once

#include "Sim/Weapons/WeaponDef.h"
#include "System/HashMap.h"

#include <string>
#include <vector>

class LuaParser;

class CWeaponDefHandler {
public:
	/// Builds every definition; throws content_error "Error loading WeaponDefs" when the
	/// table is missing. Replaces whatever an earlier load built.
	void Init(LuaParser* defsParser);
	/// Forgets every definition, for the end of a game or a reload.
	void Kill();

	/// Null when no definition has that (lower-cased) name.
	const WeaponDef* GetWeaponDef(std::string weaponname) const;
	/// The definition of `id` when 0 <= id < number of definitions, else null.
	const WeaponDef* GetWeaponDefByID(int id) const
	{
		if (id < 0 || id >= static_cast<int>(weaponDefsVector.size()))
			return nullptr;
		return &weaponDefsVector[id];
	}
	/// In id order.
	const std::vector<WeaponDef>& GetWeaponDefsVec() const { return weaponDefsVector; }

private:
	std::vector<WeaponDef> weaponDefsVector;
	emilib::HashMap<std::string, int> weaponID;
};

extern CWeaponDefHandler gWeaponDefHandler;
inline CWeaponDefHandler* weaponDefHandler = &gWeaponDefHandler;
