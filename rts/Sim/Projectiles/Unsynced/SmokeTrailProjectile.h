// One segment of a smoke trail: a camera-facing ribbon from the newer end
// (`pos1`, flight direction `dir1`) back to the older end (`pos2`, `dir2`) that
// widens and fades with age and bends through a middle point when the two
// directions differ. Missiles and thrown pieces keep their newest segment and
// move its newer end along with them. Unsynced; owned by the projectile
// handler; updated on pool workers, its end moved by the creator's update; the
// drawer draws it by its type code.
#pragma once

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/Projectile.h"

class CSmokeTrailProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CSmokeTrailProjectile)

public:
	/// For loading only: every other member comes from the saved game.
	CSmokeTrailProjectile() = default;
	/// A null texture draws with the projectile drawer's "smoketrail" entry.
	CSmokeTrailProjectile(const CUnit* owner, const float3& pos1, const float3& pos2, const float3& dir1,
	                      const float3& dir2, bool firstSegment, bool lastSegment, float size, int time, int period,
	                      float color, AtlasedTexture* texture, bool castShadow);

	/// The type code the drawer knows a segment by (it is neither a shot nor a piece).
	static constexpr int ProjectileType = 1 << 17;

	void Update() override;
	int GetProjectilesCount() const override { return 2; }
	/// Moves the newer end and reshapes the segment: straight, or curved through `midpos`.
	void UpdateEndPos(const float3& pos1, const float3& dir1);
	/// Whether a segment from pos1 back to pos2 is seen through the air line of sight: its
	/// middle more than 10 above the ground. The trailing projectile takes the same answer
	/// every period whether or not the pool had room for the segment, since it is synced.
	static bool SeenFromAir(const float3& pos1, const float3& pos2);

	float3 pos1;
	float3 pos2;
	float origSize = 0.0f;
	int creationTime = 0;
	int lifeTime = 0;
	/// The older end counts as this many frames older than the newer one.
	int lifePeriod = 0;
	float color = 0.0f;
	float3 dir1;
	float3 dir2;
	float3 dirpos1;
	float3 dirpos2;
	float3 midpos;
	float3 middir;
	bool drawSegmented = false;
	bool firstSegment = false;
	bool lastSegment = false;
	AtlasedTexture* texture = nullptr;

private:
	void Serialize(creg::ISerializer* s);
};
