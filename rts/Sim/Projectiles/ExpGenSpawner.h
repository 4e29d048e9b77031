// The delayed generator spawner: an effect object that custom generators
// create like any other class, which waits `delay` updates and then runs
// another explosion generator at its own position. Owned by the projectile
// handler; updated on pool workers with the other unsynced effects, so its
// generator creates under `CProjectile::mut`. Unsynced.
#pragma once

#include "Sim/Projectiles/Projectile.h"

class IExplosionGenerator;

class CExpGenSpawner : public CProjectile {
	CR_DECLARE_DERIVED(CExpGenSpawner)

public:
	CExpGenSpawner();

	/// Counts down; at the end runs the generator (radius 0, graphics modifier 0,
	/// nothing hit) and is deleted.
	void Update() override;
	int GetProjectilesCount() const override { return 0; }

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	/// Updates left before the generator runs.
	int delay = 1;
	float damage = 0.0f;
	/// Not owned; none: the spawner runs nothing.
	IExplosionGenerator* explosionGenerator = nullptr;

private:
	/// Saves the generator as its id (-1 for none) and finds it again by id.
	void Serialize(creg::ISerializer* s);
};
