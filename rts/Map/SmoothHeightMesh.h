// The smoothed height surface aircraft cruise over: per coarse cell the
// largest ground height in a neighbourhood, blurred, never below the ground.
// Built once when the simulation is prepared, then updated one 32x32-cell
// chunk pass per frame after terrain changes. One instance, `smoothGround`.
// Synced; main thread only.
#pragma once

#include "System/type2.h"

namespace creg {
class ISerializer;
}

#include <cstdint>
#include <deque>
#include <vector>

class SmoothHeightMesh {
public:
	static constexpr int ChunkCells = 32;

	/// Builds the mesh for a map of mapSize squares; the switch comes from the mod rules.
	void Init(int2 mapSize, int resDivider, int smoothRadius);
	/// As Init, with the switch given (for set-ups without mod rules).
	void Init(int2 mapSize, int resDivider, int smoothRadius, bool enable);
	void Kill();
	void MakeSmoothMesh();

	float GetHeight(float x, float z) const;
	float GetHeightAboveWater(float x, float z) const;
	void SetHeight(int index, float h);

	/// A changed rectangle of height-map squares.
	void MapChanged(int x1, int z1, int x2, int z2);
	/// One chunk pass of the update pipeline; once per simulation frame.
	void UpdateSmoothMesh();
	/// Writes or reads the mesh and its pipeline with the work still queued (a saved game,
	/// into a mesh initialised for the same map); throws content_error for one that does not fit.
	void Serialize(creg::ISerializer* s);

	bool IsEnabled() const { return enabled; }
	int GetMaxX() const { return cellsX; }
	int GetMaxY() const { return cellsZ; }
	float GetResolution() const { return resolution; }
	int GetResDivider() const { return resDivider; }
	int GetSmoothRadius() const { return smoothRadius; }
	int GetChunksX() const { return chunksX; }
	int GetChunksZ() const { return chunksZ; }
	/// One flag per chunk of ChunkCells x ChunkCells cells, row-major: set while it waits for smoothing.
	const std::vector<bool>& GetPendingChunks() const { return pendingChunks; }
	int GetSwapFrame() const { return swapFrame; }
	const std::vector<float>& GetMeshData() const { return mesh; }
	const std::vector<float>& GetOriginalMeshData() const { return builtMesh; }
	const std::vector<float>& GetMaxMeshData() const { return maxMesh; }
	/// Work still queued: changed chunks, then the two blur queues.
	size_t GetQueuedChunks() const
	{
		return changeQueues[0].size() + changeQueues[1].size() + maximaQueue.size() + blurXQueue.size();
	}

private:
	void InitMapChangeTracking();
	void InitDataStructures();

	/// The synced ground height sampled by cell (x, z).
	float Sample(int x, int z) const;
	int WindowRadius() const { return smoothRadius / resDivider; }
	int BlurRadius() const
	{
		const int w = WindowRadius();
		return (w > 3) ? (w >> 1) : 1;
	}

	/// Fills the column maxima of columns [cx1, cx2] from rows [rz1, rz2].
	void FillColumnMaxima(int cx1, int cx2, int rz1, int rz2);
	/// Moves columns [cx1, cx2] on to the window of row z.
	void AdvanceColumnMaxima(int cx1, int cx2, int z);
	/// maxMesh of row z, columns [x1, x2], from the column maxima (sliding window).
	void RowMaxima(int z, int x1, int x2);
	void BlurRowX(int z, int x1, int x2);
	void BlurColumnZ(int x, int z1, int z2);
	void UpdateSmoothMeshMaximas(int chunk);
	void ChunkBounds(int chunk, int& x1, int& x2, int& z1, int& z2) const;

	bool enabled = false;
	int cellsX = 0;
	int cellsZ = 0;
	float worldSizeX = 0.0f;
	float worldSizeZ = 0.0f;
	float resolution = 0.0f;
	int resDivider = 1;
	int smoothRadius = 4;

	std::vector<float> maxMesh;
	std::vector<float> mesh;
	std::vector<float> blurMesh;
	std::vector<float> builtMesh;
	std::vector<float> columnMaxima;
	std::vector<int> columnMaximaRows;

	std::vector<bool> pendingChunks;
	std::deque<int> changeQueues[2];
	std::deque<int> maximaQueue;
	std::deque<int> blurXQueue;
	int chunksX = 0;
	int chunksZ = 0;
	int swapFrame = 0;
	uint8_t activeQueue = 0;
};

extern SmoothHeightMesh smoothGround;
