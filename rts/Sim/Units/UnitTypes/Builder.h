// A mobile unit that builds, repairs and reclaims. This form holds what the
// synced Lua API tunes and reads: its working speeds, reach and nano pieces;
// the building itself arrives with the builders. Synced; main thread only.
#pragma once

#include "Sim/Units/NanoPieceCache.h"
#include "Sim/Units/Unit.h"

class CBuilder : public CUnit {
	CR_DECLARE(CBuilder)
public:
	/// Amounts per frame.
	float buildSpeed = 0.0f;
	float repairSpeed = 0.0f;
	float reclaimSpeed = 0.0f;
	float resurrectSpeed = 0.0f;
	float captureSpeed = 0.0f;
	float terraformSpeed = 0.0f;
	float buildDistance = 0.0f;
	/// Reach measured in three dimensions instead of on the ground plane.
	bool range3D = true;
	NanoPieceCache nanoPieceCache;
};
