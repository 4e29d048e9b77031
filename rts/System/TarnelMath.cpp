/*
 * Answers geometry questions about lines, planes, triangles, boxes and the map's edges, and builds
 * the table of sine and cosine pairs for headings. Sines and cosines come from streflop, so that
 * they do not depend on the platform's math library. Init must run before the table is read; the
 * other functions keep nothing between calls. Many work with a parameter t along a line: a
 * distance where the direction is a unit vector, a fraction of the segment where it is end minus
 * start.
 */
#include "System/TarnelMath.h"

#include "System/Exceptions.h"
#include "System/Sync/FPUCheck.h"
#include "streflop/streflop_libm.h"
#include "streflop/streflop_math.h"

#include <bit>

namespace TarnelMath {
float2 headingToVectorTable[HeadingTableSize];

namespace {
	void FillHeadingTable()
	{
		for (int j = 0; j < HeadingTableSize; j++) {
			// The table starts at minus half a turn: the middle entry is angle 0, (0, 1), and the
			// one at three quarters is a quarter turn, about (1, 0).
			const float a = (static_cast<float>(j - HeadingTableSize / 2) * math::TWOPI) * (1.0f / HeadingTableSize);
			headingToVectorTable[j] = float2(streflop_libm::__sinf(a), streflop_libm::__cosf(a));
		}
	}
} // namespace

void CheckHeadingTable()
{
	uint32_t h = 0;
	// Mixes the bit patterns, not the float values, so that a difference in the last bit counts;
	// the sum wraps at 32 bits.
	for (const float2& e : headingToVectorTable)
		h = h * 35937u + std::bit_cast<uint32_t>(e.x) * 1089u + std::bit_cast<uint32_t>(e.y);
	if (h != HeadingTableChecksum)
		throw unsupported_error("Invalid headingToVectorTable checksum. Most likely your streflop library was not "
		                        "compiled with the correct options, or you are not using streflop at all.");
}

void Init()
{
	// The FPU is set up before the first sine is computed, as its state can change the table's
	// bits.
	good_fpu_init();
	FillHeadingTable();
	CheckHeadingTable();
}
} // namespace TarnelMath

float3 GetVectorFromHAndPExact(int16_t heading, int16_t pitch)
{
	const float h = static_cast<float>(heading) * TarnelMath::HeadingToRad;
	const float p = static_cast<float>(pitch) * TarnelMath::HeadingToRad;
	const float cp = streflop_libm::__cosf(p);
	// Heading 0 with pitch 0 gives (0, 0, 1); scaling x and z by the pitch's cosine keeps the
	// length at 1.
	return {streflop_libm::__sinf(h) * cp, streflop_libm::__sinf(p), streflop_libm::__cosf(h) * cp};
}

float LinePointDist(const float3& l1, const float3& l2, const float3& p)
{
	const float3 d = l2 - l1;
	const float3 dir = d.SafeNormalized();
	const float len = d.dot(dir);
	float t = (p - l1).dot(dir);
	// Keeps the foot of the perpendicular on the segment. From (0,0,0) to (10,0,0) with p at
	// (13,0,4), t drops from 13 to 10 and the distance is 5.
	t = (t > 0.0f) ? t : 0.0f;
	t = (t < len) ? t : len;
	return math::sqrt((p - dir * t - l1).SqLength());
}

float3 ClosestPointOnLine(const float3& l1, const float3& l2, const float3& p)
{
	const float3 d = l2 - l1;
	const float len = d.Length();
	// Keeps the divisions by len below away from zero.
	if (len < 1e-4f)
		return l1;
	float t = (p - l1).dot(d) / len;
	t = (t > 0.0f) ? t : 0.0f;
	t = (t < len) ? t : len;
	return l1 + d * (t / len);
}

bool ClosestPointOnRay(const float3& p0, const float3& dir, const float3& p, float3& outPoint)
{
	// A distance only if dir is a unit vector. Points behind p0 return false and leave outPoint as
	// it was.
	const float t = (p - p0).dot(dir);
	if (t < 0.0f)
		return false;
	outPoint = p0 + dir * t;
	return true;
}

