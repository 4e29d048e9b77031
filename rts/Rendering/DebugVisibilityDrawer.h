// The visibility overlay: which 128-unit cells of the map's visibility grid the
// culling camera sees, as translucent green boxes standing on the terrain in
// the world and as a green and red grid on the minimap. The grid is refreshed
// by the world pass and only read by the minimap. The geometry is built on the
// CPU into plain lists first. Main thread only. Unsynced.
#pragma once

#include "Map/ReadMap.h"
#include "System/GL/VertexArrayTypes.h"
#include "Rendering/Map/ViewGround.h"

#include <cstdint>
#include <functional>
#include <vector>

class CDebugVisibilityDrawer : public ViewGround::IQuadDrawer {
public:
	/// Sizes the grid from the map (16 squares a cell, partial cells dropped) and clears it.
	void ResetState() override;
	/// Marks cell (x, z) seen; cells outside the grid are ignored.
	void DrawQuad(int x, int z) override;

	bool IsSeen(int x, int z) const { return seenQuads[std::size_t(x) + std::size_t(z) * std::size_t(numQuadsX)]; }

	int numQuadsX = 0;
	int numQuadsZ = 0;
	std::vector<bool> seenQuads;
};

namespace DebugVisibilityDrawer {
/// Positions and 32-bit indices, relative to the first vertex, of one batch.
template <typename V> struct SGeometry {
	std::vector<V> verts;
	std::vector<std::uint32_t> indices;
};

/// A box 1 to 51 units above the ground at each seen cell's centre; `groundHeight` is asked
/// once per seen cell.
SGeometry<VA_TYPE_0> WorldBoxes(const CDebugVisibilityDrawer& grid,
                                const std::function<float(float x, float z)>& groundHeight);
/// Every cell as a quad 1 over the highest terrain of its patch (`patchMaxHeight`, asked with
/// the patch's indices; NaN for a patch without bounds puts it at 0), green when
/// seen, red when not.
SGeometry<VA_TYPE_C> MinimapCells(const CDebugVisibilityDrawer& grid,
                                  const std::function<float(int px, int pz)>& patchMaxHeight);

/// Translucent green, blended, without depth writes, in one indexed draw (none when empty).
void DrawBoxes(SGeometry<VA_TYPE_0>& boxes);
/// The cells' own colours, blended, without depth writes, in one indexed draw.
void DrawCells(SGeometry<VA_TYPE_C>& cells);
/// Refreshes the grid from the culling camera and draws the boxes; nothing while off.
void DrawWorld();
/// The grid of the last world pass over the minimap's world transform; nothing while off.
void DrawMinimap();

extern bool enable;
extern CDebugVisibilityDrawer drawer;
} // namespace DebugVisibilityDrawer
