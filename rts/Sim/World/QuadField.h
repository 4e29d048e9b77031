// The simulation's spatial index: the map divided into square quads, each
// listing the units, features, projectiles and plasma shields that overlap it,
// with circle, rectangle and ray queries that report each object once. One
// instance, `quadField`, sized per game by Init and emptied by Kill. Synced:
// membership changes, projectile queries and NoSolidsExact run on the main
// thread; unit, feature and solid queries may run on pool threads (each with
// its own caches and visit tags) while membership does not change.
#pragma once

#include "System/TarnelAssert.h"
#include "System/creg/Creg.h"
#include "System/Threading/ThreadSlots.h"
#include "System/float3.h"
#include "System/type2.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class CUnit;
class CFeature;
class CProjectile;
class CPlasmaRepulser;
class CSolidObject;
class CQuadField;

/// Three borrowable vectors of one element type; borrowing keeps their storage.
/// One per thread, borrowed in parallel: each sits on cache lines of its own.
template <typename T> class alignas(ThreadPool::CacheLineBytes) QueryVectorCache {
public:
	static constexpr std::size_t NumSlots = 3;
	static constexpr std::size_t MinCapacity = 1024;

	/// The first free vector, emptied. Queries nest when a call-in run from inside one
	/// starts another (a Lua area query during a damage walk): past the three slots each
	/// borrow gets a vector of its own on the heap.
	std::vector<T>* Borrow()
	{
		for (Slot& s : slots) {
			if (s.inUse)
				continue;
			s.inUse = true;
			s.vec.clear();
			if (s.vec.capacity() < MinCapacity)
				s.vec.reserve(MinCapacity);
			return &s.vec;
		}
		overflow.push_back(std::make_unique<std::vector<T>>());
		return overflow.back().get();
	}
	void Return(const std::vector<T>* v)
	{
		for (Slot& s : slots) {
			if (&s.vec == v)
				s.inUse = false;
		}
		for (auto it = overflow.begin(); it != overflow.end(); ++it) {
			if (it->get() == v) {
				overflow.erase(it);
				return;
			}
		}
	}
	void ReleaseAll()
	{
		for (Slot& s : slots)
			s.inUse = false;
		overflow.clear();
	}

private:
	struct Slot {
		bool inUse = false;
		std::vector<T> vec;
	};
	std::array<Slot, NumSlots> slots;
	std::vector<std::unique_ptr<std::vector<T>>> overflow;
};

/// The caller's record of one query: the borrowed result vectors, returned
/// when the record dies. `threadOwner` selects the caches and the visit tag; a
/// number outside the thread slots is asserted and gets empty answers.
struct QuadFieldQuery {
	QuadFieldQuery() = default;
	explicit QuadFieldQuery(int thread) : threadOwner(thread) {}
	QuadFieldQuery(const QuadFieldQuery&) = delete;
	QuadFieldQuery& operator=(const QuadFieldQuery&) = delete;
	~QuadFieldQuery();

	std::vector<CUnit*>* units = nullptr;
	std::vector<CFeature*>* features = nullptr;
	std::vector<CProjectile*>* projectiles = nullptr;
	std::vector<CSolidObject*>* solids = nullptr;
	std::vector<int>* quads = nullptr;
	/// Thread number of the thread running the query (0 = main thread).
	int threadOwner = 0;
	/// The quad field whose caches lent the vectors.
	CQuadField* lender = nullptr;
};

class CQuadField {
	CR_DECLARE_STRUCT(CQuadField)
public:
	static constexpr int DefaultQuadSize = 128;

	/// What a ray's first look reads of a listed object: a point and how far the object's
	/// volume may reach from it, loosely (`reach`) and more tightly (`lengths`), side by side
	/// so that the look reads no line of the object (RayPlaceOf). A unit's point is its base
	/// point and `radius` its radius, which the circle queries test instead of reading the
	/// unit (a feature's is zero). `midReach` is the sum of the magnitudes of a unit's mid
	/// offset's components (a feature's is zero): its mid position lies within that of its
	/// point while its direction vectors are no longer than one, whichever way it turns.
	/// Half a cache line; the padding stays zero.
	struct RayPlace {
		float x, y, z, reach;
		float lengths;
		float radius;
		float midReach;
		float padding;
	};

