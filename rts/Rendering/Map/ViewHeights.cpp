/*
 * Keeps the shown heights and normals behind the synced ones until the viewer sees a change.
 * HeightMapChanged raises the synced digest of the sight cells it touches; HeightMapUpdateLOSCheck
 * then queues the stale cells that are visible and marks them as taken. SightArrived and a change
 * of viewer run the same check, so a hidden change waits in the digests until then. UpdateDraw
 * drains the queue in batches: copy the rectangles, rebuild the invalidated patch bounds, then
 * tell the event clients. While no sight raster exists, changes skip the digests and go straight
 * to the queue.
 */
#include "Rendering/Map/ViewHeights.h"

#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/Sight/LosHandler.h"
#include "System/TimeProfiler.h"

#include <algorithm>

namespace {
CViewHeights* current = nullptr;

/// trunc(v * f) for the non-negative products of the line-of-sight raster.
int LosCell(int v, float f)
{
	// Truncation equals rounding down only while v is not negative, which HeightMapChanged ensures
	// by clamping its lower edges to 0. With f = 0.25, square 7 gives 1.75 and so cell 1.
	return static_cast<int>(static_cast<float>(v) * f);
}
} // namespace

CViewHeights* CViewHeights::Get()
{
	return current;
}

CViewHeights::CViewHeights(CReadMap& map) : CEventClient("[ViewHeights]", 0, false), map(map)
{
	// engine-only events reach only a client that declares them itself
	autoLinkEvents = true;
	RegisterLinkedEvents(this);

	const float* synced = map.GetCornerHeightMapSynced();
	// There is one more corner than squares on each axis: a 512 x 512 map has 513 * 513 = 263169
	// heights. The casts widen before the multiplication.
	cornerHeights.assign(synced, synced + size_t(mapDims.mapxp1) * size_t(mapDims.mapyp1));
	faceNormals = CReadMap::faceNormalsSynced;
	centerNormals = CReadMap::centerNormalsSynced;

	patchCountX = mapDims.mapx / PatchSquares;
	patchCountZ = mapDims.mapy / PatchSquares;
	const float lo = map.GetInitMinHeight();
	const float hi = map.GetInitMaxHeight();
	// Until a patch is first copied and measured it carries the bounds of the whole map, with
	// their midpoint standing in for the mean.
	heightInfo.assign(size_t(patchCountX) * size_t(patchCountZ), float3(lo, hi, (lo + hi) * 0.5f));

	updates.clear();
	// The copy already matches, but queueing the whole map makes the first UpdateDraw measure the
	// patches, run the hook and notify the event clients.
	updates.push_back({0, 0, mapDims.mapx, mapDims.mapy});
	InitDigests();

	current = this;
	// The map gets raw pointers into the vectors, so these must not be reallocated while the
	// object lives; later updates write in place. The destructor withdraws the pointers before the
	// vectors go.
	map.SetViewArrays({cornerHeights.data(), faceNormals.data(), centerNormals.data()});
	eventHandler.AddClient(this);
}

CViewHeights::~CViewHeights()
{
	eventHandler.RemoveClient(this);
	map.SetViewArrays({});
	// A newer copy may have taken over as the current one, and its registration must survive the
	// end of this one.
	if (current == this)
		current = nullptr;
}

void CViewHeights::InitDigests()
{
	// Runs its body once, at the first call that finds a raster. The constructor may come too
	// early for that, so the event handlers and UpdateDraw call it again.
	if (!syncedDigests.empty() || losMapLink.sight == nullptr)
		return;
	const int2 gridSize = losMapLink.sight->size;
	digestGridSize = int2(std::max(gridSize.x, 0), std::max(gridSize.y, 0));
	// One extra row and column, because the far edge of the map can fall in the cell past the
	// last: a 64 x 64 raster gets 65 * 65 = 4225 digests.
	const size_t cells = size_t(digestGridSize.x + 1) * size_t(digestGridSize.y + 1);
	syncedDigests.assign(cells, 0);
	unsyncedDigests.assign(cells, 0);
	digestDirty.assign(cells, false);
}

void CViewHeights::FollowViewer()
{
	const SViewer& viewer = map.GetViewer();
	if (viewer == shownViewer)
		return;
	// Must be set before the check, since IsSquareVisible answers for shownViewer. The check only
	// adds what the new viewer sees; heights already copied for the previous viewer stay shown.
	shownViewer = viewer;
	HeightMapUpdateLOSCheck({0, 0, mapDims.mapx, mapDims.mapy});
}

