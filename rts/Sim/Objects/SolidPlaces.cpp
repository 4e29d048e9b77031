#include "Sim/Objects/SolidPlaces.h"

#include "Sim/Objects/SolidObject.h"
#include "System/CheckReads.h"

#include <cstdint>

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

namespace {
/// The record's arrays, as plain pointers for FirstStale.
struct Columns {
	CSolidObject* const* objects;
	const float* posX;
	const float* posY;
	const float* posZ;
	const float* radius;
	const int16_t* heading;
	const int32_t* xsize;
	const int32_t* zsize;
	const uint32_t* physicalState;
	const int32_t* allyteam;
	const float* mass;
	const MoveDef* const* moveDef;
};

// Bit for bit: a NaN position is as stale as any other when the record missed it.
TARNEL_CHECK_READS inline bool SameBits(float a, float b)
{
	return __builtin_bit_cast(std::uint32_t, a) == __builtin_bit_cast(std::uint32_t, b);
}

/// The first slot of [s, n) whose entries differ from their object's fields, or n. Plain
/// pointers and built-in casts only: the check runs several times a frame, and a call from
/// here to the containers' or the library's functions, which the sanitized build builds
/// instrumented, could not be inlined.
TARNEL_CHECK_READS std::size_t FirstStale(std::size_t s, std::size_t n, const Columns& c)
{
	for (; s < n; ++s) {
		const CSolidObject& o = *c.objects[s];
		const bool fresh = o.placeSlot == static_cast<int>(s) && SameBits(c.posX[s], o.pos.x) &&
		                   SameBits(c.posY[s], o.pos.y) && SameBits(c.posZ[s], o.pos.z) &&
		                   SameBits(c.radius[s], o.radius) && c.heading[s] == o.heading && c.xsize[s] == o.xsize &&
		                   c.zsize[s] == o.zsize && c.physicalState[s] == o.physicalState &&
		                   c.allyteam[s] == o.allyteam && SameBits(c.mass[s], o.mass) && c.moveDef[s] == o.moveDef;
		if (!fresh)
			return s;
	}
	return n;
}
} // namespace

std::vector<int> CSolidPlaces::StaleSlots() const
{
	const Columns columns{objects.data(),       posX.data(),     posY.data(),  posZ.data(),
	                      radius.data(),        heading.data(),  xsize.data(), zsize.data(),
	                      physicalState.data(), allyteam.data(), mass.data(),  moveDef.data()};
	const std::size_t n = objects.size();
	std::vector<int> stale;
	for (std::size_t s = FirstStale(0, n, columns); s < n; s = FirstStale(s + 1, n, columns))
		stale.push_back(static_cast<int>(s));
	return stale;
}
