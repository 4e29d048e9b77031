// The base of the two aircraft move types (fixed-wing and hovering): the
// aircraft state, the wanted flight height, the reserved landing spot, the
// acceleration rates, the look-out for units ahead, the choice of ground-height
// function, the settling of a landed aircraft and the crash trail. Lives in its
// unit's move-type storage. Synced (the crash trail and its effect choice are
// unsynced effects); main thread only.
#pragma once

#include "Sim/MoveTypes/MoveType.h"
#include "Sim/World/QuadField.h"

#include <array>
#include <cstdint>
#include <vector>

class CUnit;

/// Ground height under an aircraft at (x, z), by the index the aircraft kinds choose.
using AirGroundHeightFunc = float (*)(float x, float z);
/// A crash trail for the unit, with the explosion generator it chose (-1: the default trail).
using AirCrashTrailFunc = void (*)(CUnit* owner, uint32_t expGenID);

float AAMTGetGroundHeightAW(float x, float z);
float AAMTGetGroundHeight(float x, float z);
float AAMTGetSmoothGroundHeightAW(float x, float z);
float HAMTGetMaxGroundHeight(float x, float z);
float SAMTGetMaxGroundHeight(float x, float z);
void AAMTEmitEngineTrail(CUnit* owner, uint32_t expGenID);
void AAMTEmitCustomTrail(CUnit* owner, uint32_t expGenID);

/// 0 above water, 1 the sea floor, 2 and 3 the smoothed mesh above water, 4 the higher of
/// the smoothed mesh and the approximate terrain, 5 the higher of the mesh and the terrain
/// above water.
extern const std::array<AirGroundHeightFunc, 6> amtGetGroundHeightFuncs;
/// 0 the engine trail, 1 the unit's own explosion generator.
extern const std::array<AirCrashTrailFunc, 2> amtEmitCrashTrailFuncs;

class AAirMoveType : public AMoveType {
	CR_DECLARE_DERIVED(AAirMoveType)
public:
	enum class AircraftState : int32_t { Landed = 0, Flying = 1, Landing = 2, Crashing = 3, Takeoff = 4, Hovering = 5 };
	enum class CollisionState : int32_t { None = 0, Direct = 1, Nearby = 2 };

	/// The lowest acceleration, deceleration and climb rate an aircraft keeps: lower ones
	/// would divide by zero in the braking distances.
	static constexpr float MinRate = 0.01f;

	/// With an owner, reads the definition and joins the general move system.
	explicit AAirMoveType(CUnit* owner);

	/// Turns a set `useHeading` (a hovering transport unloaded the aircraft) into a take-off.
	bool Update() override;
	void DependentDied(CObject* o) override;
	/// Explosions may push aircraft.
	bool CanApplyImpulse(const float3& impulse) override
	{
		(void)impulse;
		return true;
	}
	bool IsFlying() const override { return aircraftState != AircraftState::Landed; }

	/// Keeps a landed aircraft on the terrain; a unit being built stays where it is.
	virtual void UpdateLanded();
	virtual void Takeoff() {}
	virtual void Land() {}
	virtual void SetState(AircraftState state) { (void)state; }
	virtual AircraftState GetLandingState() const { return AircraftState::Landing; }

	/// Lands at pos within the squared radius; a negative one asks for the squared braking
	/// distance. Reserves the spot on the ground blocking map.
	void LandAt(float3 pos, float distanceSq);
	/// `wantedHeight` = height, and the reserved spot that high above the ground.
	void UpdateLandingHeight(float height);
	/// Lands once the reserved spot is reached.
	void UpdateLanding();
	/// Refreshes `collisionState` and `lastCollidee`; nothing while `collide` is off.
	void CheckForCollision();
	/// Whether the aircraft flies over the smoothed height mesh now.
	bool UseSmoothMesh() const;
	/// Whether the aircraft may land by itself when idle.
	bool MayLand() const { return autoLand && !dontLand; }
	/// The ground under (x, z) by the definition's `canSubmerge`.
	float GroundHeight(float x, float z) const;
	/// Orders to a position that is no number are ignored: the flight steps would turn it
	/// into a direction of NaNs.
	static bool IsFinitePos(const float3& p) { return math::isfinite(p.x) && math::isfinite(p.y) && math::isfinite(p.z); }
	/// The map's gravity (negative, per frame squared) and water damage; 0 without a map.
	static float MapGravity();
	static float MapWaterDamage();

	AircraftState aircraftState = AircraftState::Landed;
	CollisionState collisionState = CollisionState::None;

	float3 oldGoalPos;
	/// (-1, -1, -1) while none is reserved.
	float3 reservedLandingPos = {-1.0f, -1.0f, -1.0f};

	float landRadiusSq = 0.0f;
	/// Above the ground, world units.
	float wantedHeight = 80.0f;
	/// The configured flight height, to which `wantedHeight` returns.
	float orgWantedHeight = 0.0f;

	/// World units per frame squared, at least MinRate.
	float accRate = 1.0f;
	float decRate = 1.0f;
	/// World units per frame, at least MinRate.
	float altitudeRate = 3.0f;

	bool collide = true;
	bool autoLand = true;
	bool dontLand = false;
	bool useSmoothMesh = false;
	bool canSubmerge = false;
	bool floatOnWater = false;

	/// The quad field's queries of one update gathered ahead by the general move system's
	/// loop: the collision response's.
	struct AheadQueries {
		CQuadField::AheadQuery push;
	};
	/// The look-out searches this far around the point this far ahead of the mid position.
	static constexpr float LookoutRadius = 200.0f;
	static constexpr float LookoutAhead = 121.0f;
	static float3 LookoutCentre(const float3& midPos, const float3& front) { return midPos + front * LookoutAhead; }
	/// The look-out's nearby test: the mid position and radius of the aircraft that looks.
	struct LookoutNear {
		float3 midPos;
		float radius;
	};
	/// False only for a unit whose place shows it cannot pass the nearby test (its mid
	/// position within twice the sum of radii of the aircraft's).
	static bool MayBeNear(const CQuadField::RayPlace& place, const void* context);
	/// The last unit of `units`, in their order, that passes the nearby test; null for none.
	static CUnit* LastNear(const std::vector<CUnit*>& units, const CUnit* owner, const float3& midPos);
	/// The collision response looks this far beyond the aircraft's radius.
	static constexpr float PushMargin = 6.0f;
	/// How far the collision response's centre may move beyond the aircraft's speed
	/// before it asks (its own step, climbs and pushes); further, the query is answered
	/// the exact way.
	static constexpr float PushReach = 8.0f;
	/// Gathers this update's queries from where the aircraft stands, as they would be
	/// asked now (any thread, while nothing moves).
	void GatherAhead(AheadQueries& out, CQuadField::AheadStore& store) const;
	/// Set by the general move system's loop for the update it runs; null outside it.
	const AheadQueries* ahead = nullptr;

	/// Found by the last CheckForCollision; held through a death dependence.
	CUnit* lastCollidee = nullptr;
	/// -1 for the engine's trail.
	uint32_t crashExpGenID = 0xFFFFFFFFu;

	/// The largest magnitude a tuning key from Lua may set: beyond it the flight steps
	/// overflow to infinities and NaNs within a frame.
	static constexpr float MaxMemberValue = 1.0e6f;
	/// Whether Lua's number may be stored: finite and within MaxMemberValue.
	static bool IsMemberNumber(float v) { return math::isfinite(v) && math::fabs(v) <= MaxMemberValue; }

protected:
	/// The crash trail of this frame (unsynced effects only).
	void EmitCrashTrail();
};
