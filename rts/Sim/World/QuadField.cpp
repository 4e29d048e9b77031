#include "Sim/World/QuadField.h"

#include "Sim/Features/Feature.h"
#include "Records/GlobalConstants.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/ApproxInvSqrt.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadFieldDetail.h"
#include "System/CheckReads.h"
#include "System/Threading/ThreadPool.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <type_traits>

CQuadField quadField;


using quadfield::EraseSwapLast;
using quadfield::Visit;

namespace {


template <typename T> float SqDist2D(const float3& p, const T* o)
{
	const float dx = p.x - o->pos.x;
	const float dz = p.z - o->pos.z;
	return dx * dx + dz * dz;
}

// The summation orders are part of the synced result.
template <typename T> float SqDist3DSpherical(const float3& p, const T* o)
{
	const float dx = p.x - o->pos.x;
	const float dy = p.y - o->pos.y;
	const float dz = p.z - o->pos.z;
	return (dy * dy + dx * dx) + dz * dz;
}

template <typename T> float SqDist3D(const float3& p, const T* o)
{
	const float dx = p.x - o->pos.x;
	const float dy = p.y - o->pos.y;
	const float dz = p.z - o->pos.z;
	return (dx * dx + dy * dy) + dz * dz;
}

// The same sums on a quad list's copy of the base point.
float SqDist2D(const float3& p, const CQuadField::RayPlace& place)
{
	const float dx = p.x - place.x;
	const float dz = p.z - place.z;
	return dx * dx + dz * dz;
}

float SqDist3DSpherical(const float3& p, const CQuadField::RayPlace& place)
{
	const float dx = p.x - place.x;
	const float dy = p.y - place.y;
	const float dz = p.z - place.z;
	return (dy * dy + dx * dx) + dz * dz;
}

template <typename T> bool InRect(const T* o, const float3& mins, const float3& maxs)
{
	return o->pos.x >= mins.x && o->pos.x <= maxs.x && o->pos.z >= mins.z && o->pos.z <= maxs.z;
}

// Tags an object for the running query; false when it was visited already.
template <typename T> bool VisitMT(T* o, int thread, unsigned tag)
{
	if (o->mtTempNum[thread] == tag)
		return false;
	o->mtTempNum[thread] = tag;
	return true;
}

// How many objects ahead a list walk asks for the lines it will read.
constexpr std::size_t CollectPrefetchAhead = 8;

// Appends each object of the covered lists that is met for the first time in
// this query (tagged on the way) and passes the test, in cover and list order.
// Branch-free per object, so that the loads of scattered objects overlap; the
// test is a pure function and may run again for an object met twice.
template <typename T, typename Pass>
void CollectTagged(std::vector<T*>& out, const std::vector<CQuadField::Quad>& quads, const std::vector<int>& cover,
                   std::vector<T*> CQuadField::Quad::*list, int thread, unsigned tag, Pass&& pass)
{
	std::size_t n = out.size();
	for (int qi : cover) {
		const std::vector<T*>& l = quads[qi].*list;
		if (l.empty())
			continue;
		out.resize(n + l.size());
		T** dst = out.data();
		const std::size_t size = l.size();
		for (std::size_t i = 0; i < size; ++i) {
			// Each object's tag and position lie on lines of their own, scattered: asked for
			// ahead, so that a long list's misses overlap instead of coming one by one.
			if (i + CollectPrefetchAhead < size) {
				const T* ahead = l[i + CollectPrefetchAhead];
				__builtin_prefetch(&ahead->mtTempNum[thread]);
				__builtin_prefetch(&ahead->pos);
			}
			T* o = l[i];
			const bool fresh = o->mtTempNum[thread] != tag;
			o->mtTempNum[thread] = tag;
			dst[n] = o;
			n += static_cast<std::size_t>(fresh & pass(o));
		}
	}
	out.resize(n);
}

// Whether a spherical test of (pos, radius) refuses every place whose top (PlaceTop)
// is at most `top`: the sphere lies above by more than the roundings of the test's sums.
// A top of minus infinity bounds no place that could pass.
bool SphereAbove(const float3& pos, float radius, float top)
{
	if (top == -std::numeric_limits<float>::infinity())
		return true;
	const float margin = (std::fabs(radius) * 1.01f + 1.0f) + (std::fabs(pos.y) + std::fabs(top)) * 1.0e-5f;
	return pos.y - margin > top;
}

// Raises a quad's ground top to `top`. The threads of a pass that moves units store the
// places of their own units, and several may list one in the same quad.
void RaiseGroundTop(float& groundTop, float top)
{
	std::atomic_ref<float> bound(groundTop);
	float seen = bound.load();
	while (top > seen && !bound.compare_exchange_weak(seen, top)) {
	}
}

// A query that never skips to a quad's flyers.
constexpr auto NoSphere = [](const CQuadField::Quad&) { return false; };

// CollectTagged over the quads' unit lists with the test made on their ray places,
// which hold each unit's base point and radius: the walk reads the lists' packed
// places and only the units that pass (their tags), and answers what CollectTagged
// answers, since a unit's test gives the same in every quad. A quad whose places wait
// for their PostLoad is walked as CollectTagged walks it. Where `flyersOnly` says that
// no ground unit of a quad can pass, only its flyers' places are tested, in list order.
template <typename PassPlace, typename Pass, typename FlyersOnly>
void CollectUnitsByPlace(std::vector<CUnit*>& out, const std::vector<CQuadField::Quad>& quads,
                         const std::vector<int>& cover, int thread, unsigned tag, PassPlace&& passPlace, Pass&& pass,
                         FlyersOnly&& flyersOnly)
{
	const auto take = [&](CUnit* u) {
		if (u->mtTempNum[thread] == tag)
			return;
		u->mtTempNum[thread] = tag;
		out.push_back(u);
	};
	for (int qi : cover) {
		const CQuadField::Quad& q = quads[qi];
		const std::size_t size = q.units.size();
		CUnit* const* units = q.units.data();
		if (q.unitRays.size() != size) {
			for (std::size_t i = 0; i < size; ++i) {
				CUnit* u = units[i];
				const bool fresh = u->mtTempNum[thread] != tag;
				u->mtTempNum[thread] = tag;
				if (fresh && pass(u))
					out.push_back(u);
			}
			continue;
		}
		const CQuadField::RayPlace* places = q.unitRays.data();
		if (q.flyerRays.size() == q.flyers.size() && flyersOnly(q)) {
			const std::size_t n = q.flyers.size();
			const CQuadField::RayPlace* flyerPlaces = q.flyerRays.data();
			CUnit* const* flyers = q.flyers.data();
			for (std::size_t j = 0; j < n; ++j) {
				if (passPlace(flyerPlaces[j]))
					take(flyers[j]);
			}
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
			// What the whole walk would have taken besides.
			const uint32_t* slots = q.flyerSlots.data();
			for (std::size_t i = 0, j = 0; i < size; ++i) {
				if (j < n && slots[j] == i) {
					++j;
					continue;
				}
				TARNEL_ASSERT_MSG(!passPlace(places[i]), "quad field: a ground unit passes above the ground top");
			}
#endif
			continue;
		}
		for (std::size_t i = 0; i < size; ++i) {
			if (passPlace(places[i]))
				take(units[i]);
		}
	}
}

} // namespace

namespace {
// A record whose thread number selects no slot is a caller's bug: asserted, and
// answered with an empty list of the calling thread's own, so that no other
// thread's caches or visit tags are touched.
template <typename T> bool RefuseForeignThread(const QuadFieldQuery& qfq, std::vector<T>*& result)
{
	if (ThreadPool::CheckThreadSlot(qfq.threadOwner))
		return false;
	thread_local std::vector<T> none;
	none.clear();
	result = &none;
	return true;
}
} // namespace

QuadFieldQuery::~QuadFieldQuery()
{
	if (lender != nullptr)
		lender->ReleaseVectors(*this);
}

void CQuadField::Quad::RebuildAllyTeamList(int allyTeam)
{
	std::vector<CUnit*>& list = teamUnits[allyTeam];
	list.clear();
	for (CUnit* u : units) {
		if (u->allyteam == allyTeam)
			list.push_back(u);
	}
	MarkAllyTeam(allyTeam);
}

namespace {
bool Flies(const CUnit* u)
{
	return u->unitDef != nullptr && u->unitDef->canFly;
}
} // namespace

