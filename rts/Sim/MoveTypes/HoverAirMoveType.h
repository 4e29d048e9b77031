// The hovering aircraft move type (flying builders, air transports and
// hover-attackers): accelerates in any horizontal direction, turns its heading
// on its own, climbs and sinks at a fixed rate, hovers over its goal, circles or
// strafes around targets and lands straight down. Orders, states, landing and
// collisions here; the flight steps in HoverAirMoveTypeFlight.cpp. Lives in its
// unit's move-type storage. Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/AAirMoveType.h"
#include "System/float4.h"

class CHoverAirMoveType : public AAirMoveType {
	CR_DECLARE_DERIVED(CHoverAirMoveType)
public:
	enum class FlyState : int32_t { Cruising = 0, Circling = 1, Attacking = 2, Landing = 3 };

	explicit CHoverAirMoveType(CUnit* owner = nullptr);

	void StartMoving(float3 pos, float goalRadius) override;
	/// The speed is not used.
	void StartMoving(float3 pos, float goalRadius, float speed) override;
	/// Circles (attacks, when aggressive) `distance` - 15 around pos.
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override;
	using AMoveType::KeepPointingTo;
	/// The stop itself happens in the next Update.
	void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRawMove = false) override;
	/// `maxDrift` never below 16.
	void SetGoal(const float3& pos, float distance = 0.0f) override;

	void SetState(AircraftState state) override;
	void Land() override;
	void Takeoff() override;
	void UpdateLanded() override;
	AircraftState GetLandingState() const override { return AircraftState::Flying; }
	/// Hovering aircraft count as arrived within a wider circle.
	float GetGoalRadius(float scale = 0.0f) const override
	{
		(void)scale;
		return 64.0f;
	}
	/// "collide", "dontLand", "airStrafe", "useSmoothMesh", "bankingAllowed" (flags);
	/// "wantedHeight", "accRate", "decRate", "altitudeRate" (at least MinRate), "turnRate",
	/// "currentBank", "currentPitch", "maxDrift"; numbers that are not finite or beyond MaxMemberValue are refused.
	bool SetMemberValue(unsigned int key, void* value) override;
	MemberKind GetMemberKind(uint32_t key) const override;

	bool Update() override;
	void SlowUpdate() override;

	/// A landed or landing aircraft that may no longer land goes up and hovers.
	void SetAllowLanding(bool allow);
	/// Holds the heading while a transport positions itself over a passenger or a spot.
	void ForceHeading(short heading)
	{
		forceHeading = true;
		forcedHeading = heading;
	}
	/// Whether the aircraft may land at pos now.
	bool CanLandAt(const float3& pos) const;
	/// Hovers or lands, as the command AI's queue and the landing rules allow.
	void ExecuteStop();
	void UpdateTakeoff();
	void UpdateLanding();
	/// Pushes out of units (with `checkUnits`) and back onto the map; true when the unit moved.
	bool HandleCollisions(bool checkUnits);

	void UpdateFlying();
	void UpdateHovering();
	/// True when a crashing aircraft struck the ground.
	bool UpdateAirPhysics();
	/// The vertical speed for the height `heightAboveGround`, starting from `verticalSpeed`.
	void UpdateVerticalSpeed(const float4& velocity, float heightAboveGround, float verticalSpeed) const;
	void UpdateHeading();
	void UpdateBanking(bool noBanking);
	void UpdateMoveRate();

	FlyState flyState = FlyState::Cruising;

	bool bankingAllowed = true;
	bool airStrafe = false;
	/// A stop is pending: the next Update runs ExecuteStop.
	bool wantToStop = false;

	float goalDistance = 1.0f;
	/// Radians.
	float currentBank = 0.0f;
	/// The y given to the front direction.
	float currentPitch = 0.0f;
	/// Heading units (65536 to a turn) per frame.
	float turnRate = 1.0f;
	float maxDrift = 1.0f;
	/// Stored and saved; nothing reads it.
	float maxTurnAngle = -1.0f;

	/// World units per frame.
	float3 wantedSpeed;
	/// Change of the horizontal velocity during the last frame.
	float3 deltaSpeed;
	float3 circlingPos;
	float3 randomWind;

	bool forceHeading = false;
	short wantedHeading = 0;
	short forcedHeading = 0;

	int waitCounter = 0;
	int lastMoveRate = 0;

private:
	/// The command AI's `inCommand` flag, or false without one.
	bool InCommand() const;
	bool HasMoreMoveCommands(bool skipFirst) const;
	/// The front command's id; -1 with an empty queue.
	int FrontCommand() const;
	/// The flight step of a reached goal by `flyState`.
	void UpdateGoalReached();
	void UpdateDirectControl();
	/// Turns `circlingPos` → position by the angle and puts the goal `goalDistance` out.
	void CircleGoal(float angle);
};
