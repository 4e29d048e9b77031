#include "Map/Ground.h"

#include "Map/MapIndex.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "System/TarnelMath.h"
#include "System/float3.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <limits>

namespace {
float ClampCoord(float v, float hi)
{
	return CGround::ClampCoord(v, hi);
}

/// Distance from `from` to where the segment crosses the square's triangles, or -2.
float SquareTest(const float3& from, const float3& to, int xs, int zs, bool synced)
{
	const float* corners = readMap->GetCornerHeightMap(synced);
	const float3* normals = readMap->GetFaceNormals(synced) + 2 * (xs + zs * mapDims.mapx);
	const int w = mapDims.mapxp1;
	const float X = static_cast<float>(xs * SQUARE_SIZE);
	const float Z = static_cast<float>(zs * SQUARE_SIZE);

	const auto crossing = [&](float cx, float cz, float h, const float3& n, float3& hit) -> float {
		const float dEnd = ((to.x - cx) * n.x + (to.y - h) * n.y) + (to.z - cz) * n.z;
		if (!(dEnd <= 0.0f))
			return -1.0f;
		const float dStart = ((from.x - cx) * n.x + (from.y - h) * n.y) + (from.z - cz) * n.z;
		// both ends below the triangle's plane would put the crossing behind the start or past
		// the end, where the ray never goes
		if (dStart == dEnd || dStart < 0.0f)
			return -1.0f;
		const float t = dStart / (dStart - dEnd);
		hit.x = (to.x - from.x) * t + from.x;
		hit.z = (to.z - from.z) * t + from.z;
		const float dy = ((to.y - from.y) * t + from.y) - from.y;
		const float ddx = hit.x - from.x;
		const float ddz = hit.z - from.z;
		return math::sqrt((ddx * ddx + dy * dy) + ddz * ddz);
	};

	float3 hit;
	float d = crossing(X, Z, corners[zs * w + xs], normals[0], hit);
	if (d >= 0.0f && X <= hit.x && Z <= hit.z && hit.x + hit.z <= (X + Z) + 8.0f)
		return d;

	const float X8 = X + 8.0f;
	const float Z8 = Z + 8.0f;
	d = crossing(X8, Z8, corners[(zs + 1) * w + xs + 1], normals[1], hit);
	if (d >= 0.0f && hit.x <= X8 && hit.z <= Z8 && hit.x + hit.z >= (X8 + Z8) - 8.0f)
		return d;
	return -2.0f;
}

bool InSquareRange(int xs, int zs)
{
	return xs >= 0 && xs <= mapDims.mapxm1 && zs >= 0 && zs <= mapDims.mapym1;
}

/// Tells squares the segment passes well above from those it may hit, from the corner
/// heights alone: the face normals are a row of the map apart per step in z and would
/// miss the cache on nearly every square of a long walk. A triangle's plane lies between
/// its corners' heights over its footprint, so a segment that stays higher than every
/// corner of the square, over the square widened by a unit on each side, cannot cross
/// either triangle. The margins (a unit across, a unit plus the square's rise upwards)
/// are far wider than the rounding of the square test, whose answer is kept wherever
/// this one is not sure.
/// That holds only for normals made from the corners as they are. Between a height
/// store and the area's recalculation (a crater deepens over several frames, a builder
/// terraforms step by step) the square test answers from the normals as they were,
/// whose planes may rise well above the corners now; such squares are never skipped.
/// The view's copy keeps no such record, so unsynced walks over it skip nothing.
class CAboveSquares {
public:
	CAboveSquares(const float3& from, const float3& to, bool synced)
	    : from(from)
	    , d(to - from)
	    , inv(1.0f / d.x, 0.0f, 1.0f / d.z)
	    , corners(readMap->GetCornerHeightMap(synced))
	    , stale(OwnNormals(synced) ? readMap->GetStaleFaceNormalsSynced() : nullptr)
	{
	}

	bool Above(int xs, int zs) const
	{
		if (stale == nullptr)
			return false;
		float lo = 0.0f;
		float hi = 1.0f;
		if (!Narrow(from.x, d.x, inv.x, static_cast<float>(xs * SQUARE_SIZE), lo, hi) ||
		    !Narrow(from.z, d.z, inv.z, static_cast<float>(zs * SQUARE_SIZE), lo, hi))
			return false;
		const int w = mapDims.mapxp1;
		const float* row = corners + zs * w + xs;
		const float top = std::max(std::max(row[0], row[1]), std::max(row[w], row[w + 1]));
		const float bottom = std::min(std::min(row[0], row[1]), std::min(row[w], row[w + 1]));
		const float lowest = std::min(d.y * lo, d.y * hi) + from.y;
		return lowest > top + ((top - bottom) + 1.0f) && stale[zs * mapDims.mapx + xs] == 0;
	}

private:
	/// Whether the walk reads the synced corners and normals, whose staleness is recorded.
	static bool OwnNormals(bool synced)
	{
		return synced || (readMap->GetCornerHeightMap(false) == readMap->GetCornerHeightMap(true) &&
		                  readMap->GetFaceNormals(false) == readMap->GetFaceNormals(true));
	}

