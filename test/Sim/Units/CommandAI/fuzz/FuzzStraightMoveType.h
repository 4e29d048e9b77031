// A move type for the command fuzz programs, whose world has no map
// information for the ground move type's terrain tests: it walks straight to
// its goal, 4 a frame, arriving within the goal radius, and fails a goal that
// is no place.
#pragma once

#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/Unit.h"

#include <algorithm>
#include <new>

class CStraightMoveType : public AMoveType {
public:
	explicit CStraightMoveType(CUnit* owner) : AMoveType(owner) { Connect(); }
	void StartMoving(float3 pos, float radius) override
	{
		goalPos = pos;
		goalRadius = radius;
		progressState = Active;
	}
	void StartMoving(float3 pos, float radius, float speed) override
	{
		(void)speed;
		StartMoving(pos, radius);
	}
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override { (void)pos, (void)distance, (void)aggressive; }
	using AMoveType::KeepPointingTo;
	void StopMoving(bool, bool, bool) override { progressState = Done; }
	bool Update() override
	{
		if (progressState != Active)
			return false;
		float3 step = goalPos - owner->pos;
		step.y = 0.0f;
		const float dist = step.Length2D();
		if (!(dist < 1e6f)) {
			progressState = Failed;
			return false;
		}
		if (dist <= std::max(goalRadius, 4.0f)) {
			progressState = Done;
			return false;
		}
		owner->Move(step * (4.0f / dist), true);
		return true;
	}
	float goalRadius = 0.0f;
};

/// Gives a unit with a ground move class the straight move type in place of its own.
inline void WalkStraight(CUnit* u)
{
	if (u->moveDef == nullptr)
		return;
	u->moveType->~AMoveType();
	u->moveType = new (u->amtMemBuffer.data()) CStraightMoveType(u);
}
