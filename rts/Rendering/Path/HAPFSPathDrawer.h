// The path overlay of the hierarchical path finder: every held path in its
// three resolutions with its goal circle, the squares the square-level finder
// visited in its last search and the block graph of one estimator (medium and
// low resolution take turns every 150 frames) with its edge costs; on the
// minimap the medium blocks that wait for a cost update. Geometry is built on
// the CPU into plain lists, then handed to the shared render buffers. Reads
// the manager between simulation frames only. Main thread only. Unsynced.
#pragma once

#include "System/GL/VertexArrayTypes.h"
#include "Rendering/Path/IPathDrawer.h"
#include "System/float4.h"
#include "System/type2.h"

#include <string>
#include <vector>

namespace HAPFS {
class CPathManager;
class CPathFinder;
class PathingState;
} // namespace HAPFS

class HAPFSPathDrawer : public IPathDrawer {
public:
	struct SLabel {
		float3 pos;
		float4 colour;
		std::string text;
	};
	struct SGoalCircle {
		float3 pos;
		float radius = 0.0f;
		SColor colour;
	};
	/// One estimator's graph for a frame; empty while the other estimator's turn.
	struct SGraph {
		bool shown = false;
		float blue = 0.0f;
		std::vector<VA_TYPE_C> lines;
		std::vector<SLabel> blockLabels;
		std::vector<SLabel> edgeLabels;
	};
	/// An edge cost as the overlay reads it and where in the cost table it lies.
	struct SEdgeCost {
		float cost = 0.0f;
		std::size_t index = 0;
	};

	/// Non-owning; the factory passes the global manager.
	explicit HAPFSPathDrawer(HAPFS::CPathManager* manager);

	void DrawAll() const override;
	void DrawInMiniMap() override;
	void UpdateExtraTexture(int infoMode, int firstRow, int endRow, int byteOffset,
	                        std::uint8_t* texels) const override;

	/// One line strip per held path: low (blue), medium (green), max (red) waypoints, 5 up.
	std::vector<std::vector<VA_TYPE_C>> HeldPathStrips() const;
	/// Yellow for synced requests, cyan for unsynced ones.
	std::vector<SGoalCircle> GoalCircles() const;
	/// Segment pairs from each visited square two squares back towards where it was reached from.
	std::vector<float3> VisitedSegments(const HAPFS::CPathFinder& finder) const;
	/// The graph of the estimator on `state` at simulation frame `frame`.
	SGraph EstimatorGraph(const HAPFS::PathingState& state, const MoveDef& md, int frame) const;
	/// The cost of block (k, j) towards direction d; without directional pathing the
	/// westward half is read from the neighbour's opposite edge.
	static SEdgeCost EdgeCost(const HAPFS::PathingState& state, const MoveDef& md, int2 block, int dir);
	/// The medium blocks queued for a cost update, in blocks.
	std::vector<int2> PendingBlocks() const;

private:
	bool MayShowWorld() const;
	void DrawGraph(const HAPFS::PathingState* state, const MoveDef* md) const;

	HAPFS::CPathManager* manager;
};
