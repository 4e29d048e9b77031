#include "Map/MapDamage.h"

// The pointer and its no-op handler belong to the map library, so everything that
// reads `mapDamage` links without the crater handler, which sits above the world.
CDummyMapDamage dummyMapDamage;
IMapDamage* mapDamage = &dummyMapDamage;

namespace {
// Constant-initialised, so that an install during static initialisation stays.
constinit SMapDamageHooks mapDamageHooks{};
} // namespace

void InstallMapDamageHooks(const SMapDamageHooks& hooks)
{
	mapDamageHooks.losTerrainChanged =
	    (hooks.losTerrainChanged != nullptr) ? hooks.losTerrainChanged : SMapDamageHooks{}.losTerrainChanged;
}

const SMapDamageHooks& MapDamageHooks()
{
	return mapDamageHooks;
}

void IMapDamage::FreeMapDamage(IMapDamage*)
{
	mapDamage = &dummyMapDamage;
}
