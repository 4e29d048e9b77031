// Evaluation of rational B-spline (NURBS) curves from control points with
// weights (x, y, z point, w weight) and a knot vector in [0, 1]; the dolly
// camera and the unsynced Lua interface sample them. Free functions without
// state; any thread. Script input reaches SolveNURBS and SolveNURBSCurve, so
// both validate the curve before touching it.
#pragma once

#include "System/float3.h"
#include "System/float4.h"

#include <vector>

namespace NURBS {
/// Degree below the point count, |U| = |P| + p + 1, knots non-decreasing in
/// [0, 1] with interior multiplicity at most p, and u in [0, 1] (NaN fails).
bool isValidNURBS(int p, const std::vector<float4>& P, const std::vector<float>& U, float u);
/// The first k from p to n with u < U[k], minus one; n when there is none or n < p.
/// Reads U[p .. n]: the caller keeps n below |U|.
int findSpan(int n, int p, const std::vector<float>& U, float u);
/// The p + 1 non-zero basis functions at u; needs p <= span < |U| - p.
std::vector<float> Basis_ITS0(int span, int p, const std::vector<float>& U, float u);
/// The rational point for the basis values N (which are weighted in place);
/// needs p <= span < |P|.
float3 GetPoint0(std::vector<float>& N, int span, const std::vector<float4>& P, int p);
/// The curve point at u; (0, 0, 0) for an invalid curve.
float3 SolveNURBS(int p, const std::vector<float4>& P, const std::vector<float>& U, float u);
/// The smallest parameter of the curve: 0 for a clamped start. Needs p < |U|.
float minU(int p, const std::vector<float4>& P, const std::vector<float>& U);
/// The largest parameter of the curve: 1 for a clamped end. Needs p < |U|.
float maxU(int p, const std::vector<float4>& P, const std::vector<float>& U);
/// steps + 1 points evenly spaced in parameter; empty for an invalid curve or a
/// negative or non-finite step count.
std::vector<float3> SolveNURBSCurve(int p, const std::vector<float4>& P, const std::vector<float>& U, float steps);
} // namespace NURBS
