// The grass drawer as the rest of the engine calls it; `grassDrawer` is null
// while no grass is drawn (always, so far). Unsynced; main thread only.
#pragma once

#include "System/float3.h"

#include <cstdint>

class CGrassDrawer {
public:
	virtual ~CGrassDrawer() = default;
	/// Removes the grass of the square at pos and marks its block for rebuilding.
	virtual void RemoveGrass(const float3& pos) = 0;
	/// Plants grass of the type (1 and up; 0 removes it) on the square at pos.
	virtual void AddGrass(const float3& pos, uint8_t grassType) = 0;
	/// The grass type on the square at pos; 0 where there is none.
	virtual uint8_t GetGrass(const float3& pos) = 0;
};

inline CGrassDrawer* grassDrawer = nullptr;
