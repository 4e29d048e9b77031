// The base of the two aircraft move types (fixed-wing and hovering). This form
// holds the aircraft state with the physical-state bits it keeps, the landing
// goal, the members every aircraft shares and the member keys Lua move control
// sets; the flight models arrive with the aircraft themselves. Lives in its
// unit's move-type storage. Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/MoveType.h"

#include <cstdint>

class AAirMoveType : public AMoveType {
	CR_DECLARE_DERIVED(AAirMoveType)
public:
	enum class AircraftState : int32_t { Landed = 0, Flying = 1, Landing = 2, Crashing = 3, Takeoff = 4, Hovering = 5 };

	/// With an owner, joins the general move system.
	explicit AAirMoveType(CUnit* owner);

	/// Aircraft always take impulses.
	bool CanApplyImpulse(const float3& impulse) override
	{
		(void)impulse;
		return true;
	}
	bool IsFlying() const override { return aircraftState != AircraftState::Landed; }

	/// Changes the state; the base keeps it as it is, the aircraft kinds change it and the
	/// owner's physical-state bits.
	virtual void SetState(AircraftState state) { (void)state; }
	/// Keeps a landed aircraft on the terrain; the kinds with a flight model do it.
	virtual void UpdateLanded() {}
	/// Leaves the ground and lands; nothing in the base.
	virtual void Takeoff() {}
	virtual void Land() {}
	/// Lands at the position; a negative squared radius asks for the exact spot.
	void LandAt(const float3& pos, float distanceSq)
	{
		landPos = pos;
		landRadiusSq = distanceSq;
	}

	AircraftState aircraftState = AircraftState::Landed;
	float3 landPos;
	float landRadiusSq = -1.0f;

	float wantedHeight = 80.0f;
	/// The height the aircraft returns to after a temporary change of wantedHeight.
	float orgWantedHeight = 80.0f;
	/// Acceleration and deceleration, world units per frame squared.
	float accRate = 1.0f;
	float decRate = 1.0f;
	float myGravity = 0.0f;
	bool collide = true;
	bool useSmoothMesh = false;
	/// Lands by itself when idle.
	bool autoLand = true;

protected:
	/// The state change of the aircraft kinds: 64 while not landed, 128 from take-off until
	/// landed, 1024 while crashing.
	void ChangeState(AircraftState state);
	/// The keys shared by both kinds: "collide", "useSmoothMesh" (flags) and "wantedHeight",
	/// "accRate", "decRate" (numbers); false for any other key.
	bool SetAirMemberValue(uint32_t key, void* value);
	MemberKind GetAirMemberKind(uint32_t key) const;
};
