// The move type of mobile units until the ground and air movement arrives: the
// unit drives along the path manager's waypoints towards its goal at its
// definition's speed, turning at once. Lives in its unit's move-type storage.
// Synced; main thread only.
#pragma once

#include "Sim/MoveTypes/MoveType.h"

class CGroundMoveType : public AMoveType {
	CR_DECLARE(CGroundMoveType)
public:
	explicit CGroundMoveType(CUnit* owner = nullptr);
	~CGroundMoveType() override;

	bool Update() override;
	void SetGoal(const float3& pos, float distance = 0.0f) override;
	void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRaw = false) override;

	unsigned int pathID = 0;
	float goalRadius = 0.0f;
};
