// The fixed-wing aircraft move type. This form takes goals and keeps the
// aircraft where it is; the flight model arrives with the aircraft. Lives in
// its unit's move-type storage. Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/AAirMoveType.h"

class CStrafeAirMoveType : public AAirMoveType {
	CR_DECLARE_DERIVED(CStrafeAirMoveType)
public:
	explicit CStrafeAirMoveType(CUnit* owner = nullptr) : AAirMoveType(owner) {}

	void StartMoving(float3 moveGoalPos, float moveGoalRadius) override;
	void StartMoving(float3 moveGoalPos, float moveGoalRadius, float speed) override;
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override
	{
		(void)pos, (void)distance, (void)aggressive;
	}
	using AMoveType::KeepPointingTo;
	void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRawMove = false) override;
	bool Update() override { return false; }
};
