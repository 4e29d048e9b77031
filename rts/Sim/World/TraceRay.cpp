#include "Sim/World/TraceRay.h"

#include "Map/Ground.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/GeometricObjects.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/TraceRayLanes.h"
#include "Sim/World/Viewer.h"
#include "System/Config/GlobalConfig.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {
bool IsFiniteRay(const float3& v)
{
	return math::isfinite(v.x) && math::isfinite(v.y) && math::isfinite(v.z);
}

/// float3::equals against the zero vector with 1e-4 per component, without the call: a
/// component counts as zero within 1e-4 of it, and NaN never does.
bool IsZeroDir(const float3& dir)
{
	constexpr float eps = 0.0001f;
	return math::fabs(dir.x) <= eps && math::fabs(dir.y) <= eps && math::fabs(dir.z) <= eps;
}

/// Where a segment test's query says the segment met the object.
float3 HitPos(const CollisionQuery& q)
{
	if (q.entryCode == 1)
		return q.entryPos;
	if (q.exitCode == 1)
		return q.exitPos;
	if (q.entryCode == 2)
		return q.entryPos;
	return float3();
}

/// The distance along dir from start to the point the query reports; a segment that starts
/// inside the volume measures from the origin, as the query's positions then do.
float HitDistance(const CollisionQuery& q, const float3& start, const float3& dir)
{
	const float k = (q.entryCode == 2) ? 0.0f : 1.0f;
	return std::max(0.0f, (HitPos(q) - start * k).dot(dir));
}

bool HasRayTraces(const CSolidObject* o)
{
	return (o->collidableState & CSolidObject::COLL_RAY_TRACES) != 0;
}

/// Whether a unit of the trace's world is tested under the flags, seen from the owner's ally team.
bool UnitIsTested(const CUnit* u, int ownerAllyTeam, int flags)
{
	// Allies and enemies come mixed along a ray: the choice is a selection, not a branch.
	const bool ally = (u->allyteam == ownerAllyTeam);
	const int side = ally ? TraceRay::noFriendlies : TraceRay::noEnemies;
	if ((flags & side) == 0)
		return true;
	if (u->neutral && (flags & TraceRay::noNeutrals) == 0)
		return true;
	return u->isCloaked && (flags & TraceRay::noCloaked) == 0;
}

/// Two bounds of how far an object's volume reaches from its base point. The volume's
/// centre lies within |relMidPos| + |offsets| of `pos` (the object's matrix only turns), and
/// its surface within the bounding radius of that. This one takes no square roots (each
/// length at most the sum of its components, and one more unit of margin).
float ReachBySums(const CSolidObject* o)
{
	const CollisionVolume& v = o->collisionVolume;
	const float3 rel = o->relMidPos;
	const float3& off = v.GetOffsets();
	return v.GetBoundingRadius() + (std::fabs(rel.x) + std::fabs(rel.y) + std::fabs(rel.z)) +
	       (std::fabs(off.x) + std::fabs(off.y) + std::fabs(off.z)) + 2.0f;
}

/// The margin covers direction vectors a rounding away from unit length.
float ReachByLengths(const CSolidObject* o)
{
	const CollisionVolume& v = o->collisionVolume;
	return v.GetBoundingRadius() + float3(o->relMidPos).Length() + v.GetOffsets().Length() + 1.0f;
}

/// MayTouch for an object whose reaches by sums and by lengths are `sums` and `lengths`, at
/// the squared distance `distSq` from the segment: most objects lie far from the ray, and the
/// bound without square roots drops them.
[[gnu::always_inline]] inline bool MayTouchBy(float distSq, float sums, float lengths)
{
	if (distSq > sums * sums)
		return false;
	// A NaN distance falls through to the exact test.
	return !(distSq > lengths * lengths);
}

/// Whether the segment may touch the object's volume at all: a segment farther from `pos`
/// than either reach misses it. Piece volumes reach beyond the bounding radius and are
/// always tested.
bool MayTouch(const CSolidObject* o, const float3& start, const float3& dir, float length)
{
	if (o->collisionVolume.DefaultToPieceTree())
		return true;
	const float3 toPos = o->pos - start;
	const float t = std::clamp(toPos.dot(dir) / dir.SqLength(), 0.0f, length);
	const float sums = ReachBySums(o);
	const float distSq = (toPos - dir * t).SqLength();
	if (distSq > sums * sums)
		return false;
	return MayTouchBy(distSq, sums, ReachByLengths(o));
}

