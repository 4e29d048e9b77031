// CReadMap's height-map updates: recomputing the derived arrays of a changed
// rectangle in parallel, the change and sight events the view's copy follows,
// and the sliced height-bounds pass.
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <cfloat>

namespace {
/// Rows [start, end) in chunks of max(ceil(rows / threads), minChunk), each chunk on one
/// thread. The thread count is read on every call: each row is computed on its own, so
/// the chunking changes only the speed, never a result.
template <typename F> void ForRowChunks(int start, int end, int minChunk, F&& body)
{
	// Worked example: 100 rows on 8 threads with minChunk 64 give chunk = max(13, 64) = 64 and two
	// chunks, rows 0 to 63 and 64 to 99. An empty or inverted range returns before any work.
	const int count = end - start;
	if (count <= 0)
		return;
	const int threads = ThreadPool::GetNumThreads();
	const int chunk = std::max((count + threads - 1) / threads, minChunk);
	const int chunks = (count + chunk - 1) / chunk;
	// A single chunk runs on the calling thread, which spares small updates the cost of a parallel
	// dispatch.
	if (chunks == 1) {
		for (int i = start; i < end; ++i)
			body(i);
		return;
	}
	for_mt(0, chunks, [&body, start, end, chunk](int k) {
		const int last = std::min(end, start + (k + 1) * chunk);
		for (int i = start + k * chunk; i < last; ++i)
			body(i);
	});
}

} // namespace

// The rectangle is in corners, both ends inclusive. The event goes out last, so its handlers find
// the derived arrays recomputed and the stale flags cleared.
void CReadMap::UpdateHeightMapSynced(const SRectangle& r)
{
	++syncedTerrainRevision;
	const bool initialize = (r == SRectangle(0, 0, mapDims.mapx, mapDims.mapy));
	// Corner x belongs to squares x - 1 and x, so the range must grow downwards; the clamp turns
	// corner bounds, which may reach mapx, into valid squares. A change at corner 10 alone gives
	// squares 9 to 11.
	const SRectangle e(std::max(r.x1 - 1, 0), std::max(r.y1 - 1, 0), std::min(r.x2 + 1, mapDims.mapxm1),
	                   std::min(r.y2 + 1, mapDims.mapym1));

	UpdateDerivedMaps(e, initialize);
	// the squares UpdateFaceNormals recomputed from the corners as they are
	const int x1 = std::max(e.x1 - 1, 0);
	const int x2 = std::min(e.x2 + 1, mapDims.mapxm1);
	// These bounds must stay equal to those in UpdateFaceNormals: a wider range here would mark
	// squares as fresh whose normals were not recomputed.
	for (int z = std::max(e.y1 - 1, 0), z2 = std::min(e.y2 + 1, mapDims.mapym1); z <= z2 && x1 <= x2; ++z)
		std::fill_n(staleFaceNormals.begin() + (size_t(z) * size_t(mapDims.mapx) + size_t(x1)), x2 - x1 + 1, uint8_t(0));
	eventHandler.HeightMapChanged(r);
}

void CReadMap::MarkFaceNormalsStale(int cornerIndex)
{
	// Corner rows hold mapxp1 entries, one more than square rows, so the index is split by that
	// width.
	const int w = mapDims.mapxp1;
	MarkFaceNormalsStale(cornerIndex % w, cornerIndex / w);
}

void CReadMap::UpdateDerivedMaps(const SRectangle& e, bool initialize)
{
	// The slopes must come last because they read the face normals written just before.
	UpdateCenterHeightmap(e, initialize);
	UpdateMipHeightmaps(e, initialize);
	UpdateFaceNormals(e, initialize);
	UpdateSlopemap(e, initialize);
}

