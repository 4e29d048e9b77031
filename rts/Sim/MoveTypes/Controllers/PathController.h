// What a ground unit asks each frame about its own motion: how much to change
// speed and heading, and whether terrain or a collision may be ignored. The
// ground move type holds one default controller by value, bound to its owner;
// it is used only by that unit's update (worker threads in the parallel phases,
// the main thread otherwise) and holds no shared state. Synced.
#pragma once

#include "System/float3.h"

class CUnit;
class CSolidObject;
class CFeature;
struct MoveDef;

class IPathController {
public:
	virtual ~IPathController() = default;

	/// The speed change of this frame towards `targetSpeed`; reversing speeds are negative.
	virtual float GetDeltaSpeed(unsigned int pathID, float targetSpeed, float currentSpeed, float maxAccRate,
	                            float maxDecRate, bool wantReverse, bool isReversing) const = 0;
	/// Heading change limited to a fixed rate.
	virtual short GetDeltaHeading(unsigned int pathID, short newHeading, short oldHeading, float maxTurnRate) const = 0;
	/// Heading change with turn acceleration; updates `turnSpeed`.
	virtual short GetDeltaHeading(unsigned int pathID, short newHeading, short oldHeading, float maxTurnSpeed,
	                              float maxTurnAccel, float turnBrakeDist, float* turnSpeed) const = 0;
	virtual bool AllowSetTempGoalPosition(unsigned int pathID, const float3& pos) const = 0;
	virtual void SetTempGoalPosition(unsigned int pathID, const float3& pos) = 0;
	virtual void SetRealGoalPosition(unsigned int pathID, const float3& pos) = 0;
	virtual bool IgnoreTerrain(const MoveDef& md, const float3& pos) const = 0;
	virtual bool IgnoreCollision(const CUnit* collider, const CUnit* collidee) const = 0;
	virtual bool IgnoreCollision(const CUnit* collider, const CFeature* collidee) const = 0;
};

class GMTDefaultPathController : public IPathController {
public:
	explicit GMTDefaultPathController(CUnit* owner = nullptr) : owner(owner) {}

	float GetDeltaSpeed(unsigned int pathID, float targetSpeed, float currentSpeed, float maxAccRate, float maxDecRate,
	                    bool wantReverse, bool isReversing) const override;
	short GetDeltaHeading(unsigned int pathID, short newHeading, short oldHeading, float maxTurnRate) const override;
	short GetDeltaHeading(unsigned int pathID, short newHeading, short oldHeading, float maxTurnSpeed,
	                      float maxTurnAccel, float turnBrakeDist, float* turnSpeed) const override;
	bool AllowSetTempGoalPosition(unsigned int, const float3&) const override { return true; }
	void SetTempGoalPosition(unsigned int, const float3& pos) override { tempGoalPos = pos; }
	void SetRealGoalPosition(unsigned int, const float3& pos) override { realGoalPos = pos; }
	/// True while the owner is in the air: a jumping unit's step is not held to the terrain.
	bool IgnoreTerrain(const MoveDef& md, const float3& pos) const override;
	bool IgnoreCollision(const CUnit*, const CUnit*) const override { return false; }
	bool IgnoreCollision(const CUnit*, const CFeature*) const override { return false; }

	void SetOwner(CUnit* o) { owner = o; }

private:
	bool OwnerInAir() const;

	CUnit* owner = nullptr;
	float3 tempGoalPos;
	float3 realGoalPos;
};
