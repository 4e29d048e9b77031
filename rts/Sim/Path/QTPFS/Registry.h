// The quad-tree path finder's own entity registries, with the system entity
// that carries its systems' singleton components and the list of their
// per-frame callbacks. Created at program start. Synced paths and searches are
// entities of `registry`, apart from the simulation's; the paths of unsynced
// callers live in `unsyncedRegistry`, so that creating or deleting them never
// moves a synced id or reorders a synced storage. Changed on the simulation
// thread only, outside parallel sections. `registry` is synced.
#pragma once

#include "Sim/Ecs/EntityRegistry.h"
#include "Sim/Ecs/Registry.h"

#include <cstdint>

namespace QTPFS {
/// No entity. Entity fields of the records hold this one value; any value whose low 20
/// bits are all set counts as none.
constexpr ecs::Entity NullEntity = ecs::entity::Null;
constexpr bool IsNullEntity(ecs::Entity e)
{
	return (e & ecs::entity::IndexMask) == ecs::entity::IndexMask;
}

/// Index bit that tags the ids of unsynced paths; each registry hands out indices below it.
constexpr uint32_t UnsyncedIdTag = 1u << 19;
constexpr uint32_t MaxRegistryIndex = UnsyncedIdTag;
constexpr bool IsUnsyncedId(uint32_t id)
{
	return !IsNullEntity(id) && (id & UnsyncedIdTag) != 0;
}
constexpr uint32_t TagUnsynced(ecs::Entity e)
{
	return e | UnsyncedIdTag;
}
constexpr ecs::Entity UntagId(uint32_t id)
{
	return id & ~UnsyncedIdTag;
}

extern ecs::Registry registry;
extern ecs::Registry unsyncedRegistry;
extern SystemGlobals::SystemGlobal systemGlobals;
/// The systems' per-frame callbacks run from the General list, in list order.
extern SystemUtils::SystemUtils systemUtils;
} // namespace QTPFS