void CQuadField::Quad::RebuildFlyerList()
{
	flyers.clear();
	flyerSlots.clear();
	flyerRays.clear();
	flyerOfEntry.resize(units.size());
	const bool placed = unitRays.size() == units.size();
	for (std::size_t k = 0; k < units.size(); ++k) {
		if (Flies(units[k])) {
			flyerOfEntry[k] = static_cast<uint32_t>(flyers.size());
			flyers.push_back(units[k]);
			flyerSlots.push_back(static_cast<uint32_t>(k));
			if (placed)
				flyerRays.push_back(unitRays[k]);
		}
	}
}

void CQuadField::Quad::RebuildGroundTop()
{
	groundTop = -std::numeric_limits<float>::infinity();
	// Places that wait for their PostLoad bound nothing: the queries walk such a quad whole.
	if (unitRays.size() != units.size())
		return;
	std::size_t next = 0;
	for (std::size_t k = 0; k < unitRays.size(); ++k) {
		if (next < flyerSlots.size() && flyerSlots[next] == k) {
			++next;
			continue;
		}
		const float top = PlaceTop(unitRays[k]);
		if (top > groundTop)
			groundTop = top;
	}
}

void CQuadField::Quad::PostLoad(int numAllyTeams)
{
	unitRays.clear();
	for (const CUnit* u : units)
		unitRays.push_back(RayPlaceOf(u));
	RebuildFlyerList();
	featureRays.clear();
	for (const CFeature* f : features)
		featureRays.push_back(RayPlaceOf(f));
	teamUnits.clear();
	teamUnits.resize(numAllyTeams);
	for (CUnit* u : units) {
		teamUnits[u->allyteam].push_back(u);
		u->CountSeenUnder(u->allyteam);
	}
	allyTeamsPresent = {};
	for (int a = 0; a < numAllyTeams; ++a)
		MarkAllyTeam(a);
	RebuildGroundTop();
}

void CQuadField::Init(int2 mapSize, int quadSize, int allyTeams)
{
	TARNEL_ASSERT(quadSize > 0);
	TARNEL_ASSERT(allyTeams >= 0 && static_cast<std::size_t>(allyTeams) <= 64 * Quad().allyTeamsPresent.size());
	numQuadsX = std::max(1, mapSize.x * SQUARE_SIZE / quadSize);
	numQuadsZ = std::max(1, mapSize.y * SQUARE_SIZE / quadSize);
	quadSizeX = quadSize;
	quadSizeZ = quadSize;
	invQuadSize = {1.0f / static_cast<float>(quadSize), 1.0f / static_cast<float>(quadSize)};
	numAllyTeams = allyTeams;
	DropPackedUnits();

	baseQuads.resize(static_cast<std::size_t>(numQuadsX) * numQuadsZ);

	// Queries then never allocate quad lists, on any thread.
	const int threads = std::min(ThreadPool::GetNumThreads(), ThreadPool::MaxThreadSlots);
	for (int t = 0; t < threads; ++t) {
		std::array<std::vector<int>*, 3> v;
		for (auto& p : v) {
			p = tempQuads[t].Borrow();
			p->reserve(baseQuads.size());
		}
		for (auto* p : v)
			tempQuads[t].Return(p);
	}
	for (Quad& q : baseQuads) {
		q.teamUnits.resize(numAllyTeams);
		q.allyTeamsPresent = {};
		for (int a = 0; a < numAllyTeams; ++a)
			q.MarkAllyTeam(a);
	}
	StampAllUnitLists();
}

void CQuadField::StampAllUnitLists()
{
	unitListStamps.resize(baseQuads.size());
	for (std::size_t qi = 0; qi < baseQuads.size(); ++qi)
		unitListStamps[qi] = ++lastUnitListStamp;
}

void CQuadField::Kill()
{
	DropPackedUnits();
	for (Quad& q : baseQuads) {
		q.units.clear();
		q.flyers.clear();
		q.flyerSlots.clear();
		q.flyerRays.clear();
		q.flyerOfEntry.clear();
		q.groundTop = -std::numeric_limits<float>::infinity();
		for (auto& tu : q.teamUnits)
			tu.clear();
		q.allyTeamsPresent = {};
		q.features.clear();
		q.unitRays.clear();
		q.featureRays.clear();
		q.projectiles.clear();
		q.repulsers.clear();
	}
	StampAllUnitLists();
	++lastFeatureListStamp;
	unitListSlots.clear();
	unitFlies.clear();
	unitCoverStamps.clear();
	for (int t = 0; t < ThreadPool::MaxThreadSlots; ++t) {
		tempUnits[t].ReleaseAll();
		tempFeatures[t].ReleaseAll();
		tempSolids[t].ReleaseAll();
		tempQuads[t].ReleaseAll();
	}
	tempProjectiles.ReleaseAll();
}

int CQuadField::PackedCellsPerEdgeOf() const
{
	// Cells of at least 32 world units: a collision search's reach spans one to three.
	return std::clamp(std::min(quadSizeX, quadSizeZ) / 32, 1, PackedCellsPerEdge);
}

void CQuadField::PackedCellRange(float a, float b, float origin, float cellSize, int cells, int& lo, int& hi)
{
	lo = ClampQuadCoord((a - origin) / cellSize, cells);
	hi = ClampQuadCoord((b - origin) / cellSize, cells);
}

void CQuadField::PackQuad(int qi, float (*extra)(const CUnit*))
{
	const std::vector<CUnit*>& list = baseQuads[qi].units;
	const uint32_t first = packed.start[qi];
	PackedBounds bounds;
	for (std::size_t i = 0; i < list.size(); ++i) {
		const CUnit* u = list[i];
		const PackedUnit p{u->pos, u->radius, (extra != nullptr) ? extra(u) : 0.0f, u->quads.size() == 1};
		packed.geometry[first + i] = p;
		packed.units[first + i] = list[i];
		// A radius that is not a number passes no test; any other reaches as far as its size.
		if (!std::isnan(p.radius))
			bounds.radius = std::max(bounds.radius, std::fabs(p.radius));
		bounds.extra = std::isfinite(p.extra) ? std::max(bounds.extra, std::fabs(p.extra))
		                                      : std::numeric_limits<float>::infinity();
	}
	packed.bounds[qi] = bounds;

	// The entries grouped by cell, each group in list order (a counting sort).
	const int edge = PackedCellsPerEdgeOf();
	const float cellX = static_cast<float>(quadSizeX) / static_cast<float>(edge);
	const float cellZ = static_cast<float>(quadSizeZ) / static_cast<float>(edge);
	const float ox = static_cast<float>((qi % numQuadsX) * quadSizeX);
	const float oz = static_cast<float>((qi / numQuadsX) * quadSizeZ);
	const auto cellOf = [&](const float3& pos) {
		return ClampQuadCoord((pos.z - oz) / cellZ, edge) * edge + ClampQuadCoord((pos.x - ox) / cellX, edge);
	};
	const int cells = edge * edge;
	std::array<uint32_t, PackedCellsPerQuad + 1> next{};
	for (std::size_t i = 0; i < list.size(); ++i)
		++next[cellOf(packed.geometry[first + i].pos) + 1];
	uint32_t* cellStart = &packed.cellStart[static_cast<std::size_t>(qi) * (PackedCellsPerQuad + 1)];
	next[0] = first;
	for (int c = 0; c < cells; ++c)
		next[c + 1] += next[c];
	for (int c = 0; c <= cells; ++c)
		cellStart[c] = next[c];
	for (std::size_t i = 0; i < list.size(); ++i)
		packed.byCell[next[cellOf(packed.geometry[first + i].pos)]++] = first + static_cast<uint32_t>(i);
}

void CQuadField::SizePackedUnits(float (*extra)(const CUnit*))
{
	const std::size_t numQuads = baseQuads.size();
	packed.start.resize(numQuads + 1);
	uint32_t n = 0;
	for (std::size_t qi = 0; qi < numQuads; ++qi) {
		packed.start[qi] = n;
		n += static_cast<uint32_t>(baseQuads[qi].units.size());
	}
	packed.start[numQuads] = n;
	packed.geometry.resize(n);
	packed.units.resize(n);
	packed.byCell.resize(n);
	packed.cellStart.resize(numQuads * (PackedCellsPerQuad + 1));
	packed.bounds.resize(numQuads);
	packed.extra = extra;
}

