// The path flow map: the shape of a per-cell flow field beside the heat map,
// inert in this engine (no flow is ever added, every flow vector is zero and
// every flow cost 0). One global, `gPathFlowMap`, taken by the path manager.
// Main thread. Synced.
#pragma once

#include "System/float3.h"

#include <array>
#include <vector>

class CSolidObject;
struct MoveDef;

class PathFlowMap {
public:
	/// Sets up the global with 32 squares per cell and returns it.
	static PathFlowMap* GetInstance();
	static void FreeInstance(PathFlowMap* map);

	void Init(unsigned xScale, unsigned zScale);
	void Update() {}

	unsigned GetCellIdx(const CSolidObject* object) const;
	const float3& GetFlowVec(unsigned xSquare, unsigned zSquare) const;
	float GetFlowCost(unsigned xSquare, unsigned zSquare, const MoveDef& md, unsigned pathOptDir) const;

	unsigned GetNumCellsX() const { return xCells; }
	unsigned GetNumCellsZ() const { return zCells; }

private:
	std::array<std::vector<float3>, 2> buffers;
	unsigned frontBufferIdx = 0;
	unsigned backBufferIdx = 1;
	unsigned xScale = 1;
	unsigned zScale = 1;
	unsigned xCells = 0;
	unsigned zCells = 0;
	unsigned xCellElmos = 8;
	unsigned zCellElmos = 8;
};

extern PathFlowMap gPathFlowMap;
