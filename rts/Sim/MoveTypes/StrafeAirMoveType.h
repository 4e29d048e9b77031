// The fixed-wing aircraft move type: aircraft that always fly forward, steer
// with rudder, elevator and ailerons and an engine, fly attack runs and
// manoeuvres, and land on a runway-like approach. Flight model and control law
// in StrafeAirMoveTypeFlight.cpp; take-off, attack, landing and collisions here.
// Lives in its unit's move-type storage. Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/AAirMoveType.h"
#include "System/float4.h"

#include <array>

/// Everything the control law reads of one aircraft and its goal.
struct SControlSurfaceInputs {
	float3 pos;
	/// The velocity with its length in w.
	float4 speed;
	float3 right, up, front;
	float3 goalDir;
	float groundHeight = 0.0f;
	float wantedHeight = 0.0f;
	float goalDotRight = 0.0f;
	float goalDotFront = 0.0f;
	/// Yaw, pitch and roll; 0 turns an axis off.
	float3 enabled = {1.0f, 1.0f, 1.0f};
	/// (unused, maxPitch, maxBank).
	float3 bodyLimits;
	/// (maxRudder, maxElevator, maxAileron).
	float3 controlLimits;
	/// The deflections one ([0]) and two ([1]) frames ago: rudder, elevator, aileron.
	std::array<float, 2> prevRudder = {}, prevElevator = {}, prevAileron = {};
	/// 0 cruising, 1 on an attack run.
	int attacking = 0;
};

/// Rudder, elevator and aileron deflections for the goal, blended with the history.
float3 GetControlSurfaceAngles(const SControlSurfaceInputs& in);

class CStrafeAirMoveType : public AAirMoveType {
	CR_DECLARE_DERIVED(CStrafeAirMoveType)
public:
	explicit CStrafeAirMoveType(CUnit* owner = nullptr);

	bool Update() override;
	void SlowUpdate() override { AMoveType::SlowUpdate(); }
	void SetMaxSpeed(float speed) override;
	/// Distance flown while the speed decays by `invDrag` and `rate` a frame until it is 0.
	float BrakingDistance(float speed, float rate) const override;
	/// "wantedHeight", "collide", "useSmoothMesh", "loopbackAttack", "maneuverBlockTime"
	/// (truncated), "turnRadius", "accRate"/"maxAcc", "decRate"/"maxDec" (at least MinRate),
	/// "maxBank", "maxPitch", "maxAileron", "maxElevator", "maxRudder",
	/// "attackSafetyDistance", "myGravity"; numbers that are not finite or beyond MaxMemberValue are refused.
	bool SetMemberValue(unsigned int key, void* value) override;
	MemberKind GetMemberKind(uint32_t key) const override;

	void StartMoving(float3 pos, float goalRadius) override;
	void StartMoving(float3 pos, float goalRadius, float speed) override;
	/// Fixed-wing aircraft cannot point at a target.
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override
	{
		(void)pos, (void)distance, (void)aggressive;
	}
	using AMoveType::KeepPointingTo;
	void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRawMove = false) override;

	void SetState(AircraftState state) override;
	void Takeoff() override;

	/// One step with (rudder, elevator, aileron, engine) and the thrust direction; true when
	/// the aircraft struck the ground.
	bool UpdateAirPhysics(const float4& controls, const float3& thrustDir);
	/// Cruise toward `goalPos`; true when sideways steering was allowed.
	bool UpdateFlying(float wantedHeight, float engine);
	void UpdateManeuver();
	void UpdateTakeOff();
	void UpdateAttack();
	void UpdateLanding();
	/// A landing spot near the braking point, or (-1, -1, -1).
	float3 FindLandingPos(float3 brakePos);
	/// Pushes out of units (with `checkUnits`) and back onto the map; true when the unit moved.
	bool HandleCollisions(bool checkUnits);

	int maneuverBlockTime = 90;
	/// 0 none, 1 loop, 2 split-S.
	int maneuverState = 0;
	/// Split-S: 0 rolling, 1 pulling through.
	int maneuverSubState = 0;

	bool loopbackAttack = false;
	bool isFighter = false;

	float wingDrag = 0.07f;
	float wingAngle = 0.1f;
	float invDrag = 0.995f;
	float crashDrag = 0.995f;
	float frontToSpeed = 0.04f;
	float speedToFront = 0.01f;
	float myGravity = 0.8f;

	float maxBank = 0.55f;
	float maxPitch = 0.35f;
	float turnRadius = 150.0f;

	float maxAileron = 0.04f;
	float maxElevator = 0.02f;
	float maxRudder = 0.01f;

	float attackSafetyDistance = 0.0f;

	float crashAileron = 0.0f;
	float crashElevator = 0.0f;
	float crashRudder = 0.0f;

	/// [0] one frame ago, [1] two frames ago.
	std::array<float, 2> lastRudderPos = {};
	std::array<float, 2> lastElevatorPos = {};
	std::array<float, 2> lastAileronPos = {};

private:
	/// The control-law inputs every caller shares.
	SControlSurfaceInputs ControlInputs(const float3& goalDir, float groundHeight, float wantedHeight) const;
	/// Flying: the attack goal, a manoeuvre, an attack run or cruise.
	void UpdateFlyingState(const float3& entryPos, float entrySpeed);
	void ChooseManeuver(float entryY, float entrySpeed);
	/// The script's StartMoving and StopMoving when the velocity starts or stops.
	void NotifyScript(const float3& entrySpeed) const;
};
