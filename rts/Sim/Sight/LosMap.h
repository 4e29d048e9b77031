// The sensor raster of one ally team and sensor type (CLosMap): a 16-bit
// count per cell of how many sensor instances cover it, stamped as filled
// discs or as terrain raycasts kept as runs of cells; and the ray tables the
// raycast walks (CLosTableHelper). Synced: single precision in the written
// order. Maps are owned by their sensor type; PrepareRaycast may run on any
// pool thread (it uses only that thread's scratch tables), stamping runs on
// the one task that updates the sensor type.
#pragma once

#include "System/type2.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

/// One run of visible cells of a row: `start` is the losmap index of its first cell.
struct SLosRun {
	int start = 0;
	int count = 0;

	bool operator==(const SLosRun&) const = default;
};

/// One sensor placed in a cell, shared by every unit with an equal sensor there.
struct SLosInstance {
	enum Status : uint32_t { STATUS_NEW = 1, STATUS_REACTIVATE = 2, STATUS_RECALC = 4, STATUS_REMOVE = 8 };
	/// The raycast ran and saw nothing.
	static constexpr SLosRun EMPTY_RLE = {0, 0};

	int id = 0;
	int allyteam = -1;
	/// In LOS cells.
	int radius = -1;
	/// The LOS cell of the sensor; may lie outside the map.
	int2 basePos = {0, 0};
	/// Absolute eye height in world units (0 for circle types).
	float baseHeight = -1.0f;
	int refCount = 0;
	/// Raycast result, rows from the lowest y; empty until computed.
	std::vector<SLosRun> squares;
	uint32_t hashNum = static_cast<uint32_t>(-1);
	uint32_t status = 0;
	bool isCache = false;
	bool isQueuedForUpdate = false;
	bool isQueuedForRecalc = false;
	/// The type's cache list runs through its instances (CLosCacheList; not saved: the list is
	/// saved as its order of ids).
	bool inCacheList = false;
	/// Which entry of the type's recalculation queue is the instance's: a deleted instance's
	/// entry stays in the queue and is passed over when due, so a deletion never searches
	/// the queue (not saved; in the padding before the pointers).
	uint32_t recalcTicket = 0;
	SLosInstance* cachePrev = nullptr;
	SLosInstance* cacheNext = nullptr;
};

/// Calls f(x, y) for every point of the first quadrant's arc of a circle, from
/// (radius, 0) towards (0, radius), which is never produced. Nothing for radius < 0.
void MidpointCircleAlgo(int radius, const std::function<void(int, int)>& f);

/// Calls f(rowOffset, halfWidth) for the horizontal spans whose union is the disc
/// of the radius: every cell of the disc is in exactly one span.
template <typename F> void ForEachDiscSpan(int radius, F&& f)
{
	int x = radius;
	int y = 0;
	int err = 1 - radius;
	int g = 3;
	while (true) {
		f(y, x);
		if (y != 0)
			f(-y, x);
		if (err <= 0) {
			err += g;
			g += 2;
			if (x < y + 1)
				break;
		} else {
			if (x != y) {
				f(x, y);
				if (x != 0)
					f(-x, y);
			}
			--x;
			g += 2;
			err += 2 * ((y + 1) - x) + 1;
			if (x < y + 1)
				break;
		}
		++y;
	}
}

/// One cell of the merged ray walk of a radius (SLosRayWalk), its offsets held as `Offset`.
template <typename Offset> struct SLosRayStepOf {
	/// The cell in each of the four rotations (x, y), (-x, -y), (y, -x), (-y, x),
	/// relative to the sensor in a grid of rows 2 r + 1 cells wide.
	std::array<Offset, 4> offset = {};
	/// 5 / distance: how far below the sight line a cell may dip and stay visible.
	float allowance = 0.0f;
	/// The step one cell closer to the sensor on the same rays, by its place in the
	/// previous level times the size of a walk's running values (bytes, ready to add to
	/// an address); 0 in the first level, whose walks start afresh.
	int32_t parent = 0;
};
using SLosRayStep = SLosRayStepOf<int32_t>;
/// The steps of the radii whose offsets fit 16 bits (SLosRayWalk::MaxCompactRadius).
using SLosCompactRayStep = SLosRayStepOf<int16_t>;

/// The rays of a radius merged where they begin alike: a walk's running values after
/// a shared start are the same for every ray through it, so each start is walked once.
/// Steps are grouped in levels by their distance along the ray (level d holds the d-th
/// cells), so that the steps of one level depend only on the level before.
struct SLosRayWalk {
	/// The steps of a radius above MaxCompactRadius; empty otherwise.
	std::vector<SLosRayStep> steps;
	/// The steps of a radius up to MaxCompactRadius; empty otherwise. In two thirds of the
	/// room the table, which every cast reads through, stays closer to the processor.
	std::vector<SLosCompactRayStep> compactSteps;
	/// The largest radius whose offsets, up to 2 r (r + 1), fit 16 bits.
	static constexpr int MaxCompactRadius = 127;
	/// Where each level begins in the table of steps in use, and a last entry for the end.
	std::vector<int32_t> levelStarts;
	/// The largest number of steps in one level.
	int maxLevelSize = 0;
	/// 1 / distance of every cell of the (2 r + 1)^2 grid, as the inverse-square-root
	/// tables give it; only for radii up to MaxTabledRadius, where it stays small.
	std::vector<float> inverseDistances;
	static constexpr int MaxTabledRadius = 128;
};

