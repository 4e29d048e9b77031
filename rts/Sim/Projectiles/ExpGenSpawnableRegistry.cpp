// The classes explosion generators create by name, in their fixed id order.
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/ExpGenSpawner.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/BitmapMuzzleFlame.h"
#include "Sim/Projectiles/Unsynced/DirtProjectile.h"
#include "Sim/Projectiles/Unsynced/ExploSpikeProjectile.h"
#include "Sim/Projectiles/Unsynced/HeatCloudProjectile.h"
#include "Sim/Projectiles/Unsynced/NanoProjectile.h"
#include "Sim/Projectiles/Unsynced/SimpleParticleSystem.h"
#include "Sim/Projectiles/Unsynced/SmokeProjectile.h"
#include "Sim/Projectiles/Unsynced/SpherePartProjectile.h"
#include "Sim/Projectiles/Unsynced/TracerProjectile.h"

std::array<SExpGenSpawnableEntry, CExpGenSpawnable::NumSpawnables> CExpGenSpawnable::spawnables;

// The lambda captures nothing, so it converts to the plain function pointer the entry stores, and
// its spelled-out return type turns the new T into a base pointer.
template <typename T> SExpGenSpawnableEntry CExpGenSpawnable::GetSpawnableEntryImpl()
{
	// A class that outgrows the slot stops the build here instead of overrunning pool memory.
	static_assert(sizeof(T) <= ProjectileSlotBytes, "every spawnable fits a pool slot");
	return {T::creg_class.name, &T::GetMemberInfo, []() -> CExpGenSpawnable* { return NewSpawnable<T>(); }};
}

void CExpGenSpawnable::InitSpawnables()
{
	// The position in this list is the id, so it has to follow the order of SpawnableNames:
	// CExpGenSpawner is 0 and CTracerProjectile 12. Swapping two entries would make an id create
	// another class than its name says.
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

int CExpGenSpawnable::GetSpawnableID(const std::string& className)
{
	for (int id = 0; id < NumSpawnables; ++id) {
		if (spawnables[static_cast<std::size_t>(id)].name == className)
			return id;
	}
	return -1;
}

bool CExpGenSpawnable::GetSpawnableMemberInfo(const std::string& className, SExpGenSpawnableMemberInfo& info)
{
	const int id = GetSpawnableID(className);
	// The id is tested first because -1 cast to std::size_t would index far outside the array.
	if (id < 0 || spawnables[static_cast<std::size_t>(id)].memberInfo == nullptr)
		return false;
	return spawnables[static_cast<std::size_t>(id)].memberInfo(info);
}

CExpGenSpawnable* CExpGenSpawnable::CreateSpawnable(int id)
{
	// Cast to unsigned, a negative id becomes a huge number, so one comparison covers both ends of
	// the range.
	if (static_cast<unsigned int>(id) >= static_cast<unsigned int>(NumSpawnables))
		return nullptr;
	const SExpGenSpawnableEntry& entry = spawnables[static_cast<std::size_t>(id)];
	// An entry without a factory yields null just like a bad id, so callers need a single test.
	return (entry.factory == nullptr) ? nullptr : entry.factory();
}
