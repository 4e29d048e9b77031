// Owner of every unit definition, kept in one contiguous array indexed by
// definition id; index 0 holds no real definition. Synced; main thread only.
#pragma once

#include "Sim/Units/UnitDef.h"

#include <vector>

class CUnitDefHandler {
public:
	/// `defs[i].id` is expected to be i; defs[0] is the empty entry.
	explicit CUnitDefHandler(std::vector<UnitDef> defs) : unitDefsVector(std::move(defs)) {}

	/// The definition of `id` when 1 <= id < number of definitions, else null.
	const UnitDef* GetUnitDefByID(int id) const
	{
		if (id < 1 || id >= static_cast<int>(unitDefsVector.size()))
			return nullptr;
		return &unitDefsVector[id];
	}
	const std::vector<UnitDef>& GetUnitDefsVec() const { return unitDefsVector; }

private:
	std::vector<UnitDef> unitDefsVector;
};

inline CUnitDefHandler* unitDefHandler = nullptr;
