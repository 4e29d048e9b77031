/*
 * Builds a coarse height surface in three stages: a sliding-window maximum over the synced corner
 * heights, a box blur along x, then one along z, both blurs held at or above the sampled ground.
 * Init runs the stages over the whole map when enabled, while MapChanged queues touched chunks and
 * UpdateSmoothMesh carries them through the same stages, at most one chunk per call. Changes
 * collect in one queue while the other drains, and the two swap roles once the pipeline is empty.
 * Init has to come first, since it sizes the arrays.
 */
#include "Map/SmoothHeightMesh.h"

#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/TimeProfiler.h"
#include "System/creg/ISerializer.h"
#include "System/creg/TypeDeduction.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>

SmoothHeightMesh smoothGround;

namespace {
float Interpolate(float x, float z, int maxx, int maxz, float res, const std::vector<float>& heights)
{
	// clamped as floats first: any coordinate (NaN included) gives a cell inside the mesh
	float sx = x / res;
	float sz = z / res;
	// NaN is the one value unequal to itself; std::clamp would let it through, and converting it
	// to int below is undefined.
	sx = (sx != sx) ? 0.0f : std::clamp(sx, 0.0f, static_cast<float>(maxx));
	sz = (sz != sz) ? 0.0f : std::clamp(sz, 0.0f, static_cast<float>(maxz));

	// sx may equal maxx, so the index is capped. With maxx = 4 and sx = 4, ix and ix1 are both 3
	// and fx is 1, which yields the edge cell's own height.
	const int ix = std::min(static_cast<int>(sx), maxx - 1);
	const int iz = std::min(static_cast<int>(sz), maxz - 1);
	const int ix1 = std::min(ix + 1, maxx - 1);
	const int iz1 = std::min(iz + 1, maxz - 1);
	const float fx = sx - static_cast<float>(ix);
	const float fz = sz - static_cast<float>(iz);

	const auto m = [&](int cx, int cz) { return heights[size_t(cz) * maxx + cx]; };
	const float top = (m(ix1, iz) - m(ix, iz)) * fx + m(ix, iz);
	const float bottom = (m(ix1, iz1) - m(ix, iz1)) * fx + m(ix, iz1);
	return (bottom - top) * fz + top;
}
} // namespace

void SmoothHeightMesh::Init(int2 mapSize, int divider, int radius)
{
	Init(mapSize, divider, radius, modInfo.enableSmoothMesh);
}

void SmoothHeightMesh::Init(int2 mapSize, int divider, int radius, bool enable)
{
	// A repeated Init must not inherit queued chunk numbers, since they index the previous chunk
	// grid.
	Kill();

	// the divider must leave at least one cell on each axis
	const int maxDivider = std::max(std::min(mapSize.x, mapSize.y), 1);
	enabled = enable;
	// A 64x32 map with divider 50 gets divider 32 and so 2x1 cells.
	resDivider = std::clamp(divider, 1, maxDivider);
	smoothRadius = std::max(radius, 4);
	worldSizeX = static_cast<float>(mapSize.x) * SQUARE_SIZE;
	worldSizeZ = static_cast<float>(mapSize.y) * SQUARE_SIZE;
	cellsX = mapSize.x / resDivider;
	cellsZ = mapSize.y / resDivider;
	resolution = static_cast<float>(resDivider) * SQUARE_SIZE;
	// Rounds up so that a partly filled chunk counts: 33 cells make (33 + 31) / 32 = 2 chunks.
	chunksX = (cellsX + ChunkCells - 1) / ChunkCells;
	chunksZ = (cellsZ + ChunkCells - 1) / ChunkCells;

	InitMapChangeTracking();
	InitDataStructures();
	if (enabled)
		MakeSmoothMesh();
}

void SmoothHeightMesh::Kill()
{
	for (std::deque<int>& q : changeQueues)
		q.clear();
	maximaQueue.clear();
	blurXQueue.clear();
	pendingChunks.clear();
	maxMesh.clear();
	mesh.clear();
	builtMesh.clear();
	blurMesh.clear();
	activeQueue = 0;
	swapFrame = 0;
}

void SmoothHeightMesh::InitMapChangeTracking()
{
	pendingChunks.assign(size_t(chunksX) * size_t(chunksZ), false);
}

void SmoothHeightMesh::InitDataStructures()
{
	const size_t cells = size_t(cellsX) * size_t(cellsZ);
	maxMesh.assign(cells, 0.0f);
	mesh.assign(cells, 0.0f);
	blurMesh.assign(cells, 0.0f);
	builtMesh.assign(cells, 0.0f);
	// Any real height beats -FLT_MAX, and row -1 lies above every window, so it forces a refill.
	columnMaxima.assign(size_t(cellsX), -FLT_MAX);
	columnMaximaRows.assign(size_t(cellsX), -1);
}

