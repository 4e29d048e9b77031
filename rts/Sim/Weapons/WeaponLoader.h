// Creates, initialises and frees a unit's weapons from its definition's
// weapon slots. Synced; main thread only.
#pragma once

class CUnit;

class CWeaponLoader {
public:
	static CWeaponLoader* GetInstance();

	/// One weapon per filled slot of the definition, in slot order.
	void LoadWeapons(CUnit* unit);
	/// Sets the unit's `maxRange` from its weapons and places them.
	void InitWeapons(CUnit* unit);
	void FreeWeapons(CUnit* unit);
};