	struct Quad {
		CR_DECLARE_STRUCT(Quad)
		// What a ray trace reads of a quad comes first, on as few lines as may be.
		std::vector<CUnit*> units;
		/// Entry k: unitRays[k] is the ray place of units[k]; not saved, rebuilt after loading.
		std::vector<RayPlace> unitRays;
		std::vector<CFeature*> features;
		/// The same for `features`.
		std::vector<RayPlace> featureRays;
		/// `units` split by ally team; not saved, rebuilt after loading.
		std::vector<std::vector<CUnit*>> teamUnits;
		std::vector<CProjectile*> projectiles;
		std::vector<CPlasmaRepulser*> repulsers;
		/// The units of `units` that can fly, in list order; not saved, rebuilt after
		/// loading. An aircraft's look ahead for other aircraft walks these alone.
		std::vector<CUnit*> flyers;
		/// Entry i: where flyers[i] stands in `units`, so its place is that entry of
		/// `unitRays`. Rising, as both lists keep one order; not saved, rebuilt with `flyers`.
		std::vector<uint32_t> flyerSlots;
		/// Entry i: the place of flyers[i] again, side by side, so that a query over a
		/// crowded sky reads the flyers' places alone. Not saved, rebuilt with `flyers` once
		/// the places are.
		std::vector<RayPlace> flyerRays;
		/// Entry k: where units[k] stands in `flyers` when it flies (anything when not), so
		/// that storing a flyer's place finds its entry at once. Follows the swaps of
		/// `units`; not saved, rebuilt with `flyers`.
		std::vector<uint32_t> flyerOfEntry;
		/// No lower than the top (PlaceTop) of any place of a unit that cannot fly: a
		/// spherical query whose sphere lies wholly above it can meet only the flyers. Raised
		/// by every place stored, taken afresh when such a unit leaves; not saved.
		float groundTop = -std::numeric_limits<float>::infinity();
		/// Bit n set while `teamUnits[n]` holds a unit, so that a search over many quads and
		/// ally teams need not read every empty list.
		std::array<uint64_t, 4> allyTeamsPresent{};

		/// Rebuilds `teamUnits`, and the ray places, from `units` in list order.
		void PostLoad(int numAllyTeams);

		/// Rebuilds `flyers`, `flyerSlots` and `flyerRays` from `units` in list order.
		void RebuildFlyerList();
		/// Takes `groundTop` afresh from the places of the units that cannot fly.
		void RebuildGroundTop();

		/// Rebuilds one ally team's list from `units` in list order.
		void RebuildAllyTeamList(int allyTeam);
		bool HasAllyTeam(int allyTeam) const
		{
			return ((allyTeamsPresent[allyTeam >> 6] >> (allyTeam & 63)) & 1u) != 0;
		}
		/// Sets the ally team's bit by whether its list holds a unit.
		void MarkAllyTeam(int allyTeam)
		{
			const uint64_t bit = uint64_t(1) << (allyTeam & 63);
			uint64_t& word = allyTeamsPresent[allyTeam >> 6];
			word = teamUnits[allyTeam].empty() ? (word & ~bit) : (word | bit);
		}
	};

	/// How high a place reaches: its base point's height plus its radius's size, which
	/// bounds the height at which it can pass a spherical query.
	static float PlaceTop(const RayPlace& p) { return p.y + std::fabs(p.radius); }

	/// mapSize in height-map squares, quadSize in world units (a power of two
	/// in [8, 1024]); numAllyTeams sizes the per-ally-team unit lists. A map
	/// narrower than one quad still gets one quad per axis.
	void Init(int2 mapSize, int quadSize, int numAllyTeams);
	/// Empties every list and frees every borrowed vector; keeps the grid.
	void Kill();
	/// After the lists were restored from a save: rebuilds the per-ally-team lists.
	/// Refuses a saved grid of another size, or quads listing units of no known ally team.
	void CheckLoaded() const;
	void PostLoad();

	int2 WorldPosToQuadField(const float3& pos) const;
	int WorldPosToQuadFieldIdx(const float3& pos) const;

