// The move type of units that never move by themselves (buildings, and any
// definition without a move definition and flight, or with both): it ignores
// movement orders and keeps the unit on the terrain, or a floating unit at its
// waterline. Lives in its unit's move-type storage. Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/MoveType.h"

class CStaticMoveType : public AMoveType {
	CR_DECLARE_DERIVED(CStaticMoveType)
public:
	/// With an owner, joins the general move system.
	explicit CStaticMoveType(CUnit* owner = nullptr);

	void StartMoving(float3 moveGoalPos, float moveGoalRadius) override { (void)moveGoalPos, (void)moveGoalRadius; }
	void StartMoving(float3 moveGoalPos, float moveGoalRadius, float speed) override
	{
		(void)moveGoalPos, (void)moveGoalRadius, (void)speed;
	}
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override
	{
		(void)pos, (void)distance, (void)aggressive;
	}
	using AMoveType::KeepPointingTo;
	void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRawMove = false) override
	{
		(void)callScript, (void)hardStop, (void)cancelRawMove;
	}
	void SetMaxSpeed(float speed) override { (void)speed; }

	/// Never moves.
	bool Update() override { return false; }
	/// Rests the unit on the terrain, or at -waterline when it floats in water.
	void SlowUpdate() override;
};
