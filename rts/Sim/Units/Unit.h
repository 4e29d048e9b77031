// One unit of the simulation. This form carries only the solid-object fields
// the event bus reads and the quad-field membership; the units subsystem fills
// in the rest. Synced; main thread only; owned by the unit handler.
#pragma once

#include "Sim/Objects/SolidObject.h"
#include "System/Matrix44f.h"

#include <vector>

class CUnit : public CSolidObject {
public:
	/// Indices of the quads whose unit lists hold this unit (kept by the quad field).
	std::vector<int> quads;

	/// The unit's world matrix: axes -rightdir, updir, frontdir and the position.
	/// This form knows only the simulation state, so both arguments are ignored.
	CMatrix44f GetTransformMatrix(bool synced, bool fullRead) const
	{
		(void)synced;
		(void)fullRead;
		return CMatrix44f(pos, -rightdir, updir, frontdir);
	}
};
