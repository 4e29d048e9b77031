/*
 * Defines the finder's globals; registry precedes systemGlobals, whose constructor takes it.
 */
#include "Sim/Path/QTPFS/Registry.h"

namespace QTPFS {
ecs::Registry registry;
ecs::Registry unsyncedRegistry;
SystemGlobals::SystemGlobal systemGlobals(registry);
SystemUtils::SystemUtils systemUtils;
} // namespace QTPFS
