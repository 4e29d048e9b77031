// The D-gun's fireball: flies straight (with gravity when the weapon says so),
// trails up to 12 short-lived sparks, and after a ground or water impact
// lingers, unmoving and harmless, until its sparks are gone. Synced (sparks
// from the unsynced generator only change drawing); main thread; owned by the
// projectile handler.
#pragma once

#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

#include <vector>
#include <cstdint>

class CFireBallProjectile : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CFireBallProjectile)
public:
	struct Spark {
		CR_DECLARE_STRUCT(Spark)
		float3 pos;
		float3 speed;
		float size = 0.0f;
		std::int32_t ttl = 0;
	};
	static constexpr std::uint32_t MaxSparks = 12;

	CFireBallProjectile() = default;
	explicit CFireBallProjectile(const ProjectileParams& params);
	static CWeaponProjectile* Make(const ProjectileParams& params);

	void Update() override;
	int GetProjectilesCount() const override;
	/// Ground and water: explodes but stays until the sparks burn out.
	void Collision() override;

	/// Always MaxSparks long, the first numSparks alive; kept out of the object, which
	/// must fit a slot of the projectile pool.
	std::vector<Spark> sparks = std::vector<Spark>(MaxSparks);
	std::uint32_t numSparks = 0;

private:
	void EmitSpark();
	void TickSparks();
};