/// Hints for the lines the exact test reads of an object beyond those of the first look.
void PrefetchExact(const CSolidObject* o)
{
	__builtin_prefetch(&o->physicalState);
	__builtin_prefetch(&o->collisionVolume.GetHIScales());
}
void PrefetchExact(const CUnit* u)
{
	// The unit's axes, which make its matrix, share the line of its mid offset.
	PrefetchExact(static_cast<const CSolidObject*>(u));
	__builtin_prefetch(&u->frontdir);
	__builtin_prefetch(&u->relMidPos.z);
}
void PrefetchExact(const CFeature* f)
{
	PrefetchExact(static_cast<const CSolidObject*>(f));
	const char* m = reinterpret_cast<const char*>(&f->transMatrix);
	__builtin_prefetch(m);
	__builtin_prefetch(m + sizeof(CMatrix44f) - 1);
}

/// The first, loose look at the objects of one kind of a ray's quads, most of which lie far
/// from the ray. The quads' packed ray places (a point and reaches, in list order) and
/// object pointers are gathered first, reading no line of any object; then a group of
/// objects at a time has its places taken on lanes without branches. The points and
/// reaches stay in columns, which then answer MayTouch for the objects kept, and only the
/// kept objects' own lines are read. A unit's point is its base point; a feature's is its
/// volume's centre, with the bounding radius for reach, so that most features beside the
/// ray are dropped before their lines are read. One set per kind and thread.
template <typename T> class CandidateColumns {
public:
	using RayPlaces = std::vector<CQuadField::RayPlace> CQuadField::Quad::*;

	/// Hints for the storage of the quads' lists and places: asked for both kinds at once,
	/// their waits overlap. Returns how many objects the lists hold together.
	static std::size_t PrefetchLists(const std::vector<int>& quads, std::vector<T*> CQuadField::Quad::*list,
	                                 RayPlaces places)
	{
		std::size_t n = 0;
		for (const int qi : quads) {
			const CQuadField::Quad& q = quadField.GetQuad(qi);
			const std::vector<T*>& l = q.*list;
			__builtin_prefetch(l.data());
			__builtin_prefetch((q.*places).data());
			n += l.size();
		}
		return n;
	}

	/// Gathers the `n` objects of the quads and their places, quad by quad in list order (an
	/// object in several quads comes once per quad, as the exact tests have always met it).
	void Fill(const std::vector<int>& quads, std::vector<T*> CQuadField::Quad::*list, RayPlaces places, std::size_t n)
	{
		Reserve(n);
		// The room is made first, so that no quad reads the columns' pointers again.
		CSolidObject** dst = objects.data();
		CQuadField::RayPlace* at = this->places.data();
		for (const int qi : quads) {
			const CQuadField::Quad& q = quadField.GetQuad(qi);
			const std::vector<T*>& l = q.*list;
			const std::size_t size = l.size();
			// Lists are short: a loop costs less than a call to copy them.
			const CQuadField::RayPlace* from = (q.*places).data();
			for (std::size_t k = 0; k < size; ++k) {
				*dst++ = l[k];
				*at++ = from[k];
			}
		}
		count = n;
		// Keep reads whole groups of eight: the lanes past the count repeat the last object,
		// and Keep drops them. Room for seven more is always made.
		if (n > 0) {
			std::fill_n(dst, 7, objects[n - 1]);
			std::fill_n(at, 7, this->places[n - 1]);
		}
	}

	/// Keeps, in order, every object for which MayTouch may hold at the full length or at
	/// any shorter one the trace cuts the ray to later (TraceRayLanes::KeepFour), eight objects
	/// at a time where the processor can. Returns the number kept, in order as Object(0 ...).
	std::size_t Keep(const float3& start, const float3& dir, float length)
	{
		static const bool eightLanes = TraceRayLanes::HasEightLanes();
		const TraceRayLanes::SRay ray{start, dir, dir.SqLength(), length};
		const TraceRayLanes::SColumns out{toX.data(),   toY.data(),    toZ.data(), reach.data(),
		                                  along.data(), distSq.data(), kept.data()};
		static_assert(sizeof(CQuadField::RayPlace) == TraceRayLanes::PlaceFloats * sizeof(float));
		const float* p = &places.data()->x;
		const std::size_t n =
		    eightLanes ? TraceRayLanes::KeepEight(p, count, ray, out) : TraceRayLanes::KeepFour(p, count, ray, out);
		for (std::size_t k = 0; k < n; ++k)
			PrefetchExact(static_cast<const T*>(objects[kept[k]]));
		return n;
	}

	/// The objects Keep kept, read through plain pointers: the exact tests between two reads
	/// are calls the compiler cannot see into, which would otherwise reload each column's
	/// pointer from the thread's storage every time.
	class Kept {
	public:
		explicit Kept(const CandidateColumns& c)
		    : objects(c.objects.data()), places(c.places.data()), kept(c.kept.data()), toX(c.toX.data()),
		      toY(c.toY.data()), toZ(c.toZ.data()), reach(c.reach.data()), along(c.along.data()),
		      distSq(c.distSq.data())
		{
		}

		T* Object(std::size_t k) const { return static_cast<T*>(objects[kept[k]]); }

		/// Whether the segment of `length` may touch the object's volume, from the columns: for
		/// a unit MayTouch(Object(k), start, dir, length), with the very operations and values
		/// it takes from the object, for a length no longer than Keep's; for a feature the
		/// same test about its volume's centre. A reach that is not finite (a piece volume's)
		/// asks the object.
		bool MayTouch(std::size_t k, const float3& start, const float3& dir, float length) const
		{
			const uint32_t i = kept[k];
			const float r = reach[i];
			if (!(r < std::numeric_limits<float>::infinity()))
				return ::MayTouch(objects[i], start, dir, length);
			// While the nearest point lies within the length, it is the one Keep took, and so
			// is its distance, to the bit.
			const float a = along[i];
			float d = distSq[i];
			if (!(0.0f <= a && a <= length)) {
				const float t = std::clamp(a, 0.0f, length);
				d = (float3(toX[i], toY[i], toZ[i]) - dir * t).SqLength();
			}
			return MayTouchBy(d, r, places[i].lengths);
		}

	private:
		CSolidObject* const* objects;
		const CQuadField::RayPlace* places;
		const uint32_t* kept;
		const float* toX;
		const float* toY;
		const float* toZ;
		const float* reach;
		const float* along;
		const float* distSq;
	};

private:
	/// Room for `n` objects and the seven copies after them.
	void Reserve(std::size_t n)
	{
		if (objects.size() >= n + 7)
			return;
		Grow(n + 7);
	}

	void Grow(std::size_t n)
	{
		// Whole groups of eight for Keep.
		const std::size_t size = (std::max(n, 2 * objects.size()) + 7) & ~std::size_t{7};
		objects.resize(size);
		places.resize(size);
		toX.resize(size);
		toY.resize(size);
		toZ.resize(size);
		reach.resize(size);
		along.resize(size);
		distSq.resize(size);
		kept.resize(size);
	}

	// Each is a T.
	std::vector<CSolidObject*> objects;
	std::vector<CQuadField::RayPlace> places;
	std::vector<float> toX, toY, toZ, reach, along, distSq;
	std::vector<uint32_t> kept;
	std::size_t count = 0;
};