/// The rays of the first quadrant (offsets x, y >= 0 from the sensor, outward)
/// per radius; each pool thread keeps its own. Rays are built once per radius.
class CLosTableHelper {
public:
	using LosLine = std::vector<int2>;
	using LosTable = std::vector<LosLine>;

	/// Radii above this do not fit the table.
	static constexpr int MaxRadius = 32768;

	static std::vector<int2> GetCircleSurface(int radius);
	static LosLine GetRay(int xs, int ys);
	static void AddMissing(LosTable& rays, const std::vector<int2>& circlePoints, int radius);
	static LosTable GetLosRays(int radius);
	/// The walk over the rays of a radius, merged where they begin alike.
	static SLosRayWalk MergeRays(const LosTable& rays, int radius);
	/// Logs a character sketch, the arc points and the rays (diagnostics only).
	static void Debug(const LosTable& rays, const std::vector<int2>& circlePoints, int radius);

	/// Fills the slot of a radius in 1..MaxRadius once; other radii are ignored.
	void GenerateForLosSize(int radius);
	/// The rays of a generated radius; empty otherwise.
	const LosTable& GetRays(int radius) const;
	/// The merged walk of a generated radius; empty otherwise.
	const SLosRayWalk& GetRayWalk(int radius) const;

private:
	/// Slot per radius, grown on demand up to the largest radius asked for.
	std::vector<LosTable> rayTables;
	std::vector<SLosRayWalk> rayWalks;
};

class CLosMap {
public:
	/// Sizes the raster for a map of mapSize height-map squares at the mip level and
	/// clears every counter. The height arrays stay owned by the map reader; the
	/// mip heights may be null for types that never raycast.
	void Init(int2 mapSize, int mipLevel, const float* centerHeights, const float* mipHeights, bool sendEvents);

	void AddCircle(const SLosInstance* instance, int amount);
	void AddRaycast(const SLosInstance* instance, int amount);
	/// The same, restricted to rows [y1, y2): stamps over disjoint row bands may run on
	/// several threads at once and give the counters of one whole stamp. Cells a
	/// raycast stamp would report as newly seen are appended to outSeen instead.
	void AddCircleRows(const SLosInstance* instance, int amount, int y1, int y2);
	void AddRaycastRows(const SLosInstance* instance, int amount, int y1, int y2, std::vector<int>& outSeen);
	/// Reports a cell the ally team began to see to the map (main thread or the one task of this type).
	void ReportSeen(int allyTeam, int index) const;
	/// Computes the instance's runs unless it already has them; safe on any pool thread.
	void PrepareRaycast(SLosInstance* instance) const;
	/// PrepareRaycast of two instances, of any maps of one sensor type; casts of one radius
	/// walk their rays together, which costs less than two walks.
	static void PrepareRaycastPair(const CLosMap& mapA, SLosInstance* a, const CLosMap& mapB, SLosInstance* b);
	void LosAdd(SLosInstance* instance) const;
	void UnsafeLosAdd(SLosInstance* instance) const;
	void SafeLosAdd(SLosInstance* instance) const;

	/// The counter of a cell inside the raster.
	uint16_t At(int x, int y) const { return losmap[x + y * size.x]; }

	int2 size = {0, 0};
	/// Height-map squares per LOS cell.
	int2 heightMapScale = {1, 1};
	std::vector<uint16_t> losmap;
	const float* centerHeightMap = nullptr;
	const float* mipHeightMap = nullptr;
	bool sendReadmapEvents = false;

private:
	/// Whether a raycast of the instance can see anything: a radius in range, heights to
	/// cast over, and an eye above the ground of its cell.
	bool CanCast(const SLosInstance* instance) const;
	/// Whether the instance's disc lies inside the raster, so that its cast needs no clipping.
	bool IsInside(const SLosInstance* instance) const;
	/// Sizes a cast's grids and fills its angles; returns the centre of its cleared marks.
	template <bool Safe>
	uint8_t* FillCast(const SLosInstance* instance, const SLosRayWalk& walk, std::vector<float>& angles,
	                  std::vector<uint8_t>& hiddenMarks) const;
	template <bool Safe> void CastRays(SLosInstance* instance) const;
	/// Appends the runs of the visible disc cells inside the raster, given the hidden marks
	/// of the walk (WalkRays) around the sensor's cell.
	void AddRunsToInstance(SLosInstance* instance, const uint8_t* marks) const;
	/// Whether adding `amount` for the instance reports newly seen cells to the map.
	bool Reports(const SLosInstance* instance, int amount) const;

	/// The map in height-map squares, for the sensor's ground test and reported rectangles.
	int2 mapSize = {0, 0};
};
