// The hovering aircraft move type (builders, transports, hover-attackers).
// This form takes goals and keeps the aircraft where it is; the flight model
// arrives with the aircraft. Lives in its unit's move-type storage. Synced;
// main thread only.
#pragma once

#include "Sim/MoveTypes/AAirMoveType.h"

class CHoverAirMoveType : public AAirMoveType {
	CR_DECLARE_DERIVED(CHoverAirMoveType)
public:
	explicit CHoverAirMoveType(CUnit* owner = nullptr) : AAirMoveType(owner) {}

	void StartMoving(float3 moveGoalPos, float moveGoalRadius) override;
	void StartMoving(float3 moveGoalPos, float moveGoalRadius, float speed) override;
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override
	{
		(void)pos, (void)distance, (void)aggressive;
	}
	using AMoveType::KeepPointingTo;
	void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRawMove = false) override;
	bool Update() override { return false; }
	/// Hovering aircraft count as arrived within a wider circle.
	float GetGoalRadius(float scale = 0.0f) const override
	{
		(void)scale;
		return 64.0f;
	}
};
