// The quad-tree path finder's own entity registry, with the system entity that
// carries its systems' singleton components and the list of their per-frame
// callbacks. Created at program start; paths and searches are entities of this
// registry, apart from the simulation's. Changed on the simulation thread only,
// outside parallel sections. Synced.
#pragma once

#include "Sim/Ecs/EntityRegistry.h"
#include "Sim/Ecs/Registry.h"

namespace QTPFS {
/// No entity. Entity fields of the records hold this one value; any value whose low 20
/// bits are all set counts as none.
constexpr ecs::Entity NullEntity = ecs::entity::Null;
constexpr bool IsNullEntity(ecs::Entity e)
{
	return (e & ecs::entity::IndexMask) == ecs::entity::IndexMask;
}

extern ecs::Registry registry;
extern SystemGlobals::SystemGlobal systemGlobals;
/// The systems' per-frame callbacks run from the General list, in list order.
extern SystemUtils::SystemUtils systemUtils;
} // namespace QTPFS