	/// Narrows [lo, hi] to the part of the segment over [a - 1, a + 9] on one axis; false
	/// when the answer is not plain (nearly parallel, or a number that is none).
	static bool Narrow(float f, float dv, float iv, float a, float& lo, float& hi)
	{
		// Across this axis the segment moves less than the margin: it passes over the
		// widened square wholly or not at all.
		if (!(std::fabs(dv) > 1e-3f))
			return f >= a - 0.5f && f <= a + 8.5f;
		const float t0 = ((a - 1.0f) - f) * iv;
		const float t1 = ((a + 9.0f) - f) * iv;
		lo = std::max(lo, std::min(t0, t1));
		hi = std::min(hi, std::max(t0, t1));
		return lo <= hi;
	}

	float3 from;
	float3 d;
	float3 inv;
	const float* corners;
	const uint8_t* stale;
};

/// The grid walk from the start square to the end square; the first hit's distance, or -1.
float WalkSquares(const float3& from, const float3& to, bool synced)
{
	const float fx = ClampCoord(from.x * 0.125f, static_cast<float>(mapDims.mapx));
	const float fz = ClampCoord(from.z * 0.125f, static_cast<float>(mapDims.mapy));
	const float tx = ClampCoord(to.x * 0.125f, static_cast<float>(mapDims.mapx));
	const float tz = ClampCoord(to.z * 0.125f, static_cast<float>(mapDims.mapy));
	const int startX = static_cast<int>(fx), startZ = static_cast<int>(fz);
	const int endX = static_cast<int>(tx), endZ = static_cast<int>(tz);
	const float dx = to.x - from.x;
	const float dz = to.z - from.z;
	const int sx = (dx > 0.0f) ? 1 : -1;
	const int sz = (dz > 0.0f) ? 1 : -1;

	const CAboveSquares above(from, to, synced);
	const auto test = [&](int x, int z) {
		return (InSquareRange(x, z) && !above.Above(x, z)) ? SquareTest(from, to, x, z, synced) : -2.0f;
	};

	if (startX == endX && startZ == endZ) {
		const float d = test(startX, startZ);
		return (d >= 0.0f) ? d : -1.0f;
	}
	if (startX == endX) {
		for (int z = startZ, n = 0; n <= mapDims.mapyp1; z += sz, ++n) {
			const float d = test(startX, z);
			if (d >= 0.0f)
				return d;
			if (z == endZ)
				break;
		}
		return -1.0f;
	}
	if (startZ == endZ) {
		for (int x = startX, n = 0; n <= mapDims.mapxp1; x += sx, ++n) {
			const float d = test(x, startZ);
			if (d >= 0.0f)
				return d;
			if (x == endX)
				break;
		}
		return -1.0f;
	}

	// the squared step bound passes 2^31 on large maps
	const int64_t limit = int64_t(mapDims.mapxp1) * mapDims.mapxp1 + int64_t(mapDims.mapyp1) * mapDims.mapyp1;
	const float ax = (dx > 0.0f) ? 0.0f : 1.0f;
	const float az = (dz > 0.0f) ? 0.0f : 1.0f;
	const float invX = 8.0f / dx;
	const float invZ = 8.0f / dz;
	int cx = startX, cz = startZ;
	for (int64_t i = 0;; ++i) {
		const float d = test(cx, cz);
		if (d >= 0.0f)
			return d;
		if ((cx == endX && cz == endZ) || (cx - endX) * sx > 0 || (cz - endZ) * sz > 0 || i * i > limit)
			return -1.0f;

		const int nx = cx + sx, nz = cz + sz;
		const bool ox = (nx - endX) * sx > 0;
		const bool oz = (nz - endZ) * sz > 0;
		const float tcx = ((static_cast<float>(nx) + ax) - fx) * invX;
		const float tcz = ((static_cast<float>(nz) + az) - fz) * invZ;
		if (ox && oz) {
			cx = endX, cz = endZ;
		} else if (ox) {
			cx = (tcz >= 1.0f) ? endX : cx, cz = nz;
		} else if (oz) {
			cz = (tcx >= 1.0f) ? endZ : cz, cx = nx;
		} else if (tcx >= 1.0f) {
			cx = (tcz >= 1.0f) ? nx : cx, cz = nz;
		} else if (tcx < tcz) {
			cx = nx;
		} else {
			cz = nz;
		}
	}
}

float HorizontalDistance(const float3& a, const float3& b)
{
	const float dx = a.x - b.x;
	const float dz = a.z - b.z;
	return math::sqrt(dx * dx + dz * dz);
}
} // namespace

