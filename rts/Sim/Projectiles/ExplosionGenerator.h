// The explosion generators: the visual effect of each explosion, chosen by the
// generator id a weapon's "explosionGenerator" tag names (0: the standard
// generator), run through `explGenHandler`, and the projectile classes they can
// spawn, as the command-line listing prints them (a JSON object by class name).
// No generator spawns anything yet and no such class exists, so the listing is
// empty; the effects subsystem fills both in. Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

#include <cstdio>

class CUnit;
struct ExplosionHitObject;

class CCustomExplosionGenerator {
public:
	/// True when the listing was written.
	static bool OutputProjectileClassInfo() { return std::puts("{}") >= 0; }
};

class CExplosionGeneratorHandler {
public:
	/// Runs the generator's effect at pos; false when it spawned nothing.
	bool GenExplosion(unsigned generatorID, const float3& pos, const float3& dir, float damage, float radius,
	                  float effectScale, CUnit* owner, const ExplosionHitObject& hitObject, bool withMutex)
	{
		(void)radius, (void)effectScale, (void)owner, (void)hitObject, (void)withMutex;
		if (observer != nullptr)
			observer(generatorID, pos, dir, damage);
		return false;
	}

	/// Until generators spawn effects, tests see the calls through this.
	using Observer = void (*)(unsigned generatorID, const float3& pos, const float3& dir, float damage);
	Observer observer = nullptr;
};

inline CExplosionGeneratorHandler explGenHandler;
