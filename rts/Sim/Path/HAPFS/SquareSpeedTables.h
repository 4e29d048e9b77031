// Per move class, the speed factor of every square of the map as the square
// finder's steps read it, kept from one search to the next: a step then reads one
// number where it would compute it from the height, slope and type maps. A class
// with directional pathing keeps one number per square and step direction. The
// squares lie in the square finder's node order (the four parity classes one after
// the other, each a grid of every second square), so that a search, which only
// meets squares of its start's parities, reads a quarter of a table and finds a
// node's neighbours side by side.
//
// The path manager owns the tables and hands them to its square finders. Tables
// are made and brought up to date only on the main thread while no search runs
// (the manager's update, before the block updates and the request searches); the
// path threads then only read them. A terrain change marks the squares it touched,
// and until the next refresh recomputes them no table is handed out, so a search
// in between computes its speeds as it always did. Like the block costs, the
// tables learn of changes only through the path manager's terrain change: the
// map's terrain revision also moves when heights are stored unchanged (a
// structure placed on level ground), which must not cost a rebuild of every table. Only the move handler's own
// definitions get tables: they do not change while a game runs. Synced: the
// values are the move math's, computed by the same code, bit for bit.
//
// Each table also keeps the areas of its class: squares of one parity class that a
// chain of steps over squares of non-zero speed joins share an area. A search can
// never open a square outside the areas around its start, whatever stands on the
// map, so a goal in another area is out of its reach. Areas only ever join: a
// change that opens squares joins the areas around them, one that closes squares
// leaves them as they were. An area may so hold squares that no longer connect,
// which only ever makes a goal look reachable that is not.
#pragma once

#include "Sim/Path/HAPFS/PathConstants.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct MoveDef;

namespace HAPFS {
class CSquareSpeedTables {
public:
	/// Numbers a directional table holds per square: one per step direction, PATHDIR order.
	static constexpr unsigned Directions = PATH_DIRECTIONS;

	/// Forgets every table and every pending change.
	void Clear();
	/// Squares x1..x2, z1..z2 (either end inclusive) changed height, slope or type.
	void MapChanged(int x1, int z1, int x2, int z2);
	/// Recomputes the squares changed since the last refresh in every table. Main thread,
	/// no search running.
	void Refresh();
	/// Makes md's table where it has none (after Refresh). Main thread, no search running.
	void Prepare(const MoveDef& md);

	/// md's table, by Index (times Directions plus the direction for a directional class);
	/// null where md has none or a change waits for the refresh.
	const float* Find(const MoveDef& md) const;
	/// Where square (x, z) of a map mapX squares wide and mapZ long lies in a table: the
	/// square finder's node index.
	static std::size_t Index(unsigned x, unsigned z, int mapX, int mapZ)
	{
		const std::size_t rowNodes = static_cast<std::size_t>(mapX / 2);
		const std::size_t classNodes = rowNodes * static_cast<std::size_t>(mapZ / 2);
		return ((x & 1u) + (z & 1u) * 2u) * classNodes + (x >> 1) + (z >> 1) * rowNodes;
	}
	/// Bytes the tables hold.
	std::size_t MemoryUse() const;

	/// A class's areas, by node index as the table: `Of` answers the area of a node, 0 for
	/// a node no step has ever entered.
	struct SAreas {
		const std::uint32_t* nodeAreas = nullptr;
		/// By area, the area it has joined (itself while it joined none).
		const std::uint32_t* roots = nullptr;
		std::uint32_t Of(std::size_t node) const { return roots[nodeAreas[node]]; }
	};
	/// md's areas, where Find answers its table; else null.
	const SAreas* FindAreas(const MoveDef& md) const;

private:
	struct STable {
		const MoveDef* md = nullptr;
		bool directional = false;
		std::vector<float> speeds;
		std::vector<std::uint32_t> nodeAreas;
		std::vector<std::uint32_t> roots;
		SAreas areas;
	};
	struct SArea {
		int x1, z1, x2, z2;
	};
	/// Whether md is the move handler's definition of its path type.
	static bool IsHandlerDef(const MoveDef& md);
	/// Computes squares x1..x2, z1..z2 of t.
	void Fill(STable& t, const SArea& area) const;
	/// Whether a step may enter the square of node n of t in some direction.
	static bool Enterable(const STable& t, std::size_t n);
	/// Finds t's areas afresh.
	void MakeAreas(STable& t) const;
	/// Joins the areas of the squares x1..x2, z1..z2 of t, which were just computed, with
	/// those of their neighbours.
	void JoinAreas(STable& t, const SArea& area) const;

	/// By path type.
	std::vector<STable> tables;
	std::vector<SArea> pending;
	/// The map the tables were made for.
	int mapX = 0;
	int mapZ = 0;
};
} // namespace HAPFS