int2 CGround::SquareOf(float x, float z)
{
	return int2(MapIndex::FromFloat(x * 0.125f, 0, mapDims.mapxm1), MapIndex::FromFloat(z * 0.125f, 0, mapDims.mapym1));
}

float CGround::GetHeightAboveWater(float x, float z, bool synced)
{
	const float h = GetHeightReal(x, z, synced);
	return (h > 0.0f) ? h : 0.0f;
}

float CGround::GetOrigHeight(float x, float z)
{
	return InterpolateHeight(x, z, readMap->GetOriginalHeightMapSynced());
}

float CGround::GetApproximateHeight(float x, float z, bool synced)
{
	const int2 s = SquareOf(x, z);
	return GetApproximateHeightUnsafe(s.x, s.y, synced);
}

float CGround::GetApproximateHeightUnsafe(int xs, int zs, bool synced)
{
	return *GetApproximateHeightUnsafePtr(xs, zs, synced);
}

const float* CGround::GetApproximateHeightUnsafePtr(int xs, int zs, bool /*synced*/)
{
	return readMap->GetCenterHeightMapSynced() + xs + zs * mapDims.mapx;
}

const float3& CGround::GetNormal(float x, float z, bool synced)
{
	const int2 s = SquareOf(x, z);
	return readMap->GetCenterNormals(synced)[s.x + s.y * mapDims.mapx];
}

const float3& CGround::GetNormalAboveWater(float x, float z, bool synced)
{
	if (GetHeightReal(x, z, synced) <= 0.0f)
		return UpVector;
	return GetNormal(x, z, synced);
}

float3 CGround::GetSmoothNormal(float x, float z, bool synced)
{
	const float sx = ClampCoord(x, float3::maxxpos) * 0.125f;
	const float sz = ClampCoord(z, float3::maxzpos) * 0.125f;
	const int ix = std::clamp(static_cast<int>(math::floor(sx)), 1, std::max(mapDims.mapx - 2, 1));
	const int iz = std::clamp(static_cast<int>(math::floor(sz)), 1, std::max(mapDims.mapy - 2, 1));
	const float dx = sx - static_cast<float>(ix);
	const float dz = sz - static_cast<float>(iz);

	int hx, hz;
	float fx, fz;
	if (dx > 0.5f) {
		hx = ix + 1, fx = dx - 0.5f;
	} else {
		hx = ix - 1, fx = 0.5f - dx;
	}
	if (dz > 0.5f) {
		hz = iz + 1, fz = dz - 0.5f;
	} else {
		hz = iz - 1, fz = 0.5f - dz;
	}
	hx = std::clamp(hx, 0, mapDims.mapxm1);
	hz = std::clamp(hz, 0, mapDims.mapym1);

	const float3* normals = readMap->GetCenterNormals(synced);
	const int w = mapDims.mapx;
	const float3& c00 = normals[ix + iz * w];
	const float3& c10 = normals[hx + iz * w];
	const float3& c01 = normals[ix + hz * w];
	const float3& c11 = normals[hx + hz * w];

	float3 n = ((c00 * (1.0f - fx)) * (1.0f - fz) + (c10 * fx) * (1.0f - fz)) + (c01 * (1.0f - fx)) * fz;
	n = n + (c11 * fx) * fz;
	return n.SafeNormalize();
}

float CGround::GetSlope(float x, float z, bool synced)
{
	const int xs = MapIndex::FromFloat(x * 0.0625f, 0, mapDims.hmapx - 1);
	const int zs = MapIndex::FromFloat(z * 0.0625f, 0, mapDims.hmapy - 1);
	(void)synced;
	return readMap->GetSlopeMapSynced()[xs + zs * mapDims.hmapx];
}

int CGround::GetSquare(const float3& pos)
{
	const int2 s = SquareOf(pos.x, pos.z);
	return s.y * mapDims.mapx + s.x;
}

float CGround::LineGroundCol(float3 from, float3 to, bool synced)
{
	const float3 origFrom = from;
	const float top = readMap->GetCurrMaxHeight();
	if (from.y > top) {
		if (to.y >= from.y)
			return -1.0f;
		const float t = -(from.y - top) / (to.y - from.y);
		from = (to - from) * t + from;
	}

	ClampLineInMap(from, to);
	if (from.equals(to, float3(1e-4f, 1e-4f, 1e-4f)))
		return -1.0f;

	const float3 moved = from - origFrom;
	const float skipped = math::sqrt((moved.x * moved.x + moved.y * moved.y) + moved.z * moved.z);

	// A start under the ground is a hit where it is. The ground there is the interpolated
	// height: the square's lower corner alone reports hits up to a square's rise above the terrain.
	if (synced && InterpolateHeight(from.x, from.z, readMap->GetCornerHeightMapSynced()) >= from.y)
		return 0.0f + skipped;

	const float d = WalkSquares(from, to, synced);
	return (d >= 0.0f) ? d + skipped : -1.0f;
}

