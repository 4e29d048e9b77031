#include "Sim/World/CollisionHandler.h"

#include "Map/ReadMap.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/World/ApproxInvSqrt.h"
#include "Sim/World/CollisionVolume.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <xmmintrin.h>

int CCollisionHandler::numDiscTests = 0;
int CCollisionHandler::numContTests = 0;

namespace {
constexpr float NormEps = 1e-12f;
constexpr float DiscEps = 1e-10f;

float3 NormalizedApprox(float3 d)
{
	const float sq = d.dot(d);
	if (sq > NormEps)
		d = d * ApproxInvSqrt(sq);
	return d;
}

float Axis(const float3& v, int i)
{
	return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

void SetAxis(float3& v, int i, float value)
{
	(i == 0 ? v.x : (i == 1 ? v.y : v.z)) = value;
}

void SetInside(CollisionQuery* q)
{
	q->entryCode = 2;
	q->exitCode = 2;
	q->entryPos = float3();
	q->exitPos = float3();
}

CMatrix44f VolumeMatrix(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m)
{
	CMatrix44f mv = m;
	mv.Translate(o->relMidPos);
	mv.Translate(v->GetOffsets());
	return mv;
}

// The placement VolumeMatrix gives and its affine inverse, computed with the very
// operations of the matrix class in the same order, so every result keeps its bits; only
// the 4x4 matrices, their copies and calls are left out. Segment tests against shields and
// units run it once per pair. The three components go through the vector unit side by
// side: each lane takes the products and sums its component takes in the plain float code,
// with the same operands in the same order (the fourth lane is never read), so the bits
// stay those of that code.
struct VolumeFrame {
	__m128 x, y, z, pos;
	__m128 ix, iy, iz, ipos;

	[[gnu::always_inline]] VolumeFrame(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m)
	    : x(_mm_load_ps(&m.m[0])), y(_mm_load_ps(&m.m[4])), z(_mm_load_ps(&m.m[8])), pos(_mm_load_ps(&m.m[12]))
	{
		pos = _mm_add_ps(pos, Along(o->relMidPos));
		pos = _mm_add_ps(pos, Along(v->GetOffsets()));
		// The rotation's transpose, from the columns' first three lanes.
		const __m128 xy0 = _mm_unpacklo_ps(x, y);             // x.x y.x x.y y.y
		const __m128 xy1 = _mm_unpackhi_ps(x, y);             // x.z y.z x.w y.w
		ix = _mm_movelh_ps(xy0, z);                           // x.x y.x z.x -
		iy = _mm_shuffle_ps(xy0, z, _MM_SHUFFLE(1, 1, 3, 2)); // x.y y.y z.y -
		iz = _mm_shuffle_ps(xy1, z, _MM_SHUFFLE(2, 2, 1, 0)); // x.z y.z z.z -
		// -pos.dot(axis) for each axis, pos the left operand of every product.
		const __m128 p = pos;
		const __m128 dots = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Splat<0>(p), ix), _mm_mul_ps(Splat<1>(p), iy)),
		                               _mm_mul_ps(Splat<2>(p), iz));
		ipos = _mm_xor_ps(dots, _mm_set1_ps(-0.0f));
	}
	template <int Lane> static __m128 Splat(const __m128& v)
	{
		return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
	}
	/// (a * t.x + b * t.y) + c * t.z, lane by lane.
	static __m128 Combine(const __m128& a, const __m128& b, const __m128& c, const float3& t)
	{
		const __m128 ab = _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(t.x)), _mm_mul_ps(b, _mm_set1_ps(t.y)));
		return _mm_add_ps(ab, _mm_mul_ps(c, _mm_set1_ps(t.z)));
	}
	static float3 Store(const __m128& v)
	{
		alignas(16) float r[4];
		_mm_store_ps(r, v);
		return {r[0], r[1], r[2]};
	}
	__m128 Along(const float3& t) const { return Combine(x, y, z, t); }
	float3 ToWorld(const float3& l) const { return Store(_mm_add_ps(Combine(x, y, z, l), pos)); }
	float3 ToLocal(const float3& w) const { return Store(_mm_add_ps(Combine(ix, iy, iz, w), ipos)); }
};