float SmoothHeightMesh::Sample(int x, int z) const
{
	// The corner map has one more column than the map has squares. With divider 2 and mapxp1 =
	// 513, cell (3, 2) reads index 4 * 513 + 6 = 2058.
	const int i = (z * resDivider) * mapDims.mapxp1 + x * resDivider;
	return readMap->GetCornerHeightMapSynced()[i];
}

void SmoothHeightMesh::FillColumnMaxima(int cx1, int cx2, int rz1, int rz2)
{
	for (int x = cx1; x <= cx2; ++x) {
		columnMaxima[x] = -FLT_MAX;
		columnMaximaRows[x] = -1;
		for (int z = rz1; z <= rz2; ++z) {
			const float v = Sample(x, z);
			// On a tie the later row wins, because it stays in the downward-moving window longer
			// and so delays the next refill.
			if (v >= columnMaxima[x]) {
				columnMaxima[x] = v;
				columnMaximaRows[x] = z;
			}
		}
	}
}

// Expects the maxima of row z - 1. With w = 2 and z = 5 the window is rows 3 to 7: a maximum from
// row 2 has dropped out and forces a rescan, otherwise only row 7 is compared.
void SmoothHeightMesh::AdvanceColumnMaxima(int cx1, int cx2, int z)
{
	const int w = WindowRadius();
	const int lo = std::max(z - w, 0);
	const int hi = std::min(z + w, cellsZ - 1);
	for (int x = cx1; x <= cx2; ++x) {
		if (columnMaximaRows[x] < lo) {
			FillColumnMaxima(x, x, lo, hi);
			continue;
		}
		// Near the bottom edge the window gains no row, as the last one was taken in earlier.
		if (z + w > cellsZ - 1)
			continue;
		const float v = Sample(x, hi);
		if (v >= columnMaxima[x]) {
			columnMaxima[x] = v;
			columnMaximaRows[x] = hi;
		}
	}
}

// The column maxima must already stand at row z for columns x1 - w to x2 + w, cut at the mesh
// edges.
void SmoothHeightMesh::RowMaxima(int z, int x1, int x2)
{
	// a monotonic queue of column indices gives each window maximum in constant time
	const int w = WindowRadius();
	std::deque<int> window;
	int next = std::max(x1 - w, 0);
	for (int x = x1; x <= x2; ++x) {
		const int last = std::min(x + w, cellsX - 1);
		for (; next <= last; ++next) {
			// A column no higher than a newer one can't be a maximum again. With w = 1, column
			// maxima 3, 1, 2 give 3, 3, 2.
			while (!window.empty() && columnMaxima[window.back()] <= columnMaxima[next])
				window.pop_back();
			window.push_back(next);
		}
		while (window.front() < x - w)
			window.pop_front();
		maxMesh[size_t(z) * cellsX + x] = columnMaxima[window.front()];
	}
}

// Keeps a running sum, so the cost per cell doesn't grow with the radius. Past the edges the
// border cell repeats: with b = 1, the row 6, 0, 3 starts at (6 + 6 + 0) / 3 = 4, then adds 3 and
// drops 6 for 9 / 3 = 3.
void SmoothHeightMesh::BlurRowX(int z, int x1, int x2)
{
	const int b = BlurRadius();
	const float recip = 1.0f / static_cast<float>(2 * b + 1);
	const float* row = &maxMesh[size_t(z) * cellsX];
	float sum = 0.0f;
	for (int i = -b; i <= b; ++i)
		sum += row[std::clamp(x1 + i, 0, cellsX - 1)];
	for (int x = x1; x <= x2; ++x) {
		if (x > x1)
			sum += row[std::min(x + b, cellsX - 1)] - row[std::clamp(x - 1 - b, 0, cellsX - 1)];
		blurMesh[size_t(z) * cellsX + x] = std::max(Sample(x, z), sum * recip);
	}
}

// Reads blurMesh and writes mesh, so the running sum can still subtract input rows whose results
// are already stored.
void SmoothHeightMesh::BlurColumnZ(int x, int z1, int z2)
{
	const int b = BlurRadius();
	const float recip = 1.0f / static_cast<float>(2 * b + 1);
	const auto at = [&](int z) { return blurMesh[size_t(z) * cellsX + x]; };
	float sum = 0.0f;
	for (int i = -b; i <= b; ++i)
		sum += at(std::clamp(z1 + i, 0, cellsZ - 1));
	for (int z = z1; z <= z2; ++z) {
		if (z > z1)
			sum += at(std::min(z + b, cellsZ - 1)) - at(std::clamp(z - 1 - b, 0, cellsZ - 1));
		mesh[size_t(z) * cellsX + x] = std::max(Sample(x, z), sum * recip);
	}
}

