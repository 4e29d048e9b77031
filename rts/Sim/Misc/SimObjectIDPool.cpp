/*
 * Hands out ids in an order shuffled by Expand. An id keeps the slot it gets there: poolIDs leads
 * from id to slot, freeIDs from slot to free id, and tempIDs holds delayed releases. When freeIDs
 * runs empty, the delayed ids move into it at once, however recently they were freed.
 */
#include "Sim/Misc/SimObjectIDPool.h"

#include "Sim/Objects/SolidObject.h"
#include "System/GlobalRNG.h"

#include <utility>
#include <vector>

CR_BIND(SimObjectIDPool)
CR_REG_METADATA(SimObjectIDPool, (CR_MEMBER(poolIDs), CR_MEMBER(freeIDs), CR_MEMBER(tempIDs)))

void SimObjectIDPool::Expand(uint32_t baseID, uint32_t numIDs)
{
	std::vector<uint32_t> s(numIDs);
	for (uint32_t j = 0; j < numIDs; ++j)
		s[j] = baseID + j;
	for (int pass = 0; pass < 2; ++pass) {
		for (uint32_t i = numIDs; i >= 2; --i)
			std::swap(s[i - 1], s[gsRNG.NextInt(i)]);
	}
	// With base 0 and s shuffled to {2, 0, 1}, slot 0 holds id 2, so ExtractID gives 2, then 0,
	// then 1.
	for (uint32_t j = 0; j < numIDs; ++j) {
		freeIDs.emplace(baseID + j, s[j]);
		poolIDs.emplace(s[j], baseID + j);
	}
}

uint32_t SimObjectIDPool::ExtractID()
{
	if (freeIDs.empty())
		return InvalidID;
	const auto it = freeIDs.begin();
	const uint32_t id = it->second;
	freeIDs.erase(it);
	// Refilling now keeps IsEmpty false while delayed ids remain.
	if (freeIDs.empty())
		RecycleIDs();
	return id;
}

void SimObjectIDPool::ReserveID(uint32_t id)
{
	const auto it = poolIDs.find(id);
	if (it != poolIDs.end())
		freeIDs.erase(it->second);
	if (freeIDs.empty())
		RecycleIDs();
}

// An exhausted pool yields InvalidID, which the cast turns into -1, so the object's id stays
// negative.
void SimObjectIDPool::AssignID(CSolidObject* object)
{
	if (object->id >= 0)
		ReserveID(static_cast<uint32_t>(object->id));
	else
		object->id = static_cast<int>(ExtractID());
}

bool SimObjectIDPool::HasID(uint32_t id) const
{
	const auto it = poolIDs.find(id);
	return it != poolIDs.end() && freeIDs.count(it->second) != 0;
}

void SimObjectIDPool::FreeID(uint32_t id, bool delayed)
{
	const auto it = poolIDs.find(id);
	if (it == poolIDs.end())
		return;
	(delayed ? tempIDs : freeIDs).emplace(it->second, id);
	if (freeIDs.empty())
		RecycleIDs();
}

bool SimObjectIDPool::RecycleID(uint32_t id)
{
	const auto it = poolIDs.find(id);
	if (it == poolIDs.end() || tempIDs.erase(it->second) == 0)
		return false;
	freeIDs.emplace(it->second, id);
	return true;
}

void SimObjectIDPool::RecycleIDs()
{
	freeIDs.insert(tempIDs.begin(), tempIDs.end());
	tempIDs.clear();
}
