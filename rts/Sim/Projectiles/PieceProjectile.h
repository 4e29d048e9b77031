// A model piece thrown off a unit, mostly by a dying unit's explode command: a
// synced projectile that flies ballistically with air drag, spins about a
// random axis, leaves an effect, fire or smoke trail, bounces off the ground or
// comes to rest, and may explode on hitting a unit or feature. Main thread
// only; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"
#include "System/float4.h"

#include <array>

class CSmokeTrailProjectile;
struct LocalModelPiece;
struct S3DModelPiece;

class CPieceProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CPieceProjectile)

public:
	/// Explosion flags of the explode command that matter here.
	enum Flags : int { Explode = 2, Smoke = 8, Fire = 16, NoCEGTrail = 64 };
	static constexpr int NumFireTrailPoints = 8;

	CPieceProjectile() { piece = true; }
	CPieceProjectile(CUnit* owner, const LocalModelPiece* localPiece, const float3& pos, const float3& speed,
	                 int flags, float radius);

	// a hit by an interceptor stays the base's
	using CProjectile::Collision;
	void Update() override;
	/// The ground, and the end of every other collision: deleted with probability 0.666, else bounced.
	void Collision() override;
	void Collision(CUnit* unit) override;
	void Collision(CFeature* feature) override;
	int GetProjectilesCount() const override { return 8; }

	/// The impact itself: an explosion on a unit or feature hit when the flags ask for one.
	void Collision(CUnit* unit, CFeature* feature);
	/// A random point of the piece's bounding box in piece space; the origin without a piece.
	float3 RandomVertexPos() const;

	int age = 0;
	int explFlags = 0;
	const S3DModelPiece* omp = nullptr;
	/// Position and size, newest first.
	std::array<float4, NumFireTrailPoints> fireTrailPoints = {};
	float3 spinVec;
	/// Degrees per frame.
	float spinSpeed = 0.0f;
	float spinAngle = 0.0f;
	float3 oldSmokePos;
	float3 oldSmokeDir;
	CSmokeTrailProjectile* smokeTrail = nullptr;

private:
	void ChooseTrail(CUnit* owner);
	void UpdateFireTrail();
	void UpdateSmokeTrail();
	void AddSmokeSegment(bool lastSegment);
};