void CQuadField::PackUnitsOnUse(float (*extra)(const CUnit*))
{
	TARNEL_ASSERT(!ThreadPool::IsInMultiThreadedSection());
	SizePackedUnits(extra);
	const std::size_t numQuads = baseQuads.size();
	// A new copy number leaves every quad's word behind it: no word needs clearing, but
	// on a new grid or when the numbers run out.
	if (packedFill.filledSize != numQuads || packedFill.copy >= (std::numeric_limits<uint32_t>::max() >> 1)) {
		packedFill.filled = std::make_unique<std::atomic<uint32_t>[]>(numQuads);
		for (std::size_t qi = 0; qi < numQuads; ++qi)
			packedFill.filled[qi].store(0, std::memory_order_relaxed);
		packedFill.filledSize = numQuads;
		packedFill.copy = 0;
	}
	++packedFill.copy;
	packedFill.onUse = true;
	packed.valid = true;
}

void CQuadField::FillPackedQuad(int qi)
{
	std::atomic<uint32_t>& word = packedFill.filled[qi];
	const uint32_t done = 2 * packedFill.copy;
	uint32_t seen = word.load(std::memory_order_acquire);
	if (seen == done)
		return;
	if (seen < done && word.compare_exchange_strong(seen, done + 1, std::memory_order_acquire)) {
		PackQuad(qi, packed.extra);
		word.store(done, std::memory_order_release);
		return;
	}
	// Another query fills it: a quad's few entries take less than a wake-up would.
	for (int spins = 0; word.load(std::memory_order_acquire) != done; ++spins) {
		if (spins >= 64)
			std::this_thread::yield();
	}
}

void CQuadField::PackUnits(float (*extra)(const CUnit*))
{
	TARNEL_ASSERT(!ThreadPool::IsInMultiThreadedSection());
	SizePackedUnits(extra);
	packedFill.onUse = false;
	const std::size_t numQuads = baseQuads.size();
	const uint32_t n = packed.start[numQuads];
	// Each quad fills its own ranges: on the pool when there are enough units to pay.
	const int quads = static_cast<int>(numQuads);
	constexpr int QuadsPerStep = 16;
	if (ThreadPool::HasThreads() && n >= PackInParallelFrom) {
		ThreadPool::SetInMultiThreadedSection(true);
		for_mt(0, (quads + QuadsPerStep - 1) / QuadsPerStep, [this, extra, quads](int step) {
			const int end = std::min(quads, (step + 1) * QuadsPerStep);
			for (int qi = step * QuadsPerStep; qi < end; ++qi)
				PackQuad(qi, extra);
		});
		ThreadPool::SetInMultiThreadedSection(false);
	} else {
		for (int qi = 0; qi < quads; ++qi)
			PackQuad(qi, extra);
	}
	packed.valid = true;
}

bool CQuadField::PackedUnitsMatch() const
{
	if (!packed.valid)
		return true;
	for (std::size_t k = 0, qi = 0; k < packed.units.size(); ++k) {
		while (packed.start[qi + 1] <= k)
			++qi;
		if (!PackedQuadFilled(static_cast<int>(qi)))
			continue;
		const CUnit* u = packed.units[k];
		const PackedUnit& p = packed.geometry[k];
		const float extra = (packed.extra != nullptr) ? packed.extra(u) : 0.0f;
		const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
		if (!float3(u->pos).binarySame(p.pos) || !same(u->radius, p.radius) || !same(extra, p.extra) ||
		    (u->quads.size() == 1) != p.listedOnce)
			return false;

	}
	return true;
}

void CQuadField::DropPackedUnits()
{
	packed.valid = false;
}

void CQuadField::ReleaseVectors(QuadFieldQuery& qfq)
{
	const int t = qfq.threadOwner;
	if (qfq.units != nullptr)
		tempUnits[t].Return(qfq.units);
	if (qfq.features != nullptr)
		tempFeatures[t].Return(qfq.features);
	if (qfq.projectiles != nullptr)
		tempProjectiles.Return(qfq.projectiles);
	if (qfq.solids != nullptr)
		tempSolids[t].Return(qfq.solids);
	if (qfq.quads != nullptr)
		tempQuads[t].Return(qfq.quads);
	qfq.units = nullptr;
	qfq.features = nullptr;
	qfq.projectiles = nullptr;
	qfq.solids = nullptr;
	qfq.quads = nullptr;
}

inline std::vector<int>* CQuadField::BorrowQuads(QuadFieldQuery& qfq)

{
	if (RefuseForeignThread(qfq, qfq.quads))
		return nullptr;
	TARNEL_ASSERT_MSG(qfq.quads == nullptr, "quad field: a query record serves one quad cover");
	qfq.lender = this;
	qfq.quads = tempQuads[qfq.threadOwner].Borrow();
	return qfq.quads;
}

int2 CQuadField::WorldPosToQuadField(const float3& pos) const
{
	return {ClampQuadX(pos.x / static_cast<float>(quadSizeX)), ClampQuadZ(pos.z / static_cast<float>(quadSizeZ))};
}

int CQuadField::WorldPosToQuadFieldIdx(const float3& pos) const
{
	const int2 q = WorldPosToQuadField(pos);
	return q.y * numQuadsX + q.x;
}

template <typename Visit> bool CQuadField::ForEachCoverQuad(float3 pos, float radius, Visit&& visit) const
{
	pos.ClampInBounds();
	// Before Init (no game loaded) nothing is listed anywhere.
	if (baseQuads.empty())
		return true;
	const float qsx = static_cast<float>(quadSizeX);
	const float qsz = static_cast<float>(quadSizeZ);
	const int minX = ClampQuadX((pos.x - radius) / qsx);
	const int maxX = ClampQuadX((pos.x + radius) / qsx);
	const int minZ = ClampQuadZ((pos.z - radius) / qsz);
	const int maxZ = ClampQuadZ((pos.z + radius) / qsz);
	if (maxX < minX || maxZ < minZ)
		return true;

	// A little more than half the diagonal: corner quads beyond reach are skipped
	// with one squared distance instead of an exact circle-square test.
	const float maxSqLength = (qsx * 0.72f + radius) * (qsz * 0.72f + radius);
	for (int z = minZ; z <= maxZ; ++z) {
		const float dz = pos.z - (static_cast<float>(z * quadSizeZ) + qsz * 0.5f);
		const float dzSq = dz * dz;
		for (int x = minX; x <= maxX; ++x) {
			const float dx = pos.x - (static_cast<float>(x * quadSizeX) + qsx * 0.5f);
			if (maxSqLength > dx * dx + dzSq && !visit(z * numQuadsX + x))
				return false;
		}
	}
	return true;
}

void CQuadField::GetQuads(QuadFieldQuery& qfq, float3 pos, float radius)
{
	std::vector<int>* cover = BorrowQuads(qfq);
	if (cover == nullptr)
		return;
	std::vector<int>& quads = *cover;
	ForEachCoverQuad(pos, radius, [&quads](int qi) {
		quads.push_back(qi);
		return true;
	});
}

bool CQuadField::CoverIs(float3 pos, float radius, const std::vector<int>& list) const
{
	std::size_t k = 0;
	const bool whole = ForEachCoverQuad(pos, radius, [&list, &k](int qi) {
		if (k >= list.size() || list[k] != qi)
			return false;
		++k;
		return true;
	});
	return whole && k == list.size();
}

uint64_t CQuadField::UnitCoverStamp(const CUnit* unit) const
{
	const std::size_t id = static_cast<std::size_t>(unit->id);
	return (unit->id >= 0 && id < unitCoverStamps.size()) ? unitCoverStamps[id] : 0;
}

void CQuadField::StampUnitCover(const CUnit* unit)
{
	++lastUnitCoverStamp;
	// A unit not yet listed has no id; its first list is stamped once it is.
	if (unit->id < 0)
		return;
	const std::size_t id = static_cast<std::size_t>(unit->id);
	if (id >= unitCoverStamps.size())
		unitCoverStamps.resize(id + 1, 0);
	unitCoverStamps[id] = lastUnitCoverStamp;
}

void CQuadField::GetQuadsRectangle(QuadFieldQuery& qfq, const float3& mins, const float3& maxs)
{
	std::vector<int>* cover = BorrowQuads(qfq);
	if (cover == nullptr || baseQuads.empty())
		return;
	std::vector<int>& quads = *cover;
	const float qsx = static_cast<float>(quadSizeX);
	const float qsz = static_cast<float>(quadSizeZ);
	const int minX = ClampQuadX(mins.x / qsx);
	const int maxX = ClampQuadX(maxs.x / qsx);
	const int minZ = ClampQuadZ(mins.z / qsz);
	const int maxZ = ClampQuadZ(maxs.z / qsz);
	if (maxX < minX || maxZ < minZ)
		return;
	for (int z = minZ; z <= maxZ; ++z) {
		for (int x = minX; x <= maxX; ++x)
			quads.push_back(z * numQuadsX + x);
	}
}

