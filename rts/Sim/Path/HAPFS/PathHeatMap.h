// The path heat map: units whose move definition lays heat mark the squares of
// their current path, and square searches of other heat-using units pay extra
// for hot squares, so a group sent to one place spreads over several lanes.
// Heat fades one tick per simulation frame. One global, `gPathHeatMap`, set up
// by the path manager. Written on the simulation thread outside parallel
// sections; searches only read it. Synced.
#pragma once

#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Objects/SolidObject.h"
#include "System/type2.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace creg {
class ISerializer;
}

namespace HAPFS {
class PathHeatMap {
public:
	struct HeatCell {
		/// The tick until which the cell is hot.
		unsigned value = 0;
		unsigned ownerId = 0;
	};

	/// Sets the map up for the loaded map; heat never survives into a new game.
	void Init(unsigned xScale, unsigned zScale);
	static void FreeInstance(PathHeatMap* map);

	unsigned GetHeatMapIndex(unsigned xSquare, unsigned zSquare) const
	{
		return (xSquare >> xScale) + (zSquare >> zScale) * xCells;
	}

	/// Lays heat along the owner's square-level path, which `manager`'s
	/// GetDetailedPathSquares(pathID, squares) gives.
	template <typename Manager> void AddHeat(const CSolidObject* owner, const Manager* manager, unsigned pathID)
	{
		if (pathID == 0 || owner == nullptr || owner->moveDef == nullptr || !owner->moveDef->heatMapping)
			return;
		manager->GetDetailedPathSquares(pathID, pathSquares);
		LayHeat(owner);
	}
	/// Raises one cell to heatTick + value with that owner, when that is hotter.
	void UpdateHeatValue(unsigned xSquare, unsigned zSquare, unsigned value, unsigned ownerId);
	/// The extra step cost factor of a square for a unit: its heat times the definition's heatMod;
	/// nothing for the unit's own heat or a definition without heat mapping.
	/// Inline: square searches ask it for every square they open.
	float GetHeatCost(unsigned xSquare, unsigned zSquare, const MoveDef& md, unsigned ownerId) const
	{
		if (NoHeatFor(md))
			return 0.0f;
		const unsigned idx = GetHeatMapIndex(xSquare, zSquare);
		if (idx >= heatCells.size())
			return 0.0f;
		const HeatCell& cell = heatCells[idx];
		if (cell.ownerId == ownerId)
			return 0.0f;
		const unsigned heat = (cell.value > heatTick) ? (cell.value - heatTick) : 0u;
		return static_cast<float>(heat) * md.heatMod;
	}

	/// Whether GetHeatCost answers 0 for md on every square until heat is laid or the tick
	/// moves, so that a search may leave it unasked.
	bool NoHeatFor(const MoveDef& md) const
	{
		// Before any heat is laid, or once all of it has faded, no cell needs reading. A cell
		// would answer 0 times heatMod, which adds to a step's factor as 0 does while finite.
		return !md.heatMapping || (hottest <= heatTick && std::isfinite(md.heatMod));
	}

	/// Once per simulation frame, before the frame's searches.
	/// The cells, the tick and the hottest value, in a saved game.
	void Serialize(creg::ISerializer* s);

	void UpdateHeatTick() { ++heatTick; }
	unsigned GetHeatTick() const { return heatTick; }
	const HeatCell& GetCell(unsigned idx) const { return heatCells[idx]; }
	unsigned GetNumCells() const { return static_cast<unsigned>(heatCells.size()); }

private:
	/// Heat over `pathSquares`: the first square gets the definition's heatProduced ticks, the
	/// last heatProduced / n.
	void LayHeat(const CSolidObject* owner);

	std::vector<HeatCell> heatCells;
	std::vector<int2> pathSquares;
	unsigned xScale = 1;
	unsigned xCells = 0;
	unsigned zScale = 1;
	unsigned zCells = 0;
	unsigned heatTick = 0;
	/// The highest cell value written since Init.
	unsigned hottest = 0;
};

extern PathHeatMap gPathHeatMap;
} // namespace HAPFS
