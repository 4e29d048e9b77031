// The grass drawer as the rest of the engine calls it; `grassDrawer` is null
// while no grass is drawn (always, so far). The grass itself is the synced grass
// map's (Map/GrassMap.h): the drawer only draws it, and redraws what changes.
// Unsynced; main thread only.
#pragma once

#include "System/float3.h"

class CGrassDrawer {
public:
	virtual ~CGrassDrawer() = default;
	/// The grass-map cell at pos changed: the block holding it is drawn anew.
	virtual void ResetPos(const float3& pos) = 0;
};

inline CGrassDrawer* grassDrawer = nullptr;