float3 SolveIntersectingPoint(int zeroCoord, int coord1, int coord2, const float4& plane1, const float4& plane2)
{
	const float a1 = plane1[coord1];
	const float b1 = plane1[coord2];
	const float a2 = plane2[coord1];
	const float b2 = plane2[coord2];
	// Cramer's rule for the two plane equations with the third coordinate set to 0. det is one
	// component of the normals' cross product, so the caller must choose zeroCoord where that is
	// not zero.
	const float det = a1 * b2 - b1 * a2;
	float3 r;
	r[zeroCoord] = 0.0f;
	r[coord1] = ((-plane1.w) * b2 - b1 * (-plane2.w)) / det;
	r[coord2] = (a1 * (-plane2.w) - (-plane1.w) * a2) / det;
	return r;
}

bool IntersectPlanes(const float4& plane1, const float4& plane2, std::pair<float3, float3>& outLine)
{
	float3 dir = plane1.xyz().cross(plane2.xyz());
	outLine.first = dir;
	const float len = dir.Length();
	// Written as a negation so that NaN fails too. On failure the raw cross product stays in
	// outLine.first and outLine.second is untouched.
	if (!(len > 1e-12f))
		return false;
	dir *= (1.0f / len);
	outLine.first = dir;
	const float3 a = float3::fabs(dir);
	// Zeroes the coordinate in which the line's direction is largest: the line surely crosses that
	// plane, and the divisor is the largest of the three.
	if (a.x <= a.z && a.z >= a.y)
		outLine.second = SolveIntersectingPoint(2, 0, 1, plane1, plane2);
	else if (a.z <= a.y && a.x <= a.y)
		outLine.second = SolveIntersectingPoint(1, 2, 0, plane1, plane2);
	else
		outLine.second = SolveIntersectingPoint(0, 1, 2, plane1, plane2);
	return true;
}

bool LinesIntersectionPoint(const std::pair<float3, float3>& line1, const std::pair<float3, float3>& line2,
                            float3& outPoint)
{
	const float3& d1 = line1.first;
	const float3& p1 = line1.second;
	const float3& d2 = line2.first;
	const float3& p2 = line2.second;
	const float3 n = d1.cross(d2);
	const float nn = n.SqLength();
	if (nn < 1e-12f)
		return false;
	const float3 w = p2 - p1;
	// The gap between the two lines, measured along their common normal; lines further apart than
	// 1e-4 do not meet.
	if (streflop_libm::__fabsf(w.dot(n)) / math::sqrt(nn) > 1e-4f)
		return false;
	const float s = w.cross(d2).dot(n) / nn;
	outPoint = p1 + d1 * s;
	return true;
}

// Clips the line against the map's x and z extents and returns where it enters and leaves, in
// multiples of dir; (-1, -1) means a miss. With extents of 1024, start (-100, 0, 500) and dir
// (200, 0, 0) give about (0.5, 5.62). The entry is negative when start lies inside.
std::pair<float, float> GetMapBoundaryIntersectionPoints(const float3& start, const float3& dir)
{
	// A large finite factor instead of infinity: a start exactly on the edge would otherwise give
	// 0 times infinity, a NaN.
	const float ix = (dir.x == 0.0f) ? 10000.0f : 1.0f / dir.x;
	const float iz = (dir.z == 0.0f) ? 10000.0f : 1.0f / dir.z;
	const float tx1 = (0.0f - start.x) * ix;
	const float tx2 = (float3::maxxpos + 1.0f - start.x) * ix;
	const float tz1 = (0.0f - start.z) * iz;
	const float tz2 = (float3::maxzpos + 1.0f - start.z) * iz;
	const float farX = (tx1 > tx2) ? tx1 : tx2;
	const float farZ = (tz1 > tz2) ? tz1 : tz2;
	const float tFar = (farX < farZ) ? farX : farZ;
	if (tFar < 0.0f)
		return {-1.0f, -1.0f};
	const float nearX = (tx1 < tx2) ? tx1 : tx2;
	const float nearZ = (tz1 < tz2) ? tz1 : tz2;
	const float tNear = (nearX > nearZ) ? nearX : nearZ;
	if (tFar < tNear)
		return {-1.0f, -1.0f};
	return {tNear, tFar};
}