	void GetQuads(QuadFieldQuery& qfq, float3 pos, float radius);
	void GetQuadsRectangle(QuadFieldQuery& qfq, const float3& mins, const float3& maxs);
	/// dir need not be normalised; length counts in units of dir.
	void GetQuadsOnRay(QuadFieldQuery& qfq, const float3& start, const float3& dir, float length);
	void GetQuadsOnWideRay(QuadFieldQuery& qfq, const float3& start, const float3& dir, float length, float width);

	void MovedUnit(CUnit* unit);
	/// Whether GetQuads' cover of (pos, radius) is `list`, element by element: MovedUnit's
	/// test, without borrowing a vector. Any thread, while membership does not change.
	bool CoverIs(float3 pos, float radius, const std::vector<int>& list) const;
	/// A stamp of the unit's own list of quads (`quads`), new with every change of it (never
	/// repeated by this field): a pass that saw the list at UnitCoversStamp() can tell that it
	/// did not change since. 0 for a unit whose list did not change since the field was built
	/// or emptied. Main thread.
	uint64_t UnitCoverStamp(const CUnit* unit) const;
	uint64_t UnitCoversStamp() const { return lastUnitCoverStamp; }
	/// The object's base point and reaches as a ray's first look takes them: by sums the
	/// bounding radius, then |relMidPos| and |offsets| by sums, then a margin of 2 (infinite
	/// for a volume that defers to the piece tree); by lengths the bounding radius, then the
	/// lengths of relMidPos and offsets, then a margin of 1.
	static RayPlace RayPlaceOf(const CSolidObject* o);
	/// A feature's matrix changes only with its transform, which stores its places: the
	/// point is the volume's centre where the segment test places it, and both reaches are
	/// the volume's bounding radius with a margin for the tests' roundings (infinite for a
	/// volume that defers to the piece tree).
	static RayPlace RayPlaceOf(const CFeature* f);
	/// Stores the object's ray place in every entry that lists it: after any change of its
	/// position, mid offset or collision volume, and of a feature's transform. A unit's
	/// entries are written by the one thread that changes the unit; a feature's are found
	/// from its position, where the field lists it.
	void StoreRayPlace(const CUnit* unit);
	void StoreRayPlace(const CFeature* feature);
	/// The first quad (and whether a unit's) whose ray place differs, bit for bit, from
	/// its object's, or whose flyers' slots or ground top do not hold for its unit list;
	/// -1 when every entry holds what its object holds.
	int StaleRayPlace(bool& unit) const;
	void RemoveUnit(CUnit* unit);
	bool InsertUnitIf(CUnit* unit, const float3& pos);
	bool RemoveUnitIf(CUnit* unit, const float3& pos);
	void MovedRepulser(CPlasmaRepulser* repulser);
	void RemoveRepulser(CPlasmaRepulser* repulser);
	void AddFeature(CFeature* feature);
	void RemoveFeature(CFeature* feature);
	void AddProjectile(CProjectile* projectile);
	void RemoveProjectile(CProjectile* projectile);
	void MovedProjectile(CProjectile* projectile);

	void GetUnits(QuadFieldQuery& qfq, const float3& pos, float radius);
	void GetUnitsExact(QuadFieldQuery& qfq, const float3& pos, float radius, bool spherical = true);
	void GetUnitsExact(QuadFieldQuery& qfq, const float3& mins, const float3& maxs);
	/// The units of GetUnitsExact's spherical circle query whose definition can fly, in
	/// the order that query answers them, from the quads' lists of flying units: the
	/// ground units under a crowded sky are never read.
	void GetFlyersExact(QuadFieldQuery& qfq, const float3& pos, float radius);
	/// Whether a filtered place query keeps a unit, from its list entry's place.
	using PlaceFilter = bool (*)(const RayPlace& place, const void* context);
	/// GetUnitsExact's spherical circle query less the units whose places the filter
	/// refuses, the rest in the order GetUnitsExact answers them: for a caller whose own
	/// test drops every unit the filter refuses. Reads the lists' places and only the kept
	/// units' lines, so a wide query of which the caller wants a few near units costs about
	/// the walk of the places. A quad whose places await their reload gives the filter the
	/// place its unit's store would write.
	void GetUnitsExactPlaced(QuadFieldQuery& qfq, const float3& pos, float radius, PlaceFilter filter,
	                         const void* context);
	void GetFeaturesExact(QuadFieldQuery& qfq, const float3& pos, float radius, bool spherical = true);
	void GetFeaturesExact(QuadFieldQuery& qfq, const float3& mins, const float3& maxs);
	/// Main thread only.
	void GetProjectilesExact(QuadFieldQuery& qfq, const float3& pos, float radius);
	/// Main thread only.
	void GetProjectilesExact(QuadFieldQuery& qfq, const float3& mins, const float3& maxs);
	void GetSolidsExact(QuadFieldQuery& qfq, const float3& pos, float radius, uint32_t physicalStateBits,
	                    uint32_t collisionStateBits);
	/// Main thread only; true when no unit or feature passes the GetSolidsExact test.
	bool NoSolidsExact(const float3& pos, float radius, uint32_t physicalStateBits, uint32_t collisionStateBits);

