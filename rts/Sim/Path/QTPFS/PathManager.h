// The quad-tree path finder's manager: it owns one node layer per move
// definition, the per-thread records of layer updates and searches, and the
// per-layer queues of changed map blocks. So far it builds a layer's roots and
// re-evaluates one area of a layer; requests, loading and the per-frame update
// come with the rest of the manager. Created and destroyed on the main (or the
// loading) thread; each layer is updated by one pool thread at a time, with the
// record of that thread. Synced.
#pragma once

#include "Sim/Path/IPathManager.h"
#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Path/QTPFS/PathThreads.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace QTPFS {
class PathManager : public IPathManager {
public:
	/// The changed 16 x 16 blocks of one layer that wait for re-evaluation: a block is
	/// queued exactly when its pending bit is set.
	struct MapChangeTrack {
		std::vector<bool> blockPending;
		std::deque<int> blockQueue;

		/// Queues the block unless it is pending already.
		void QueueBlock(int blockIndex);
	};

	/// Reads the map's node, bin and search constants.
	PathManager();
	~PathManager() override = default;
	PathManager(const PathManager&) = delete;
	PathManager& operator=(const PathManager&) = delete;

	int GetPathFinderType() const override { return QuadTreePathFinder; }

	/// Prepares layer `layerNum` and builds its roots over `mapRect` (squares) at `rootNodeSize`.
	void InitNodeLayer(unsigned layerNum, const SRectangle& mapRect);
	/// Re-evaluates `r` of a layer (an initial update), or with an empty rectangle the next
	/// queued block of the layer (an incremental one). `threadIndex` selects the record.
	void UpdateNodeLayer(unsigned layerNum, const SRectangle& r, int threadIndex);

	NodeLayer& GetNodeLayer(unsigned layerNum) { return layers[layerNum]; }
	const NodeLayer& GetNodeLayer(unsigned layerNum) const { return layers[layerNum]; }
	std::size_t GetNumNodeLayers() const { return layers.size(); }

	std::vector<NodeLayer> layers;
	std::vector<SearchThreadData> searchThreads;
	std::vector<UpdateThreadData> updateThreads;
	std::vector<MapChangeTrack> mapChangeTracks;
	int changeBlocksX = 0;
	int changeBlocksZ = 0;
	int changeBlockSize = 16;
	int rootNodeSize = 0;
	bool layersReady = false;

private:
	SRectangle NextQueuedBlock(unsigned layerNum);
	void PrepareUpdateRecord(UpdateThreadData& ud, unsigned layerNum, const INode& n, int threadIndex) const;
};
} // namespace QTPFS
