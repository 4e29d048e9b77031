// The explosion generators: the visual effect of each explosion, chosen by the
// generator id a weapon's "explosionGenerator" tag names (0: the standard
// generator). This form spawns nothing yet; the effects subsystem fills it in.
// One instance, `explGenHandler`. Main thread only; presentation only.
#pragma once

#include "System/float3.h"

class CUnit;
struct ExplosionHitObject;

class CExplosionGeneratorHandler {
public:
	/// Runs the generator's effect at pos; false when it spawned nothing.
	bool GenExplosion(unsigned generatorID, const float3& pos, const float3& dir, float damage, float radius,
	                  float effectScale, CUnit* owner, const ExplosionHitObject& hitObject, bool withMutex)
	{
		(void)generatorID, (void)pos, (void)dir, (void)damage, (void)radius, (void)effectScale, (void)owner;
		(void)hitObject, (void)withMutex;
		return false;
	}
};

inline CExplosionGeneratorHandler explGenHandler;