float CGround::LineGroundCol(const float3& from, const float3& dir, float length, bool synced)
{
	const float len = std::max(length, 0.0f);
	return LineGroundCol(from, dir * len + from, synced);
}

float CGround::LinePlaneCol(const float3& from, const float3& dir, float length, float height)
{
	if (height > from.y || height < std::max(length, 0.0f) * dir.y + from.y)
		return -1.0f;
	if (dir.y >= 0.0f)
		return std::numeric_limits<float>::max();
	return -(from.y - height) / dir.y;
}

float CGround::LineGroundWaterCol(const float3& from, const float3& dir, float length, bool testWater, bool synced)
{
	const float len = std::max(length, 0.0f);
	const float3 end = dir * len + from;
	const float g = LineGroundCol(from, end, synced);
	if (!testWater || from.y < 0.0f || end.y > 0.0f)
		return g;

	const float w = (dir.y >= 0.0f) ? std::numeric_limits<float>::max() : -(from.y - 0.0f) / dir.y;
	if (w < 0.0f)
		return g;
	const float hx = dir.x * w + from.x;
	const float hz = dir.z * w + from.z;
	if (!(hx >= 0.0f && hx <= float3::maxxpos && hz >= 0.0f && hz <= float3::maxzpos))
		return g;
	return (g < 0.0f) ? w : std::min(g, w);
}

float CGround::TrajectoryGroundCol(const float3& from, const float3& flatDir, float length, float linear,
                                   float quadratic)
{
	const float3 dir(flatDir.x * length, linear * length, flatDir.z * length);
	const std::pair<float, float> range = GetMapBoundaryIntersectionPoints(from, dir);
	if (range.second < 0.0f)
		return -1.0f;

	const float dStart = std::max(range.first, 0.0f) * length;
	const float dEnd = std::min(range.second, 1.0f) * length;
	if (!(dStart < dEnd))
		return -1.0f;

	// an integer step count: a float distance stops advancing by 8 once it passes 2^27
	const int64_t maxSteps = static_cast<int64_t>(readMap->GetBoundingRadius() * 2.0f * 0.125f) + 2;
	for (int64_t k = 0; k <= maxSteps; ++k) {
		const float d = dStart + SQUARE_SIZE * static_cast<float>(k);
		if (!(d < dEnd))
			break;
		const float x = flatDir.x * d + from.x;
		const float z = flatDir.z * d + from.z;
		const float y = (quadratic * d) * d + (linear * d + from.y);
		if (GetApproximateHeight(x, z, true) > y)
			return d;
	}
	return -1.0f;
}

float CGround::SimTrajectoryGroundColDist(const float3& startPos, const float3& startDir, const float3& gravity,
                                          const float2& args)
{
	const float speed = args.x;
	const float range = args.y;
	const std::pair<float, float> hits =
	    GetMapBoundaryIntersectionPoints(startPos, float3(startDir.x * range, 0.0f, startDir.z * range));
	if (hits.second < 0.0f)
		return -1.0f;
	const float dStart = std::max(hits.first, 0.0f) * range;
	const float dEnd = std::min(hits.second, 1.0f) * range;

	float3 pos = startPos;
	float3 vel = startDir * speed;
	const float hSpeed = math::sqrt(vel.x * vel.x + vel.z * vel.z);
	// enough steps to cross the map's diagonal at the start's horizontal speed; a trajectory
	// that never moves horizontally ends at once
	const float diag = readMap->GetBoundingRadius() * 2.0f;
	const float stepsFloat = (hSpeed > 0.0f) ? (diag / hSpeed + 2.0f) : 0.0f;
	const int64_t maxSteps = static_cast<int64_t>(std::min(stepsFloat, 1.0e6f));

	int64_t n = 0;
	for (; n < maxSteps && HorizontalDistance(pos, startPos) < dStart; ++n) {
		vel += gravity;
		pos += vel;
	}
	for (; n < maxSteps; ++n) {
		const float dist = HorizontalDistance(pos, startPos);
		if (dist > dEnd)
			return -1.0f;
		if (GetHeightReal(pos.x, pos.z, true) > pos.y)
			return (dist < dEnd) ? dist : -1.0f;
		vel += gravity;
		pos += vel;
	}
	return -1.0f;
}
