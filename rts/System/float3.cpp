#include "System/float3.h"

#include <fmt/format.h>


CR_BIND(float3)
CR_REG_METADATA(float3, (CR_MEMBER(x), CR_MEMBER(y), CR_MEMBER(z)))

float float3::maxxpos = -1.0f;
float float3::maxzpos = -1.0f;

namespace {
// The lower bound first, then the upper one: with the limit at -1 before a map
// is loaded, every value ends at -1.
float Clamp(float v, float hi)
{
	v = (v > 0.0f) ? v : 0.0f;
	return (v < hi) ? v : hi;
}

float SignOf(float v)
{
	return (v > 0.0f) ? 1.0f : -1.0f;
}
} // namespace

bool float3::IsInBounds() const
{
	return x >= 0.0f && x <= maxxpos && z >= 0.0f && z <= maxzpos;
}

void float3::ClampInBounds()
{
	x = Clamp(x, maxxpos);
	z = Clamp(z, maxzpos);
}

bool float3::IsInMap() const
{
	return x >= 0.0f && x <= maxxpos + 1.0f && z >= 0.0f && z <= maxzpos + 1.0f;
}

void float3::ClampInMap()
{
	x = Clamp(x, maxxpos + 1.0f);
	z = Clamp(z, maxzpos + 1.0f);
}

float3 float3::min(const float3& a, const float3& b)
{
	return {(a.x > b.x) ? b.x : a.x, (a.y > b.y) ? b.y : a.y, (a.z > b.z) ? b.z : a.z};
}

float3 float3::max(const float3& a, const float3& b)
{
	return {(b.x > a.x) ? b.x : a.x, (b.y > a.y) ? b.y : a.y, (b.z > a.z) ? b.z : a.z};
}

float3 float3::fabs(const float3& v)
{
	return {streflop_libm::__fabsf(v.x), streflop_libm::__fabsf(v.y), streflop_libm::__fabsf(v.z)};
}

float3 float3::sign(const float3& v)
{
	return {SignOf(v.x), SignOf(v.y), SignOf(v.z)};
}

bool float3::equals(const float3& o, const float3& eps) const
{
	return ApproxEqual(x, o.x, eps.x) && ApproxEqual(y, o.y, eps.y) && ApproxEqual(z, o.z, eps.z);
}

float3 float3::snapToAxis() const
{
	const float ax = streflop_libm::__fabsf(x);
	const float ay = streflop_libm::__fabsf(y);
	const float az = streflop_libm::__fabsf(z);
	if (ax > ay && ax > az)
		return {SignOf(x), 0.0f, 0.0f};
	if (ax < ay && ay > az)
		return {0.0f, SignOf(y), 0.0f};
	return {0.0f, 0.0f, SignOf(z)};
}

float3 float3::PickNonParallel() const
{
	const float a[3] = {streflop_libm::__fabsf(x), streflop_libm::__fabsf(y), streflop_libm::__fabsf(z)};
	// Smallest magnitude: x wins a tie with y, z must be strictly smaller.
	int minIdx = (a[1] < a[0]) ? 1 : 0;
	if (a[2] < a[minIdx])
		minIdx = 2;
	// Largest magnitude: y wins a tie with x, z wins every tie.
	int maxIdx = (a[1] < a[0]) ? 0 : 1;
	if (a[2] >= a[maxIdx])
		maxIdx = 2;
	float3 r;
	r[minIdx] = (*this)[maxIdx];
	return r;
}

std::string float3::str() const
{
	return fmt::format("float3({:.3f}, {:.3f}, {:.3f})", x, y, z);
}
