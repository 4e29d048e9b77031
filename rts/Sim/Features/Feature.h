// One map feature or wreck. This form carries only the solid-object fields the
// event bus reads; the simulation world fills in the rest. Synced; main thread
// only; owned by the feature handler.
#pragma once

#include "Sim/Objects/SolidObject.h"
#include "System/Matrix44f.h"

class CFeature : public CSolidObject {
public:
	/// Element 0 the drawing transform, element 1 the synced one.
	CMatrix44f transMatrix[2];

	CMatrix44f GetTransformMatrix(bool synced, bool fullRead) const override
	{
		(void)fullRead;
		return transMatrix[synced];
	}
	/// This form only moves the feature; blocking follows with the feature itself.
	void ForcedMove(const float3& newPos) override { Move(newPos, false); }
};
