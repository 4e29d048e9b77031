// The move type Lua puts a unit under when it takes direct control: the unit
// moves as a simple physics object by the velocities, gravity, wind and drag
// Lua set, optionally held above the ground and inside a box, and Lua is told
// when it hits either. Built in its unit's script-move-type storage while Lua
// controls the unit. Synced; main thread only (general move system and Lua).
#pragma once

#include "Sim/MoveTypes/MoveType.h"

class CScriptMoveType : public AMoveType {
	CR_DECLARE_DERIVED(CScriptMoveType)
public:
	/// Pending notifications of `scriptNotify`.
	static constexpr int NotifyNone = 0;
	static constexpr int NotifyHitGround = 1;
	static constexpr int NotifyHitLimit = 2;

	/// With an owner, joins the general move system; neither blocks nor unblocks.
	explicit CScriptMoveType(CUnit* owner = nullptr);
	/// Unblocks the owner and leaves the general move system.
	~CScriptMoveType() override;

	// Movement orders have no effect while Lua controls the unit.
	void StartMoving(float3 moveGoalPos, float moveGoalRadius) override { (void)moveGoalPos, (void)moveGoalRadius; }
	void StartMoving(float3 moveGoalPos, float moveGoalRadius, float speed) override
	{
		(void)moveGoalPos, (void)moveGoalRadius, (void)speed;
	}
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override
	{
		(void)pos, (void)distance, (void)aggressive;
	}
	void KeepPointingTo(CUnit* unit, float distance, bool aggressive) override
	{
		(void)unit, (void)distance, (void)aggressive;
	}
	void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRawMove = false) override
	{
		(void)callScript, (void)hardStop, (void)cancelRawMove;
	}
	void LeaveTransport() override {}
	void SetGoal(const float3& pos, float distance = 0.0f) override { (void)pos, (void)distance; }
	void SetMaxSpeed(float speed) override { (void)speed; }
	void SetWantedMaxSpeed(float speed) override { (void)speed; }

	/// One frame of physics; true when the unit's position changed. A notification
	/// answered with true destroys this object before it returns.
	bool Update() override;

	/// Clamps the owner into the box (with `limitsStop`) and tells Lua (with
	/// `trackLimits`); true when the notification ended script control.
	bool CheckLimits();
	/// Tells Lua of a pending notification; true when Lua ended script control
	/// (this object no longer exists then).
	bool CheckNotify();

	void SetPhysics(const float3& pos, const float3& vel, const float3& rotation);
	void SetPosition(const float3& pos);
	void SetVelocity(const float3& vel);
	void SetRelativeVelocity(const float3& vel);
	void SetRotationVelocity(const float3& vel);
	void SetRotation(const float3& rotation);
	void SetHeading(short heading);
	/// Unblocks the owner at once (true) or blocks it again (false).
	void SetNoBlocking(bool state);

public:
	/// World units per frame.
	float3 velVec;
	/// In the unit's own frame: x right, y up, z front.
	float3 relVel;
	/// Euler angles.
	float3 rot;
	float3 rotVel;
	float3 mins = {-1e9f, -1e9f, -1e9f};
	float3 maxs = {1e9f, 1e9f, 1e9f};

	/// Kept for Lua; not used here.
	int tag = 0;
	/// Fraction of `velVec` lost per frame.
	float drag = 0.0f;
	float groundOffset = 0.0f;
	float gravityFactor = 0.0f;
	float windFactor = 0.0f;

	bool extrapolate = true;
	bool useRelVel = false;
	bool useRotVel = false;
	bool trackSlope = false;
	bool trackGround = false;
	bool trackLimits = false;
	bool noBlocking = false;
	bool groundStop = false;
	bool limitsStop = false;

	int scriptNotify = NotifyNone;
};