// Returns true when it wrote the points, false when the whole segment already lies inside. A miss
// sets both to (-1, -1, -1).
bool ClampLineInMap(float3& start, float3& end)
{
	const float3 dir = end - start;
	const auto [tNear, tFar] = GetMapBoundaryIntersectionPoints(start, dir);
	// A segment that ends before its line reaches the map misses it as well.
	if (tFar < 0.0f || tNear > 1.0f) {
		start = float3(-1.0f, -1.0f, -1.0f);
		end = float3(-1.0f, -1.0f, -1.0f);
		return true;
	}
	if (tFar >= 1.0f && tNear <= 0.0f)
		return false;
	// end comes first, because both formulas need the original start.
	end = start + dir * ((tFar < 1.0f) ? tFar : 1.0f);
	start = start + dir * ((tNear > 0.0f) ? tNear : 0.0f);
	end.ClampInMap();
	start.ClampInMap();
	return true;
}

bool ClampRayInMap(const float3& start, float3& end)
{
	const float3 dir = end - start;
	const auto [tNear, tFar] = GetMapBoundaryIntersectionPoints(start, dir);
	if (tFar < 0.0f || tNear > 1.0f) {
		// start is fixed here, so a miss shrinks the ray to zero length.
		end = start;
		return true;
	}
	if (tFar >= 1.0f && tNear <= 0.0f)
		return false;
	end = start + dir * ((tFar < 1.0f) ? tFar : 1.0f);
	end.ClampInMap();
	return true;
}

bool RayHitsSphere(const float4& sphere, const float3& p0, const float3& dir)
{
	const float3 centre = sphere.xyz();
	const float t = (centre - p0).dot(dir);
	// A centre behind p0 is a miss, even if p0 lies within the radius.
	if (t < 0.0f)
		return false;
	return sphere.w >= (p0 + dir * t - centre).Length();
}

bool RayAndPlaneIntersection(const float3& p0, const float3& p1, const float4& plane, bool ignoreBackFace,
                             float3& outPoint)
{
	const float3 normal = plane.xyz();
	const float3 seg = p1 - p0;
	const float denom = normal.dot(seg);
	// A positive denom means the segment runs along the normal, and so meets the plane from
	// behind.
	if (ignoreBackFace && denom > 0.0f)
		return false;
	if (streflop_libm::__fabsf(denom) < 1e-4f)
		return false;
	// For the plane y = 5, stored as (0, 1, 0, -5), and a segment from y = 10 to y = 0, denom is
	// -10 and t is 0.5.
	const float t = -(normal.dot(p0) + plane.w) / denom;
	if (t < 0.0f || t > 1.0f)
		return false;
	outPoint = p0 + seg * t;
	return true;
}

void ClipRayByPlanes(const float3& p0, float3& p1, const std::vector<float4>& planes)
{
	const float3 seg = p1 - p0;
	float3 best = p1;
	float bestSq = seg.SqLength();
	// Each plane is tested against the original segment, and the hit nearest p0 wins. Planes
	// crossed along their normal do not clip; with no hit p1 keeps its value.
	for (const float4& plane : planes) {
		const float3 normal = plane.xyz();
		const float denom = seg.dot(normal);
		if (denom > 0.0f || streflop_libm::__fabsf(denom) < 1e-4f)
			continue;
		const float t = -(p0.dot(normal) + plane.w) / denom;
		if (!(t >= 0.0f && t <= 1.0f))
			continue;
		const float3 q = p0 + seg * t;
		const float sq = (q - p0).SqLength();
		if (bestSq > sq) {
			best = q;
			bestSq = sq;
		}
	}
	p1 = best;
}

float3 GetTriangleBarycentric(const float3& p0, const float3& p1, const float3& p2, const float3& p)
{
	const float3 a = p1 - p0;
	const float3 b = p2 - p0;
	const float3 c = p - p0;
	const float aa = a.dot(a);
	const float ab = a.dot(b);
	const float bb = b.dot(b);
	const float ca = c.dot(a);
	const float cb = c.dot(b);
	const float inv = 1.0f / (aa * bb - ab * ab);
	const float w2 = (aa * cb - ca * ab) * inv;
	const float w1 = (ca * bb - cb * ab) * inv;
	// The weights come in the order p2, p1, p0 and sum to 1; p off the triangle's plane is weighed
	// as its projection.
	return {w2, w1, 1.0f - w2 - w1};
}

