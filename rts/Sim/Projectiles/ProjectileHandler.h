// The owner of every projectile and effect object. This form keeps the
// effects the world spawns (smoke, bubbles, vent smoke, line strips), removes
// those marked for deletion, and answers how saturated the particle budget is;
// flight, collisions and drawing come with the weapons subsystem. One
// instance, `projectileHandler`. Main thread only.
#pragma once

#include "Sim/Projectiles/Projectile.h"
#include "System/GlobalRNG.h"

#include <algorithm>
#include <memory>
#include <vector>

class CProjectileHandler {
public:
	/// Takes ownership of a newly created projectile.
	void AddProjectile(CProjectile* p) { projectiles.emplace_back(p); }
	/// Removes the projectiles marked for deletion, keeping the order of the rest.
	void Update()
	{
		std::erase_if(projectiles, [](const std::unique_ptr<CProjectile>& p) { return p->deleteMe; });
	}
	/// Drops every projectile.
	void Kill() { projectiles.clear(); }

	/// Current particle count over the maximum (at least 1), times 1 + 0.3 x an unsynced
	/// random value in [0, 1) when `randomize` is set.
	float GetParticleSaturation(bool randomize = true) const
	{
		const float total = static_cast<float>(currentParticles) / static_cast<float>(std::max(maxParticles, 1));
		return randomize ? total * (1.0f + 0.3f * guRNG.NextFloat()) : total;
	}

	template <typename T> std::vector<T*> GetProjectilesOf() const
	{
		std::vector<T*> found;
		for (const auto& p : projectiles) {
			if (T* t = dynamic_cast<T*>(p.get()); t != nullptr)
				found.push_back(t);
		}
		return found;
	}

	std::vector<std::unique_ptr<CProjectile>> projectiles;
	int currentParticles = 0;
	int maxParticles = 10000;
};

inline CProjectileHandler projectileHandler;