void CViewHeights::HeightMapChanged(const SRectangle& r)
{
	InitDigests();
	FollowViewer();
	const bool initialize = (r == SRectangle(0, 0, mapDims.mapx, mapDims.mapy));
	// Moving a corner also alters the normals of the squares around it, hence the margin of one. e
	// counts squares and stops at the last one, u counts corners and may reach the far edge: on a
	// map 512 wide, a change ending at 512 gives e.x2 = 511 and u.x2 = 512.
	const SRectangle e(std::max(r.x1 - 1, 0), std::max(r.y1 - 1, 0), std::min(r.x2 + 1, mapDims.mapxm1),
	                   std::min(r.y2 + 1, mapDims.mapym1));
	const SRectangle u(std::max(r.x1 - 1, 0), std::max(r.y1 - 1, 0), std::min(r.x2 + 1, mapDims.mapx),
	                   std::min(r.y2 + 1, mapDims.mapy));

	// Before the digests exist (while loading) nobody is playing yet, so a change goes
	// straight to the copy, as the whole map does.
	const bool unfiltered = initialize || syncedDigests.empty() || losMapLink.sight == nullptr;
	if (unfiltered) {
		updates.push_back(u);
		return;
	}
	const float f = SQUARE_SIZE * losMapLink.sight->invMipDiv;
	const int w = digestGridSize.x + 1;
	const int cz1 = LosCell(e.y1, f), cz2 = std::min(LosCell(e.y2, f), digestGridSize.y);
	const int cx1 = LosCell(e.x1, f), cx2 = std::min(LosCell(e.x2, f), digestGridSize.x);
	for (int cz = cz1; cz <= cz2; ++cz) {
		for (int cx = cx1; cx <= cx2; ++cx) {
			const size_t i = size_t(cz) * w + cx;
			++syncedDigests[i];
			digestDirty[i] = true;
		}
	}
	// The digests must be raised first, as the check queues only stale cells. Cells out of sight
	// stay stale for a later SightArrived or change of viewer.
	HeightMapUpdateLOSCheck(u);
}

void CViewHeights::SightArrived(int /*allyTeam*/, const SRectangle& rect)
{
	// The ally team of the event is not needed: the check asks the viewer's own sight cell by
	// cell, so sight gained by another team does not reveal anything by itself.
	InitDigests();
	FollowViewer();
	// A full view already shows every change as it happens.
	if (shownViewer.fullView)
		return;
	HeightMapUpdateLOSCheck(rect);
}

bool CViewHeights::IsSquareVisible(int x, int z) const
{
	if (shownViewer.fullView)
		return true;
	// The clamp is for the extra digest row and column, whose cells can begin past the last square
	// of the map.
	return losMapLink.IsSquareSeen(shownViewer.allyTeam, std::clamp(x, 0, mapDims.mapxm1),
	                               std::clamp(z, 0, mapDims.mapym1));
}

void CViewHeights::HeightMapUpdateLOSCheck(const SRectangle& u)
{
	if (syncedDigests.empty() || losMapLink.sight == nullptr)
		return;

	const int m = losMapLink.sight->mipLevel;
	const float f = SQUARE_SIZE * losMapLink.sight->invMipDiv;
	// Squares along one side of a sight cell: at mip level 2, q is 4 and cell 3 spans squares 12
	// to 16.
	const int q = 1 << m;
	const int w = digestGridSize.x + 1;
	const int cz1 = LosCell(u.y1, f), cz2 = std::min(LosCell(u.y2, f), digestGridSize.y);
	const int cx1 = LosCell(u.x1, f), cx2 = std::min(LosCell(u.x2, f), digestGridSize.x);

	// Queues the cells from a to b of one row, cut to u so that nothing outside the checked area
	// is copied. An empty run (b <= a) is ignored, which lets the loop call it at every cell that
	// ends no run.
	const auto flush = [&](int a, int b, int rowStart, int rowEnd) {
		if (b <= a)
			return;
		const SRectangle rect(std::clamp(a, u.x1, u.x2), std::clamp(rowStart, u.y1, u.y2), std::clamp(b, u.x1, u.x2),
		                      std::clamp(rowEnd, u.y1, u.y2));
		updates.push_back(rect);
	};

	// A cell the rectangle only touches along an edge is left stale: the rectangle queued
	// for it would be empty (and dropped), so taking its digest would lose its change for
	// good. Sight reports each cell's squares with their far edges, which touch the next
	// cells; those are taken when their own sight arrives.
	const auto overlaps = [](int start, int end, int lo, int hi) { return std::min(end, hi) > std::max(start, lo); };
	for (int cz = cz1; cz <= cz2; ++cz) {
		const int rowStart = cz * q;
		const int rowEnd = rowStart + q;
		// With q = 4 and u from 0 to 8, cell 1 overlaps (8 > 4), but cell 2 only touches at 8 (8 >
		// 8 fails).
		if (!overlaps(rowStart, rowEnd, u.y1, u.y2))
			continue;
		// Neighbouring visible stale cells merge into one rectangle per row. With q = 4 and cells
		// 0 to 3 of which only 1 and 2 qualify, cell 0 moves runStart to 4 and cell 3 flushes 4 to
		// 12.
		int runStart = cx1 * q;
		bool inRun = false;
		for (int cx = cx1; cx <= cx2; ++cx) {
			const int cellStart = cx * q;
			const size_t i = size_t(cz) * w + cx;
			const bool stale = digestDirty[i] || syncedDigests[i] != unsyncedDigests[i];
			// Sight is tested at the first square of the cell and decides for the whole cell.
			if (stale && overlaps(cellStart, cellStart + q, u.x1, u.x2) && IsSquareVisible(cellStart, rowStart)) {
				unsyncedDigests[i] = syncedDigests[i];
				digestDirty[i] = false;
				inRun = true;
				continue;
			}
			flush(runStart, cellStart, rowStart, rowEnd);
			runStart = cellStart + q;
			inRun = false;
		}
		// A run that reaches the last cell meets no later cell to flush it.
		if (inRun)
			flush(runStart, cx2 * q + q, rowStart, rowEnd);
	}
}

