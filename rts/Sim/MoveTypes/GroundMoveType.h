// The move type of every unit that moves on the ground or on water: it takes a
// goal, asks the path manager for a path, follows its waypoints, controls speed
// and heading, and reports arrival or failure. The ground move system runs it in
// phases: UpdateTraversalPlan, UpdateUnitPosition and UpdateCollisionDetections
// on worker threads (writing only this object and its owner's own components),
// everything else on the main thread. Lives in its unit's move-type storage.
// Synced; GetHeadingFromVector is safe on any thread.
#pragma once

#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/Controllers/PathController.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Objects/SolidObject.h"
#include "System/SyncedFloat3.h"
#include "System/float4.h"
#include "System/type2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

/// A polynomial arc tangent of (dx, dz) in radians (0 faces +z) that every client computes alike.
inline float GetHeadingRadFromVector(float dx, float dz)
{
	float angle = 0.0f;
	if (dz != 0.0f) {
		const float f = dx / (dz + (2.0f * dz - 1.0f) * 0.000001f);
		if (((f < 0.0f) ? -f : f) > 1.0f)
			angle = ((f < 0.0f) ? -math::HALFPI : math::HALFPI) - f / (f * f + 0.28f);
		else
			angle = f / (1.0f + 0.28f * f * f);
		if (dz < 0.0f)
			angle += (dx > 0.0f) ? math::PI : -math::PI;
	} else {
		angle = (dx > 0.0f) ? math::HALFPI : -math::HALFPI;
	}

	return angle;
}

/// The heading of (dx, dz): the same arc tangent in heading units, 0 faces +z, 16384 +x;
/// results lie in [-32767, 32767].
inline short GetHeadingFromVector(float dx, float dz)
{
	const float angle = GetHeadingRadFromVector(dx, dz);
	int h = static_cast<int>(angle * 10430.378f);
	// Both ends of the range face -z. A direction a hair to the +x side of -z
	// rounds up to +32768, which the remainder below would turn into 0 (+z):
	// a half-turn error from float noise. Both ends therefore become -32767.
	if (h <= -32768 || h >= 32768)
		h = -32767;
	return static_cast<short>(h % 32768);
}