inline void CQuadField::AddRowSpan(std::vector<int>& quads, int row, float a, float b) const
{
	const int c0 = ClampQuadX(a * invQuadSize.x);
	const int c1 = ClampQuadX(b * invQuadSize.x);
	const int r = std::min(numQuadsZ - 1, std::max(row, 0));
	for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c)
		quads.push_back(r * numQuadsX + c);
}

void CQuadField::GetQuadsOnRay(QuadFieldQuery& qfq, const float3& start, const float3& dir, float length)
{
	std::vector<int>* cover = BorrowQuads(qfq);
	if (cover == nullptr || baseQuads.empty())
		return;
	std::vector<int>& quads = *cover;
	const float3 to = start + dir * length;

	const bool sameCol = math::floor(start.x * invQuadSize.x) == math::floor(to.x * invQuadSize.x);
	const bool sameRow = math::floor(start.z * invQuadSize.y) == math::floor(to.z * invQuadSize.y);
	if (sameCol && sameRow) {
		quads.push_back(WorldPosToQuadFieldIdx(start));
		return;
	}
	if (sameRow) {
		AddRowSpan(quads, ClampQuadZ(start.z * invQuadSize.y), start.x, to.x);
		return;
	}

	ForEachRayRow(start, to.z, dir, length, [&](int r, float x0, float x1) { AddRowSpan(quads, r, x0, x1); });
}

// Walks the quad rows from start.z to endZ and hands each row the x range the
// ray covers in it, for ray parameters clamped to [0, maxLength].
template <typename RowFn>
void CQuadField::ForEachRayRow(const float3& start, float endZ, const float3& dir, float maxLength, RowFn&& fn) const
{
	const float qsz = static_cast<float>(quadSizeZ);
	const float zs = start.z * invQuadSize.y;
	const float ze = endZ * invQuadSize.y;
	const float minZ = std::min(zs, ze);
	const float maxZ = std::max(zs, ze);
	const int firstRow = ClampQuadZ(minZ);
	const int lastRow = ClampQuadZ(maxZ);
	const float invDirZ = 1.0f / dir.z;
	const float fNumZ = static_cast<float>(numQuadsZ);

	// A row's upper boundary is the next row's lower one, to the bit (the same integer row
	// edge, the same operations), so each is taken once. The rows at the map edge also cover
	// the parts of the ray outside the map: only the first row's lower boundary and the last
	// row's upper one may reach off it.
	const auto rayX = [&](float t) { return std::clamp(t, 0.0f, maxLength) * dir.x + start.x; };
	float t0 = (static_cast<float>(firstRow * quadSizeZ) - start.z) * invDirZ;
	if ((firstRow == 0 && minZ < 0.0f) || (firstRow == lastRow && minZ >= fNumZ))
		t0 = (minZ * qsz - start.z) * invDirZ;
	float x0 = rayX(t0);
	for (int r = firstRow; r <= lastRow; ++r) {
		float t1 = (static_cast<float>(r * quadSizeZ + quadSizeZ) - start.z) * invDirZ;
		if ((r == 0 && maxZ < 0.0f) || (r == lastRow && maxZ >= fNumZ))
			t1 = ((maxZ + 1.0f) * qsz - start.z) * invDirZ;
		const float x1 = rayX(t1);
		fn(r, x0, x1);
		x0 = x1;
	}
}

void CQuadField::GetQuadsOnWideRay(QuadFieldQuery& qfq, const float3& start, const float3& dir, float length,
                                   float width)
{
	const float3 to = start + dir * length;
	if (math::floor(start.z * invQuadSize.y) == math::floor(to.z * invQuadSize.y)) {
		const float3 mins(std::min(start.x, to.x) - width, 0.0f, std::min(start.z, to.z) - width);
		const float3 maxs(std::max(start.x, to.x) + width, 0.0f, std::max(start.z, to.z) + width);
		GetQuadsRectangle(qfq, mins, maxs);
		return;
	}

	std::vector<int>* cover = BorrowQuads(qfq);
	if (cover == nullptr || baseQuads.empty())
		return;
	std::vector<int>& quads = *cover;
	const float s = dir.x * dir.x + 0.0f + dir.z * dir.z;
	const float nz = ApproxInvSqrt(s) * dir.z;
	// The ray parameter step that moves `width` along the ray's horizontal direction.
	const float ext = math::fabs(nz / dir.z) * width;
	const float3 end = to + dir * ext;
	const float3 d = end - start;
	const float maxLength = math::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
	const float xw = math::fabs(width * nz);

	ForEachRayRow(start, end.z, dir, maxLength, [&](int r, float x0, float x1) {
		AddRowSpan(quads, r, std::min(x0, x1) - xw, std::max(x0, x1) + xw);
	});
}

void CQuadField::RemoveUnitFromQuad(int quadIdx, CUnit* unit)
{
	packed.valid = false;
	gs->NoteSearchedWrite();
	Quad& q = baseQuads[quadIdx];
	StampUnitList(quadIdx);
	const CUnit* moved = q.units.empty() ? nullptr : q.units.back();
	// The ray places follow the swap.
	const auto it = std::find(q.units.begin(), q.units.end(), unit);
	if (it == q.units.end())
		return;
	const std::size_t k = static_cast<std::size_t>(it - q.units.begin());
	*it = q.units.back();
	q.units.pop_back();
	// A loaded quad's places wait for its PostLoad, which rebuilds them from the list.
	if (k < q.unitRays.size()) {
		q.unitRays[k] = q.unitRays.back();
		q.unitRays.pop_back();
	}
	if (k < q.flyerOfEntry.size()) {
		q.flyerOfEntry[k] = q.flyerOfEntry.back();
		q.flyerOfEntry.pop_back();
	}
	// Each ally team's list stays the ally team's part of `units` in the same order, as a
	// reload rebuilds it: the queries' ties read it. The swap moved the last unit forward.
	q.RebuildAllyTeamList(unit->allyteam);
	if (moved != nullptr && moved != unit && moved->allyteam != unit->allyteam)
		q.RebuildAllyTeamList(moved->allyteam);
	// Units that cannot fly moving forward leave the flying units' order, and where they
	// stand, as they were.
	const bool flies = Flies(unit);
	if (flies || (moved != nullptr && moved != unit && Flies(moved)))
		q.RebuildFlyerList();
	// Only the ground units' places bound the ground top, and the leaving one may have
	// been the highest.
	if (!flies)
		q.RebuildGroundTop();
}

bool CQuadField::NoteListed(const CUnit* unit)
{
	const bool flies = Flies(unit);
	if (unit->id < 0)
		return flies;
	// Sized here, where no other thread reads the field, so that storing a place never grows it.
	const std::size_t id = static_cast<std::size_t>(unit->id);
	if (id >= unitListSlots.size()) {
		unitListSlots.resize(id + 1, {0, 0, 0, 0});
		unitFlies.resize(id + 1, 0);
	}
	unitFlies[id] = flies ? 1 : 0;
	return flies;
}

void CQuadField::AddUnitToQuad(int quadIdx, CUnit* unit)
{
	packed.valid = false;
	gs->NoteSearchedWrite();
	Quad& q = baseQuads[quadIdx];
	StampUnitList(quadIdx);
	q.units.push_back(unit);
	const RayPlace place = RayPlaceOf(unit);
	q.unitRays.push_back(place);
	const bool flies = NoteListed(unit);
	q.flyerOfEntry.push_back(static_cast<uint32_t>(q.flyers.size()));
	if (flies) {
		q.flyers.push_back(unit);
		q.flyerSlots.push_back(static_cast<uint32_t>(q.units.size() - 1));
		if (q.unitRays.size() == q.units.size())
			q.flyerRays.push_back(place);
	} else if (q.unitRays.size() == q.units.size()) {
		RaiseGroundTop(q.groundTop, PlaceTop(place));
	}
	q.teamUnits[unit->allyteam].push_back(unit);
	q.MarkAllyTeam(unit->allyteam);
	// The enemy searches pass over an ally team whose listed units nobody sees.
	unit->CountSeenUnder(unit->allyteam);
}