/// CCollisionHandler::IntersectEllipsoid with the wide instructions.
[[gnu::target("avx2")]] bool EllipsoidWide(const CollisionVolume* v, const float3& l0, const float3& l1,
                                           CollisionQuery* q);

// The segment from l0 to l1 in the volume's frame, into cq; entry and exit come out ordered
// along it and still in that frame. `wide` takes the ellipsoid test with the wide instructions.
bool IntersectShape(const CollisionVolume* v, const float3& l0, const float3& l1, CollisionQuery& cq, bool wide = false)
{
	bool hit = false;
	switch (v->GetVolumeType()) {
	case CollisionVolume::COLVOL_TYPE_CYLINDER:
		hit = CCollisionHandler::IntersectCylinder(v, l0, l1, &cq);
		break;
	case CollisionVolume::COLVOL_TYPE_BOX:
		hit = CCollisionHandler::IntersectBox(v, l0, l1, &cq);
		break;
	case CollisionVolume::COLVOL_TYPE_ELLIPSOID:
	case CollisionVolume::COLVOL_TYPE_SPHERE:
		hit = wide ? EllipsoidWide(v, l0, l1, &cq) : CCollisionHandler::IntersectEllipsoid(v, l0, l1, &cq);
		break;
	default:
		return false;
	}
	if (cq.entryCode != 0 && cq.exitCode != 0 && cq.entryT > cq.exitT) {
		std::swap(cq.entryCode, cq.exitCode);
		std::swap(cq.entryT, cq.exitT);
		std::swap(cq.entryPos, cq.exitPos);
	}
	return hit;
}

/// IntersectShape after the test of the volume's bounding box; q may be null.
[[gnu::always_inline]] inline bool IntersectLocal(const CollisionVolume* v, const float3& l0, const float3& l1,
                                                  CollisionQuery* q, bool wide = false)
{
	++CCollisionHandler::numContTests;
	const float3& h = v->GetHScales();
	if (std::max(l0.x, l1.x) < -h.x || h.x < std::min(l0.x, l1.x))
		return false;
	if (std::max(l0.y, l1.y) < -h.y || h.y < std::min(l0.y, l1.y))
		return false;
	if (std::max(l0.z, l1.z) < -h.z || h.z < std::min(l0.z, l1.z))
		return false;
	if (q != nullptr)
		return IntersectShape(v, l0, l1, *q, wide);
	CollisionQuery scratch;
	return IntersectShape(v, l0, l1, scratch, wide);
}

// Entry and exit points found in the volume's frame, into world space.
template <typename ToWorld> [[gnu::always_inline]] inline void PlaceHits(CollisionQuery* q, const ToWorld& toWorld)
{
	if (q == nullptr)
		return;
	if (q->entryCode == 1)
		q->entryPos = toWorld(q->entryPos);
	if (q->exitCode == 1)
		q->exitPos = toWorld(q->exitPos);
}

bool Unrotated(const CMatrix44f& m)
{
	return m[0] == 1.0f && m[5] == 1.0f && m[10] == 1.0f && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f &&
	       m[6] == 0.0f && m[8] == 0.0f && m[9] == 0.0f;
}

bool Finite(const float3& v)
{
	return math::isfinite(v.x) && math::isfinite(v.y) && math::isfinite(v.z);
}

// Whether an unrotated placement at pos may take plain sums: see IntersectPlaced.
inline bool SumsKeepBits(const float3& pos, const float3& p0, const float3& p1)
{
	return Finite(pos) && pos.x != 0.0f && pos.y != 0.0f && pos.z != 0.0f && Finite(p0) && Finite(p1);
}

// The segment against a volume at pos whose axes are the unit axes x, y and z.
[[gnu::always_inline]] inline bool IntersectShifted(const CollisionVolume* v, const float3& pos, const float3& x,
                                                    const float3& y, const float3& z, const float3& p0,
                                                    const float3& p1, CollisionQuery* q, bool wide = false)
{
	const float3 ipos = -pos;
	const bool hit = IntersectLocal(v, p0 + ipos, p1 + ipos, q, wide);
	PlaceHits(
	    q, [&](const float3& l) __attribute__((always_inline)) { return ((x * l.x + y * l.y) + z * l.z) + pos; });
	return hit;
}