/// Whether no component is NaN or infinite.
inline bool IsFiniteVec(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Finite, and no component beyond a magnitude that any position or speed of a world reaches.
inline bool IsSaneVec(const float3& v, float magnitude = 1e6f)
{
	return std::fabs(v.x) <= magnitude && std::fabs(v.y) <= magnitude && std::fabs(v.z) <= magnitude;
}

struct UnitDef;
class CWeapon;

class CGroundMoveType : public AMoveType {
	CR_DECLARE_DERIVED(CGroundMoveType)
public:
	/// What path following orders the position phase to do with the speed.
	enum SetHeadingOrder { HeadingNone = 0, HeadingDrive = 1, HeadingStopNoPath = 2, HeadingStopStunned = 3 };

	explicit CGroundMoveType(CUnit* owner = nullptr);
	~CGroundMoveType() override;

	// goals and paths
	void StartMoving(float3 pos, float goalRadius) override;
	void StartMoving(float3 pos, float goalRadius, float speed) override
	{
		(void)speed;
		StartMoving(pos, goalRadius);
	}
	void StartMovingRaw(float3 pos, float goalRadius) override;
	void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRaw = false) override;
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override;
	using AMoveType::KeepPointingTo;
	void Connect() override;
	void Disconnect() override;
	/// Script-set numbers of a larger magnitude (or none) are refused.
	static constexpr float MaxMemberMagnitude = 1e6f;
	/// Impulses that would leave the unit faster than this (per frame) are refused.
	static constexpr float MaxImpulseSpeed = 1e5f;
	bool SetMemberValue(unsigned int memberHash, void* memberValue) override;
	MemberKind GetMemberKind(uint32_t key) const override;
	bool Update() override;
	/// Whether Update() would write no value the checksum takes (no move, no changed
	/// waypoint): then it changes nothing but the owner and this move type.
	bool UpdateFeedsNothing() const;
	void SlowUpdate() override;
	void PostLoad();

	void StartEngine(bool callScript);
	void StopEngine(bool callScript, bool hardStop);
	unsigned int GetNewPath();
	void ReRequestPath(bool forceRequest);
	bool FollowPath(int thread);
	bool CanSetNextWayPoint(int thread);
	void SetNextWayPoint(int thread);
	void SetWaypointDir(const float3& cwp, const float3& opos);
	void Arrived(bool callScript);
	void Fail(bool callScript);
	/// Where the unit would stop if it braked now (y = 0).
	float3 Here() const;
	void SyncWaypoints() override;

	// the ground move system's phases
	void UpdateTraversalPlan();
	void UpdatePreCollisions() { UpdatePreCollisions(true); }
	/// Without `tellPath`, the path manager's UpdatePath is left to the caller (TellPathManager).
	void UpdatePreCollisions(bool tellPath);
	/// Whether UpdatePreCollisions would change nothing but the owner and this move type
	/// besides the checksum and the path manager's UpdatePath, call nothing outside the move
	/// code, and leave the owner within the map or slower than the system's kill speed
	/// `maxOutOfMapSpeed`; changes nothing.
	bool PreCollisionsStayLocal(float maxOutOfMapSpeed) const;
	void TellPathManager() const;
	void UpdateCollisionDetections();
	void UpdateUnitPosition();

	// speed, heading and position
	void ChangeSpeed(float newWantedSpeed, bool wantReverse, bool fpsMode = false);
	void ChangeHeading(short newHeading);
	/// Whether ChangeHeading(newHeading) would call the unit's script; changes nothing.
	bool ChangeHeadingCallsOut(short newHeading) const;
	void SetMainHeading();
	/// Whether SetMainHeading would call the unit's script; changes nothing.
	bool MainHeadingCallsOut() const;
	void UpdateOwnerPos(const float3& oldSpeedVector, const float3& newSpeedVector);
	/// The allowed part of `moveDir` goes to outMoveDir; the result is not used by the move type.
	bool UpdatePos(const CUnit* unit, const float3& moveDir, float3& outMoveDir, int thread) const;
	bool UpdateOwnerSpeed(float oldSpeedAbs, float newSpeedAbs, float newSpeedRaw);
	void UpdateOwnerAccelAndHeading();
	void AdjustPosToWaterLine();
	/// The rise AdjustPosToWaterLine moves the owner by; 0 where it leaves it.
	float WaterLineStep() const;
	bool OnSlope(float minSlideTolerance) const;
	/// OnSlope with the owner standing at pos.
	bool OnSlopeAt(float minSlideTolerance, const float3& pos) const;
	float GetGroundHeight(const float3& pos) const;
	/// GetGroundHeight(owner->pos), kept while the owner rests on unchanged ground.
	float GetGroundHeightUnderOwner() const;
	/// A ground height raised to the waterline of an owner that floats.
	float WaterlineHeight(float groundHeight) const;
	float3 GetGroundNormal(const float3& pos) const;
	bool WantReverse(const float3& wpDir, const float3& ffDir) const;
	bool IsMovingTowards(const float3& pos, float radius, bool checkProgress) const override;
	bool OwnerMoved(short oldHeading, const float3& posDif, const float3& cmpEps);

	// obstacle avoidance
	float3 UpdateObstacleAvoidance();
	float3 GetObstacleAvoidanceDir(const float3& desiredDir);
	/// Whether (frame + unit id) falls on the avoidance update rate; rates below 1 count as 1.
	static bool IsAvoidanceFrame(int frameNum, int unitId, int updateRate);

	// collisions (phase 3, worker threads): the owner's own pushes, and events for the rest
	void HandleObjectCollisions();
	/// How far from the owner collision detection looks for units, and for features.
	float UnitCollisionSearchRadius() const;
	float FeatureCollisionSearchRadius() const;
	/// colliderParams: the collider's speed, footprint radius and axis stretch.
	void HandleUnitCollisions(CUnit* collider, const float3& colliderParams, const UnitDef* colliderUD,
	                          const MoveDef* colliderMD, int thread);
	/// How far beyond its footprint radius a unit's collision rules can reach another
	/// unit: its own footprint radius and separation distance (+infinity without a bound).
	/// The quad field's packed copy holds it for HandleUnitCollisions' search.
	static float CollisionReach(const CUnit* u);
	/// HandleUnitCollisions' rules for each of the given candidates (the search's finds).
	void HandleUnitCandidates(CUnit* collider, const float3& colliderParams, const UnitDef* colliderUD,
	                          const MoveDef* colliderMD, const std::vector<CUnit*>& candidates, int thread);
	void HandleFeatureCollisions(CUnit* collider, const float3& colliderParams, const UnitDef* colliderUD,
	                             const MoveDef* colliderMD, int thread);
	/// True when a path request is advised.
	bool HandleStaticObjectCollision(CUnit* collider, CSolidObject* collidee, const MoveDef* colliderMD,
	                                 float colliderRadius, float collideeRadius, const float4& separationVector,
	                                 bool canRequestPath, bool checkYardMap, bool checkTerrain, int thread);
	/// collideeParams: the collidee's speed and footprint radius.
	float3 CalculatePushVector(const float3& colliderParams, const float2& collideeParams, bool allowOverlap,
	                           const float4& separationVector, const CUnit* collider, const CUnit* collidee) const;
	/// Circles only: the squared separation within 0.01 of the squared radius sum.
	static bool CheckCollisionExclSAT(const float4& separationVector, const CSolidObject* collider,
	                                  const CSolidObject* collidee, const MoveDef* colliderMD,
	                                  const MoveDef* collideeMD);
	/// The circle test, then the separating-axis test of the two ground-plane rectangles.
	static bool CheckCollisionInclSAT(const float4& separationVector, const CSolidObject* collider,
	                                  const CSolidObject* collidee, const MoveDef* colliderMD,
	                                  const MoveDef* collideeMD);

	// skids, impulses, drops and direct control
	bool CanApplyImpulse(const float3& impulse) override;
	void LeaveTransport() override;
	void UpdateSkid();
	void CalcSkidRot();
	void CheckCollisionSkid();
	void UpdateControlledDrop();
	/// Phase 1: the steering player's keys, and the turn they ask for as a heading event.
	void PlanDirectControl();
	/// Phase 2 (workers): the speed the keys ask for; whether the unit should reverse.
	bool UpdateDirectControl();
	/// Phase 2 (serial): the steering player's camera follows the turn.
	void TurnDirectControlCamera() const;

	float GetGoalRadius(float s = 0.0f) const override { return goalRadius + extraRadius * s; }
	unsigned int GetPathId() override { return pathID; }
	bool IsAtGoal() const override { return atGoal; }
	bool IsReversing() const override { return reversing; }
	bool IsPushResistant() const override { return pushResistant; }
	bool IsPushResitanceBlockActive() const override { return pushResistanceBlockActive; }
	/// The arrival radius, grown by idle slow updates for a unit with no further orders.
	float ArrivalRadius() const;
	/// The next collision step tests the static objects around the owner even at rest.
	void ForceStaticObjectCheck()
	{
		WakeOwner();
		forceStaticObjectCheck = true;
	}

	/// Counts the calls out of the ground move code into code that may change any unit:
	/// unit scripts, call-ins, command AIs and kills.
	static inline std::uint64_t callOuts = 0;
	static void NoteCallOut() { ++callOuts; }

	/// Read with the rest proof's first runs of the base class, so on their line.
	int jobId = 0;
	GMTDefaultPathController pathController;
	/// The owner's last direction update: a unit at rest turns onto the same vectors each frame.
	SDirVectorsMemo dirVectorsMemo;

	// The rest record (Systems/GroundMoveRest.h) copies currWayPoint through avoidingUnits as
	// one run of bytes: a field the ground passes use belongs inside it, a cache outside.
	SyncedFloat3 currWayPoint;
	SyncedFloat3 nextWayPoint;
	float3 earlyCurrWayPoint;
	float3 earlyNextWayPoint;
	float3 waypointDir;
	float3 flatFrontDir = {0.0f, 0.0f, 1.0f};
	float3 lastAvoidanceDir;
	float3 mainHeadingPos;
	float3 skidRotVector = {0.0f, 1.0f, 0.0f};

	float turnRate = 0.1f;
	float turnSpeed = 0.0f;
	float turnAccel = 0.0f;
	float accRate = 0.01f;
	float decRate = 0.01f;
	float myGravity = 0.0f;
	float maxReverseDist = 0.0f;
	float minReverseAngle = 0.0f;
	float maxReverseSpeed = 0.0f;
	float sqSkidSpeedMult = 0.95f;
	float wantedSpeed = 0.0f;
	float currentSpeed = 0.0f;
	float deltaSpeed = 0.0f;
	float currWayPointDist = 0.0f;
	float prevWayPointDist = 0.0f;
	float goalRadius = 0.0f;
	float ownerRadius = 0.0f;
	float extraRadius = 0.0f;
	float skidRotSpeed = 0.0f;
	float skidRotAccel = 0.0f;

	float3 resultantForces;
	float3 forceFromMovingCollidees;
	float3 forceFromStaticCollidees;

	unsigned int pathID = 0;
	unsigned int nextPathId = 0;
	unsigned int deletePathId = 0;
	unsigned int numIdlingUpdates = 0;
	unsigned int numIdlingSlowUpdates = 0;

	short wantedHeading = 0;
	short minScriptChangeHeading = 32767;
	int wantRepathFrame = std::numeric_limits<int>::min();
	int lastRepathFrame = std::numeric_limits<int>::min();
	float bestLastWaypointDist = std::numeric_limits<float>::infinity();
	float bestReattemptedLastWaypointDist = std::numeric_limits<float>::infinity();
	int setHeading = HeadingNone;
	short setHeadingDir = 0;
	short limitSpeedForTurning = 0;
	float oldSpeed = 0.0f;
	float newSpeed = 0.0f;

	bool atGoal = true;
	bool atEndOfPath = true;
	bool wantRepath = false;
	bool lastWaypoint = false;
	bool reversing = false;
	bool idling = false;
	bool pushResistant = false;
	bool pushResistanceBlockActive = false;
	bool canReverse = false;
	bool useMainHeading = false;
	bool useRawMovement = false;
	bool pathingFailed = false;
	bool pathingArrived = false;
	bool positionStuck = false;
	bool forceStaticObjectCheck = false;
	bool avoidingUnits = false;

	/// The keys of the player who steers the unit, as read in this frame's phase 1; not saved.
	enum DirectControlKey : uint8_t { DirectForward = 1, DirectBack = 2, DirectLeft = 4, DirectRight = 8 };
	uint8_t directControlKeys = 0;

private:
	/// The heading that turns the weapon's main direction towards `mainHeadingPos`; none when
	/// that lies straight above or below the unit.
	std::optional<short> MainHeading(const CWeapon* weapon) const;
	/// The sum of the sideways steps away from the units to avoid; sets `avoidingUnits`.
	float3 AvoidanceVector();
	/// +1 to turn left, -1 right, 0 for neither, from `directControlKeys`.
	int DirectControlTurn() const;
	/// UpdateSkid on the ground: the skid goes on or ends; the velocity of the frame.
	float3 SkidOnGround(float3 vel, float groundDist, float gravity);
	/// A unit that comes down in water too deep for its class is set on the nearest ground
	/// it may stand on and stops there; false (and nothing changes) where it may stand.
	bool SetDownOnShore();
	/// Takes a new goal: resets the per-goal state and decides whether the unit is already there.
	void BeginGoal(const float3& goal, float radius, bool raw);
	float WaypointRadius() const { return std::max(currentSpeed * 1.05f, 10.0f); }
	/// The owner entity's component of type T, or null when the owner has none.
	template <typename T> T* OwnerComponent() const;
	/// The collision query and stamp one step's tests share.
	struct StepQuery {
		MoveTypes::CheckCollisionQuery query;
		MoveDefs::CollisionQueryStateTrack track;
		unsigned stamp;
		int thread;
		bool refresh;
	};
	/// Nothing when `thread` selects no thread slot (asserted): the step is then refused.
	std::optional<StepQuery> MakeStepQuery(int thread) const;
	/// Whether a unit of the owner's class could stand on the goal square.
	bool IsGoalSquareOpen() const;
	/// Whether a unit at `pos` would stand on open ground: on the map, terrain
	/// passable (unless the path controller ignores it) and no structure there.
	bool IsPosOpen(const float3& pos, const float3& moveDir, StepQuery& sq) const;
	bool IsPosOpen(const float3& pos, const float3& moveDir, int thread) const;
	/// Whether a structure blocks the square under `pos`.
	bool IsStructureSquare(const float3& pos) const;
	void SlowUpdateRepath();
	/// ChangeSpeed's target for a positive wanted speed.
	float SpeedTarget(bool wantReverse, bool fpsMode);
	/// The top speed still allowed while turning towards the waypoint.
	float TurnLimitedSpeed(float target) const;
	/// The arrival rules of units that share a goal, for a collidee with a move definition.
	void HandleSharedGoal(const CUnit* collidee, const UnitDef* colliderUD);
	/// HandleStaticObjectCollision's yard-map and terrain modes: the blocked squares around the next position.
	bool HandleStaticSquares(CUnit* collider, const MoveDef* colliderMD, float colliderRadius, bool canRequestPath,
	                         bool checkYardMap, bool checkTerrain);
	/// `UpdatePos`'s slide along `rightdir` once the wanted step is blocked.
	float3 SlideStep(const float3& pos, const float3& wanted, const float3& step, StepQuery& sq) const;
};
