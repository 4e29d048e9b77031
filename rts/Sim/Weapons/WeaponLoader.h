// Turns a unit definition's weapon slots into the unit's weapons: picks the
// class by the weapon type's letters, constructs it in the weapon pool, copies
// the slot's and the definition's settings and runs its Init; frees a unit's
// weapons again. Keeps the weapon counts per unit definition and the pool for
// the whole game (InitStatic to KillStatic). Synced; main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CUnit;
class CUnitDefHandler;
class CWeapon;
struct UnitDefWeapon;
struct WeaponDef;

class CWeaponLoader {
public:
	/// A unit definition whose weapons were not counted yet.
	static constexpr std::uint8_t NotCounted = 33;

	static CWeaponLoader* GetInstance();

	void InitStatic(const CUnitDefHandler* handler);
	/// Forgets the counts and frees every slot of the pool (the pages stay for the next game).
	void KillStatic();

	/// One weapon per leading filled slot of the definition, numbered in slot order.
	/// Throws content_error when the pool is full.
	void LoadWeapons(CUnit* unit);
	void InitWeapons(CUnit* unit);
	/// The weapon class the definition's type names, built in the pool; null when it is full.
	CWeapon* LoadWeapon(CUnit* unit, const WeaponDef* def);
	void InitWeapon(CUnit* unit, CWeapon* weapon, const UnitDefWeapon* slot);
	void FreeWeapons(CUnit* unit);

private:
	std::vector<std::uint8_t> udWeaponCounts;
};
