// The fixed-wing aircraft move type. This form takes goals, changes state with
// the physical-state bits and keeps the members Lua move control sets; the
// flight model arrives with the aircraft. Lives in its unit's move-type
// storage. Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/AAirMoveType.h"

class CStrafeAirMoveType : public AAirMoveType {
	CR_DECLARE(CStrafeAirMoveType)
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
	void SetState(AircraftState state) override { ChangeState(state); }
	/// The base keys, then "collide", "useSmoothMesh", "loopbackAttack" (flags),
	/// "maneuverBlockTime" (truncated), "wantedHeight" (both heights), "maxAcc" and "maxDec"
	/// (the same members as "accRate" and "decRate") and the limits below.
	bool SetMemberValue(unsigned int key, void* value) override;
	MemberKind GetMemberKind(uint32_t key) const override;

	float turnRadius = 150.0f;
	float maxBank = 0.55f;
	float maxPitch = 0.35f;
	float maxAileron = 0.04f;
	float maxElevator = 0.02f;
	float maxRudder = 0.01f;
	float attackSafetyDistance = 0.0f;
	int maneuverBlockTime = 0;
	bool loopbackAttack = false;
};
