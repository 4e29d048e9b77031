// The places of the live units, packed: one array per field of what the
// movement, collision, sight and targeting passes read of a unit (position,
// radius, heading, footprint, physical state, ally team, mass, move class),
// indexed by a dense slot that the unit keeps. A pass that walks all units
// reads a few arrays instead of a cache line or two of every unit. Owned by the
// unit handler; slots are handed out and freed on the main thread only. The
// unit's setters store each change in its slot (a slot's entries are written by
// the one thread that changes that unit, as the unit is), so a record is never
// older than its unit; StaleSlots compares them for the checks of test and debug
// builds. Not saved: units take their slots again when a game loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CSolidObject;
struct MoveDef;

class CSolidPlaces {
public:
	/// Gives the object the next slot and stores its place there; one that has a slot keeps it.
	void Add(CSolidObject* object);
	/// Frees the object's slot: the object of the last slot moves into it.
	void Remove(CSolidObject* object);
	/// Stores the object's place in its slot.
	void Store(const CSolidObject& object);
	void Clear();

	std::size_t Size() const { return objects.size(); }
	/// The slots whose entries differ from their object's fields (bit for bit), lowest first.
	std::vector<int> StaleSlots() const;

	std::vector<CSolidObject*> objects;
	std::vector<float> posX;
	std::vector<float> posY;
	std::vector<float> posZ;
	std::vector<float> radius;
	std::vector<int16_t> heading;
	std::vector<int32_t> xsize;
	std::vector<int32_t> zsize;
	std::vector<uint32_t> physicalState;
	std::vector<int32_t> allyteam;
	std::vector<float> mass;
	std::vector<const MoveDef*> moveDef;

private:
	void Resize(std::size_t n);
};