	/// Main thread only. Appends (without emptying) the units and features whose
	/// collision volume's centre lies within radius plus the volume's bounding
	/// radius of pos, and the shields likewise when shields is given.
	void GetUnitsAndFeaturesColVol(const float3& pos, float radius, std::vector<CUnit*>& units,
	                               std::vector<CFeature*>& features, std::vector<CPlasmaRepulser*>* shields = nullptr);

	const Quad& GetQuad(int idx) const { return baseQuads[idx]; }
	int GetNumQuadsX() const { return numQuadsX; }
	int GetNumQuadsZ() const { return numQuadsZ; }
	/// A cell's edges in world units.
	int GetQuadSizeX() const { return quadSizeX; }
	int GetQuadSizeZ() const { return quadSizeZ; }

	/// Gives back what a query record borrowed.
	void ReleaseVectors(QuadFieldQuery& qfq);

	/// What the packed copy holds of a unit: its position and radius, a value of the
	/// pass's own (`extra`, 0 when the pass gave no function for it) and whether the unit
	/// is listed in one quad only.
	struct PackedUnit {
		float3 pos;
		float radius;
		float extra;
		bool listedOnce;
	};
	/// Whether a packed unit is kept in a filtered query's answer.
	using PackedFilter = bool (*)(const PackedUnit& unit, const void* context);

	/// Copies every quad's units with their positions and radii, packed quad by quad, for a
	/// pass in which no unit moves: the circle queries of GetUnitsExact then test the copy,
	/// instead of each unit's own lines, and read no line of a unit, not even its visit
	/// mark. They answer the same lists in the same order, since a unit passes in every
	/// quad it is listed in or in none. A change of any unit list drops the copy;
	/// a unit's position, radius or extra value must not change while it is held. Main
	/// thread, outside parallel sections.
	void PackUnits(float (*extra)(const CUnit*) = nullptr);
	/// PackUnits' copy with each quad filled by the first query that reads it, on the
	/// thread that reads it: a query that finds a quad being filled by another waits for it.
	/// A pass that reads few quads, or reads them on many threads, is spared filling them
	/// all ahead on one, and every quad's entries are the same ones in the same order.
	void PackUnitsOnUse(float (*extra)(const CUnit*) = nullptr);
	void DropPackedUnits();
	bool HasPackedUnits() const { return packed.valid; }
	/// Whether every entry of the copy still holds what its unit holds (position, radius,
	/// extra value, single listing): false names a unit that changed while the copy was
	/// read. True without a copy.
	bool PackedUnitsMatch() const;
	/// GetUnitsExact's circle query that, on the packed copy, also drops the units the
	/// filter refuses, before it reads them. For a caller that passes over those units
	/// anyway: without the copy every unit is kept, and the answer is a superset in the
	/// same order.
	/// `reachBase`, when a number, is the filter's promise that it refuses every unit whose
	/// distance on the ground from pos exceeds (reachBase + extra) × 1.01 + 1: the copy's
	/// cells beyond that are then not read.
	void GetUnitsExact(QuadFieldQuery& qfq, const float3& pos, float radius, bool spherical, PackedFilter filter,
	                   const void* context, float reachBase = std::numeric_limits<float>::quiet_NaN());

	/// Holds the packed copy for the scope's lifetime.
	class PackedUnitsScope {
	public:
		explicit PackedUnitsScope(CQuadField& qf, float (*extra)(const CUnit*) = nullptr, bool onUse = false)
		    : field(qf)
		{
			if (onUse)
				field.PackUnitsOnUse(extra);
			else
				field.PackUnits(extra);
		}
		~PackedUnitsScope() { field.DropPackedUnits(); }
		PackedUnitsScope(const PackedUnitsScope&) = delete;
		PackedUnitsScope& operator=(const PackedUnitsScope&) = delete;