/// The queries of the nearest hit so far and of the test under way: a nearer hit swaps
/// them instead of copying, and the segment test resets whichever it is handed.
struct SQueries {
	CollisionQuery a, b;
	CollisionQuery* best = &a;
	CollisionQuery* spare = &b;
};

/// One object's segment test, for an object MayTouch passed at `length`; shortens `length`
/// and makes the test's query the best on a nearer hit. The matrix is asked of the object's
/// own class, not through its virtual table: the table pointer lies on a line of the object
/// that nothing else here reads.
template <typename T>
bool TestObject(const T* o, const float3& start, const float3& dir, float& length, SQueries& queries)
{
	CollisionQuery& q = *queries.spare;
	if (!CCollisionHandler::DetectHit(o, o->T::GetTransformMatrix(), start, start + dir * length, &q, true))
		return false;
	const float d = HitDistance(q, start, dir);
	if (!(d < length))
		return false;
	length = d;
	std::swap(queries.best, queries.spare);
	return true;
}

bool DebugLinesOn()
{
	return TraceRay::debugDrawFlag != nullptr && *TraceRay::debugDrawFlag && geometricObjects != nullptr;
}

void DebugLine(const float3& a, const float3& b, float r, float g, float bl)
{
	const int group = geometricObjects->AddLine(a, b, 3.0f, 0, 30, 0);
	geometricObjects->SetColor(group, r, g, bl, 1.0f);
}