void CViewHeights::CopySyncedToUnsynced()
{
	const float* synced = map.GetCornerHeightMapSynced();
	// Overwrites in place, so the pointers handed to the map stay valid.
	std::copy(synced, synced + cornerHeights.size(), cornerHeights.begin());
	std::copy(CReadMap::faceNormalsSynced.begin(), CReadMap::faceNormalsSynced.end(), faceNormals.begin());
	std::copy(CReadMap::centerNormalsSynced.begin(), CReadMap::centerNormalsSynced.end(), centerNormals.begin());
	eventHandler.UnsyncedHeightMapUpdate({0, 0, mapDims.mapx, mapDims.mapy});
}

void CViewHeights::UpdateDraw(bool firstCall)
{
	// The comma expression registers the timer name once, at the first call, and keeps only its
	// hash.
	static const uint32_t timerHash =
	    (CTimeProfiler::RegisterTimer("Update::ReadMap::UHM"), TimerNameHash("Update::ReadMap::UHM"));
	const ScopedTimer timer(timerHash);

	InitDigests();
	FollowViewer();
	if (updates.empty())
		return;

	updates.Process(firstCall);
	if (updates.empty()) {
		// Patches marked by a direct call of UpdateHeightMapUnsynced still get their bounds here
		// when the queue has nothing left.
		UpdateHeightMapUnsyncedPost();
		return;
	}

	// The batch is a copy of the queue's front, so the hook and the event clients never run while
	// the queue itself is being walked. With 300 rectangles pending and none added or merged,
	// three calls take 128, 128 and 44.
	std::vector<SRectangle> batch;
	batch.reserve(128);
	const std::size_t batchSize = std::min<std::size_t>(updates.pending(), 128);
	for (std::size_t i = 0; i < batchSize; ++i)
		batch.push_back(updates.front(i));
	for (const SRectangle& rect : batch)
		UpdateHeightMapUnsynced(rect);
	UpdateHeightMapUnsyncedPost();

	// Clients are told only after the whole batch is copied and its bounds are measured, so they
	// never read a half-updated copy.
	for (const SRectangle& rect : batch)
		eventHandler.UnsyncedHeightMapUpdate(rect);
	for (size_t i = 0; i < batch.size(); ++i)
		updates.pop_front();
}

