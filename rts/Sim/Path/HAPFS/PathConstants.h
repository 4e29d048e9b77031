// Constants and direction tables of the hierarchical path finder: the node-mask
// bits, the eight search directions (numbered counter-clockwise from +x) with
// their block steps, square steps, unit vectors and cost factors, and the
// limits of a search. Read-only data, any thread. Synced.
#pragma once

#include "Records/GlobalConstants.h"
#include "System/float3.h"
#include "System/type2.h"

#include <array>
#include <cstdint>

namespace HAPFS {
/// Node-mask bits. The low four are the direction bits of the step that reached the node.
enum PathOptions : std::uint8_t {
	PATHOPT_POSX = 1,
	PATHOPT_NEGX = 2,
	PATHOPT_POSZ = 4,
	PATHOPT_NEGZ = 8,
	PATHOPT_OPEN = 16,
	PATHOPT_CLOSED = 32,
	PATHOPT_BLOCKED = 64,
	/// Set by the pathing state on blocks awaiting a vertex-cost update; survives every reset.
	PATHOPT_OBSOLETE = 128,
	PATHOPT_CARDINALS = PATHOPT_POSX | PATHOPT_NEGX | PATHOPT_POSZ | PATHOPT_NEGZ,
};

enum PathDirections : unsigned {
	PATHDIR_POSX = 0,
	PATHDIR_POSX_POSZ = 1,
	PATHDIR_POSZ = 2,
	PATHDIR_NEGX_POSZ = 3,
	PATHDIR_NEGX = 4,
	PATHDIR_NEGX_NEGZ = 5,
	PATHDIR_NEGZ = 6,
	PATHDIR_POSX_NEGZ = 7,
	PATH_DIRECTIONS = 8,
};

/// A search's node buffer holds this many nodes; one expansion pushes at most eight,
/// so a node limit of MAX_SEARCHED_NODES_LIMIT keeps every push inside the buffer.
inline constexpr unsigned MAX_SEARCHED_NODES = 65536;
inline constexpr unsigned MAX_SEARCHED_NODES_LIMIT = MAX_SEARCHED_NODES - 8;

/// The cardinal direction indices in the order the square finder tests them.
inline constexpr std::array<unsigned, 4> PATHDIR_CARDINALS = {PATHDIR_POSX, PATHDIR_NEGX, PATHDIR_POSZ, PATHDIR_NEGZ};

/// Block step of each direction index.
inline constexpr std::array<int2, PATH_DIRECTIONS> PE_DIRECTION_VECTORS = {
    int2(+1, 0), int2(+1, +1), int2(0, +1), int2(-1, +1), int2(-1, 0), int2(-1, -1), int2(0, -1), int2(+1, -1),
};

/// Direction bits of each direction index.
inline constexpr std::array<unsigned, PATH_DIRECTIONS> DIR2OPT = {
    PATHOPT_POSX, PATHOPT_POSX | PATHOPT_POSZ, PATHOPT_POSZ, PATHOPT_NEGX | PATHOPT_POSZ,
    PATHOPT_NEGX, PATHOPT_NEGX | PATHOPT_NEGZ, PATHOPT_NEGZ, PATHOPT_POSX | PATHOPT_NEGZ,
};

/// Direction index of each bit pattern; 0 where no direction has those bits.
inline constexpr std::array<unsigned, 16> OPT2DIR = [] {
	std::array<unsigned, 16> t = {};
	for (unsigned d = 0; d < PATH_DIRECTIONS; ++d)
		t[DIR2OPT[d]] = d;
	return t;
}();

/// Square-finder step of each bit pattern, two squares per step; zero for non-directions.
inline constexpr std::array<int2, 16> PF_DIRECTION_VECTORS_2D = [] {
	std::array<int2, 16> t = {};
	for (unsigned d = 0; d < PATH_DIRECTIONS; ++d)
		t[DIR2OPT[d]] = int2(PE_DIRECTION_VECTORS[d].x * 2, PE_DIRECTION_VECTORS[d].y * 2);
	return t;
}();

/// Unit vector (y = 0) of each bit pattern; zero for non-directions.
extern const std::array<float3, 16> PF_DIRECTION_VECTORS_3D;
/// Cost factor of a step of each bit pattern: 1 cardinal, 1.4142135 diagonal, 0 otherwise.
extern const std::array<float, 16> PF_DIRECTION_COSTS;
} // namespace HAPFS