	private:
		CQuadField& field;
	};

	/// Circle queries of a serial pass in which units move, gathered ahead on the pool.
	///
	/// Before the pass, while nothing moves, GatherAhead keeps for one query (a centre, a
	/// radius) the list entries of the quads around it whose units stand near enough to pass
	/// it later: those within the radius widened by how far the query's centre may yet move
	/// (`reach`, checked when it is asked) and by how far any listed unit may yet move (the
	/// watch's reach). During the pass GetUnitsExactAhead answers the query from those
	/// entries, with the units' places as they are then, in the order GetUnitsExact (or
	/// GetFlyersExact) would answer it then. Why the two agree, while the watch holds:
	/// - A quad whose unit list changed since the watch began (a new stamp), that the gather
	///   did not cover, or whose places wait for their PostLoad, is walked whole, as the
	///   exact query walks it. In every other quad entry k is the unit that stood there at
	///   the gather, and its place now differs from its place then by at most the watch's
	///   reach w, in its position, and not at all upwards in its radius (StoreRayPlace sees
	///   every change of either and breaks the watch otherwise).
	/// - A unit passes now when |p - c| < R + r; then, with the places p0, r0 and the centre
	///   c0 of the gather, |p0 - c0| <= |p0 - p| + |p - c| + |c - c0| < w + R + r0 + reach,
	///   so the gather kept it: it keeps every entry within 1.01 times that plus 1, for the
	///   rounding of each squared sum, and every entry with a place or radius that is no
	///   number.
	/// - The kept entries of a quad come in list order, the quads in the cover's order, and
	///   a unit is taken at its first passing listing by the same visit tag: the exact walk's
	///   order.
	/// Anything else (the watch broken, the centre beyond its reach, a larger radius, the
	/// packed copy held, another thread) asks the exact query.
	struct AheadStore {
		/// Per gathered quad, its kept entries' range: [cellStart[i], cellStart[i + 1]).
		std::vector<uint32_t> cellStart;
		std::vector<uint32_t> entries;
		void Clear()
		{
			cellStart.clear();
			entries.clear();
		}
	};
	struct AheadQuery {
		float3 centre;
		float radius = 0.0f;
		/// How far the centre asked may lie from `centre`.
		float reach = 0.0f;
		/// The watch's reach the gather allowed for.
		float moveReach = 0.0f;
		/// The quads gathered; none while x1 < x0.
		int x0 = 0, x1 = -1, z0 = 0, z1 = -1;
		/// Where the first gathered quad's range starts in the store's `cellStart`.
		uint32_t firstCell = 0;
		/// The watch the gather ran in: another one's stamps tell nothing of these lists.
		uint32_t epoch = 0;
		/// The lists of flying units (GetFlyersExact) instead of every unit.
		bool flyers = false;
		const AheadStore* store = nullptr;
	};
	/// Starts (ends) the pass whose listed units each stay within `reach` of their places
	/// at the start. Main thread, outside parallel sections.
	void BeginMoveWatch(float reach);
	void EndMoveWatch();
	bool MoveWatchHolds() const { return moveWatch.active && !moveWatch.broken; }
	/// Any thread, after BeginMoveWatch and before anything moves.
	AheadQuery GatherAhead(AheadStore& store, const float3& centre, float radius, float reach, bool flyers) const;
	/// GetUnitsExact's spherical circle query, or with `ahead.flyers` GetFlyersExact's: the
	/// same answer in the same order, from the gathered entries where they hold.
	void GetUnitsExactAhead(QuadFieldQuery& qfq, const float3& pos, float radius, const AheadQuery& ahead);

	/// A stamp of quad qi's unit list, new with every change of the list (never repeated in
	/// the program's run), so that a pass can tell a list it saw from one that changed since
	/// without keeping a copy. 0 for a quad without one. Main thread.
	uint64_t UnitListStamp(int qi) const
	{
		return (static_cast<std::size_t>(qi) < unitListStamps.size()) ? unitListStamps[qi] : 0;
	}

