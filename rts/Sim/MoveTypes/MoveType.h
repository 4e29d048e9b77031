// The base of every way a unit moves: goal, progress, speed limits, the
// bookkeeping every kind shares (quad-field refresh, ground re-blocking), the
// registration with the general move system and the member setter of Lua move
// control. A move type lives inside its unit's move-type storage and is
// destroyed by its destructor only. Synced; main thread only.
#pragma once

#include "System/Object.h"
#include "System/float3.h"

#include <array>
#include <cstddef>
#include <cstdint>

class CUnit;

class AMoveType : public CObject {
	CR_DECLARE_DERIVED(AMoveType)
public:
	enum ProgressState : int32_t { Done = 0, Active = 1, Failed = 2 };

	/// Keys of the members Lua move control may set: the low 32 bits of the
	/// 64-bit XXH3 hash (seed 0) of the member's name as Lua spells it.
	static constexpr uint32_t UseWantedSpeed0Key = 0xC2A5B1D8; // "useWantedSpeed[0]"
	static constexpr uint32_t UseWantedSpeed1Key = 0xBCCF2882; // "useWantedSpeed[1]"
	static constexpr uint32_t MaxSpeedKey = 0x76A687E3;        // "maxSpeed"
	static constexpr uint32_t MaxWantedSpeedKey = 0x5A03BF66;  // "maxWantedSpeed"
	static constexpr uint32_t ManeuverLeashKey = 0xFB324479;   // "maneuverLeash"
	static constexpr uint32_t WaterlineKey = 0x21C9B8EB;       // "waterline"
	/// The key of a member name, as Lua move control computes it.
	static uint32_t MemberKey(const char* name);
	static uint32_t MemberKey(const char* name, std::size_t length);

	/// The kind of value a member key takes from Lua move control.
	enum class MemberKind { None, Number, Flag };
	/// Which kind the key's member takes; None for a key the move type does not know.
	virtual MemberKind GetMemberKind(uint32_t key) const;

	/// The lowest speed SetMaxSpeed keeps, world units per frame.
	static constexpr float MinMaxSpeed = 0.001f;

	/// `owner` is null only while a saved game is loaded.
	explicit AMoveType(CUnit* owner);
	~AMoveType() override = default;

	virtual void StartMovingRaw(float3 moveGoalPos, float moveGoalRadius) { (void)moveGoalPos, (void)moveGoalRadius; }
	virtual void StartMoving(float3 moveGoalPos, float moveGoalRadius) = 0;
	virtual void StartMoving(float3 moveGoalPos, float moveGoalRadius, float speed) = 0;
	virtual void KeepPointingTo(float3 pos, float distance, bool aggressive) = 0;
	/// Points at the unit's current position.
	virtual void KeepPointingTo(CUnit* unit, float distance, bool aggressive);
	/// The flags: tell the script, stop at once, drop a raw move.
	virtual void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRawMove = false) = 0;
	virtual bool CanApplyImpulse(const float3& impulse)
	{
		(void)impulse;
		return false;
	}
	virtual void LeaveTransport() {}

	/// Adds the owner's general-move-system component (replacing one it has).
	virtual void Connect();
	/// Removes that component; nothing when the owner has none.
	virtual void Disconnect();

	/// Sets the member named by `key` from the float or bool `value` points to;
	/// true when the key is known, even if this class ignores the value.
	virtual bool SetMemberValue(unsigned int key, void* value);

	virtual void SetGoal(const float3& pos, float distance = 0.0f)
	{
		(void)distance;
		WakeOwner();
		goalPos = pos;
	}
	/// Whether `pos` is the goal of an active move (radius and flag unused here).
	virtual bool IsMovingTowards(const float3& pos, float radius, bool checkProgress) const;
	/// Horizontal distance from `pos` to the goal strictly below `radius`.
	virtual bool IsAtGoalPos(const float3& pos, float radius) const;

	/// World units per frame; never below MinMaxSpeed.
	virtual void SetMaxSpeed(float speed);
	virtual void SetWantedMaxSpeed(float speed)
	{
		WakeOwner();
		maxWantedSpeed = speed;
	}
	virtual void SetManeuverLeash(float leash)
	{
		WakeOwner();
		maneuverLeash = leash;
	}
	virtual void SetWaterline(float depth)
	{
		WakeOwner();
		waterline = depth;
	}
	void SetOldPos(const float3& p)
	{
		WakeOwner();
		oldPos = p;
	}
	void SetUseHeading(bool b)
	{
		WakeOwner();
		useHeading = b;
	}
	void SetProgressState(ProgressState ps)
	{
		WakeOwner();
		progressState = ps;
	}
	/// Wakes the owner's rest flag (CWorldObject::RestAwake): every change of this move type
	/// from outside the ground move system's passes goes through a member that calls it.
	/// The layer check refuses writes of a move type's fields outside rts/Sim/MoveTypes.
	void WakeOwner() const;

	/// One frame of movement; true when the unit moved.
	virtual bool Update() = 0;
	virtual void SlowUpdate() { UpdateGroundBlockMap(); }

	virtual bool IsFlying() const { return false; }
	virtual bool IsReversing() const { return false; }
	virtual bool IsPushResistant() const { return false; }
	virtual bool IsPushResitanceBlockActive() const { return false; }

	virtual float GetGoalRadius(float scale = 0.0f) const
	{
		(void)scale;
		return 8.0f;
	}
	/// Distance covered while braking from `speed` at `rate` (both per frame); 0 at rate 0.
	virtual float BrakingDistance(float speed, float rate) const;

	virtual void SyncWaypoints() {}
	/// The current path's id; 0 for none.
	virtual unsigned int GetPathId() { return 0; }
	virtual bool IsAtGoal() const { return false; }

	/// Re-files the owner in the quad field when it moved; without `force` only on
	/// its share of the frames (`unitQuadPositionUpdateRate`). With `listedThere` the caller
	/// knows that the quad field's cover of the owner's place is its list of quads now: the
	/// re-filing would change no list, and only the filed position is stored.
	void UpdateCollisionMap(bool force, bool listedThere = false);
	/// Re-blocks the owner on the ground blocking map when it entered another map square.
	void UpdateGroundBlockMap();
	/// Radius of the circle driven when turning at full definition speed.
	float CalcStaticTurnRadius() const;

	CUnit* GetOwner() const { return owner; }
	const float3& GetGoalPos() const { return goalPos; }
	ProgressState GetProgressState() const { return progressState; }
	float GetMaxSpeed() const { return maxSpeed; }
	float GetMaxWantedSpeed() const { return maxWantedSpeed; }
	float GetManeuverLeash() const { return maneuverLeash; }
	float GetWaterline() const { return waterline; }

public:
	// The ground rest record copies owner through oldSlowUpdatePos and progressState
	// through useHeading as runs of bytes.
	CUnit* owner = nullptr;

	float3 goalPos;
	/// Owner's position at the concrete move type's last full update.
	float3 oldPos;
	/// Owner's position when UpdateGroundBlockMap last acted.
	float3 oldSlowUpdatePos;
	/// Owner's position when UpdateCollisionMap last re-filed it.
	float3 oldCollisionUpdatePos;

	ProgressState progressState = Done;

	/// World units per frame.
	float maxSpeed = 0.0f;
	float maxSpeedDef = 0.0f;
	float maxWantedSpeed = 0.0f;
	/// World units the unit may stray from its order position while maneuvering.
	float maneuverLeash = 500.0f;
	/// Depth below the water surface at which a floating unit sits.
	float waterline = 0.0f;

	bool useHeading = true;
	std::array<bool, 2> useWantedSpeed = {true, true};
};
