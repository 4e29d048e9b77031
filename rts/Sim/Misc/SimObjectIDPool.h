// Temporary form of the object id pool: ids handed out in a shuffled order.
#pragma once

#include "System/creg/Creg.h"

#include <cstdint>
#include <map>

class CSolidObject;

class SimObjectIDPool {
	CR_DECLARE_STRUCT(SimObjectIDPool)
public:
	// Becomes -1 when cast to int.
	static constexpr uint32_t InvalidID = 0xFFFFFFFFu;
	void Expand(uint32_t baseID, uint32_t numIDs);
	uint32_t ExtractID();
	void ReserveID(uint32_t id);
	void AssignID(CSolidObject* object);
	bool HasID(uint32_t id) const;
	bool IsEmpty() const { return freeIDs.empty(); }
	void FreeID(uint32_t id, bool delayed);
	bool RecycleID(uint32_t id);
	void RecycleIDs();
	void Clear()
	{
		poolIDs.clear();
		freeIDs.clear();
		tempIDs.clear();
	}

private:
	// Id to slot; entries stay until Clear, even while the id is in use.
	std::map<uint32_t, uint32_t> poolIDs;
	// Slot to id; the lowest slot is handed out first.
	std::map<uint32_t, uint32_t> freeIDs;
	// Slot to id for delayed releases; HasID answers false for these.
	std::map<uint32_t, uint32_t> tempIDs;
};
