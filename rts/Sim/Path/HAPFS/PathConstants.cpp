/*
 * Fills two tables indexed directly by a step's direction bits, so POSX | POSZ, index 5, reads its
 * diagonal entry without a search.
 */
#include "Sim/Path/HAPFS/PathConstants.h"

namespace HAPFS {
namespace {
	// One over the square root of two: two such components give a vector of length 1.
	constexpr float Diag = 0.70710677f;
	constexpr float DiagCost = 1.4142135f;
} // namespace

const std::array<float3, 16> PF_DIRECTION_VECTORS_3D = [] {
	std::array<float3, 16> t = {};
	t[PATHOPT_POSX] = float3(1.0f, 0.0f, 0.0f);
	t[PATHOPT_NEGX] = float3(-1.0f, 0.0f, 0.0f);
	t[PATHOPT_POSZ] = float3(0.0f, 0.0f, 1.0f);
	t[PATHOPT_NEGZ] = float3(0.0f, 0.0f, -1.0f);
	t[PATHOPT_POSX | PATHOPT_POSZ] = float3(Diag, 0.0f, Diag);
	t[PATHOPT_NEGX | PATHOPT_POSZ] = float3(-Diag, 0.0f, Diag);
	t[PATHOPT_POSX | PATHOPT_NEGZ] = float3(Diag, 0.0f, -Diag);
	t[PATHOPT_NEGX | PATHOPT_NEGZ] = float3(-Diag, 0.0f, -Diag);
	return t;
}();

// Zero-filled first, so contradictory patterns such as POSX | NEGX, index 3, keep cost 0.
const std::array<float, 16> PF_DIRECTION_COSTS = [] {
	std::array<float, 16> t = {};
	t[PATHOPT_POSX] = t[PATHOPT_NEGX] = t[PATHOPT_POSZ] = t[PATHOPT_NEGZ] = 1.0f;
	t[PATHOPT_POSX | PATHOPT_POSZ] = t[PATHOPT_NEGX | PATHOPT_POSZ] = DiagCost;
	t[PATHOPT_POSX | PATHOPT_NEGZ] = t[PATHOPT_NEGX | PATHOPT_NEGZ] = DiagCost;
	return t;
}();
} // namespace HAPFS