[[gnu::always_inline]] inline bool PlacedTest(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m,
                                              const float3& p0, const float3& p1, CollisionQuery* q, bool wide)
{
	// Shields are placed by a translation only, and then the frame's products and sums give
	// back the very bits of plain sums, as long as the centre is finite (so are then the
	// translation and both offsets) and off every axis plane and the segment is finite: 1 * a
	// is a, a zero added to a non-zero value changes nothing, +0 plus a zero of either sign is
	// +0, and where the segment has a zero the centre's non-zero component decides alone.
	if (Unrotated(m)) {
		const float3 pos = (m.GetPos() + float3(o->relMidPos)) + v->GetOffsets();
		if (SumsKeepBits(pos, p0, p1))
			return IntersectShifted(v, pos, m.GetX(), m.GetY(), m.GetZ(), p0, p1, q, wide);
	}
	const VolumeFrame f(o, v, m);
	const bool hit = IntersectLocal(v, f.ToLocal(p0), f.ToLocal(p1), q, wide);
	PlaceHits(
	    q, [&f](const float3& l) __attribute__((always_inline)) { return f.ToWorld(l); });
	return hit;
}

bool IntersectPlaced(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m, const float3& p0,
                     const float3& p1, CollisionQuery* q)
{
	return PlacedTest(o, v, m, p0, p1, q, false);
}

// The same test compiled for the wide instructions: each operation is the same IEEE one in
// the same order (never a fused multiply-add), only encoded without the register copies
// the plain forms need.
[[gnu::target("avx2")]] bool IntersectPlacedWide(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m,
                                                 const float3& p0, const float3& p1, CollisionQuery* q)
{
	return PlacedTest(o, v, m, p0, p1, q, true);
}

// Map square of a world coordinate, or -1 off the map; the float is checked
// first so that no out-of-range value is converted.
int SquareOf(float worldCoord, int squares)
{
	const float s = worldCoord * 0.125f;
	if (!(s >= 0.0f) || s >= static_cast<float>(squares))
		return -1;
	return static_cast<int>(s);
}

// The cylinder's caps and side in the frame where the cross-section is the unit circle.
struct CylinderFrame {
	const CollisionVolume* v;
	int pa, sa, sb;
	float3 l0, S, d;
	float L;

	float3 MapBack(const float3& x) const
	{
		float3 r = x;
		SetAxis(r, sa, Axis(x, sa) * Axis(v->GetHScales(), sa));
		SetAxis(r, sb, Axis(x, sb) * Axis(v->GetHScales(), sb));
		return r;
	}
	float3 At(float t) const { return MapBack(S + d * t); }
	bool InCircle(const float3& p) const
	{
		const float a = Axis(p, sa), b = Axis(p, sb);
		return a * a / Axis(v->GetHSqScales(), sa) + b * b / Axis(v->GetHSqScales(), sb) <= 1.0f;
	}
	bool SideWithinCaps(const float3& p) const
	{
		return streflop_libm::__fabsf(Axis(p, pa)) < Axis(v->GetHScales(), pa);
	}
	bool SideOnSegment(const float3& p) const { return (p - l0).SqLength() < L; }

	/// Cap 1 or 2: the plane N . x = h along the primary axis.
	bool Cap(int cap, float& t, float3& p) const
	{
		// (N1, N2) = (+axis, -axis) for y and z, (-x, +x) for x.
		float sign = (cap == 1) ? 1.0f : -1.0f;
		if (pa == 0)
			sign = -sign;
		const float nS = sign * Axis(S, pa);
		const float nd = sign * Axis(d, pa);
		const float hpa = Axis(v->GetHScales(), pa);
		const float k = (nd == 0.0f) ? 0.01f : 1.0f / nd;
		t = -(nS - hpa) * k;
		p = At(t);
		// Parallel to the cap, the segment meets its plane only when it lies in it (then
		// t is 0): elsewhere the point found is no cap point, whatever the circle says.
		const bool onPlane = nd != 0.0f || nS == hpa;
		return onPlane && t >= 0.0f && InCircle(p) && L >= (p - l0).SqLength();
	}
};

} // namespace