void CReadMap::UpdateCenterHeightmap(const SRectangle& rect, bool /*initialize*/)
{
	const float* hm = heightMapSyncedPtr->data();
	const int w = mapDims.mapxp1;
	const int mapx = mapDims.mapx;

	ForRowChunks(rect.y1, rect.y2 + 1, 256, [&](int z) {
		for (int x = rect.x1; x <= rect.x2; ++x) {
			const float h00 = hm[(z + 0) * w + x + 0];
			const float h10 = hm[(z + 0) * w + x + 1];
			const float h01 = hm[(z + 1) * w + x + 0];
			const float h11 = hm[(z + 1) * w + x + 1];
			// The grouping of the sum matters: float addition is not associative, and another
			// order could change the last bits of a synced value.
			centerHeightMap[z * mapx + x] = (((h10 + h00) + h01) + h11) * 0.25f;
			maxHeightMap[z * mapx + x] = std::max(std::max(h10, h00), std::max(h11, h01));
		}
	});
}

void CReadMap::UpdateMipHeightmaps(const SRectangle& rect, bool /*initialize*/)
{
	// Level j + 1 is averaged from level j, so the levels must run from fine to coarse.
	for (int j = 0; j < NumMipLevels - 1; ++j) {
		// Clearing the low bit starts the walk on the first child of a parent cell: x1 = 11 at j =
		// 1 gives 5, then 4.
		const int sx = (rect.x1 >> j) & ~1;
		const int ex = rect.x2 >> j;
		const int sy = (rect.y1 >> j) & ~1;
		const int ey = rect.y2 >> j;
		const int width = mapDims.mapx >> j;
		const float* top = mipPointerHeightMaps[j];
		float* sub = mipPointerHeightMaps[j + 1];
		const int subWidth = mapDims.mapx >> (j + 1);
		const int subHeight = mapDims.mapy >> (j + 1);

		for (int k = sy; k < ey; k += 2) {
			for (int l = sx; l < ex; l += 2) {
				// odd sizes leave a last row or column without a parent cell
				if ((l >> 1) >= subWidth || (k >> 1) >= subHeight)
					continue;
				const float a = top[(k + 0) * width + l + 0];
				const float b = top[(k + 1) * width + l + 0];
				const float c = top[(k + 0) * width + l + 1];
				const float d = top[(k + 1) * width + l + 1];
				// The level below is subWidth wide: half an odd width, rounded down.
				sub[(k >> 1) * subWidth + (l >> 1)] = (((a + b) + c) + d) * 0.25f;
			}
		}
	}
}

void CReadMap::UpdateFaceNormals(const SRectangle& rect, bool /*initialize*/)
{
	const float* hm = heightMapSyncedPtr->data();
	const int mapx = mapDims.mapx;
	const int x1 = std::max(rect.x1 - 1, 0);
	const int x2 = std::min(rect.x2 + 1, mapDims.mapxm1);
	const int z1 = std::max(rect.y1 - 1, 0);
	const int z2 = std::min(rect.y2 + 1, mapDims.mapym1);

	ForRowChunks(z1, z2 + 1, 64, [&](int z) {
		for (int x = x1; x <= x2; ++x) {
			const SSquareNormals n = CalcSquareNormals(hm, x, z);
			const int sq = z * mapx + x;
			faceNormalsSynced[sq * 2 + 0] = n.faceA;
			faceNormalsSynced[sq * 2 + 1] = n.faceB;
			centerNormalsSynced[sq] = n.center;
			// On level ground x and z are both zero, leaving no length to divide by, hence the
			// safe variant.
			centerNormals2D[sq] = float3(n.center.x, 0.0f, n.center.z).SafeNormalize();
		}
	});
}

