// The grass drawer as the rest of the engine calls it; `grassDrawer` is null
// while no grass is drawn (always, so far). Unsynced; main thread only.
#pragma once

#include "System/float3.h"

class CGrassDrawer {
public:
	virtual ~CGrassDrawer() = default;
	/// Removes the grass of the square at pos and marks its block for rebuilding.
	virtual void RemoveGrass(const float3& pos) = 0;
};

inline CGrassDrawer* grassDrawer = nullptr;