/// The distance from a point to the surface of an object's volume, by its kind.
float SurfaceDistance(const CSolidObject* o, const float3& p)
{
	if (o->GetBlockingMapID() < unitHandler->MaxUnits())
		return o->collisionVolume.GetPointSurfaceDistance(static_cast<const CUnit*>(o), nullptr, p);
	return o->collisionVolume.GetPointSurfaceDistance(static_cast<const CFeature*>(o), nullptr, p);
}

struct ConeRay {
	float3 from;
	float3 dir;
	float length;
};

bool ConeHits(const CSolidObject* o, const ConeRay& ray, float spread)
{
	const float3 c = o->collisionVolume.GetWorldSpacePos(o);
	const float t = std::clamp((c - ray.from).dot(ray.dir), 0.0f, ray.length);
	const float3 p = ray.from + ray.dir * t;
	const float r = spread * t + 1.0f;
	const bool hit = (SurfaceDistance(o, ray.from) - r <= 0.0f) || (SurfaceDistance(o, p) - r <= 0.0f);
	if (DebugLinesOn())
		DebugLine(float3(p.x, 0.0f, p.z), p, hit ? 1.0f : 0.0f, hit ? 0.0f : 1.0f, 0.0f);
	return hit;
}

bool TrajectoryHits(const CSolidObject* o, const ConeRay& ray, float linear, float quadratic)
{
	const float3 c = o->collisionVolume.GetWorldSpacePos(o);
	const float t = std::clamp((c - ray.from).dot(ray.dir), 0.0f, ray.length);
	const float h = t * quadratic * t + t * linear;
	const float3 p = ray.from + ray.dir * t + float3(0.0f, h, 0.0f);
	const float l = ray.length;
	const float3 e = ray.from + ray.dir * l + float3(0.0f, quadratic * l * l + linear * l, 0.0f);
	// While the arc still climbs the object can only be met on the way up to p.
	const bool climbing = (2.0f * quadratic * t + linear > 0.0f);
	const float3 a = climbing ? ray.from : p;
	const float3 b = climbing ? p : e;
	CollisionQuery q;
	const bool hit = CCollisionHandler::DetectHit(o, o->GetTransformMatrix(), a, b, &q, true);
	if (DebugLinesOn()) {
		DebugLine(ray.from + ray.dir * t, p, hit ? 1.0f : 0.0f, hit ? 0.0f : 1.0f, 0.0f);
		if (hit)
			DebugLine(a, b, 0.0f, 0.0f, 1.0f);
	}
	return hit;
}

/// The shared walk of both cone tests: allies, then neutral units, then features, quad by quad.
template <typename Hits> bool WalkCone(const ConeRay& ray, int allyTeam, int flags, const CUnit* owner, Hits&& hits)
{
	QuadFieldQuery qfq;
	quadField.GetQuadsOnRay(qfq, ray.from, ray.dir, ray.length);
	if (qfq.quads->empty())
		return true;

	const bool validAllyTeam = allyTeam >= 0;
	for (const int qi : *qfq.quads) {
		const CQuadField::Quad& quad = quadField.GetQuad(qi);
		if ((flags & TraceRay::noFriendlies) == 0 && validAllyTeam &&
		    static_cast<size_t>(allyTeam) < quad.teamUnits.size()) {
			for (const CUnit* u : quad.teamUnits[allyTeam]) {
				if (u != owner && HasRayTraces(u) && hits(u))
					return true;
			}
		}
		if ((flags & TraceRay::noNeutrals) == 0) {
			for (const CUnit* u : quad.units) {
				if (u->neutral && u != owner && HasRayTraces(u) && hits(u))
					return true;
			}
		}
		if ((flags & TraceRay::noFeatures) == 0) {
			for (const CFeature* f : quad.features) {
				if (HasRayTraces(f) && hits(f))
					return true;
			}
		}
	}
	return false;
}

