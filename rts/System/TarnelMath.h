// The engine's math start-up (floating-point mode and the heading table with
// its tripwire checksum), heading and geometry helpers: distances, closest
// points, plane and line intersections, clipping to the map, ray tests,
// barycentric weights, interpolation steps and a hue-to-colour helper.
// Init runs once on the main thread before any game; afterwards the table is
// read-only and the free functions are pure, usable from any thread. Synced.
#pragma once

#include "System/float3.h"
#include "System/float4.h"
#include "System/type2.h"

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace TarnelMath {
constexpr int HeadingTableSize = 4096;
constexpr uint32_t HeadingTableChecksum = 0x3D51B476;
/// 2*pi / 65536: radians per heading step.
constexpr float HeadingToRad = 9.58737992e-05f;

/// Entry j holds (sin a, cos a) for a = (j - 2048) * 6.2831855 * 2^-12.
extern float2 headingToVectorTable[HeadingTableSize];

/// Sets the floating-point mode, fills the heading table and verifies it.
/// Throws unsupported_error when the table does not have the expected checksum,
/// i.e. the math library or the floating-point mode is not the deterministic one.
void Init();
/// Throws unsupported_error unless the heading table has the expected checksum.
void CheckHeadingTable();

/// Truncates toward zero; values beyond the int range saturate and NaN gives 0, where a
/// plain conversion would be undefined (content and game code may give any number).
inline int SaturatingInt(float value)
{
	if (!(value == value))
		return 0;
	// -2^31 is the lowest int; 2^31 is the first float past the highest.
	if (value >= 2147483648.0f)
		return INT_MAX;
	if (value <= -2147483648.0f)
		return INT_MIN;
	return static_cast<int>(value);
}
} // namespace TarnelMath

/// The ground direction of a 16-bit heading (0 is +z, 16384 is +x).
inline float3 GetVectorFromHeading(int16_t heading)
{
	const float2& v = TarnelMath::headingToVectorTable[heading / 16 + TarnelMath::HeadingTableSize / 2];
	return {v.x, 0.0f, v.y};
}

/// The unit direction of a heading and a pitch, with the deterministic sine and cosine.
float3 GetVectorFromHAndPExact(int16_t heading, int16_t pitch);

float LinePointDist(const float3& l1, const float3& l2, const float3& p);
float3 ClosestPointOnLine(const float3& l1, const float3& l2, const float3& p);
/// dir must be unit length; false (outPoint untouched) when p lies behind p0.
bool ClosestPointOnRay(const float3& p0, const float3& dir, const float3& p, float3& outPoint);

/// The point on both planes whose component zeroCoord is 0; planes are (normal, d).
float3 SolveIntersectingPoint(int zeroCoord, int coord1, int coord2, const float4& plane1, const float4& plane2);
/// The line where the planes meet as (unit direction, point); false for parallel planes.
bool IntersectPlanes(const float4& plane1, const float4& plane2, std::pair<float3, float3>& outLine);
/// Lines as (direction, point); false when parallel or passing more than 1e-4 apart.
bool LinesIntersectionPoint(const std::pair<float3, float3>& line1, const std::pair<float3, float3>& line2,
                            float3& outPoint);

/// Parameter range (near, far) of start + dir * t over the map rectangle, or (-1, -1).
std::pair<float, float> GetMapBoundaryIntersectionPoints(const float3& start, const float3& dir);
/// Clips the segment to the map; true when it changed anything (a miss sets both ends to -1).
bool ClampLineInMap(float3& start, float3& end);
/// Clips only the end of the segment to the map; true when it changed end.
bool ClampRayInMap(const float3& start, float3& end);

/// sphere is (centre, radius); dir must be unit length.
bool RayHitsSphere(const float4& sphere, const float3& p0, const float3& dir);
bool RayAndPlaneIntersection(const float3& p0, const float3& p1, const float4& plane, bool ignoreBackFace,
                             float3& outPoint);
/// Moves p1 back to the nearest crossing of a front-facing plane of the segment p0-p1.
void ClipRayByPlanes(const float3& p0, float3& p1, const std::vector<float4>& planes);

/// Weights (of p2, of p1, of p0) of p's projection onto the triangle's plane.
float3 GetTriangleBarycentric(const float3& p0, const float3& p1, const float3& p2, const float3& p);
bool PointInsideTriangle(const float3& p0, const float3& p1, const float3& p2, const float3& p);
bool PointInsideQuadrilateral(const float3& p0, const float3& p1, const float3& p2, const float3& p3, const float3& p);

float linearstep(float edge0, float edge1, float x);
float smoothstep(float edge0, float edge1, float x);
float3 smoothstep(float edge0, float edge1, const float3& v);
/// A fully saturated colour for hue h in [0, 1]; s is not used.
float3 hs2rgb(float h, float s);

/// An axis-aligned box.
struct AABB {
	float3 mins;
	float3 maxs;

	/// Corner i takes maxs.x for bit 1, maxs.y for bit 2 and maxs.z for bit 0 of i.
	void CalcCorners(float3 (&outCorners)[8]) const;
	float3 ClampInto(const float3& p) const;
	/// The corner furthest along dir (0 counts as positive).
	float3 GetVertexP(const float3& dir) const;
	/// The corner furthest against dir.
	float3 GetVertexN(const float3& dir) const;
};
