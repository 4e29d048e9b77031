// The textured flash at a gun's muzzle that custom explosion generators place:
// two side quads along the flame's axis in perpendicular planes and one front
// quad across it, coloured by a colour map over the flame's life and growing by
// a quadratic ease-out. Created by class name only; unsynced; owned by the
// projectile handler; updated on pool workers, drawn on the main thread.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CColorMap;

class CBitmapMuzzleFlame : public CProjectile {
	CR_DECLARE_DERIVED(CBitmapMuzzleFlame)

public:
	CBitmapMuzzleFlame();

	/// Completes the written members: length by the axis's length, speed along it
	/// (one guRNG draw), a lifetime of at least one frame.
	void Init(const CUnit* owner, const float3& offset) override;
	void Update() override;
	/// The larger of the grown size and length at a life fraction.
	float DrawRadiusAt(float life) const;
	void Draw(const float3& drawPos) const;
	/// 2 for a valid side texture plus 1 for a valid front one.
	int GetProjectilesCount() const override;

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);
	/// The flame's axes for its direction: side first, then up.
	static std::pair<float3, float3> Axes(const float3& dir, bool fixedSideDir, const float3& toFlame);

	AtlasedTexture* sideTexture = nullptr;
	AtlasedTexture* frontTexture = nullptr;
	CColorMap* colorMap = nullptr;
	float size = 0.0f;
	float length = 0.0f;
	/// 0 keeps the size, 1 doubles it by the end of the life.
	float sizeGrowth = 0.0f;
	/// Where the front quad sits along the axis, as a share of the length.
	float frontOffset = 0.0f;
	float particleSpeed = 0.0f;
	float particleSpeedSpread = 0.0f;
	float airdrag = 0.0f;
	float3 gravity;
	int ttl = 0;
	float invttl = 0.0f;
	bool fixedSideDir = true;

private:
	void Serialize(creg::ISerializer* s);
};