/// The running choice of GuiTraceRay: the nearest object under the pointer, where a unit
/// standing inside a factory wins over the factory.
struct GuiPick {
	SViewer viewer;
	float3 start;
	float3 dir;
	float length;
	TraceRay::DrawnAsIconFunc drawnAsIcon = nullptr;
	float minIngress = length;
	float minEgress = length;
	bool heldFactory = false;
	const CUnit* unit = nullptr;
	const CFeature* feature = nullptr;

	/// Whether the viewer may pick the unit; `radarOnly` tells it qualified by radar alone.
	bool Pickable(const CUnit* u, bool useRadar, bool& radarOnly) const
	{
		const int a = viewer.allyTeam;
		const bool validAllyTeam = teamHandler.ValidAllyTeam(a);
		const bool allied = validAllyTeam && teamHandler.IsAlly(u->allyteam, a);
		const bool seen = validAllyTeam && (u->losStatus[a] & (CUnit::LOS_INLOS | CUnit::LOS_CONTRADAR)) != 0;
		const bool radar = useRadar && validAllyTeam && losHandler != nullptr && losHandler->InRadar(u, a);
		radarOnly = radar && !allied && !seen;
		return radar || allied || seen || viewer.fullView;
	}

	void OfferUnit(const CUnit* u, const CUnit* exclude, bool useRadar)
	{
		bool radarOnly = false;
		if (u == exclude || u->noSelect || !Pickable(u, useRadar, radarOnly))
			return;
		CollisionVolume vol = u->selectionVolume;
		// Icons and radar blips are picked by a sphere around where they are drawn.
		if (radarOnly || (drawnAsIcon != nullptr && drawnAsIcon(u))) {
			const float d = 2.0f * u->iconRadius;
			vol.InitShape(float3(d, d, d), float3(), CollisionVolume::COLVOL_TYPE_SPHERE,
			              CollisionVolume::COLVOL_HITTEST_CONT, CollisionVolume::COLVOL_AXIS_Z);
		}
		CollisionQuery q;
		if (!CCollisionHandler::MouseHit(u, u->GetViewedTransformMatrix(viewer), start, start + dir * length, &vol, &q))
			return;
		const float in = std::max(0.0f, (q.entryPos - start).dot(dir));
		const float out = std::max(0.0f, (q.exitPos - start).dot(dir));
		const bool factory = u->unitDef != nullptr && u->unitDef->IsFactoryUnit();
		bool take = (unit == nullptr);
		if (!take && !heldFactory)
			take = factory ? (out < minIngress) : (in < minIngress);
		else if (!take)
			take = (in < minIngress) || (minIngress <= in && in < minEgress && !factory);
		if (!take)
			return;
		minIngress = in;
		minEgress = out;
		heldFactory = factory;
		unit = u;
		feature = nullptr;
	}

	void OfferFeature(const CFeature* f)
	{
		if (f->noSelect || !(viewer.fullView || f->IsInLosForAllyTeam(viewer.allyTeam)))
			return;
		CollisionQuery q;
		if (!CCollisionHandler::MouseHit(f, f->GetTransformMatrix(), start, start + dir * length, &f->selectionVolume,
		                                 &q))
			return;
		const float d = HitDistance(q, start, dir);
		if (!(d < (heldFactory ? minEgress : minIngress)) && unit != nullptr)
			return;
		minIngress = d;
		heldFactory = false;
		feature = f;
		unit = nullptr;
	}
};
} // namespace