	/// A stamp new with every change of any quad's unit list, and one new with every change
	/// of any quad's feature list (never repeated in the program's run): a pass that saw
	/// them can tell that no list changed since. Main thread.
	static uint64_t UnitListsStamp() { return lastUnitListStamp; }
	static uint64_t FeatureListsStamp() { return lastFeatureListStamp; }

	/// Converts a quad coordinate in float to an index on an axis of n quads. The clamp
	/// happens in float: far-off positions (and NaN) must never reach an int conversion
	/// they overflow.
	static int ClampQuadCoord(float q, int n)
	{
		if (!(q > 0.0f))
			return 0;
		if (q >= static_cast<float>(n - 1))
			return n - 1;
		return static_cast<int>(q);
	}

	/// Whether test(qi) holds for every quad of the rectangle around GetQuads' cover of
	/// (pos, radius), which holds every quad of the cover: a test that passes here passes
	/// on the cover. Any thread, while membership does not change.
	template <typename Test> bool AllQuadsAround(float3 pos, float radius, Test&& test) const
	{
		pos.ClampInBounds();
		if (baseQuads.empty())
			return true;
		const float qsx = static_cast<float>(quadSizeX);
		const float qsz = static_cast<float>(quadSizeZ);
		const int minX = ClampQuadX((pos.x - radius) / qsx);
		const int maxX = ClampQuadX((pos.x + radius) / qsx);
		const int minZ = ClampQuadZ((pos.z - radius) / qsz);
		const int maxZ = ClampQuadZ((pos.z + radius) / qsz);
		for (int z = minZ; z <= maxZ; ++z) {
			for (int x = minX; x <= maxX; ++x) {
				if (!test(z * numQuadsX + x))
					return false;
			}
		}
		return true;
	}

	std::vector<Quad> baseQuads;

private:
	void StampUnitList(int qi)
	{
		if (static_cast<std::size_t>(qi) < unitListStamps.size())
			unitListStamps[qi] = ++lastUnitListStamp;
	}
	/// New stamps for every quad, sized to the grid.
	void StampAllUnitLists();
	/// Before the unit's own list of quads changes.
	void StampUnitCover(const CUnit* unit);
	/// Calls visit(qi) for GetQuads' cover of (pos, radius) in its order, while visit
	/// returns true; false when a visit said stop.
	template <typename Visit> bool ForEachCoverQuad(float3 pos, float radius, Visit&& visit) const;

	/// The record's quad vector, or null (an empty answer set) when it names no thread slot.
	std::vector<int>* BorrowQuads(QuadFieldQuery& qfq);
	int ClampQuadX(float qx) const { return ClampQuadCoord(qx, numQuadsX); }
	int ClampQuadZ(float qz) const { return ClampQuadCoord(qz, numQuadsZ); }
	/// Adds the columns of row between the x positions (world units) a and b.
	void AddRowSpan(std::vector<int>& quads, int row, float a, float b) const;
	template <typename RowFn>
	void ForEachRayRow(const float3& start, float endZ, const float3& dir, float maxLength, RowFn&& fn) const;
	void RemoveUnitFromQuad(int quadIdx, CUnit* unit);
	void AddUnitToQuad(int quadIdx, CUnit* unit);
	/// Sizes the unit's hints and notes whether it flies, which it returns. Main thread.
	bool NoteListed(const CUnit* unit);

	std::array<QueryVectorCache<CUnit*>, ThreadPool::MaxThreadSlots> tempUnits;
	std::array<QueryVectorCache<CFeature*>, ThreadPool::MaxThreadSlots> tempFeatures;
	QueryVectorCache<CProjectile*> tempProjectiles;
	std::array<QueryVectorCache<CSolidObject*>, ThreadPool::MaxThreadSlots> tempSolids;
	std::array<QueryVectorCache<int>, ThreadPool::MaxThreadSlots> tempQuads;

	float2 invQuadSize = {1.0f / DefaultQuadSize, 1.0f / DefaultQuadSize};
	int numQuadsX = 0;
	int numQuadsZ = 0;
	int quadSizeX = DefaultQuadSize;
	int quadSizeZ = DefaultQuadSize;
	int numAllyTeams = 0;

	/// Cells per quad edge in the packed copy's index (fewer on small quads).
	static constexpr int PackedCellsPerEdge = 4;
	static constexpr int PackedCellsPerQuad = PackedCellsPerEdge * PackedCellsPerEdge;