void CQuadField::MovedUnit(CUnit* unit)
{
	TARNEL_ASSERT(unit->allyteam >= 0 && unit->allyteam < numAllyTeams);
	QuadFieldQuery qfq;
	GetQuads(qfq, unit->pos, unit->radius);
	if (*qfq.quads == unit->quads)
		return;
	StampUnitCover(unit);
	for (int qi : unit->quads)
		RemoveUnitFromQuad(qi, unit);
	for (int qi : *qfq.quads)
		AddUnitToQuad(qi, unit);
	unit->quads.assign(qfq.quads->begin(), qfq.quads->end());
}

void CQuadField::RemoveUnit(CUnit* unit)
{
	StampUnitCover(unit);
	for (int qi : unit->quads)
		RemoveUnitFromQuad(qi, unit);
	unit->quads.clear();
	gs->NoteSearchedWrite();
	unit->CountSeenUnder(CUnit::NotCounted);
}

bool CQuadField::InsertUnitIf(CUnit* unit, const float3& pos)
{
	TARNEL_ASSERT(unit->allyteam >= 0 && unit->allyteam < numAllyTeams);
	const int q = WorldPosToQuadFieldIdx(pos);
	if (q == WorldPosToQuadFieldIdx(unit->pos))
		return false;
	if (std::find(unit->quads.begin(), unit->quads.end(), q) != unit->quads.end())
		return false;
	StampUnitCover(unit);
	unit->quads.push_back(q);
	AddUnitToQuad(q, unit);
	return true;
}

bool CQuadField::RemoveUnitIf(CUnit* unit, const float3& pos)
{
	if (unit == nullptr)
		return false;
	const int q = WorldPosToQuadFieldIdx(pos);
	if (q == WorldPosToQuadFieldIdx(unit->pos))
		return false;
	{
		QuadFieldQuery qfq;
		GetQuads(qfq, unit->pos, unit->radius);
		if (std::find(qfq.quads->begin(), qfq.quads->end(), q) != qfq.quads->end())
			return false;
	}
	if (!EraseSwapLast(unit->quads, q))
		return false;
	StampUnitCover(unit);
	RemoveUnitFromQuad(q, unit);
	return true;
}

void CQuadField::AddFeature(CFeature* feature)
{
	QuadFieldQuery qfq;
	GetQuads(qfq, feature->pos, feature->radius);
	const RayPlace place = RayPlaceOf(feature);
	++lastFeatureListStamp;
	for (int qi : *qfq.quads) {
		baseQuads[qi].features.push_back(feature);
		baseQuads[qi].featureRays.push_back(place);
	}
}

void CQuadField::RemoveFeature(CFeature* feature)
{
	QuadFieldQuery qfq;
	GetQuads(qfq, feature->pos, feature->radius);
	++lastFeatureListStamp;
	for (int qi : *qfq.quads) {
		Quad& q = baseQuads[qi];
		const auto it = std::find(q.features.begin(), q.features.end(), feature);
		if (it == q.features.end())
			continue;
		const std::size_t k = static_cast<std::size_t>(it - q.features.begin());
		*it = q.features.back();
		q.features.pop_back();
		if (k < q.featureRays.size()) {
			q.featureRays[k] = q.featureRays.back();
			q.featureRays.pop_back();
		}
	}
}

namespace {
// The bodies of RayPlaceOf, inlined into the place check too: the check is built without the
// sanitizers' instrumentation, and a call from it could not be inlined and ran instrumented.
[[gnu::always_inline]] inline CQuadField::RayPlace RayPlaceBody(const CSolidObject* o)
{
	const CollisionVolume& v = o->collisionVolume;
	float reach = std::numeric_limits<float>::infinity();
	if (!v.DefaultToPieceTree()) {
		const float3 rel = o->relMidPos;
		const float3& off = v.GetOffsets();
		reach = v.GetBoundingRadius() + (std::fabs(rel.x) + std::fabs(rel.y) + std::fabs(rel.z)) +
		        (std::fabs(off.x) + std::fabs(off.y) + std::fabs(off.z)) + 2.0f;
	}
	const float lengths = v.GetBoundingRadius() + float3(o->relMidPos).Length() + v.GetOffsets().Length() + 1.0f;
	const float3 rel = o->relMidPos;
	const float midReach = (std::fabs(rel.x) + std::fabs(rel.y)) + std::fabs(rel.z);
	return CQuadField::RayPlace{o->pos.x, o->pos.y, o->pos.z, reach, lengths, o->radius, midReach, 0.0f};
}

[[gnu::always_inline]] inline CQuadField::RayPlace RayPlaceBody(const CFeature* f)
{
	const CollisionVolume& v = f->collisionVolume;
	const CMatrix44f& m = f->transMatrix;
	// The centre as the segment test's frame takes it: the matrix's axes times the mid
	// offset, then times the volume's offsets, added to its translation.
	const float3 x = m.GetX();
	const float3 y = m.GetY();
	const float3 z = m.GetZ();
	const float3 rel = f->relMidPos;
	const float3& off = v.GetOffsets();
	const float3 c = (m.GetPos() + ((x * rel.x + y * rel.y) + z * rel.z)) + ((x * off.x + y * off.y) + z * off.z);
	float reach = std::numeric_limits<float>::infinity();
	if (!v.DefaultToPieceTree()) {
		// The frame only turns, so the volume lies within its bounding radius of the centre;
		// the margin covers axes a rounding away from unit length, and the roundings of
		// coordinates as large as the centre's.
		const float size = std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z);
		reach = v.GetBoundingRadius() + 1.0f + size * 1.0e-5f;
	}
	return CQuadField::RayPlace{c.x, c.y, c.z, reach, reach, 0.0f, 0.0f, 0.0f};
}
} // namespace

CQuadField::RayPlace CQuadField::RayPlaceOf(const CSolidObject* o)
{
	return RayPlaceBody(o);
}

CQuadField::RayPlace CQuadField::RayPlaceOf(const CFeature* f)
{
	return RayPlaceBody(f);
}

void CQuadField::StoreRayPlace(const CUnit* unit)
{
	if (unit->quads.empty())
		return;
	const RayPlace place = RayPlaceOf(unit);
	// A unit stands once in each list; the slots are the unit's own, so a pass moving
	// units on several threads writes no entry another one reads.
	const std::size_t id = static_cast<std::size_t>(unit->id);
	const bool known = unit->id >= 0 && id < unitListSlots.size();
	std::array<uint32_t, 4>* slots = known ? &unitListSlots[id] : nullptr;
	// The watch compares against the place the unit's entries hold until this store.
	bool watched = !MoveWatchHolds();
	const bool flies = known ? unitFlies[id] != 0 : Flies(unit);
	const float top = PlaceTop(place);
	for (std::size_t j = 0; j < unit->quads.size(); ++j) {
		Quad& q = baseQuads[unit->quads[j]];
		// A loaded quad's places wait for its PostLoad.
		if (q.unitRays.size() != q.units.size())
			continue;
		const bool hinted = slots != nullptr && j < slots->size();
		std::size_t k = hinted ? (*slots)[j] : q.units.size();
		if (k >= q.units.size() || q.units[k] != unit) {
			const auto it = std::find(q.units.begin(), q.units.end(), unit);
			if (it == q.units.end())
				continue;
			k = static_cast<std::size_t>(it - q.units.begin());
			if (hinted)
				(*slots)[j] = static_cast<uint32_t>(k);
		}
		if (!watched) {
			WatchPlace(unit, q.unitRays[k], place);
			watched = true;
		}
		q.unitRays[k] = place;
		if (!flies) {
			RaiseGroundTop(q.groundTop, top);
			continue;
		}
		std::size_t f = (k < q.flyerOfEntry.size()) ? q.flyerOfEntry[k] : q.flyers.size();
		if (f >= q.flyers.size() || q.flyers[f] != unit)
			f = static_cast<std::size_t>(std::find(q.flyers.begin(), q.flyers.end(), unit) - q.flyers.begin());
		if (f < q.flyerRays.size())
			q.flyerRays[f] = place;
	}
}

