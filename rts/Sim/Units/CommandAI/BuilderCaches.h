// The sets of builders at work on reclaim and resurrect orders, as far as the
// builders need them: the ids of units resurrecting a feature. Process-wide;
// synced; main thread only.
#pragma once

#include "System/HashSet.h"
#include "System/SyncedHash.h"

class CBuilderCaches {
public:
	static inline emilib::HashSet<int, tarnel::synced_hash<int>> resurrecters;
};