// The inverse of a matrix that may carry scale: the full 3x3 inverse and -R^-1 t.
CMatrix44f CCollisionHandler::InvertAffineFull(const CMatrix44f& m)
{
	const float a = m[0], b = m[4], c = m[8];
	const float d = m[1], e = m[5], f = m[9];
	const float g = m[2], h = m[6], i = m[10];
	const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
	const float det = a * c00 + b * c01 + c * c02;
	if (det == 0.0f)
		return m.InvertAffine();
	const float inv = 1.0f / det;
	CMatrix44f r;
	r[0] = c00 * inv;
	r[4] = (c * h - b * i) * inv;
	r[8] = (b * f - c * e) * inv;
	r[1] = c01 * inv;
	r[5] = (a * i - c * g) * inv;
	r[9] = (c * d - a * f) * inv;
	r[2] = c02 * inv;
	r[6] = (b * g - a * h) * inv;
	r[10] = (a * e - b * d) * inv;
	const float3 t = m.GetPos();
	r[12] = -(r[0] * t.x + r[4] * t.y + r[8] * t.z);
	r[13] = -(r[1] * t.x + r[5] * t.y + r[9] * t.z);
	r[14] = -(r[2] * t.x + r[6] * t.y + r[10] * t.z);
	return r;
}

bool CCollisionHandler::DetectHit(const CSolidObject* o, const CMatrix44f& m, float3 p0, float3 p1, CollisionQuery* q,
                                  bool forceTrace)
{
	return DetectHit(o, &o->collisionVolume, m, p0, p1, q, forceTrace);
}