void CQuadField::WatchPlace(const CUnit* unit, const RayPlace& before, const RayPlace& after)
{
	const std::size_t id = static_cast<std::size_t>(unit->id);
	if (unit->id < 0 || id >= moveWatch.start.size()) {
		// Listed since the watch began: its quads are walked whole, but where it stands
		// besides is not known here.
		moveWatch.broken = true;
		return;
	}
	MoveWatch::Start& s = moveWatch.start[id];
	if (s.epoch != moveWatch.epoch)
		s = {before.x, before.y, before.z, before.radius, moveWatch.epoch};
	const float dx = after.x - s.x;
	const float dy = after.y - s.y;
	const float dz = after.z - s.z;
	const float reach = moveWatch.reach;
	if (!((dx * dx + dy * dy) + dz * dz <= reach * reach) || !(after.radius <= s.radius))
		moveWatch.broken = true;
}

void CQuadField::BeginMoveWatch(float reach)
{
	TARNEL_ASSERT(!moveWatch.active);
	moveWatch.active = true;
	moveWatch.broken = !(reach >= 0.0f && std::isfinite(reach));
	moveWatch.reach = reach;
	moveWatch.stampBase = lastUnitListStamp;
	if (++moveWatch.epoch == 0) {
		for (MoveWatch::Start& st : moveWatch.start)
			st.epoch = 0;
		moveWatch.epoch = 1;
	}
	if (moveWatch.start.size() < unitListSlots.size())
		moveWatch.start.resize(unitListSlots.size(), MoveWatch::Start{0.0f, 0.0f, 0.0f, 0.0f, 0});
}

void CQuadField::EndMoveWatch()
{
	moveWatch.active = false;
	moveWatch.broken = false;
}

CQuadField::AheadQuery CQuadField::GatherAhead(AheadStore& store, const float3& centre, float radius, float reach,
                                               bool flyers) const
{
	AheadQuery a;
	a.centre = centre;
	a.radius = radius;
	a.reach = reach;
	a.moveReach = moveWatch.reach;
	a.epoch = moveWatch.epoch;
	a.flyers = flyers;
	a.store = &store;
	const bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z) &&
	                    std::isfinite(radius) && std::isfinite(reach) && std::isfinite(a.moveReach);
	// Nothing gathered: every quad is walked whole.
	if (!MoveWatchHolds() || baseQuads.empty() || !finite || radius < 0.0f || reach < 0.0f)
		return a;
	float3 c = centre;
	c.ClampInBounds();
	const float qsx = static_cast<float>(quadSizeX);
	const float qsz = static_cast<float>(quadSizeZ);
	const float span = radius + reach;
	a.x0 = ClampQuadX((c.x - span) / qsx);
	a.x1 = ClampQuadX((c.x + span) / qsx);
	a.z0 = ClampQuadZ((c.z - span) / qsz);
	a.z1 = ClampQuadZ((c.z + span) / qsz);
	a.firstCell = static_cast<uint32_t>(store.cellStart.size());
	const float base = radius + reach + a.moveReach;
	// Kept unless surely beyond: a place or radius that is no number is kept too.
	const auto keep = [&](float x, float y, float z, float r) {
		const float dx = centre.x - x;
		const float dy = centre.y - y;
		const float dz = centre.z - z;
		const float lim = (base + r) * 1.01f + 1.0f;
		return !((dy * dy + dx * dx) + dz * dz >= lim * lim);
	};
	for (int z = a.z0; z <= a.z1; ++z) {
		for (int x = a.x0; x <= a.x1; ++x) {
			const Quad& q = baseQuads[z * numQuadsX + x];
			store.cellStart.push_back(static_cast<uint32_t>(store.entries.size()));
			if (flyers) {
				for (std::size_t k = 0; k < q.flyers.size(); ++k) {
					const CUnit* u = q.flyers[k];
					if (keep(u->pos.x, u->pos.y, u->pos.z, u->radius))
						store.entries.push_back(static_cast<uint32_t>(k));
				}
			} else if (q.unitRays.size() == q.units.size()) {
				for (std::size_t k = 0; k < q.unitRays.size(); ++k) {
					const RayPlace& p = q.unitRays[k];
					if (keep(p.x, p.y, p.z, p.radius))
						store.entries.push_back(static_cast<uint32_t>(k));
				}
			}
		}
	}
	store.cellStart.push_back(static_cast<uint32_t>(store.entries.size()));
	return a;
}

void CQuadField::GetUnitsExactAhead(QuadFieldQuery& qfq, const float3& pos, float radius, const AheadQuery& a)
{
	const float dx = pos.x - a.centre.x;
	const float dy = pos.y - a.centre.y;
	const float dz = pos.z - a.centre.z;
	const bool holds = MoveWatchHolds() && a.store != nullptr && a.epoch == moveWatch.epoch && qfq.threadOwner == 0 && qfq.units == nullptr &&
	                   !packed.valid && a.moveReach >= moveWatch.reach && radius <= a.radius &&
	                   (dx * dx + dy * dy) + dz * dz <= a.reach * a.reach;
	if (!holds) {
		if (a.flyers)
			GetFlyersExact(qfq, pos, radius);
		else
			GetUnitsExact(qfq, pos, radius, true);
		return;
	}
	GetQuads(qfq, pos, radius);
	qfq.units = tempUnits[0].Borrow();
	std::vector<CUnit*>& out = *qfq.units;
	const unsigned tag = gs->NextMtTempNum(0);
	// The sums of GetUnitsExact's and GetFlyersExact's tests.
	const auto passPlace = [&](const RayPlace& p) {
		const float r = radius + p.radius;
		return SqDist3DSpherical(pos, p) < r * r;
	};
	const auto pass = [&](const CUnit* u) {
		const float r = radius + u->radius;
		return SqDist3DSpherical(pos, u) < r * r;
	};
	const auto take = [&](CUnit* u) {
		if (u->mtTempNum[0] == tag)
			return;
		u->mtTempNum[0] = tag;
		out.push_back(u);
	};
	const AheadStore& store = *a.store;
	const int width = a.x1 - a.x0 + 1;
	for (const int qi : *qfq.quads) {
		const Quad& q = baseQuads[qi];
		const int x = qi % numQuadsX;
		const int z = qi / numQuadsX;
		const bool placed = q.unitRays.size() == q.units.size();
		const bool gathered = x >= a.x0 && x <= a.x1 && z >= a.z0 && z <= a.z1 &&
		                      static_cast<std::size_t>(qi) < unitListStamps.size() &&
		                      unitListStamps[qi] <= moveWatch.stampBase && (a.flyers || placed);
		if (!gathered) {
			if (a.flyers) {
				for (CUnit* u : q.flyers) {
					if (pass(u))
						take(u);
				}
			} else {
				for (std::size_t k = 0; k < q.units.size(); ++k) {
					if (placed ? passPlace(q.unitRays[k]) : pass(q.units[k]))
						take(q.units[k]);
				}
			}
			continue;
		}
		const std::size_t cell = a.firstCell + static_cast<std::size_t>((z - a.z0) * width + (x - a.x0));
		const uint32_t* k = store.entries.data() + store.cellStart[cell];
		const uint32_t* end = store.entries.data() + store.cellStart[cell + 1];
		if (a.flyers) {
			for (; k != end; ++k) {
				CUnit* u = q.flyers[*k];
				if (pass(u))
					take(u);
			}
		} else {
			for (; k != end; ++k) {
				if (passPlace(q.unitRays[*k]))
					take(q.units[*k]);
			}
		}
	}
}

void CQuadField::StoreRayPlace(const CFeature* feature)
{
	if (baseQuads.empty())
		return;
	QuadFieldQuery qfq;
	GetQuads(qfq, feature->pos, feature->radius);
	const RayPlace place = RayPlaceOf(feature);
	for (const int qi : *qfq.quads) {
		Quad& q = baseQuads[qi];
		if (q.featureRays.size() != q.features.size())
			continue;
		const auto it = std::find(q.features.begin(), q.features.end(), feature);
		if (it != q.features.end())
			q.featureRays[static_cast<std::size_t>(it - q.features.begin())] = place;
	}
}

