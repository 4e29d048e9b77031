/*
 * Lets the terrain's visibility walk mark cells in a grid of flags, builds boxes or flat cells
 * from that grid, and submits them through the typed render buffers. DrawWorld clears and refills
 * the grid, and DrawMinimap shows whatever the last such pass left there. The two geometry
 * builders get terrain heights through callbacks and make no GL calls. Both drawing paths end in
 * DrawIndexed, which modifies the index list it is handed.
 */
#include "Rendering/DebugVisibilityDrawer.h"

#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Map/ViewHeights.h"
#include "Rendering/Shaders/Shader.h"
#include "Records/GlobalConstants.h"
#include "System/Color.h"

#include <cmath>

namespace DebugVisibilityDrawer {
bool enable = false;
CDebugVisibilityDrawer drawer;
} // namespace DebugVisibilityDrawer

namespace {
// ResetState sizes the grid with the inverse of this number, 0.0078125, so the two must change
// together.
constexpr float CellSize = 128.0f;

/// Corners 1, 3, 2, 0, 5, 7, 6, 4 of the box's corner numbering, and the twelve triangles
/// that close it: bottom, top, the x0 side, the x1 side, the z1 side and the z0 side.
constexpr std::uint32_t BoxIndices[36] = {3, 0, 1, 3, 1, 2, 7, 4, 5, 7, 5, 6, 3, 7, 4, 3, 4, 0,
                                          2, 6, 5, 2, 5, 1, 0, 4, 5, 0, 5, 1, 3, 7, 6, 3, 6, 2};

// The bytes match the world boxes' float colour: 191 of 255 is about 0.75 and 114 of 255 about
// 0.45.
SColor CellColour(bool seen)
{
	SColor c;
	c.r = seen ? 0 : 191;
	c.g = seen ? 191 : 0;
	c.b = 0;
	c.a = 114;
	return c;
}

template <typename V> void DrawIndexed(DebugVisibilityDrawer::SGeometry<V>& g, const float* colour)
{
	if (g.indices.empty())
		return;
	auto& rb = RenderBuffer::GetTypedBuffer<V>();
	// Read before the vertices are added, because the buffer may already hold other batches: with
	// 100 elements in it, index 3 becomes 103. The shift is done in place, so a geometry can be
	// submitted only once.
	const std::uint32_t base = static_cast<std::uint32_t>(rb.SumElems());
	for (std::uint32_t& i : g.indices)
		i += base;
	rb.AddVertices(g.verts.data(), g.verts.size());
	rb.AddIndices(g.indices.data(), g.indices.size());
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	// Without depth writes a translucent face does not hide what is drawn behind it later. The
	// mask is turned on again after the draw.
	glDepthMask(GL_FALSE);
	Shader::IProgramObject* shader = RenderBufferShader<V>::GetShader();
	shader->Enable();
	if (colour != nullptr)
		shader->SetUniform("ucolor", colour[0], colour[1], colour[2], colour[3]);
	rb.DrawElements(GL_TRIANGLES);
	// A uniform keeps its value in the program, so white is put back to keep the tint from
	// reaching the shader's next user.
	if (colour != nullptr)
		shader->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
	shader->Disable();
	glDepthMask(GL_TRUE);
	glDisable(GL_BLEND);
}
} // namespace

void CDebugVisibilityDrawer::ResetState()
{
	// The conversion cuts off the fraction: a map 1000 units wide gives 7.8, hence 7 columns.
	numQuadsX = int(float(mapDims.mapx * SQUARE_SIZE) * 0.0078125f);
	numQuadsZ = int(float(mapDims.mapy * SQUARE_SIZE) * 0.0078125f);
	// Clamped at zero, since a negative count would turn into a huge unsigned size.
	seenQuads.assign(std::size_t(std::max(numQuadsX, 0)) * std::size_t(std::max(numQuadsZ, 0)), false);
}

void CDebugVisibilityDrawer::DrawQuad(int x, int z)
{
	// The walk reports only cells of the map, but a map changed since the reset must not
	// write past the grid.
	if (x < 0 || z < 0 || x >= numQuadsX || z >= numQuadsZ)
		return;
	// Row by row, as IsSeen reads it: in a grid 8 cells wide, cell (3, 2) is entry 19.
	seenQuads[std::size_t(x) + std::size_t(z) * std::size_t(numQuadsX)] = true;
}

