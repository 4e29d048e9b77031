#include "Map/MapDamage.h"

// The pointer and its no-op handler belong to the map library, so everything that
// reads `mapDamage` links without the crater handler, which sits above the world.
CDummyMapDamage dummyMapDamage;
IMapDamage* mapDamage = &dummyMapDamage;

void IMapDamage::FreeMapDamage(IMapDamage*)
{
	mapDamage = &dummyMapDamage;
}
