// The live units by id. This form is the empty world: no unit exists yet.
// One instance, `unitHandler`. Synced; main thread only.
#pragma once

class CUnit;

class CUnitHandler {
public:
	/// The unit with that id, or null when the id is out of range or the unit is gone.
	CUnit* GetUnit(int id) const
	{
		(void)id;
		return nullptr;
	}
};

inline CUnitHandler unitHandlerInstance;
inline CUnitHandler* unitHandler = &unitHandlerInstance;
