// The ground move type: for now the 16-bit heading of a ground-plane
// direction (the approximate arc tangent every client computes alike) and,
// until ground and air movement arrive, a move type under which a mobile unit
// drives along the path manager's waypoints towards its goal at its
// definition's speed, turning at once. The move type lives in its unit's
// move-type storage. Synced; main thread only, the heading function any thread.
#pragma once

#include "Sim/MoveTypes/MoveType.h"

/// The heading of (dx, dz): 0 faces +z, 16384 +x; results lie in [-32767, 32767].
inline short GetHeadingFromVector(float dx, float dz)
{
	constexpr float HalfPi = 1.5707963705062866f;
	constexpr float Pi = 3.1415927410125732f;

	float angle = 0.0f;
	if (dz != 0.0f) {
		const float f = dx / (dz + (2.0f * dz - 1.0f) * 0.000001f);
		const float af = (f < 0.0f) ? -f : f;
		if (af > 1.0f)
			angle = ((f < 0.0f) ? -HalfPi : HalfPi) - f / (f * f + 0.28f);
		else
			angle = f / (1.0f + 0.28f * f * f);
		if (dz < 0.0f)
			angle += (dx > 0.0f) ? Pi : -Pi;
	} else {
		angle = (dx > 0.0f) ? HalfPi : -HalfPi;
	}

	int h = static_cast<int>(angle * 10430.378f);
	// -32768 and 32768 face the same way; the heading keeps the value that fits a short with its negation.
	if (h == -32768)
		h = -32767;
	return static_cast<short>(h % 32768);
}

class CGroundMoveType : public AMoveType {
	CR_DECLARE(CGroundMoveType)
public:
	explicit CGroundMoveType(CUnit* owner = nullptr);
	~CGroundMoveType() override;

	bool Update() override;
	void StartMoving(float3 moveGoalPos, float moveGoalRadius) override;
	void StartMoving(float3 moveGoalPos, float moveGoalRadius, float speed) override;
	void KeepPointingTo(float3 pos, float distance, bool aggressive) override
	{
		(void)pos, (void)distance, (void)aggressive;
	}
	using AMoveType::KeepPointingTo;
	void SetGoal(const float3& pos, float distance = 0.0f) override;
	void StopMoving(bool callScript = false, bool hardStop = false, bool cancelRaw = false) override;

	unsigned int pathID = 0;
	float goalRadius = 0.0f;
};