bool CCollisionHandler::DetectHit(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m, float3 p0,
                                  float3 p1, CollisionQuery* q, bool forceTrace)
{
	if (q != nullptr)
		q->Reset();
	if ((o->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
		return false;
	if (v->DefaultToPieceTree())
		return IntersectPieceTree(o, m, p0, p1, q);
	if (v->IgnoreHits())
		return false;
	if (!forceTrace && !v->UseContHitTest())
		return Collision(o, v, m, p0, q);
	static const bool wide = HasWideTests();
	return wide ? IntersectPlacedWide(o, v, m, p0, p1, q) : IntersectPlaced(o, v, m, p0, p1, q);
}

bool CCollisionHandler::HasWideTests()
{
	// The processor's check also asks whether the system saves the wide registers.
	static const bool has = [] {
		__builtin_cpu_init();
		return __builtin_cpu_supports("avx2") != 0;
	}();
	return has;
}

bool CCollisionHandler::PlacedSegmentTest(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m,
                                          const float3& p0, const float3& p1, CollisionQuery* q, bool wide)
{
	return (wide && HasWideTests()) ? IntersectPlacedWide(o, v, m, p0, p1, q) : IntersectPlaced(o, v, m, p0, p1, q);
}

bool CCollisionHandler::DetectHitTranslated(const CSolidObject* o, const CollisionVolume* v, const float3& t, float3 p0,
                                            float3 p1, CollisionQuery* q, bool forceTrace)
{
	if ((o->physicalState & CSolidObject::PHYS_IN_VOID) != 0 || v->DefaultToPieceTree() || v->IgnoreHits() ||
	    (!forceTrace && !v->UseContHitTest()))
		return DetectHit(o, v, CMatrix44f(t), p0, p1, q, forceTrace);
	if (q != nullptr)
		q->Reset();
	const float3 pos = (t + float3(o->relMidPos)) + v->GetOffsets();
	if (!SumsKeepBits(pos, p0, p1))
		return IntersectPlaced(o, v, CMatrix44f(t), p0, p1, q);
	// The products with the matrix's unit axes stay: a product with 0 decides a zero's sign.
	return IntersectShifted(v, pos, float3(1.0f, 0.0f, 0.0f), float3(0.0f, 1.0f, 0.0f), float3(0.0f, 0.0f, 1.0f), p0,
	                        p1, q);
}

bool CCollisionHandler::MouseHit(const CSolidObject* o, const CMatrix44f& m, const float3& p0, const float3& p1,
                                 const CollisionVolume* v, CollisionQuery* q)
{
	// the pointer is a ray: always traced, whatever the volume's own hit test
	return DetectHit(o, v, m, p0, p1, q, true);
}

bool CCollisionHandler::Collision(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m, float3 p,
                                  CollisionQuery* q)
{
	const float3 c = v->GetWorldSpacePos(o);
	const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
	if ((dy * dy + dx * dx) + dz * dz > v->GetBoundingRadiusSq())
		return false;

	bool hit = false;
	if (v->DefaultToFootPrint())
		hit = CollisionFootPrint(o, p);
	else if (v->GetVolumeType() == CollisionVolume::COLVOL_TYPE_SPHERE)
		hit = true;
	else
		hit = Collision(v, VolumeMatrix(o, v, m), p);

	if (hit && q != nullptr) {
		q->entryCode = 2;
		q->entryT = 0.0f;
		q->entryPos = p;
	}
	return hit;
}

bool CCollisionHandler::Collision(const CollisionVolume* v, const CMatrix44f& m, const float3& p)
{
	++numDiscTests;
	const float3 l = m.InvertAffine() * p;
	const float3& h = v->GetHScales();
	const float3& h2 = v->GetHSqScales();
	const float x2 = l.x * l.x, y2 = l.y * l.y, z2 = l.z * l.z;
	switch (v->GetVolumeType()) {
	case CollisionVolume::COLVOL_TYPE_ELLIPSOID:
		return x2 / h2.x + y2 / h2.y + z2 / h2.z <= 1.0f;
	case CollisionVolume::COLVOL_TYPE_CYLINDER:
		switch (v->GetPrimaryAxis()) {
		case CollisionVolume::COLVOL_AXIS_X:
			return math::fabs(l.x) < h.x && y2 / h2.y + z2 / h2.z <= 1.0f;
		case CollisionVolume::COLVOL_AXIS_Y:
			return math::fabs(l.y) < h.y && x2 / h2.x + z2 / h2.z <= 1.0f;
		default:
			return math::fabs(l.z) < h.z && x2 / h2.x + y2 / h2.y <= 1.0f;
		}
	case CollisionVolume::COLVOL_TYPE_BOX:
		return math::fabs(l.x) < h.x && math::fabs(l.y) < h.y && math::fabs(l.z) < h.z;
	case CollisionVolume::COLVOL_TYPE_SPHERE:
		return x2 + y2 + z2 <= h2.x;
	default:
		return false;
	}
}

bool CCollisionHandler::CollisionFootPrint(const CSolidObject* o, const float3& p)
{
	if ((o->physicalState & CSolidObject::PHYS_BLOCKING) == 0 || (o->physicalState & CSolidObject::PHYS_IN_AIR) != 0)
		return false;
	// x and z are checked on their own: x = -1 must not read the previous row.
	const int x = SquareOf(p.x, mapDims.mapx);
	const int z = SquareOf(p.z, mapDims.mapy);
	if (x < 0 || z < 0)
		return false;
	return groundBlockingObjectMap.CellHasObject(static_cast<unsigned>(x + z * mapDims.mapx), o);
}

bool CCollisionHandler::Intersect(const CollisionVolume* v, const CMatrix44f& m, const float3& p0, const float3& p1,
                                  CollisionQuery* q)
{
	return IntersectInv(v, m, m.InvertAffine(), p0, p1, q);
}

bool CCollisionHandler::IntersectInv(const CollisionVolume* v, const CMatrix44f& m, const CMatrix44f& inv,
                                     const float3& p0, const float3& p1, CollisionQuery* q)
{
	const bool hit = IntersectLocal(v, inv * p0, inv * p1, q);
	PlaceHits(q, [&m](const float3& l) { return m * l; });
	return hit;
}

namespace {
[[gnu::always_inline]] inline bool EllipsoidTest(const CollisionVolume* v, const float3& l0, const float3& l1,
                                                 CollisionQuery* q)
{
	const float3& h = v->GetHScales();
	const float3& hi = v->GetHIScales();
	const float3 s = l0 * hi;
	const float w = s.dot(s);
	if (w <= 1.0f) {
		SetInside(q);
		return true;
	}
	const float3 d = NormalizedApprox(l1 * hi - s);
	// The approximate normalisation leaves a = |d|^2 up to some 1e-5 off 1, and far from the
	// volume w and B^2 are large: the discriminant B^2 - 4a(w - 1) = 4(a - |s x d|^2) is taken
	// from the cross product instead of as a difference of two large squares, and the roots
	// are divided by 2a. So near 1, 2 - a is 1/a to within (1 - a)^2.
	const float a = d.dot(d);
	if (!(a > NormEps))
		return false;
	const float3 sxd = s.cross(d);
	const float B = 2.0f * s.dot(d);
	const float disc = 4.0f * (a - sxd.dot(sxd));
	if (disc < -DiscEps)
		return false;

	const float L = (l1 - l0).SqLength();
	const auto onSegment = [&](const float3& p) { return L >= (p - l0).SqLength(); };
	const float halfInvA = 0.5f * (2.0f - a);
	if (math::fabs(disc) < DiscEps) {
		const float t = -B * halfInvA;
		const float3 p = (s + d * t) * h;
		const bool hit = t > 0.0f && onSegment(p);
		q->entryCode = hit ? 1 : 0;
		q->exitCode = 0;
		q->entryT = t;
		q->exitT = 0.0f;
		q->entryPos = p;
		q->exitPos = float3();
		return hit;
	}
	const float root = math::sqrt(disc);
	const float t0 = (-B - root) * halfInvA;
	const float t1 = (root - B) * halfInvA;
	const float3 p0 = (s + d * t0) * h;
	const float3 p1 = (s + d * t1) * h;
	const bool entry = t0 > 0.0f && onSegment(p0);
	const bool exit = t1 > 0.0f && onSegment(p1);
	q->entryCode = entry ? 1 : 0;
	q->exitCode = exit ? 1 : 0;
	q->entryT = t0;
	q->exitT = t1;
	q->entryPos = p0;
	q->exitPos = p1;
	return entry || exit;
}

[[gnu::target("avx2")]] bool EllipsoidWide(const CollisionVolume* v, const float3& l0, const float3& l1,
                                           CollisionQuery* q)
{
	return EllipsoidTest(v, l0, l1, q);
}
} // namespace

bool CCollisionHandler::IntersectEllipsoid(const CollisionVolume* v, const float3& l0, const float3& l1,
                                           CollisionQuery* q)
{
	return EllipsoidTest(v, l0, l1, q);
}

bool CCollisionHandler::IntersectBox(const CollisionVolume* v, const float3& l0, const float3& l1, CollisionQuery* q)
{
	const float3& h = v->GetHScales();
	if (math::fabs(l0.x) < h.x && math::fabs(l0.y) < h.y && math::fabs(l0.z) < h.z) {
		SetInside(q);
		return true;
	}
	const float3 d = NormalizedApprox(l1 - l0);
	float tmin = -1e7f;
	float tmax = 1e7f;
	for (int i = 0; i < 3; ++i) {
		const float di = Axis(d, i), oi = Axis(l0, i), hi = Axis(h, i);
		if (math::fabs(di) < DiscEps) {
			// Parallel to this slab: outside it, never inside it.
			if (math::fabs(oi) > hi)
				return false;
			continue;
		}
		const float a = (-hi - oi) / di;
		const float b = (hi - oi) / di;
		tmax = std::min(tmax, std::max(a, b));
		tmin = std::max(tmin, std::min(a, b));
		if (tmax < tmin || tmax < 0.0f)
			return false;
	}
	const float L = (l1 - l0).SqLength();
	const float3 pIn = l0 + d * tmin;
	const float3 pOut = l0 + d * tmax;
	const bool entry = (pIn - l0).SqLength() <= L;
	const bool exit = (pOut - l0).SqLength() <= L;
	q->entryCode = entry ? 1 : 0;
	q->exitCode = exit ? 1 : 0;
	q->entryT = tmin;
	q->exitT = tmax;
	q->entryPos = pIn;
	q->exitPos = pOut;
	return entry || exit;
}

bool CCollisionHandler::IntersectCylinder(const CollisionVolume* v, const float3& l0, const float3& l1,
                                          CollisionQuery* q)
{
	const int pa = v->GetPrimaryAxis();
	const int sa = v->GetSecondaryAxis(0);
	const int sb = v->GetSecondaryAxis(1);
	const float3& h = v->GetHScales();
	const float3& h2 = v->GetHSqScales();
	const float3& hi = v->GetHIScales();

	const float l0a = Axis(l0, sa), l0b = Axis(l0, sb);
	if (math::fabs(Axis(l0, pa)) < Axis(h, pa) && l0a * l0a / Axis(h2, sa) + l0b * l0b / Axis(h2, sb) <= 1.0f) {
		SetInside(q);
		return true;
	}

	CylinderFrame f{v, pa, sa, sb, l0, l0, float3(), (l1 - l0).SqLength()};
	float3 e = l1;
	SetAxis(f.S, sa, Axis(l0, sa) * Axis(hi, sa));
	SetAxis(f.S, sb, Axis(l0, sb) * Axis(hi, sb));
	SetAxis(e, sa, Axis(l1, sa) * Axis(hi, sa));
	SetAxis(e, sb, Axis(l1, sb) * Axis(hi, sb));
	f.d = NormalizedApprox(e - f.S);

	const float dA = Axis(f.d, sa), dB = Axis(f.d, sb);
	const float sA = Axis(f.S, sa), sB = Axis(f.S, sb);
	const float a = dA * dA + dB * dB;
	const float sd = sA * dA + sB * dB;
	const float b = 2.0f * sd;
	const float c = sA * sA + sB * sB - 1.0f;
	// b^2 - 4ac = 4(a - (S x d)^2), as in the ellipsoid test: the difference of two large
	// squares lost it far from a thin cylinder.
	const float cross = sA * dB - sB * dA;
	const float disc = 4.0f * (a - cross * cross);

	bool entry = false, exit = false;
	float entryT = 0.0f, exitT = 0.0f;
	float3 entryPos, exitPos;
	bool exitIsFarSide = false;
	bool entryFromCap1 = false;
	// A side point behind the start is within reach by distance but not on the
	// segment: its parameter must not be negative either.
	const auto sideOk = [&f](float t, const float3& p) {
		return t >= 0.0f && f.SideOnSegment(p) && f.SideWithinCaps(p);
	};

	if (a != 0.0f && disc >= DiscEps) {
		const float root = math::sqrt(disc);
		const float t0 = (-b - root) / (2.0f * a);
		const float t1 = (root - b) / (2.0f * a);
		const float3 n = f.At(t0), far = f.At(t1);
		if (sideOk(t0, n)) {
			entry = true, entryT = t0, entryPos = n;
			if (sideOk(t1, far)) {
				exit = true, exitT = t1, exitPos = far, exitIsFarSide = true;
			}
		} else {
			if (sideOk(t1, far))
				exit = true, exitT = t1, exitPos = far, exitIsFarSide = true;
			entryFromCap1 = true;
		}
	} else if ((a == 0.0f && b != 0.0f) || (a != 0.0f && disc >= -DiscEps)) {
		const float t = (a == 0.0f) ? -c / b : -b / (2.0f * a);
		const float3 p = f.At(t);
		if (sideOk(t, p))
			entry = true, entryT = t, entryPos = p;
		else
			entryFromCap1 = true;
	} else {
		entryFromCap1 = true;
	}

	// A segment may enter through either cap and leave through either: cap 1
	// is tried first for the entry and cap 2 for the exit, then the other one
	// (a cap crossing that is on the disc and on the segment is a real one;
	// Intersect orders entry and exit along the segment).
	int entryCap = 0;
	if (entryFromCap1) {
		entry = f.Cap(1, entryT, entryPos);
		entryCap = 1;
		if (!entry) {
			entry = f.Cap(2, entryT, entryPos);
			entryCap = 2;
		}
	}
	if (!exitIsFarSide) {
		if (entryCap != 2 || !entry)
			exit = f.Cap(2, exitT, exitPos);
		if (!exit && (entryCap != 1 || !entry))
			exit = f.Cap(1, exitT, exitPos);
	}

	q->entryCode = entry ? 1 : 0;
	q->exitCode = exit ? 1 : 0;
	q->entryT = entryT;
	q->exitT = exitT;
	q->entryPos = entryPos;
	q->exitPos = exitPos;
	return entry || exit || (entryFromCap1 && exitIsFarSide);
}

void CCollisionHandler::PrintStats()
{
	LOG_L(L_NOTICE, "[CCollisionHandler] dis-/continuous tests: %i/%i", numDiscTests, numContTests);
}
