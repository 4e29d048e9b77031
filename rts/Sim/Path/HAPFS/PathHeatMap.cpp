/*
 * Lays heat along a unit's path, strongest at the first entry of pathSquares, and keeps for each
 * cell the highest value with its owner's id. Stored values include heatTick as it was when they
 * were laid, so they are measured against that counter and not against zero.
 */
#include "Sim/Path/HAPFS/PathHeatMap.h"

#include "Map/ReadMap.h"

#include <algorithm>

namespace HAPFS {
PathHeatMap gPathHeatMap;

void PathHeatMap::Init(unsigned xScaleArg, unsigned zScaleArg)
{
	const unsigned hmapx = static_cast<unsigned>(std::max(mapDims.hmapx, 1));
	const unsigned hmapy = static_cast<unsigned>(std::max(mapDims.hmapy, 1));
	heatTick = 0;
	hottest = 0;
	xScale = std::max(std::min(xScaleArg, hmapx), 1u);
	zScale = std::max(std::min(zScaleArg, hmapy), 1u);
	xCells = hmapx / xScale;
	zCells = hmapy / zScale;
	heatCells.clear();
	heatCells.resize(static_cast<std::size_t>(xCells) * zCells);
}

void PathHeatMap::FreeInstance(PathHeatMap* map)
{
	map->heatCells.clear();
	map->pathSquares.clear();
}

void PathHeatMap::LayHeat(const CSolidObject* owner)
{
	const std::size_t n = pathSquares.size();
	// An empty path would divide by zero below.
	if (n == 0)
		return;
	// Heat falls evenly along the path: 4 squares and heatProduced 20 give a scale of 5 and heats
	// of 20, 15, 10 and 5.
	const float scale = static_cast<float>(owner->moveDef->heatProduced) * (1.0f / static_cast<float>(n));
	const unsigned ownerId = static_cast<unsigned>(owner->id);
	for (std::size_t i = 0; i < n; ++i) {
		// A definition may produce negative heat; converting a negative value to unsigned has
		// no defined result, so such heat counts as none.
		const float heat = std::max(static_cast<float>(n - i) * scale, 0.0f);
		const unsigned v = static_cast<unsigned>(heat) + heatTick;
		const int2 sq = pathSquares[i];
		const unsigned idx = GetHeatMapIndex(static_cast<unsigned>(sq.x), static_cast<unsigned>(sq.y));
		if (idx >= heatCells.size())
			continue;
		HeatCell& cell = heatCells[idx];
		// On a tie the earlier owner keeps the cell.
		if (cell.value < v) {
			cell.value = v;
			cell.ownerId = ownerId;
			hottest = std::max(hottest, v);
		}
	}
}

void PathHeatMap::UpdateHeatValue(unsigned xSquare, unsigned zSquare, unsigned value, unsigned ownerId)
{
	const unsigned idx = GetHeatMapIndex(xSquare, zSquare);
	if (idx >= heatCells.size())
		return;
	HeatCell& cell = heatCells[idx];
	// At tick 100, a value of 30 replaces a stored 120 with 130 but leaves a stored 130 and its
	// owner alone.
	if (cell.value < heatTick + value) {
		cell.value = heatTick + value;
		cell.ownerId = ownerId;
		hottest = std::max(hottest, cell.value);
	}
}

} // namespace HAPFS