bool PointInsideTriangle(const float3& p0, const float3& p1, const float3& p2, const float3& p)
{
	const float3 w = GetTriangleBarycentric(p0, p1, p2, p);
	return w.x >= 0.0f && w.y >= 0.0f && w.z >= 0.0f;
}

bool PointInsideQuadrilateral(const float3& p0, const float3& p1, const float3& p2, const float3& p3, const float3& p)
{
	// Splits along the diagonal from p0 to p2, so the corners must be given in order around the
	// outline.
	return PointInsideTriangle(p0, p1, p2, p) || PointInsideTriangle(p2, p3, p0, p);
}

float linearstep(float edge0, float edge1, float x)
{
	// Clamps in the form that lets a NaN through: equal edges give NaN (0/0).
	float c = (x < edge0) ? edge0 : x;
	c = (edge1 < c) ? edge1 : c;
	float t = (c - edge0) / (edge1 - edge0);
	t = (t < 0.0f) ? 0.0f : t;
	return (1.0f < t) ? 1.0f : t;
}

float smoothstep(float edge0, float edge1, float x)
{
	const float t = linearstep(edge0, edge1, x);
	// The curve 3t² - 2t³, flat at both ends: t = 0.25 gives 0.15625.
	return (3.0f - (t + t)) * (t * t);
}

float3 smoothstep(float edge0, float edge1, const float3& v)
{
	return {smoothstep(edge0, edge1, v.x), smoothstep(edge0, edge1, v.y), smoothstep(edge0, edge1, v.z)};
}

float3 hs2rgb(float h, float /*s*/)
{
	// Skips the hues between 0.5 and 0.6 and wraps past 1: 0.55 is drawn as 0.65, and 0.95 as
	// 0.05.
	if (h > 0.5f) {
		h += 0.1f;
		if (h > 1.0f)
			h -= 1.0f;
	}
	const float sixth = 1.0f / 6.0f;
	const float third = 1.0f / 3.0f;
	const float twoThirds = 2.0f / 3.0f;
	const float fiveSixths = 5.0f / 6.0f;
	if (h < sixth)
		return {1.0f, 6.0f * h, 0.0f};
	if (h < third)
		return {6.0f * (third - h), 1.0f, 0.0f};
	if (h < 0.5f)
		return {0.0f, 1.0f, 6.0f * (h - third)};
	if (h < twoThirds)
		return {0.0f, 6.0f * (twoThirds - h), 1.0f};
	if (h < fiveSixths)
		return {6.0f * (h - twoThirds), 0.0f, 1.0f};
	return {1.0f, 0.0f, 6.0f * (1.0f - h)};
}

void AABB::CalcCorners(float3 (&outCorners)[8]) const
{
	for (int i = 0; i < 8; i++) {
		// Bit 0 of the index picks z, bit 1 x and bit 2 y: corner 5 is (mins.x, maxs.y, maxs.z).
		outCorners[i] = {(i & 2) ? maxs.x : mins.x, (i & 4) ? maxs.y : mins.y, (i & 1) ? maxs.z : mins.z};
	}
}

float3 AABB::ClampInto(const float3& p) const
{
	return float3::min(float3::max(p, mins), maxs);
}

float3 AABB::GetVertexP(const float3& dir) const
{
	// Picks the corner furthest along dir; a zero component takes maxs. For (1, -1, 0) that is
	// (maxs.x, mins.y, maxs.z).
	const float3 f = {(dir.x >= 0.0f) ? 1.0f : 0.0f, (dir.y >= 0.0f) ? 1.0f : 0.0f, (dir.z >= 0.0f) ? 1.0f : 0.0f};
	return mins + (maxs - mins) * f;
}

float3 AABB::GetVertexN(const float3& dir) const
{
	// The same choice measured from maxs, giving the corner opposite to GetVertexP's, the least
	// far along dir.
	const float3 f = {(dir.x >= 0.0f) ? 1.0f : 0.0f, (dir.y >= 0.0f) ? 1.0f : 0.0f, (dir.z >= 0.0f) ? 1.0f : 0.0f};
	return maxs + (mins - maxs) * f;
}