namespace TraceRay {
float TraceRay(const float3& start, const float3& dir, float length, int traceFlags, int allyTeam, const CUnit* owner,
               CUnit*& hitUnit, CFeature*& hitFeature, CollisionQuery* hitQuery)
{
	(void)allyTeam;
	hitUnit = nullptr;
	hitFeature = nullptr;
	// A ray that is not finite would reach no quad sensibly and no segment test defines it.
	if (IsZeroDir(dir) || !IsFiniteRay(start) || !IsFiniteRay(dir) || !math::isfinite(length))
		return -1.0f;

	const bool testFeatures = (traceFlags & noFeatures) == 0;
	const int unitFlags = noEnemies | noFriendlies | noNeutrals | noCloaked;
	const bool testUnits = (traceFlags & unitFlags) != unitFlags;
	float l = length;

	if (testFeatures || testUnits) {
		SQueries queries;
		QuadFieldQuery qfq;
		quadField.GetQuadsOnRay(qfq, start, dir, length);
		const std::vector<int>& quads = *qfq.quads;

		// Both kinds take their first look before any exact test, so that the lines the
		// units' tests read arrive while the features are tested. The first look uses the
		// full length, so its order changes nothing.
		thread_local CandidateColumns<CFeature> features;
		thread_local CandidateColumns<CUnit> units;
		std::size_t keptFeatures = 0;
		std::size_t keptUnits = 0;
		std::size_t numFeatures = 0;
		std::size_t numUnits = 0;
		if (testFeatures)
			numFeatures = CandidateColumns<CFeature>::PrefetchLists(quads, &CQuadField::Quad::features,
			                                                        &CQuadField::Quad::featureRays);
		if (testUnits)
			numUnits =
			    CandidateColumns<CUnit>::PrefetchLists(quads, &CQuadField::Quad::units, &CQuadField::Quad::unitRays);
		if (testFeatures)
			features.Fill(quads, &CQuadField::Quad::features, &CQuadField::Quad::featureRays, numFeatures);
		if (testUnits)
			units.Fill(quads, &CQuadField::Quad::units, &CQuadField::Quad::unitRays, numUnits);
		if (testFeatures)
			keptFeatures = features.Keep(start, dir, length);
		if (testUnits)
			keptUnits = units.Keep(start, dir, length);
		const CandidateColumns<CFeature>::Kept featuresKept(features);
		for (std::size_t k = 0; k < keptFeatures; ++k) {
			CFeature* f = featuresKept.Object(k);
			// The columns first: a ray shortened by a nearer hit passes most objects by them.
			if (featuresKept.MayTouch(k, start, dir, l) && HasRayTraces(f) && TestObject(f, start, dir, l, queries))
				hitFeature = f;
		}
		const CandidateColumns<CUnit>::Kept unitsKept(units);
		const int ownerAllyTeam = owner->allyteam;
		for (std::size_t k = 0; k < keptUnits; ++k) {
			CUnit* u = unitsKept.Object(k);
			if (u == owner || !unitsKept.MayTouch(k, start, dir, l) || !HasRayTraces(u) ||
			    !UnitIsTested(u, ownerAllyTeam, traceFlags))
				continue;
			if (TestObject(u, start, dir, l, queries))
				hitUnit = u;
		}
		// A unit hit is always nearer than the feature that shortened the ray before it.
		if (hitUnit != nullptr)
			hitFeature = nullptr;
		if (hitQuery != nullptr && (hitUnit != nullptr || hitFeature != nullptr))
			*hitQuery = *queries.best;
	}

	if ((traceFlags & noGround) == 0) {
		const float g = CGround::LineGroundCol(start, dir, l, true);
		if (l > g && g > 0.0f) {
			hitUnit = nullptr;
			hitFeature = nullptr;
			return g;
		}
	}
	return l;
}

float TraceRay(const float3& start, const float3& dir, float length, int traceFlags, const CUnit* owner,
               CUnit*& hitUnit, CFeature*& hitFeature, CollisionQuery* hitQuery)
{
	return TraceRay(start, dir, length, traceFlags, owner->allyteam, owner, hitUnit, hitFeature, hitQuery);
}

bool TestCone(const float3& from, const float3& dir, float length, float spread, int allyTeam, int traceFlags,
              CUnit* owner)
{
	const ConeRay ray{from, dir, length};
	return WalkCone(ray, allyTeam, traceFlags, owner, [&](const CSolidObject* o) { return ConeHits(o, ray, spread); });
}

bool TestTrajectoryCone(const float3& from, const float3& dir, float length, float linear, float quadratic,
                        float spread, int allyTeam, int traceFlags, CUnit* owner)
{
	(void)spread;
	const ConeRay ray{from, dir, length};
	return WalkCone(ray, allyTeam, traceFlags, owner,
	                [&](const CSolidObject* o) { return TrajectoryHits(o, ray, linear, quadratic); });
}

void TraceRayShields(const CWeapon* emitter, const float3& start, const float3& dir, float length,
                     std::vector<SShieldDist>& hitShields)
{
	if (!IsFiniteRay(start) || !IsFiniteRay(dir) || !math::isfinite(length))
		return;
	const unsigned shieldMask = (emitter->weaponDef != nullptr) ? emitter->weaponDef->interceptedByShieldType : 0u;
	const int emitterAllyTeam = (emitter->owner != nullptr) ? emitter->owner->allyteam : -1;

	QuadFieldQuery qfq;
	quadField.GetQuadsOnRay(qfq, start, dir, length);
	std::vector<const CPlasmaRepulser*> seen;
	for (const int qi : *qfq.quads) {
		for (CPlasmaRepulser* r : quadField.GetQuad(qi).repulsers) {
			// A shield spread over several quads would absorb a beam once per quad.
			if (std::find(seen.begin(), seen.end(), r) != seen.end())
				continue;
			seen.push_back(r);
			if (r->owner == nullptr || !r->CanIntercept(shieldMask, emitterAllyTeam))
				continue;

			// the sphere is centred on the shield's muzzle, not on its carrier
			CollisionQuery q;
			const CMatrix44f m(r->weaponMuzzlePos - r->owner->relMidPos);
			if (!CCollisionHandler::DetectHit(r->owner, &r->collisionVolume, m, start, start + dir * length, &q, true))
				continue;
			if (q.entryCode == 2 && r->weaponDef != nullptr && r->weaponDef->exteriorShield)
				continue;
			const float d = HitDistance(q, start, dir);
			if (!(d > 0.0f))
				continue;
			const auto at = std::upper_bound(hitShields.begin(), hitShields.end(), d,
			                                 [](float v, const SShieldDist& s) { return v < s.dist; });
			hitShields.insert(at, SShieldDist{r, d});
		}
	}
}

float GuiTraceRay(const SViewer& viewer, const float3& start, const float3& dir, float length, const CUnit* exclude,
                  const CUnit*& hitUnit, const CFeature*& hitFeature, bool useRadar, bool groundOnly, bool ignoreWater,
                  DrawnAsIconFunc drawnAsIcon)
{
	hitUnit = nullptr;
	hitFeature = nullptr;
	if (IsZeroDir(dir) || !IsFiniteRay(start) || !IsFiniteRay(dir) || !math::isfinite(length))
		return -1.0f;

	float g = CGround::LineGroundCol(start, dir, length, false);
	const float w = CGround::LinePlaneCol(start, dir, length, 0.0f);
	if (!ignoreWater && g > w)
		g = w;
	if (groundOnly)
		return g;

	float reach = (g >= 0.0f) ? g : ((w >= 0.0f) ? w : length);
	reach = std::min(reach + globalConfig.selectThroughGround, length);

	GuiPick pick{viewer, start, dir, length, drawnAsIcon};
	QuadFieldQuery qfq;
	if (useRadar && losHandler != nullptr && losHandler->IsValidAllyTeam(viewer.allyTeam)) {
		const float width = losHandler->radarErrorSizes[viewer.allyTeam];
		quadField.GetQuadsOnWideRay(qfq, start, dir, length, width);
	} else {
		quadField.GetQuadsOnRay(qfq, start, dir, reach);
	}
	for (const int qi : *qfq.quads) {
		const CQuadField::Quad& quad = quadField.GetQuad(qi);
		for (const CUnit* u : quad.units)
			pick.OfferUnit(u, exclude, useRadar);
		for (const CFeature* f : quad.features)
			pick.OfferFeature(f);
	}

	hitUnit = pick.unit;
	hitFeature = pick.feature;
	if (g > 0.0f && reach < pick.minIngress) {
		hitUnit = nullptr;
		hitFeature = nullptr;
		return g;
	}
	return pick.minIngress;
}
} // namespace TraceRay
