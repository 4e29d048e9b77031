// The classes explosion generators create by name, in their fixed id order:
// registered when a program that links the effects starts.
#include "Sim/Projectiles/ExpGenSpawnable.h"

#include "Rendering/Env/Particles/Effects/BitmapMuzzleFlame.h"
#include "Rendering/Env/Particles/Effects/DirtProjectile.h"
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/NanoProjectile.h"
#include "Rendering/Env/Particles/Effects/SimpleParticleSystem.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"
#include "Rendering/Env/Particles/Effects/TracerProjectile.h"
#include "Sim/Projectiles/ExpGenSpawner.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/ProjectileHandler.h"

template <typename T> SExpGenSpawnableEntry CExpGenSpawnable::GetSpawnableEntryImpl()
{
	static_assert(sizeof(T) <= ProjectileSlotBytes, "every spawnable fits a pool slot");
	return {&T::GetMemberInfo, []() -> CExpGenSpawnable* { return NewSpawnable<T>(); }};
}

void CExpGenSpawnable::InitSpawnables()
{
	spawnables = {
	    GetSpawnableEntryImpl<CExpGenSpawner>(),        GetSpawnableEntryImpl<CStandardGroundFlash>(),
	    GetSpawnableEntryImpl<CSimpleGroundFlash>(),    GetSpawnableEntryImpl<CBitmapMuzzleFlame>(),
	    GetSpawnableEntryImpl<CDirtProjectile>(),       GetSpawnableEntryImpl<CExploSpikeProjectile>(),
	    GetSpawnableEntryImpl<CHeatCloudProjectile>(),  GetSpawnableEntryImpl<CNanoProjectile>(),
	    GetSpawnableEntryImpl<CSimpleParticleSystem>(), GetSpawnableEntryImpl<CSmokeProjectile>(),
	    GetSpawnableEntryImpl<CSmokeProjectile2>(),     GetSpawnableEntryImpl<CSpherePartSpawner>(),
	    GetSpawnableEntryImpl<CTracerProjectile>(),
	};
}

namespace {
// Before any game loads its definitions: the registry is plain pointers, set
// before main whatever the order of the static objects.
const bool spawnablesRegistered = (CExpGenSpawnable::InitSpawnables(), true);
} // namespace