namespace {
/// Word by word (the padding stays zero): a memcmp went to the sanitized build's checking
/// library function at every entry of the place check.
TARNEL_CHECK_READS inline bool SameBits(const CQuadField::RayPlace& a, const CQuadField::RayPlace& b)
{
	struct Words {
		std::uint32_t w[sizeof(CQuadField::RayPlace) / sizeof(std::uint32_t)];
	};
	const Words x = __builtin_bit_cast(Words, a);
	const Words y = __builtin_bit_cast(Words, b);
	std::uint32_t differ = 0;
	for (std::size_t i = 0; i < sizeof(x.w) / sizeof(x.w[0]); ++i)
		differ |= x.w[i] ^ y.w[i];
	return differ == 0;
}

/// The first entry of a quad's list whose ray place differs from its object's, or n. Plain
/// pointers and built-in casts only: the check runs several times a frame, and a call from
/// here to the containers' or the library's functions, which the sanitized build builds
/// instrumented, could not be inlined.
template <typename T>
TARNEL_CHECK_READS std::size_t FirstStaleRay(const CQuadField::RayPlace* rays, T* const* objects, std::size_t n)
{
	for (std::size_t k = 0; k < n; ++k) {
		if (!SameBits(rays[k], RayPlaceBody(objects[k])))
			return k;
	}
	return n;
}

/// Whether quad q's flyers stand where its slots say, and its ground top bounds every
/// ground unit's place.
bool FlyerSlotsAndGroundTopHold(const CQuadField::Quad& q)
{
	if (q.flyerSlots.size() != q.flyers.size() || q.flyerRays.size() != q.flyers.size() ||
	    q.flyerOfEntry.size() != q.units.size())
		return false;
	std::size_t next = 0;
	for (std::size_t k = 0; k < q.units.size(); ++k) {
		if (next < q.flyerSlots.size() && q.flyerSlots[next] == k) {
			if (q.flyers[next] != q.units[k] || !SameBits(q.flyerRays[next], q.unitRays[k]) ||
			    q.flyerOfEntry[k] != next)
				return false;
			++next;
			continue;
		}
		if (Flies(q.units[k]) || CQuadField::PlaceTop(q.unitRays[k]) > q.groundTop)
			return false;
	}
	return next == q.flyerSlots.size();
}

/// Asks for the lines RayPlaceBody reads of the first objects of a list.
template <typename T> TARNEL_CHECK_READS void PrefetchRayPlaceReads(T* const* objects, std::size_t n)
{
	for (std::size_t k = 0; k < n && k < 4; ++k) {
		const T* o = objects[k];
		__builtin_prefetch(o);
		__builtin_prefetch(&o->collisionVolume);
		__builtin_prefetch(&o->relMidPos);
		if constexpr (std::is_same_v<T, CFeature>)
			__builtin_prefetch(&o->transMatrix);
		else
			__builtin_prefetch(&o->pos);
	}
}
} // namespace

int CQuadField::StaleRayPlace(bool& unit) const
{
	for (std::size_t qi = 0; qi < baseQuads.size(); ++qi) {
		const Quad& q = baseQuads[qi];
		// A quad lists few objects, far apart: the next quad's are asked for while these are compared.
		if (qi + 1 < baseQuads.size()) {
			const Quad& next = baseQuads[qi + 1];
			PrefetchRayPlaceReads(next.units.data(), next.units.size());
			PrefetchRayPlaceReads(next.features.data(), next.features.size());
		}
		unit = true;
		if (q.unitRays.size() != q.units.size() ||
		    FirstStaleRay(q.unitRays.data(), q.units.data(), q.units.size()) != q.units.size() ||
		    !FlyerSlotsAndGroundTopHold(q))
			return static_cast<int>(qi);
		unit = false;
		if (q.featureRays.size() != q.features.size() ||
		    FirstStaleRay(q.featureRays.data(), q.features.data(), q.features.size()) != q.features.size())
			return static_cast<int>(qi);
	}
	return -1;
}

void CQuadField::AddProjectile(CProjectile* projectile)
{
	if (projectile->hitscan) {
		QuadFieldQuery qfq;
		GetQuadsOnRay(qfq, projectile->pos, projectile->dir, projectile->speed.w);
		for (int qi : *qfq.quads)
			baseQuads[qi].projectiles.push_back(projectile);
		projectile->quads.assign(qfq.quads->begin(), qfq.quads->end());
		return;
	}
	const int qi = WorldPosToQuadFieldIdx(projectile->pos);
	baseQuads[qi].projectiles.push_back(projectile);
	projectile->quads.assign(1, qi);
}

void CQuadField::RemoveProjectile(CProjectile* projectile)
{
	for (int qi : projectile->quads)
		EraseSwapLast(baseQuads[qi].projectiles, projectile);
	projectile->quads.clear();
}

void CQuadField::MovedProjectile(CProjectile* projectile)
{
	if (!projectile->synced || projectile->hitscan)
		return;
	if (!projectile->quads.empty() && WorldPosToQuadFieldIdx(projectile->pos) == projectile->quads.back())
		return;
	RemoveProjectile(projectile);
	AddProjectile(projectile);
}

void CQuadField::GetUnits(QuadFieldQuery& qfq, const float3& pos, float radius)
{
	if (RefuseForeignThread(qfq, qfq.units))
		return;
	GetQuads(qfq, pos, radius);
	const int t = qfq.threadOwner;
	qfq.units = tempUnits[t].Borrow();
	const unsigned tag = gs->NextMtTempNum(t);
	for (int qi : *qfq.quads) {
		for (CUnit* u : baseQuads[qi].units) {
			if (VisitMT(u, t, tag))
				qfq.units->push_back(u);
		}
	}
}

void CQuadField::GetUnitsExact(QuadFieldQuery& qfq, const float3& pos, float radius, bool spherical)
{
	GetUnitsExact(qfq, pos, radius, spherical, nullptr, nullptr);
}

void CQuadField::GetUnitsExact(QuadFieldQuery& qfq, const float3& pos, float radius, bool spherical,
                               PackedFilter filter, const void* context, float reachBase)
{
	if (RefuseForeignThread(qfq, qfq.units))
		return;
	GetQuads(qfq, pos, radius);
	const int t = qfq.threadOwner;
	qfq.units = tempUnits[t].Borrow();
	const auto pass = [&](const auto* u) {
		const float r = radius + u->radius;
		return (spherical ? SqDist3DSpherical(pos, u) : SqDist2D(pos, u)) < r * r;
	};
	if (packed.valid) {
		// The test first, on the copy, and no unit's own lines read: a unit passes at its
		// first listing as at any other, so taking it at its first passing listing keeps
		// the order of first listings. Only a unit listed in several quads can come again,
		// and the few found so far are the ones to look through.
		std::vector<CUnit*>& out = *qfq.units;
		const auto take = [&](uint32_t k) {
			const PackedUnit& p = packed.geometry[k];
			CUnit* u = packed.units[k];
			if (!p.listedOnce && std::find(out.begin(), out.end(), u) != out.end())
				return;
			out.push_back(u);
		};
		const auto keeps = [&](uint32_t k) {
			const PackedUnit& p = packed.geometry[k];
			return pass(&p) && (filter == nullptr || filter(p, context));
		};
		// The entries found in a quad's cells, put back into list order before they are taken.
		thread_local std::vector<uint32_t> found;
		const int edge = PackedCellsPerEdgeOf();
		const float cellX = static_cast<float>(quadSizeX) / static_cast<float>(edge);
		const float cellZ = static_cast<float>(quadSizeZ) / static_cast<float>(edge);
		const bool centred = std::isfinite(pos.x) && std::isfinite(pos.z);
		const bool promised = filter != nullptr && !std::isnan(reachBase);
		for (int qi : *qfq.quads) {
			const uint32_t end = packed.start[qi + 1];
			if (end == packed.start[qi])
				continue;
			if (packedFill.onUse)
				FillPackedQuad(qi);
			// How far from pos, along either axis, a kept entry's centre can lie: past the
			// test's reach (and the filter's promise), widened for the rounding of both.
			const PackedBounds& b = packed.bounds[qi];
			float half = (std::fabs(radius) + b.radius) * 1.01f + 1.0f;
			if (promised) {
				const float reach = ((std::fabs(reachBase) + b.extra) * 1.01f + 1.0f) * 1.01f + 1.0f;
				if (!(half <= reach))
					half = reach;
			}
			if (!centred || !std::isfinite(half)) {
				for (uint32_t k = packed.start[qi]; k < end; ++k) {
					if (keeps(k))
						take(k);
				}
				continue;
			}
			const float ox = static_cast<float>((qi % numQuadsX) * quadSizeX);
			const float oz = static_cast<float>((qi / numQuadsX) * quadSizeZ);
			int x0, x1, z0, z1;
			PackedCellRange(pos.x - half, pos.x + half, ox, cellX, edge, x0, x1);
			PackedCellRange(pos.z - half, pos.z + half, oz, cellZ, edge, z0, z1);
			const uint32_t* cellStart = &packed.cellStart[static_cast<std::size_t>(qi) * (PackedCellsPerQuad + 1)];
			found.clear();
			for (int cz = z0; cz <= z1; ++cz) {
				const uint32_t from = cellStart[cz * edge + x0];
				const uint32_t to = cellStart[cz * edge + x1 + 1];
				for (uint32_t j = from; j < to; ++j) {
					const uint32_t k = packed.byCell[j];
					if (keeps(k))
						found.push_back(k);
				}
			}
			std::sort(found.begin(), found.end());
			for (const uint32_t k : found)
				take(k);
		}
		return;
	}
	const auto passPlace = [&](const RayPlace& p) {
		const float r = radius + p.radius;
		return (spherical ? SqDist3DSpherical(pos, p) : SqDist2D(pos, p)) < r * r;
	};
	const unsigned tag = gs->NextMtTempNum(t);
	// An aircraft's sphere above the ground units of its quads meets only the flyers there.
	if (spherical) {
		CollectUnitsByPlace(*qfq.units, baseQuads, *qfq.quads, t, tag, passPlace, pass,
		                    [&](const Quad& q) { return SphereAbove(pos, radius, q.groundTop); });
	} else {
		CollectUnitsByPlace(*qfq.units, baseQuads, *qfq.quads, t, tag, passPlace, pass, NoSphere);
	}
}

