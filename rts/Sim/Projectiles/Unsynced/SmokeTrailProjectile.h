// One segment of a smoke trail between two points of a flying object's path.
// This form keeps its end points, lives its time and lets the newest segment's
// head follow the object; the effects subsystem adds its look. Unsynced; owned
// by the projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CSmokeTrailProjectile : public CProjectile {
	CR_DECLARE(CSmokeTrailProjectile)

public:
	CSmokeTrailProjectile() = default;
	CSmokeTrailProjectile(const CUnit* owner, const float3& pos1, const float3& pos2, const float3& dir1,
	                      const float3& dir2, bool firstSegment, bool lastSegment, float size, int time, int period,
	                      float color, bool castShadow);

	void Update() override;
	int GetProjectilesCount() const override { return 2; }
	/// The head follows the object that leaves the trail.
	void UpdateEndPos(const float3& pos, const float3& dir);

	float3 pos1, pos2, dir1, dir2;
	float size = 0.0f;
	float color = 0.0f;
	int age = 0;
	int lifeTime = 0;
	int period = 0;
	bool firstSegment = false;
	bool lastSegment = false;
};
