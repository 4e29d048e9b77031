// The pool of integer ids of one kind of simulation object (units, features):
// ids are handed out in an order the synced generator shuffles when the pool
// is expanded, so every client hands out the same ids in the same order; a
// freed id comes back at once or after a delay. Owned by its handler; synced;
// simulation thread only.
#pragma once

#include "System/creg/Creg.h"

#include <cstdint>
#include <map>

class CSolidObject;

class SimObjectIDPool {
	CR_DECLARE_STRUCT(SimObjectIDPool)

public:
	/// What ExtractID returns when the pool has no id to give (-1 as a signed id).
	static constexpr unsigned InvalidID = 0xFFFFFFFFu;

	/// Adds the ids baseID .. baseID + numIDs - 1, shuffled twice with the synced generator.
	void Expand(unsigned baseID, unsigned numIDs);
	/// Empties the pool (before expanding it again for a new game).
	void Clear();

	/// Removes and returns the free id with the smallest index; InvalidID when none is left.
	[[nodiscard]] unsigned ExtractID();
	/// Takes a chosen id out of the free set; nothing when it is not free.
	void ReserveID(unsigned id);
	/// Gives the object the id it asks for (`id` >= 0) or the next free one. False,
	/// leaving the object's id as it was, when the asked id is not free or the pool is empty.
	[[nodiscard]] bool AssignID(CSolidObject* object);
	/// Whether id may be handed out now (a delayed id may not).
	bool HasID(unsigned id) const;
	/// Whether no id is free now; delayed ids then come back on the next hand-out.
	bool IsEmpty() const { return freeIDs.empty() && tempIDs.empty(); }
	/// Returns an id of this pool at once or delayed until it is recycled; ids the pool
	/// never held are ignored.
	void FreeID(unsigned id, bool delayed);
	/// Makes one delayed id free again; false when it was not delayed.
	bool RecycleID(unsigned id);
	/// Makes every delayed id free again.
	void RecycleIDs();

	std::size_t GetNumFree() const { return freeIDs.size(); }
	std::size_t GetNumDelayed() const { return tempIDs.size(); }

private:
	/// The index of an id of this pool, or nothing.
	const unsigned* FindIndex(unsigned id) const;

	/// Every id of the pool with its index (its place in the shuffled order).
	std::map<unsigned, unsigned> poolIDs;
	/// Free ids by index: the smallest index goes first.
	std::map<unsigned, unsigned> freeIDs;
	/// Ids freed with delay, by index, waiting to be recycled.
	std::map<unsigned, unsigned> tempIDs;
};
