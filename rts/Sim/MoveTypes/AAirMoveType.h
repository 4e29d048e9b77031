// The base of the two aircraft move types (fixed-wing and hovering). This form
// holds the aircraft state and what every aircraft answers alike; the flight
// models arrive with the aircraft themselves. Lives in its unit's move-type
// storage. Synced; main thread only.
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

	AircraftState aircraftState = AircraftState::Landed;
};