void CReadMap::UpdateSlopemap(const SRectangle& rect, bool /*initialize*/)
{
	const int hmapx = mapDims.hmapx;
	// One slope cell covers two by two squares, and the range grows by one cell each side within
	// the map: squares 9 to 11 give cells 3 to 6.
	const int sx1 = (rect.x1 / 2 < 1) ? 0 : rect.x1 / 2 - 1;
	const int sx2 = std::min(hmapx - 1, rect.x2 / 2 + 1);
	const int sz1 = (rect.y1 / 2 < 1) ? 0 : rect.y1 / 2 - 1;
	const int sz2 = std::min(mapDims.hmapy - 1, rect.y2 / 2 + 1);
	const int mapx = mapDims.mapx;

	ForRowChunks(sz1, sz2 + 1, 128, [&](int sz) {
		for (int sx = sx1; sx <= sx2; ++sx) {
			float y[8];
			for (int row = 0; row < 2; ++row) {
				const int sq = (sz * 2 + row) * mapx + sx * 2;
				// Each square stores two face normals, so offsets 2 and 3 belong to the next
				// square in the row.
				y[row * 4 + 0] = faceNormalsSynced[sq * 2 + 0].y;
				y[row * 4 + 1] = faceNormalsSynced[sq * 2 + 1].y;
				y[row * 4 + 2] = faceNormalsSynced[sq * 2 + 2].y;
				y[row * 4 + 3] = faceNormalsSynced[sq * 2 + 3].y;
			}
			float sum = 0.0f;
			float ymin = y[0];
			for (const float v : y) {
				sum += v;
				ymin = std::min(ymin, v);
			}
			const float avg = sum * 0.125f;
			// Blends the average and the smallest y, leaning further towards the smallest the more
			// it falls below the average. Eight upright normals give 0; ymin 0.5 with avg 0.8
			// gives 1 - (0.625 * 0.3 + 0.5) = 0.3125.
			slopeMap[sz * hmapx + sx] = 1.0f - ((ymin / avg) * (avg - ymin) + ymin);
		}
	});
}

void CReadMap::UpdateLOS(int allyTeam, const SRectangle& rect)
{
	eventHandler.SightArrived(allyTeam, rect);
}

void CReadMap::UpdateTempHeightBoundsSIMD(size_t begin, size_t end)
{
	const float* hm = heightMapSyncedPtr->data();
	// Starting from the running bounds lets successive slices add up to one result.
	float lo = tempHeightBounds.min;
	float hi = tempHeightBounds.max;
	for (size_t i = begin; i < end; ++i) {
		lo = std::min(lo, hm[i]);
		hi = std::max(hi, hm[i]);
	}
	tempHeightBounds = {lo, hi};
}

void CReadMap::UpdateHeightBounds(int frameNum)
{
	const int n = mapDims.mapxp1 * mapDims.mapyp1;
	const int s = frameNum % 30;
	// The remainder keeps the sign of frameNum, so frame -1 gives -1 and does nothing.
	if (s < 0)
		return;

	if (s == 0) {
		// A pass spans 30 frames and is published at the start of the next cycle: a height changed
		// at frame 35 is scanned in frames 60 to 89 and shows in the current bounds at frame 90.
		if (processingHeightBounds)
			currHeightBounds = tempHeightBounds;
		// Taking and clearing the flag here means a change made during the pass raises it again
		// and earns another pass.
		processingHeightBounds = hmUpdated;
		hmUpdated = false;
		if (!processingHeightBounds)
			return;
		// Inverted bounds, so the first height read replaces both.
		tempHeightBounds = {FLT_MAX, -FLT_MAX};
	}
	if (!processingHeightBounds)
		return;

	// 64-bit products: corners times 30 passes 2^31 on the largest maps
	const int64_t begin = int64_t(n) * s / 30;
	// The same formula gives the next slice's begin, so slices meet without gap or overlap: 100
	// corners give 0 to 3, 3 to 6, and finally 96 to 100.
	const int64_t end = int64_t(n) * (s + 1) / 30;
	UpdateTempHeightBoundsSIMD(static_cast<size_t>(begin), static_cast<size_t>(end));
}

void CReadMap::UpdateHeightBounds()
{
	// Shares the scratch bounds with the sliced pass and leaves its flags alone, so a pass under
	// way continues from the whole-map result.
	tempHeightBounds = {FLT_MAX, -FLT_MAX};
	UpdateTempHeightBoundsSIMD(0, heightMapSyncedPtr->size());
	currHeightBounds = tempHeightBounds;
}