void SmoothHeightMesh::MakeSmoothMesh()
{
	const ScopedOnceTimer timer("SmoothHeightMesh::MakeSmoothMesh", "[%s][%s] %ims");
	if (cellsX <= 0 || cellsZ <= 0)
		return;

	const int w = WindowRadius();
	FillColumnMaxima(0, cellsX - 1, 0, std::min(w, cellsZ - 1));
	for (int z = 0; z < cellsZ; ++z) {
		RowMaxima(z, 0, cellsX - 1);
		if (z + 1 < cellsZ)
			AdvanceColumnMaxima(0, cellsX - 1, z + 1);
	}
	// Each blur needs the full result of the stage before it, since it reads cells on both sides
	// of its own.
	for (int z = 0; z < cellsZ; ++z)
		BlurRowX(z, 0, cellsX - 1);
	for (int x = 0; x < cellsX; ++x)
		BlurColumnZ(x, 0, cellsZ - 1);

	// Later chunk updates and SetHeight leave builtMesh alone, so it keeps the surface as first
	// built.
	builtMesh = mesh;
	// From here on blurMesh holds finished heights, which a later column blur reads for rows
	// outside its chunk.
	blurMesh = mesh;
}

float SmoothHeightMesh::GetHeight(float x, float z) const
{
	if (mesh.empty())
		return 0.0f;
	return Interpolate(x, z, cellsX, cellsZ, resolution, mesh);
}

float SmoothHeightMesh::GetHeightAboveWater(float x, float z) const
{
	return std::max(GetHeight(x, z), 0.0f);
}

// Ignores an index outside the mesh. The value lasts until an update blurs the cell's chunk again.
void SmoothHeightMesh::SetHeight(int index, float h)
{
	if (index >= 0 && static_cast<size_t>(index) < mesh.size())
		mesh[index] = h;
}

void SmoothHeightMesh::MapChanged(int x1, int z1, int x2, int z2)
{
	if (!enabled || chunksX <= 0 || chunksZ <= 0)
		return;

	// Squares per chunk side. With divider 2 and radius 40 this is 64, so a change from x = 100 to
	// 120 touches chunks 60 / 64 = 0 to 159 / 64 = 2.
	const int c = resDivider * ChunkCells;
	const int r = smoothRadius;
	const int cz1 = std::max((z1 - r) / c, 0), cz2 = std::min((z2 + r - 1) / c, chunksZ - 1);
	const int cx1 = std::max((x1 - r) / c, 0), cx2 = std::min((x2 + r - 1) / c, chunksX - 1);

	std::deque<int>& queue = changeQueues[activeQueue];
	const bool wasEmpty = queue.empty();
	for (int cz = cz1; cz <= cz2; ++cz) {
		for (int cx = cx1; cx <= cx2; ++cx) {
			const int chunk = cz * chunksX + cx;
			// A chunk still waiting will read the heights as they are when its maxima pass runs,
			// so one entry covers repeated changes.
			if (pendingChunks[chunk])
				continue;
			pendingChunks[chunk] = true;
			queue.push_back(chunk);
		}
	}
	// Only the first change of a batch sets the time: one at frame 100 allows the swap from frame
	// 130, and another at 110 doesn't postpone it.
	if (wasEmpty && !queue.empty())
		swapFrame = gs->frameNum + 30;
}

// Bounds are inclusive cells, cut at the mesh edge. With chunksX = 4, chunk 6 is column 2, row 1:
// x 64 to 95 and z 32 to 63.
void SmoothHeightMesh::ChunkBounds(int chunk, int& x1, int& x2, int& z1, int& z2) const
{
	const int cx = chunk % chunksX;
	const int cz = chunk / chunksX;
	x1 = cx * ChunkCells;
	x2 = std::min(x1 + ChunkCells - 1, cellsX - 1);
	z1 = cz * ChunkCells;
	z2 = std::min(z1 + ChunkCells - 1, cellsZ - 1);
}

void SmoothHeightMesh::UpdateSmoothMeshMaximas(int chunk)
{
	int x1, x2, z1, z2;
	ChunkBounds(chunk, x1, x2, z1, z2);
	const int w = WindowRadius();
	const int cx1 = std::max(x1 - w, 0);
	const int cx2 = std::min(x2 + w, cellsX - 1);

	// The column maxima are shared scratch left at another chunk's rows, so they are filled
	// afresh, w columns wider on each side for RowMaxima.
	FillColumnMaxima(cx1, cx2, std::max(z1 - w, 0), std::min(z1 + w, cellsZ - 1));
	for (int z = z1; z <= z2; ++z) {
		RowMaxima(z, x1, x2);
		if (z + 1 < cellsZ)
			AdvanceColumnMaxima(cx1, cx2, z + 1);
	}
}

