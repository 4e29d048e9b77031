#include "Sim/World/SimObjectIDPool.h"

#include "Sim/Objects/SolidObject.h"
#include "System/GlobalRNG.h"

#include <vector>

CR_BIND(SimObjectIDPool)
CR_REG_METADATA(SimObjectIDPool, (CR_MEMBER(poolIDs), CR_MEMBER(freeIDs), CR_MEMBER(tempIDs)))

void SimObjectIDPool::Expand(unsigned baseID, unsigned numIDs)
{
	std::vector<unsigned> ids(numIDs);
	for (unsigned j = 0; j < numIDs; ++j)
		ids[j] = baseID + j;

	// Two passes over the synced generator: every client draws the same sequence, so every
	// client hands out the same ids in the same order.
	tarnel::random_shuffle(ids.begin(), ids.end(), gsRNG);
	tarnel::random_shuffle(ids.begin(), ids.end(), gsRNG);

	// Both maps are filled in ascending key order at their end, which keeps filling linear:
	// a world is built with tens of thousands of ids per pool.
	std::vector<unsigned> indices(numIDs);
	for (unsigned j = 0; j < numIDs; ++j) {
		freeIDs.emplace_hint(freeIDs.end(), baseID + j, ids[j]);
		indices[ids[j] - baseID] = baseID + j;
	}
	for (unsigned k = 0; k < numIDs; ++k)
		poolIDs.emplace_hint(poolIDs.end(), baseID + k, indices[k]);
}

void SimObjectIDPool::Clear()
{
	poolIDs.clear();
	freeIDs.clear();
	tempIDs.clear();
}

const unsigned* SimObjectIDPool::FindIndex(unsigned id) const
{
	const auto it = poolIDs.find(id);
	return (it == poolIDs.end()) ? nullptr : &it->second;
}

unsigned SimObjectIDPool::ExtractID()
{
	// Delayed ids count as free once nothing else is left.
	if (freeIDs.empty())
		RecycleIDs();
	if (freeIDs.empty())
		return InvalidID;

	const auto it = freeIDs.begin();
	const unsigned id = it->second;
	freeIDs.erase(it);
	if (freeIDs.empty())
		RecycleIDs();
	return id;
}

void SimObjectIDPool::ReserveID(unsigned id)
{
	if (const unsigned* index = FindIndex(id); index != nullptr)
		freeIDs.erase(*index);
	if (freeIDs.empty())
		RecycleIDs();
}

bool SimObjectIDPool::AssignID(CSolidObject* object)
{
	if (object->id >= 0) {
		// A requested id that is taken, delayed or outside the pool must not be handed out twice.
		if (!HasID(static_cast<unsigned>(object->id)))
			return false;
		ReserveID(static_cast<unsigned>(object->id));
		return true;
	}
	const unsigned id = ExtractID();
	if (id == InvalidID)
		return false;
	object->id = static_cast<int>(id);
	return true;
}

bool SimObjectIDPool::HasID(unsigned id) const
{
	const unsigned* index = FindIndex(id);
	return index != nullptr && freeIDs.contains(*index);
}

void SimObjectIDPool::FreeID(unsigned id, bool delayed)
{
	const unsigned* index = FindIndex(id);
	if (index == nullptr)
		return;
	if (delayed)
		tempIDs.emplace(*index, id);
	else
		freeIDs.emplace(*index, id);
	// A pool whose every id was handed out takes its delayed ids back at once.
	if (freeIDs.empty())
		RecycleIDs();
}

bool SimObjectIDPool::RecycleID(unsigned id)
{
	const unsigned* index = FindIndex(id);
	if (index == nullptr)
		return false;
	const auto it = tempIDs.find(*index);
	if (it == tempIDs.end())
		return false;
	freeIDs.emplace(it->first, it->second);
	tempIDs.erase(it);
	return true;
}

void SimObjectIDPool::RecycleIDs()
{
	freeIDs.insert(tempIDs.begin(), tempIDs.end());
	tempIDs.clear();
}