void CQuadField::GetFlyersExact(QuadFieldQuery& qfq, const float3& pos, float radius)
{
	if (RefuseForeignThread(qfq, qfq.units))
		return;
	GetQuads(qfq, pos, radius);
	const int t = qfq.threadOwner;
	qfq.units = tempUnits[t].Borrow();
	// Each flying unit is met at its first listing in the same quads in the same order as
	// in GetUnitsExact, and every list keeps the order of `units`: the same answer, less
	// the units that cannot fly.
	const unsigned tag = gs->NextMtTempNum(t);
	CollectTagged(*qfq.units, baseQuads, *qfq.quads, &Quad::flyers, t, tag, [&](const CUnit* u) {
		const float r = radius + u->radius;
		return SqDist3DSpherical(pos, u) < r * r;
	});
}

void CQuadField::GetUnitsExactPlaced(QuadFieldQuery& qfq, const float3& pos, float radius, PlaceFilter filter,
                                     const void* context)
{
	if (RefuseForeignThread(qfq, qfq.units))
		return;
	GetQuads(qfq, pos, radius);
	const int t = qfq.threadOwner;
	qfq.units = tempUnits[t].Borrow();
	// The circle's test first, with GetUnitsExact's sums; both tests read only the place,
	// which is the same in every list of a unit, so a unit is kept at its first listing or
	// never, and the kept units keep the order of first listings.
	const auto passPlace = [&](const RayPlace& p) {
		const float r = radius + p.radius;
		return SqDist3DSpherical(pos, p) < r * r && filter(p, context);
	};
	const auto pass = [&](const CUnit* u) {
		const float r = radius + u->radius;
		return SqDist3DSpherical(pos, u) < r * r && filter(RayPlaceOf(u), context);
	};
	const unsigned tag = gs->NextMtTempNum(t);
	CollectUnitsByPlace(*qfq.units, baseQuads, *qfq.quads, t, tag, passPlace, pass,
	                    [&](const Quad& q) { return SphereAbove(pos, radius, q.groundTop); });
}

void CQuadField::GetUnitsExact(QuadFieldQuery& qfq, const float3& mins, const float3& maxs)
{
	if (RefuseForeignThread(qfq, qfq.units))
		return;
	GetQuadsRectangle(qfq, mins, maxs);
	const int t = qfq.threadOwner;
	qfq.units = tempUnits[t].Borrow();
	const unsigned tag = gs->NextMtTempNum(t);
	CollectUnitsByPlace(
	    *qfq.units, baseQuads, *qfq.quads, t, tag,
	    [&](const RayPlace& p) { return p.x >= mins.x && p.x <= maxs.x && p.z >= mins.z && p.z <= maxs.z; },
	    [&](const CUnit* u) { return InRect(u, mins, maxs); }, NoSphere);
}

void CQuadField::GetFeaturesExact(QuadFieldQuery& qfq, const float3& pos, float radius, bool spherical)
{
	if (RefuseForeignThread(qfq, qfq.features))

		return;
	GetQuads(qfq, pos, radius);
	const int t = qfq.threadOwner;
	qfq.features = tempFeatures[t].Borrow();
	const unsigned tag = gs->NextMtTempNum(t);
	CollectTagged(*qfq.features, baseQuads, *qfq.quads, &Quad::features, t, tag, [&](const CFeature* f) {
		const float r = radius + f->radius;
		return (spherical ? SqDist3DSpherical(pos, f) : SqDist2D(pos, f)) < r * r;
	});
}

void CQuadField::GetFeaturesExact(QuadFieldQuery& qfq, const float3& mins, const float3& maxs)
{
	if (RefuseForeignThread(qfq, qfq.features))
		return;
	GetQuadsRectangle(qfq, mins, maxs);
	const int t = qfq.threadOwner;
	qfq.features = tempFeatures[t].Borrow();
	const unsigned tag = gs->NextMtTempNum(t);
	CollectTagged(*qfq.features, baseQuads, *qfq.quads, &Quad::features, t, tag,
	              [&](const CFeature* f) { return InRect(f, mins, maxs); });
}

void CQuadField::GetProjectilesExact(QuadFieldQuery& qfq, const float3& pos, float radius)
{
	GetQuads(qfq, pos, radius);
	qfq.projectiles = tempProjectiles.Borrow();
	const unsigned tag = gs->NextTempNum();
	for (int qi : *qfq.quads) {
		for (CProjectile* p : baseQuads[qi].projectiles) {
			if (!Visit(p, tag))
				continue;
			const float r = radius + p->radius;
			if (SqDist3D(pos, p) < r * r)
				qfq.projectiles->push_back(p);
		}
	}
}

void CQuadField::GetProjectilesExact(QuadFieldQuery& qfq, const float3& mins, const float3& maxs)
{
	GetQuadsRectangle(qfq, mins, maxs);
	qfq.projectiles = tempProjectiles.Borrow();
	const unsigned tag = gs->NextTempNum();
	for (int qi : *qfq.quads) {
		for (CProjectile* p : baseQuads[qi].projectiles) {
			if (Visit(p, tag) && InRect(p, mins, maxs))
				qfq.projectiles->push_back(p);
		}
	}
}

namespace {
bool SolidPasses(const CSolidObject* o, const float3& pos, float radius, uint32_t physBits, uint32_t collBits)
{
	if ((o->physicalState & physBits) == 0 || (o->collidableState & collBits) == 0)
		return false;
	const float r = radius + o->radius;
	return SqDist3D(pos, o) < r * r;
}
} // namespace

void CQuadField::GetSolidsExact(QuadFieldQuery& qfq, const float3& pos, float radius, uint32_t physicalStateBits,
                                uint32_t collisionStateBits)
{
	if (RefuseForeignThread(qfq, qfq.solids))
		return;
	GetQuads(qfq, pos, radius);
	const int t = qfq.threadOwner;
	qfq.solids = tempSolids[t].Borrow();
	const unsigned tag = gs->NextMtTempNum(t);
	for (int qi : *qfq.quads) {
		for (CUnit* u : baseQuads[qi].units) {
			if (VisitMT(u, t, tag) && SolidPasses(u, pos, radius, physicalStateBits, collisionStateBits))
				qfq.solids->push_back(u);
		}
		for (CFeature* f : baseQuads[qi].features) {
			if (VisitMT(f, t, tag) && SolidPasses(f, pos, radius, physicalStateBits, collisionStateBits))
				qfq.solids->push_back(f);
		}
	}
}

bool CQuadField::NoSolidsExact(const float3& pos, float radius, uint32_t physicalStateBits, uint32_t collisionStateBits)
{
	QuadFieldQuery qfq;
	GetQuads(qfq, pos, radius);
	const unsigned tag = gs->NextTempNum();
	for (int qi : *qfq.quads) {
		for (CUnit* u : baseQuads[qi].units) {
			if (Visit(u, tag) && SolidPasses(u, pos, radius, physicalStateBits, collisionStateBits))
				return false;
		}
		for (CFeature* f : baseQuads[qi].features) {
			if (Visit(f, tag) && SolidPasses(f, pos, radius, physicalStateBits, collisionStateBits))
				return false;
		}
	}
	return true;
}