void SmoothHeightMesh::UpdateSmoothMesh()
{
	if (!enabled)
		return;
	static const uint32_t timerHash = (CTimeProfiler::RegisterTimer("Sim::SmoothHeightMesh::UpdateSmoothMesh"),
	                                   TimerNameHash("Sim::SmoothHeightMesh::UpdateSmoothMesh"));
	const ScopedTimer timer(timerHash);

	std::deque<int>& processing = changeQueues[activeQueue ^ 1];
	int x1, x2, z1, z2;
	if (!processing.empty()) {
		const int chunk = processing.front();
		processing.pop_front();
		UpdateSmoothMeshMaximas(chunk);
		maximaQueue.push_back(chunk);
		// Cleared once the heights have been read: a change after this pass must queue the chunk
		// again, even while its blurs are outstanding.
		pendingChunks[chunk] = false;
		return;
	}
	// Reached only when no maxima pass is left, so a row blur sees the new maxima of neighbouring
	// chunks in the batch.
	if (!maximaQueue.empty()) {
		const int chunk = maximaQueue.front();
		maximaQueue.pop_front();
		ChunkBounds(chunk, x1, x2, z1, z2);
		for (int z = z1; z <= z2; ++z)
			BlurRowX(z, x1, x2);
		blurXQueue.push_back(chunk);
		return;
	}
	if (!blurXQueue.empty()) {
		const int chunk = blurXQueue.front();
		blurXQueue.pop_front();
		ChunkBounds(chunk, x1, x2, z1, z2);
		for (int x = x1; x <= x2; ++x)
			BlurColumnZ(x, z1, z2);
		// Restores the state MakeSmoothMesh leaves, with blurMesh equal to mesh in this chunk.
		for (int z = z1; z <= z2; ++z)
			for (int x = x1; x <= x2; ++x)
				blurMesh[size_t(z) * cellsX + x] = mesh[size_t(z) * cellsX + x];
		return;
	}
	// All three stages are drained here, so the queue that becomes active is empty. The swap uses
	// up this call; the first chunk follows on the next.
	if (!changeQueues[activeQueue].empty() && gs->frameNum >= swapFrame)
		activeQueue ^= 1;
}

namespace {
template <typename T> void SerializeItem(creg::ISerializer* s, T& item)
{
	const std::unique_ptr<creg::IType> type = creg::DeduceType<T>::Get();
	type->Serialize(s, &item);
}
} // namespace

void SmoothHeightMesh::Serialize(creg::ISerializer* s)
{
	// Between a terrain change and the last chunk pass the mesh is neither the old ground's
	// nor the new one's: aircraft fly over what the passes made so far.
	uint8_t wasEnabled = enabled ? 1 : 0;
	// Goes through a local so that reading can't overwrite the switch before the two are compared.
	s->SerializeInt(&wasEnabled, sizeof(wasEnabled));
	if ((wasEnabled != 0) != enabled)
		throw content_error(std::string("saved game: the smoothed ground mesh was ") + (wasEnabled ? "on" : "off") +
		                    ", this game has it " + (enabled ? "on" : "off"));
	const size_t cells = size_t(cellsX) * size_t(cellsZ);
	const size_t chunks = size_t(chunksX) * size_t(chunksZ);
	const auto sameSize = [&](size_t have, size_t want, const char* what) {
		if (have != want)
			throw content_error("saved game: the smoothed ground mesh's " + std::string(what) + " holds " +
			                    std::to_string(have) + " entries, this map's " + std::to_string(want));
	};
	for (std::vector<float>* v : {&maxMesh, &mesh, &blurMesh, &builtMesh}) {
		SerializeItem(s, *v);
		sameSize(v->size(), cells, "cells");
	}
	SerializeItem(s, columnMaxima);
	sameSize(columnMaxima.size(), size_t(cellsX), "column maxima");
	SerializeItem(s, columnMaximaRows);
	sameSize(columnMaximaRows.size(), size_t(cellsX), "column maxima rows");
	SerializeItem(s, pendingChunks);
	sameSize(pendingChunks.size(), chunks, "chunk flags");
	for (std::deque<int>* queue : {&changeQueues[0], &changeQueues[1], &maximaQueue, &blurXQueue}) {
		SerializeItem(s, *queue);
		// ChunkBounds and the pending flags use these numbers as indices without a check of their
		// own.
		for (const int chunk : *queue) {
			if (chunk < 0 || size_t(chunk) >= chunks)
				throw content_error("saved game: the smoothed ground mesh queues chunk " + std::to_string(chunk) +
				                    " of " + std::to_string(chunks));
		}
	}
	s->SerializeInt(&swapFrame, sizeof(swapFrame));
	s->SerializeInt(&activeQueue, sizeof(activeQueue));
	// The value indexes the two change queues, directly and as activeQueue ^ 1.
	if (activeQueue > 1)
		throw content_error("saved game: the smoothed ground mesh's active queue is " + std::to_string(activeQueue));
}
