#include "Sim/Objects/SolidPlaces.h"

#include "Sim/Objects/SolidObject.h"

#include <cstring>

void CSolidPlaces::Resize(std::size_t n)
{
	objects.resize(n);
	posX.resize(n);
	posY.resize(n);
	posZ.resize(n);
	radius.resize(n);
	heading.resize(n);
	xsize.resize(n);
	zsize.resize(n);
	physicalState.resize(n);
	allyteam.resize(n);
	mass.resize(n);
	moveDef.resize(n);
}

void CSolidPlaces::Add(CSolidObject* object)
{
	if (object->placeRecord == this)
		return;
	const std::size_t slot = objects.size();
	Resize(slot + 1);
	objects[slot] = object;
	object->placeRecord = this;
	object->placeSlot = static_cast<int>(slot);
	Store(*object);
}

void CSolidPlaces::Remove(CSolidObject* object)
{
	if (object->placeRecord != this)
		return;
	const std::size_t slot = static_cast<std::size_t>(object->placeSlot);
	const std::size_t last = objects.size() - 1;
	if (slot != last) {
		CSolidObject* moved = objects[last];
		objects[slot] = moved;
		moved->placeSlot = static_cast<int>(slot);
		Store(*moved);
	}
	Resize(last);
	object->placeRecord = nullptr;
	object->placeSlot = -1;
}

void CSolidPlaces::Store(const CSolidObject& o)
{
	const std::size_t s = static_cast<std::size_t>(o.placeSlot);
	posX[s] = o.pos.x;
	posY[s] = o.pos.y;
	posZ[s] = o.pos.z;
	radius[s] = o.radius;
	heading[s] = o.heading;
	xsize[s] = o.xsize;
	zsize[s] = o.zsize;
	physicalState[s] = o.physicalState;
	allyteam[s] = o.allyteam;
	mass[s] = o.mass;
	moveDef[s] = o.moveDef;
}

void CSolidPlaces::Clear()
{
	for (CSolidObject* o : objects) {
		o->placeRecord = nullptr;
		o->placeSlot = -1;
	}
	Resize(0);
}

std::vector<int> CSolidPlaces::StaleSlots() const
{
	// Bit for bit: a NaN position is as stale as any other when the record missed it.
	const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
	std::vector<int> stale;
	for (std::size_t s = 0; s < objects.size(); ++s) {
		const CSolidObject& o = *objects[s];
		const bool fresh = o.placeSlot == static_cast<int>(s) && same(posX[s], o.pos.x) && same(posY[s], o.pos.y) &&
		                   same(posZ[s], o.pos.z) && same(radius[s], o.radius) && heading[s] == o.heading &&
		                   xsize[s] == o.xsize && zsize[s] == o.zsize && physicalState[s] == o.physicalState &&
		                   allyteam[s] == o.allyteam && same(mass[s], o.mass) && moveDef[s] == o.moveDef;
		if (!fresh)
			stale.push_back(static_cast<int>(s));
	}
	return stale;
}
