// The move type under script control: the script sets velocity and position
// itself. Built in its unit's script-move-type storage while a script
// controls the unit. Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/MoveType.h"

class CScriptMoveType : public AMoveType {
	CR_DECLARE(CScriptMoveType)
public:
	explicit CScriptMoveType(CUnit* owner = nullptr) : AMoveType(owner) {}
	/// Applies the velocity set by the script.
	bool Update() override;

	float3 velVector;
};
