/*
 * Keeps two equally sized buffers of zero vectors for a grid of map cells and answers flow queries
 * with zero. GetInstance sets the shared global up anew on every call, while FreeInstance empties
 * the buffers but leaves the cell counts.
 */
#include "Sim/Path/HAPFS/PathFlowMap.h"

#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/Objects/SolidObject.h"
#include "System/float3.h"

#include <algorithm>

PathFlowMap gPathFlowMap;

namespace {
// GetFlowVec returns a reference to this, so it must outlive the call.
const float3 NoFlow(0.0f, 0.0f, 0.0f);
constexpr unsigned DefaultScale = 32;
} // namespace

PathFlowMap* PathFlowMap::GetInstance()
{
	gPathFlowMap.Init(DefaultScale, DefaultScale);
	return &gPathFlowMap;
}

void PathFlowMap::FreeInstance(PathFlowMap* map)
{
	map->buffers[0].clear();
	map->buffers[1].clear();
}

void PathFlowMap::Init(unsigned xScaleArg, unsigned zScaleArg)
{
	const unsigned mapx = static_cast<unsigned>(std::max(mapDims.mapx, 1));
	const unsigned mapy = static_cast<unsigned>(std::max(mapDims.mapy, 1));
	// Clamped to between 1 and the map size, so that the divisions below never divide by zero and
	// give at least one cell.
	xScale = std::min(std::max(xScaleArg, 1u), mapx);
	zScale = std::min(std::max(zScaleArg, 1u), mapy);
	xCells = mapx / xScale;
	zCells = mapy / zScale;
	xCellElmos = xScale * SQUARE_SIZE;
	zCellElmos = zScale * SQUARE_SIZE;
	frontBufferIdx = 0;
	backBufferIdx = 1;
	buffers[0].assign(static_cast<std::size_t>(xCells) * zCells, NoFlow);
	buffers[1].assign(static_cast<std::size_t>(xCells) * zCells, NoFlow);
}

unsigned PathFlowMap::GetCellIdx(const CSolidObject* object) const
{
	const unsigned cx = static_cast<unsigned>(std::max(object->pos.x, 0.0f) / static_cast<float>(xCellElmos));
	const unsigned cz = static_cast<unsigned>(std::max(object->pos.z, 0.0f) / static_cast<float>(zCellElmos));
	// Cells run row by row: with 8 cells of 256 elmos per row, position (600, 300) is in column 2
	// of row 1, index 10.
	return cx + cz * xCells;
}

const float3& PathFlowMap::GetFlowVec(unsigned, unsigned) const
{
	return NoFlow;
}

float PathFlowMap::GetFlowCost(unsigned, unsigned, const MoveDef&, unsigned) const
{
	return 0.0f;
}