void CViewHeights::UpdateHeightMapUnsynced(const SRectangle& rect)
{
	const float* synced = map.GetCornerHeightMapSynced();
	const int w = mapDims.mapxp1;
	// Corners include the far edge, squares do not: a rectangle from 10 to 12 copies corners 10,
	// 11 and 12 of a row, but the normals of squares 10 and 11 only.
	for (int z = rect.y1; z <= rect.y2; ++z) {
		const size_t row = size_t(z) * w;
		std::copy(synced + row + rect.x1, synced + row + rect.x2 + 1, cornerHeights.begin() + row + rect.x1);
	}

	if (patchCountX > 0 && patchCountZ > 0) {
		const int px1 = std::max(rect.x1, 0) / PatchSquares;
		// A rectangle that ends at the map edge divides to one past the last patch, for example
		// 512 / 128 = 4 with patches 0 to 3, hence the limit. The inverted bounds written below
		// mark a patch for UpdateHeightMapUnsyncedPost.
		const int px2 = std::min(std::max(rect.x2, 0) / PatchSquares, patchCountX - 1);
		const int pz1 = std::max(rect.y1, 0) / PatchSquares;
		const int pz2 = std::min(std::max(rect.y2, 0) / PatchSquares, patchCountZ - 1);
		for (int pz = pz1; pz <= pz2; ++pz)
			for (int px = px1; px <= px2; ++px)
				heightInfo[size_t(pz) * patchCountX + px] = float3(CReadMap::MaxFloat, -CReadMap::MaxFloat, 0.0f);
	}

	const int mapx = mapDims.mapx;
	const std::vector<float3>& syncedFaces = CReadMap::faceNormalsSynced;
	const std::vector<float3>& syncedCenters = CReadMap::centerNormalsSynced;
	for (int z = rect.y1; z < rect.y2; ++z) {
		const size_t sq = size_t(z) * mapx;
		// Each square has two face normals, so its offsets are doubled.
		std::copy(syncedFaces.begin() + (sq + rect.x1) * 2, syncedFaces.begin() + (sq + rect.x2) * 2,
		          faceNormals.begin() + (sq + rect.x1) * 2);
		std::copy(syncedCenters.begin() + sq + rect.x1, syncedCenters.begin() + sq + rect.x2,
		          centerNormals.begin() + sq + rect.x1);
	}

	// the ring around the block touches changed and unchanged samples alike
	const int xmin = std::max(rect.x1 - 1, 0);
	const int xmax = std::min(rect.x2 + 1, mapx - 1);
	const int zmin = std::max(rect.y1 - 1, 0);
	const int zmax = std::min(rect.y2 + 1, mapDims.mapy - 1);
	// The synced normals of these squares may rest on heights not yet shown, so they are computed
	// from the copy instead. For a rectangle from 10 to 20 on both axes inside the map, that is
	// rows 9 and 20 over x 9 to 20, then columns 9 and 20 over z 10 to 19.
	if (zmin < rect.y1)
		for (int x = xmin; x < xmax; ++x)
			RecalcNormals(x, zmin);
	if (rect.y2 < zmax)
		for (int x = xmin; x < xmax; ++x)
			RecalcNormals(x, rect.y2);
	if (xmin < rect.x1)
		for (int z = zmin + 1; z < zmax - 1; ++z)
			RecalcNormals(xmin, z);
	if (rect.x2 < xmax)
		for (int z = zmin + 1; z < zmax - 1; ++z)
			RecalcNormals(rect.x2, z);

	// Heights and normals are in place by now, but the patch bounds are not: they still hold the
	// marker until the batch is finished.
	if (copiedHook)
		copiedHook(rect);
}

void CViewHeights::RecalcNormals(int x, int z)
{
	const CReadMap::SSquareNormals n = CReadMap::CalcSquareNormals(cornerHeights.data(), x, z);
	const size_t sq = size_t(z) * mapDims.mapx + x;
	faceNormals[sq * 2 + 0] = n.faceA;
	faceNormals[sq * 2 + 1] = n.faceB;
	centerNormals[sq] = n.center;
}

void CViewHeights::UpdateHeightMapUnsyncedPost()
{
	const int w = mapDims.mapxp1;
	for (int pz = 0; pz < patchCountZ; ++pz) {
		for (int px = 0; px < patchCountX; ++px) {
			float3& info = heightInfo[size_t(pz) * patchCountX + px];
			// Only marked patches are measured. The marker doubles as the starting value, since
			// the first height replaces both the minimum and the maximum.
			if (info.x != CReadMap::MaxFloat)
				continue;
			float sum = 0.0f;
			for (int z = pz * PatchSquares; z <= (pz + 1) * PatchSquares; ++z) {
				for (int x = px * PatchSquares; x <= (px + 1) * PatchSquares; ++x) {
					const float h = cornerHeights[size_t(z) * w + x];
					info.x = std::min(info.x, h);
					info.y = std::max(info.y, h);
					sum += h;
				}
			}
			// Both edges count, so neighbouring patches share a line of corners and the mean is
			// over 129 * 129 = 16641 heights.
			info.z = sum / static_cast<float>((PatchSquares + 1) * (PatchSquares + 1));
		}
	}
}
