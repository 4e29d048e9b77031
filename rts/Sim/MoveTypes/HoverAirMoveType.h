// The hovering aircraft move type (builders, transports, hover-attackers).
// This form takes goals, changes state with the physical-state bits and keeps
// the members Lua move control sets; the flight model arrives with the
// aircraft. Lives in its unit's move-type storage. Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/AAirMoveType.h"

class CHoverAirMoveType : public AAirMoveType {
	CR_DECLARE_DERIVED(CHoverAirMoveType)
public:
	enum class FlyState : int32_t { Cruising = 0, Circling = 1, Attacking = 2, Landing = 3 };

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
	void SetState(AircraftState state) override { ChangeState(state); }
	/// A landed or landing aircraft that may no longer land goes up and hovers.
	void SetAllowLanding(bool allowLanding);
	/// Holds the heading while a transport positions itself over a passenger or a spot.
	void ForceHeading(short heading)
	{
		forceHeading = true;
		forcedHeading = heading;
	}
	void Takeoff() override;
	void Land() override;
	void UpdateLanded() override;
	/// The base keys, then "collide", "airStrafe", "useSmoothMesh", "bankingAllowed" (flags),
	/// "dontLand" (landing forbidden), "wantedHeight" (both heights) and the rates below.
	bool SetMemberValue(unsigned int key, void* value) override;
	MemberKind GetMemberKind(uint32_t key) const override;

	FlyState flyState = FlyState::Cruising;
	float goalDistance = 1.0f;
	float currentBank = 0.0f;
	float currentPitch = 0.0f;
	float turnRate = 1.0f;
	float altitudeRate = 3.0f;
	float maxDrift = 1.0f;
	bool bankingAllowed = true;
	bool airStrafe = true;
	bool dontLand = false;
	/// A stop is pending: the next update stops the aircraft.
	bool wantToStop = false;
	bool forceHeading = false;
	short forcedHeading = 0;
};
