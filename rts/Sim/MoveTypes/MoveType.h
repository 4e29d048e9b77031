// The base of every way a unit moves. The move types proper arrive with the
// movement subsystem; this base carries what units, the unit handler and the
// loader use of them: goal, progress, the last position, the collision-map
// refresh and the connect/disconnect pair of the script-move switch. A move
// type lives inside its unit's move-type storage and is destroyed with it.
// Synced; main thread only.
#pragma once

#include "System/Object.h"
#include "System/float3.h"

class CUnit;

class AMoveType : public CObject {
	CR_DECLARE(AMoveType)
public:
	enum ProgressState { Done = 0, Active = 1, Failed = 2 };

	explicit AMoveType(CUnit* owner = nullptr);
	~AMoveType() override = default;

	/// One frame of movement; true when the unit moved.
	virtual bool Update() { return false; }
	virtual void SlowUpdate() {}
	virtual void SetGoal(const float3& pos, float distance = 0.0f)
	{
		goalPos = pos;
		(void)distance;
	}
	/// Stops the unit; the flags say whether to tell the script, stop at once and drop raw moves.
	virtual void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRaw = false)
	{
		(void)callScript, (void)hardStop, (void)cancelRaw;
		progressState = Done;
	}
	/// Refreshes the unit's ground blocking after a move; `force` refreshes unconditionally.
	virtual void UpdateCollisionMap(bool force) { (void)force; }
	virtual void Connect() {}
	virtual void Disconnect() {}
	virtual void StartMoving(float3 pos, float goalRadius) { SetGoal(pos, goalRadius); }
	virtual void StartMovingRaw(float3 pos, float goalRadius) { SetGoal(pos, goalRadius); }
	virtual bool SetMemberValue(unsigned int memberHash, void* memberValue)
	{
		(void)memberHash, (void)memberValue;
		return false;
	}
	/// Distance covered while braking from `speed` at `rate` per frame.
	static float BrakingDistance(float speed, float rate) { return (speed * speed) / (rate * 2.0f); }

	CUnit* owner = nullptr;
	float3 goalPos;
	float3 oldPos;
	float maxSpeed = 0.0f;
	float maxWantedSpeed = 0.0f;
	float waterline = 0.0f;
	int progressState = Done;
};
