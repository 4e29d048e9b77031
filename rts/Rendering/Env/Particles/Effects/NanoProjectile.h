// A build particle: the small glowing speck that streams from a builder to what
// it builds, repairs or reclaims. It flies straight until its frame comes, spins
// by the class-wide settings Lua may change, draws one camera-facing quad and a
// faint green minimap line, and keeps the handler's count of live build
// particles. Unsynced; owned by the projectile handler; updated on pool workers.
#pragma once

#include "Sim/Projectiles/Projectile.h"
#include "System/Color.h"

class CNanoProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CNanoProjectile)

public:
	/// For saved games and generators; a loaded particle is already in the handler's count.
	CNanoProjectile();
	/// A builder's particle: counted, given its spin (three guRNG draws).
	CNanoProjectile(const float3& pos, const float3& speed, int lifeTime, const SColor& color);
	~CNanoProjectile() override;

	/// A particle spawned by class name joins the count here, as every destruction leaves it.
	void Init(const CUnit* owner, const float3& offset) override;
	void Update() override;
	void Draw(const float3& drawPos) const;
	/// Faint green.
	std::optional<SColor> MinimapColor() const override;
	/// Build particles count against their own limit, not the general one.
	int GetProjectilesCount() const override { return 0; }

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	/// Radians, radians per frame and per frame squared; the offsets' half-widths beside.
	static inline float rotVal0 = 0.0f;
	static inline float rotVel0 = 0.0f;
	static inline float rotAcc0 = 0.0f;
	static inline float rotValRng0 = 0.0f;
	static inline float rotVelRng0 = 0.0f;
	static inline float rotAccRng0 = 0.0f;

	float rotAcc = 0.0f;
	float rotVal0x = 0.0f;
	float rotVel0x = 0.0f;
	float rotAcc0x = 0.0f;
	int deathFrame = 0;
	SColor color;
};
