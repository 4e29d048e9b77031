#include "System/Nurbs.h"

#include <cstddef>

namespace {
// The span of u as the solvers search it: the first k from p with u < U[k],
// minus one, else the last control point's span. A span below p would read
// before the first control point; -1 marks it as unusable.
int SolverSpan(int p, const std::vector<float4>& P, const std::vector<float>& U, float u)
{
	const int last = static_cast<int>(P.size()) - 1;
	int span = last;
	for (int k = p; k <= last; k++) {
		if (u < U[k]) {
			span = k - 1;
			break;
		}
	}
	return (span < p) ? -1 : span;
}

// The length and degree checks that make every index of minU, maxU and the
// span search valid.
bool HasValidShape(int p, const std::vector<float4>& P, const std::vector<float>& U)
{
	if (static_cast<unsigned>(p) >= P.size())
		return false;
	return U.size() == P.size() + static_cast<std::size_t>(p) + 1;
}
} // namespace

namespace NURBS {
bool isValidNURBS(int p, const std::vector<float4>& P, const std::vector<float>& U, float u)
{
	// Written so that a NaN parameter fails as well.
	if (!HasValidShape(p, P, U) || !(u >= 0.0f && u <= 1.0f))
		return false;

	const std::size_t interiorEnd = U.size() - static_cast<std::size_t>(p) - 1;
	int multiplicity = 1;
	for (std::size_t k = 1; k < U.size(); k++) {
		if (U[k] < U[k - 1] || U[k] < 0.0f || U[k] > 1.0f)
			return false;
		multiplicity = (U[k] == U[k - 1]) ? multiplicity + 1 : 1;
		const bool interior = k > static_cast<std::size_t>(p) + 1 && k < interiorEnd;
		if (interior && multiplicity > p)
			return false;
	}
	return true;
}

int findSpan(int n, int p, const std::vector<float>& U, float u)
{
	for (int k = p; k <= n; k++) {
		if (u < U[k])
			return k - 1;
	}
	return n;
}

std::vector<float> Basis_ITS0(int span, int p, const std::vector<float>& U, float u)
{
	std::vector<float> N(p + 1, 0.0f);
	std::vector<float> left(p + 1, 0.0f);
	std::vector<float> right(p + 1, 0.0f);
	N[0] = 1.0f;
	for (int j = 1; j <= p; j++) {
		left[j] = u - U[span + 1 - j];
		right[j] = U[span + j] - u;
		float saved = 0.0f;
		for (int r = 0; r < j; r++) {
			const float temp = N[r] / (right[r + 1] + left[j - r]);
			N[r] = right[r + 1] * temp + saved;
			saved = left[j - r] * temp;
		}
		N[j] = saved;
	}
	return N;
}

float3 GetPoint0(std::vector<float>& N, int span, const std::vector<float4>& P, int p)
{
	if (p < 0)
		return ZeroVector;
	float3 sum;
	float total = 0.0f;
	for (int j = 0; j <= p; j++) {
		const float4& q = P[span - p + j];
		N[j] = N[j] * q.w;
		sum = sum + q.xyz() * N[j];
		total = total + N[j];
	}
	return (total == 0.0f) ? sum : sum * (1.0f / total);
}

float3 SolveNURBS(int p, const std::vector<float4>& P, const std::vector<float>& U, float u)
{
	if (!isValidNURBS(p, P, U, u))
		return ZeroVector;
	const int span = SolverSpan(p, P, U, u);
	if (span < 0)
		return ZeroVector;
	std::vector<float> N = Basis_ITS0(span, p, U, u);
	return GetPoint0(N, span, P, p);
}

float minU(int p, const std::vector<float4>&, const std::vector<float>& U)
{
	for (int k = 1; k < p; k++) {
		if (U[k] != U[0])
			return U[p];
	}
	return 0.0f;
}

float maxU(int p, const std::vector<float4>&, const std::vector<float>& U)
{
	const std::size_t last = U.size() - 1;
	for (int k = 1; k < p; k++) {
		if (U[last - k] != U[last])
			return U[U.size() - p - 1];
	}
	return 1.0f;
}

std::vector<float3> SolveNURBSCurve(int p, const std::vector<float4>& P, const std::vector<float>& U, float steps)
{
	std::vector<float3> points;
	// Everything below indexes U and reserves memory from script-given values:
	// check the shape and the step count first.
	if (!HasValidShape(p, P, U) || !(steps >= 0.0f) || !math::isfinite(steps))
		return points;
	const float uMin = minU(p, P, U);
	const float uMax = maxU(p, P, U);
	if (!isValidNURBS(p, P, U, uMin))
		return points;

	// Only a hint: a huge count must not turn into one huge allocation up front.
	constexpr float MaxReserved = 65536.0f;
	points.reserve(static_cast<std::size_t>((steps + 1.0f < MaxReserved) ? steps + 1.0f : MaxReserved));

	// With no steps the one point is the start, not 0/0.
	const float du = (steps > 0.0f) ? (uMax - uMin) / steps : 0.0f;
	for (int j = 0; static_cast<float>(j) <= steps; j++) {
		float u = du * static_cast<float>(j) + uMin;
		u = (u < uMin) ? uMin : u;
		u = (u > uMax) ? uMax : u;
		const int span = SolverSpan(p, P, U, u);
		if (span < 0)
			break;
		std::vector<float> N = Basis_ITS0(span, p, U, u);
		points.push_back(GetPoint0(N, span, P, p));
	}
	return points;
}
} // namespace NURBS
