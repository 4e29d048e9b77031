// The move type of units that never move (buildings and other immobile
// units). Lives in its unit's move-type storage. Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/MoveType.h"

class CStaticMoveType : public AMoveType {
	CR_DECLARE(CStaticMoveType)
public:
	explicit CStaticMoveType(CUnit* owner = nullptr) : AMoveType(owner) {}
};
