// What the loaded map and its craters ask of the map's drawing, which sits above
// the simulation: whether water is drawn, and removing the grass a crater digs
// up. The renderer installs these while the program starts
// (MapRenderingHooks.cpp); until then, and in programs without it, water is
// drawn and there is no grass. Main thread only.
#pragma once

#include "System/float3.h"

struct SMapRenderingHooks {
	/// Water is not drawn; terrain below 0 shows the void.
	bool (*voidWater)() = [] { return false; };
	/// The grass of the square at pos goes.
	void (*removeGrass)(const float3& pos) = [](const float3&) {};
};

namespace map_rendering_detail {
inline constinit SMapRenderingHooks hooks;
} // namespace map_rendering_detail

/// A test that installs its double puts back what it found.
inline void InstallMapRenderingHooks(const SMapRenderingHooks& hooks)
{
	map_rendering_detail::hooks = hooks;
}
inline const SMapRenderingHooks& MapRenderingHooks()
{
	return map_rendering_detail::hooks;
}