namespace DebugVisibilityDrawer {
SGeometry<VA_TYPE_0> WorldBoxes(const CDebugVisibilityDrawer& grid,
                                const std::function<float(float x, float z)>& groundHeight)
{
	SGeometry<VA_TYPE_0> g;
	for (int z = 0; z < grid.numQuadsZ; ++z) {
		for (int x = 0; x < grid.numQuadsX; ++x) {
			if (!grid.IsSeen(x, z))
				continue;
			const float x0 = CellSize * float(x), x1 = CellSize * float(x + 1);
			const float z0 = CellSize * float(z), z1 = CellSize * float(z + 1);
			// One height, taken at the cell's centre, serves all corners, so the box stays level
			// on a slope. Cell (2, 1) spans x 256 to 384 and z 128 to 256 and is sampled at (320,
			// 192).
			const float y0 = groundHeight((x0 + x1) * 0.5f, (z0 + z1) * 0.5f) + 1.0f;
			const float y1 = y0 + 50.0f;
			const std::uint32_t first = static_cast<std::uint32_t>(g.verts.size());
			// The order is bound to BoxIndices: four bottom corners, then the four top corners in
			// the same sequence, so corner i + 4 lies above corner i.
			g.verts.insert(g.verts.end(), {{{x0, y0, z1}},
			                               {{x1, y0, z1}},
			                               {{x1, y0, z0}},
			                               {{x0, y0, z0}},
			                               {{x0, y1, z1}},
			                               {{x1, y1, z1}},
			                               {{x1, y1, z0}},
			                               {{x0, y1, z0}}});
			for (const std::uint32_t i : BoxIndices)
				g.indices.push_back(first + i);
		}
	}
	return g;
}

SGeometry<VA_TYPE_C> MinimapCells(const CDebugVisibilityDrawer& grid,
                                  const std::function<float(int px, int pz)>& patchMaxHeight)
{
	SGeometry<VA_TYPE_C> g;
	for (int z = 0; z < grid.numQuadsZ; ++z) {
		for (int x = 0; x < grid.numQuadsX; ++x) {
			const float x0 = CellSize * float(x), x1 = CellSize * float(x + 1);
			const float z0 = CellSize * float(z), z1 = CellSize * float(z + 1);
			// A patch is 1024 units wide, or 8 cells. Column 9 has its centre at 1216, which falls
			// in patch 1.
			const float top = patchMaxHeight(int((x0 + x1) * 0.5f / 1024.0f), int((z0 + z1) * 0.5f / 1024.0f));
			const float y0 = std::isnan(top) ? 0.0f : top + 1.0f;
			const SColor c = CellColour(grid.IsSeen(x, z));
			const std::uint32_t first = static_cast<std::uint32_t>(g.verts.size());
			g.verts.insert(g.verts.end(), {{{x0, y0, z1}, c}, {{x1, y0, z1}, c}, {{x1, y0, z0}, c}, {{x0, y0, z0}, c}});
			for (const std::uint32_t i : {3u, 0u, 1u, 3u, 1u, 2u})
				g.indices.push_back(first + i);
		}
	}
	return g;
}

void DrawWorld()
{
	if (!enable || readMap == nullptr)
		return;
	// The walk only ever sets marks, so old ones must be cleared first. Without a culling view the
	// grid stays unseen: no boxes appear, and the minimap shows every cell red.
	drawer.ResetState();
	if (const std::optional<STerrainView> view = ViewGround::CullingView())
		ViewGround::GridVisibility(*view, &drawer, 1e9f, 16, 0);
	SGeometry<VA_TYPE_0> g = WorldBoxes(drawer, [](float x, float z) { return ViewGround::GetHeightReal(x, z); });
	DrawBoxes(g);
}

void DrawBoxes(SGeometry<VA_TYPE_0>& boxes)
{
	const float green[4] = {0.0f, 0.75f, 0.0f, 0.45f};
	DrawIndexed(boxes, green);
}

void DrawCells(SGeometry<VA_TYPE_C>& cells)
{
	DrawIndexed(cells, nullptr);
}

// Before the first world pass the grid has no cells, so the geometry is empty and DrawIndexed
// returns early.
void DrawMinimap()
{
	const CViewHeights* heights = CViewHeights::Get();
	if (!enable || readMap == nullptr || heights == nullptr)
		return;
	const int patchesX = heights->GetPatchCountX();
	const int patchesZ = heights->GetPatchCountZ();
	SGeometry<VA_TYPE_C> g = MinimapCells(drawer, [heights, patchesX, patchesZ](int px, int pz) {
		// Guards the lookup into the patch table; a cell beyond it is drawn at height 0.
		if (px < 0 || pz < 0 || px >= patchesX || pz >= patchesZ)
			return std::nanf("");
		const float3& info = heights->GetHeightInfo(px, pz);
		// A patch whose bounds were never computed holds min > max.
		return info.y < info.x ? std::nanf("") : info.y;
	});
	DrawCells(g);
}
} // namespace DebugVisibilityDrawer