	/// What bounds the reach of a quad's packed units: the largest size of their radii
	/// and extra values (infinite when one is not a finite number and may pass anyway).
	struct PackedBounds {
		float radius = 0.0f;
		float extra = 0.0f;
	};

	/// The packed copy: quad q's units are entries [start[q], start[q + 1]), in list order.
	/// The same range of `byCell` holds their entry numbers again, grouped by the cell of
	/// the quad their centre lies in (clamped into the quad), each cell's group in list
	/// order from cellStart[q * (PackedCellsPerQuad + 1) + c].
	struct PackedUnits {
		std::vector<uint32_t> start;
		std::vector<PackedUnit> geometry;
		std::vector<CUnit*> units;
		std::vector<uint32_t> byCell;
		std::vector<uint32_t> cellStart;
		std::vector<PackedBounds> bounds;
		float (*extra)(const CUnit*) = nullptr;
		bool valid = false;
	};
	/// Which quads of a copy filled on use are filled. Apart from PackedUnits, whose size the
	/// saves' layout checksum holds (it is registered as ignored bytes): a stored save must
	/// still load.
	struct PackedFill {
		/// Per quad: 2 × `copy` once filled, 2 × `copy` + 1 while a query fills it, anything
		/// less before (a copy of before).
		std::unique_ptr<std::atomic<uint32_t>[]> filled;
		std::size_t filledSize = 0;
		uint32_t copy = 0;
		bool onUse = false;
	};
	/// Fills quad qi's part of the packed copy.
	void PackQuad(int qi, float (*extra)(const CUnit*));
	/// Sizes the packed copy's ranges to the lists.
	void SizePackedUnits(float (*extra)(const CUnit*));
	/// Any thread: quad qi's part of a copy filled on use, filled once it returns.
	void FillPackedQuad(int qi);
	bool PackedQuadFilled(int qi) const
	{
		return !packedFill.onUse || packedFill.filled[qi].load(std::memory_order_acquire) == 2 * packedFill.copy;
	}
	int PackedCellsPerEdgeOf() const;
	/// The cell range [lo, hi] of quad coordinate q covering world coordinates [a, b]
	/// along an axis whose quads start at `origin`.
	static void PackedCellRange(float a, float b, float origin, float cellSize, int cells, int& lo, int& hi);

	/// Units from which the pool packs the copy.
	static constexpr uint32_t PackInParallelFrom = 2048;
	PackedUnits packed;
	PackedFill packedFill;
	std::vector<uint64_t> unitListStamps;
	/// By unit id, where in the unit lists of its first quads (in the order of its `quads`)
	/// the unit last stood: a hint, checked before use, that spares storing a moved unit's
	/// ray places a search of each list. Not saved; a wrong hint costs that search.
	std::vector<std::array<uint32_t, 4>> unitListSlots;
	/// By unit id, whether its quads list it among their flyers: set whenever a quad lists
	/// it, so that storing a place need not read the unit's definition. Not saved.
	std::vector<uint8_t> unitFlies;
	/// By unit id, the stamp of its list of quads' last change. Not saved: a loaded game's
	/// lists count as unchanged since the load.
	std::vector<uint64_t> unitCoverStamps;
	uint64_t lastUnitCoverStamp = 0;
	/// The pass that GetUnitsExactAhead serves: not saved.
	struct MoveWatch {
		bool active = false;
		bool broken = false;
		float reach = 0.0f;
		/// Lists stamped after this changed since the watch began.
		uint64_t stampBase = 0;
		/// Numbers the watches, so that `start` needs no clearing.
		uint32_t epoch = 0;
		/// By unit id, its place when the watch first saw it change.
		struct Start {
			float x, y, z, radius;
			uint32_t epoch;
		};
		std::vector<Start> start;
	};
	MoveWatch moveWatch;
	/// The watch's check of a unit whose place changes from `before` to `after`.
	void WatchPlace(const CUnit* unit, const RayPlace& before, const RayPlace& after);
	/// Program-wide, so that a grid built again never repeats a stamp.
	static inline uint64_t lastUnitListStamp = 0;
	static inline uint64_t lastFeatureListStamp = 0;
};

extern CQuadField quadField;
