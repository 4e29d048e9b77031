/*
 * Hands out, recycles and checks the entity identifiers that the component storages are keyed by.
 * The slot array doubles as the free list: a live slot holds its own identifier, while a released
 * one holds the index of the next released slot and the version its next entity will get. Create
 * and CreateWith take slots off that list, Release puts them on top, and Destroy and the clearing
 * calls empty the storages before any slot is released.
 */
#include "Sim/Ecs/EntityRegistry.h"

#include <atomic>

namespace ecs {
// Storages and owning groups draw from this one counter, so a number taken by a group can leave a
// null gap in storages; the loops below test for it.
std::size_t Registry::NextTypeId()
{
	static std::atomic<std::size_t> next{0};
	return next++;
}

Entity Registry::Create()
{
	if (entity::Index(freeList) == entity::NullIndex) {
		TARNEL_ASSERT_MSG(slots.size() < entity::MaxSlots, "entity registry: out of entity indices");
		const Entity e = entity::Make(static_cast<uint32_t>(slots.size()), 0);
		slots.push_back(e);
		return e;
	}
	const uint32_t i = entity::Index(freeList);
	const Entity link = slots[i];
	freeList = entity::Make(entity::Index(link), entity::TombstoneVersion);
	// A slot 5 released from version 2 holds version 3, so the new identifier is 0x00300005.
	return slots[i] = entity::Make(i, entity::Version(link));
}

bool Registry::UnlinkFree(uint32_t index)
{
	if (entity::Index(freeList) == index) {
		freeList = entity::Make(entity::Index(slots[index]), entity::TombstoneVersion);
		return true;
	}
	for (uint32_t i = entity::Index(freeList); i != entity::NullIndex; i = entity::Index(slots[i])) {
		if (entity::Index(slots[i]) == index) {
			// The predecessor takes over the link but keeps its own version, which its next entity
			// will carry.
			slots[i] = entity::Make(entity::Index(slots[index]), entity::Version(slots[i]));
			return true;
		}
	}
	return false;
}

bool Registry::CreateWith(Entity e)
{
	const uint32_t i = entity::Index(e);
	if (i == entity::NullIndex || entity::Version(e) == entity::TombstoneVersion)
		return false;
	while (slots.size() <= i) {
		// Slots skipped on the way become released ones, the highest on top of the list.
		const uint32_t n = static_cast<uint32_t>(slots.size());
		slots.push_back(entity::Make(entity::Index(freeList), 0));
		freeList = entity::Make(n, entity::TombstoneVersion);
	}
	if (IsLiveSlot(i))
		return slots[i] == e;
	if (!UnlinkFree(i))
		return false;
	slots[i] = e;
	return true;
}

bool Registry::Valid(Entity e) const
{
	const uint32_t i = entity::Index(e);
	return i < slots.size() && slots[i] == e;
}

void Registry::Release(Entity e)
{
	TARNEL_ASSERT(Valid(e));
	const uint32_t i = entity::Index(e);
	slots[i] = entity::Make(entity::Index(freeList), entity::NextVersion(entity::Version(e)));
	freeList = entity::Make(i, entity::TombstoneVersion);
}

void Registry::Destroy(Entity e)
{
	for (auto& s : storages) {
		if (s)
			s->Remove(e);
	}
	Release(e);
}

void Registry::ClearComponents()
{
	for (auto& s : storages) {
		if (s)
			s->Clear();
	}
}

void Registry::Clear()
{
	ClearComponents();
	// Releasing raises the versions, so identifiers from before the clear stay invalid until the
	// versions wrap; Reset forgets the versions as well.
	for (std::size_t i = slots.size(); i-- > 0;) {
		if (IsLiveSlot(static_cast<uint32_t>(i)))
			Release(slots[i]);
	}
}

void Registry::Reset()
{
	ClearComponents();
	slots.clear();
	freeList = entity::Null;
}

bool Registry::CheckEntityState(const std::vector<Entity>& slots, Entity head)
{
	if (slots.size() > entity::MaxSlots)
		return false;
	std::size_t released = 0;
	for (uint32_t i = 0; i < slots.size(); ++i) {
		const bool live = entity::Index(slots[i]) == i;
		if (live && entity::Version(slots[i]) == entity::TombstoneVersion)
			return false;
		released += live ? 0 : 1;
	}
	// Every link leads to a released slot, no slot is visited twice (no cycle)
	// and every released slot is on the list.
	std::vector<bool> visited(slots.size(), false);
	std::size_t listed = 0;
	for (uint32_t i = entity::Index(head); i != entity::NullIndex; i = entity::Index(slots[i])) {
		// The range test comes first because the loop step reads slots[i] next.
		if (i >= slots.size() || entity::Index(slots[i]) == i || visited[i])
			return false;
		visited[i] = true;
		++listed;
	}
	return listed == released;
}

void Registry::SetEntityState(std::vector<Entity> newSlots, Entity head)
{
	TARNEL_ASSERT(CheckEntityState(newSlots, head));
	// The old components are keyed by identifiers of the slots being replaced.
	ClearComponents();
	slots = std::move(newSlots);
	freeList = head;
}
} // namespace ecs
