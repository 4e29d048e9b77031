#include "Sim/Path/QTPFS/PathManager.h"

#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/QTPFS/PathSearch.h"

#include <algorithm>

namespace QTPFS {
namespace {
	/// Widens [lo, hi) to at least `size` within [0, limit): the footprint of a square near
	/// the edge is moved inside the map and must still lie within the blocking area.
	void WidenToFootprint(int& lo, int& hi, int size, int limit)
	{
		if (hi - lo < size) {
			if (lo > 0)
				lo = limit - size;
			else
				hi = size;
		}
		lo = std::clamp(lo, 0, limit);
		hi = std::clamp(hi, lo, limit);
	}
} // namespace

void PathManager::MapChangeTrack::QueueBlock(int blockIndex)
{
	if (blockIndex < 0 || std::size_t(blockIndex) >= blockPending.size() || blockPending[std::size_t(blockIndex)])
		return;
	blockPending[std::size_t(blockIndex)] = true;
	blockQueue.push_back(blockIndex);
}

PathManager::PathManager()
{
	INode::InitStatic();
	NodeLayer::InitStatic();
	PathSearch::InitStatic();
}

void PathManager::InitNodeLayer(unsigned layerNum, const SRectangle& mapRect)
{
	NodeLayer& layer = layers[layerNum];
	layer.Init(layerNum);
	const int r = rootNodeSize;
	int roots = 0;
	int rows = 0;
	for (int z = mapRect.y1; z < mapRect.y2; z += r, ++rows) {
		for (int x = mapRect.x1; x < mapRect.x2; x += r, ++roots) {
			uint32_t index = 0;
			if (layer.AllocPoolIndex(index))
				layer.GetPoolNode(index).Init(nullptr, 0xFFFFFFFF, x, z, x + r, z + r, index);
			// counted even when the pool ran out, as the layer's totals expect every root
			++layer.openLeafCount;
		}
	}
	layer.leafCount = roots;
	layer.rootCount = roots;
	layer.rootsPerRow = (rows > 0) ? roots / rows : 0;
	layer.rootNodeSize = r;
	layer.InitBinCache(layer.rootsPerRow, rows, r);

	uint32_t shift = 30;
	if (roots < 5) {
		INode::MAX_DEPTH = 10;
	} else {
		for (int c = 4; c < roots; c *= 4)
			shift -= 2;
		INode::MAX_DEPTH = shift / 3;
	}
	for (int i = 0; i < roots && layer.HasPage(uint32_t(i)); ++i)
		layer.GetRootNode(i).nodeNumber = uint32_t(i) << shift;
}

SRectangle PathManager::NextQueuedBlock(unsigned layerNum)
{
	if (layerNum >= mapChangeTracks.size() || changeBlocksX <= 0)
		return {};
	MapChangeTrack& track = mapChangeTracks[layerNum];
	if (track.blockQueue.empty())
		return {};
	const int b = track.blockQueue.front();
	track.blockQueue.pop_front();
	track.blockPending[std::size_t(b)] = false;
	const int x = (b % changeBlocksX) * changeBlockSize;
	const int z = (b / changeBlocksX) * changeBlockSize;
	return {x, z, x + changeBlockSize, z + changeBlockSize};
}

void PathManager::PrepareUpdateRecord(UpdateThreadData& ud, unsigned layerNum, const INode& n, int threadIndex) const
{
	const MoveDef& md = moveDefHandler.moveDefs[layerNum];
	const int mapx = mapDims.mapx;
	const int mapy = mapDims.mapy;
	ud.moveDef = &md;
	ud.updateArea = SRectangle(n.xmin(), n.zmin(), n.xmax(), n.zmax());
	ud.relinkArea = SRectangle(std::max(n.xmin() - 1, 0), std::max(n.zmin() - 1, 0), std::min(n.xmax() + 1, mapx),
	                           std::min(n.zmax() + 1, mapy));
	SRectangle& bb = ud.blockBitsArea;
	bb = SRectangle(std::max(n.xmin() - md.xsizeh, 0), std::max(n.zmin() - md.zsizeh, 0),
	                std::min(n.xmax() + md.xsizeh, mapx), std::min(n.zmax() + md.zsizeh, mapy));
	WidenToFootprint(bb.x1, bb.x2, md.xsize, mapx);
	WidenToFootprint(bb.y1, bb.y2, md.zsize, mapy);
	ud.blockBits.reserve(std::size_t(bb.GetWidth()) * std::size_t(bb.GetHeight()));
	ud.relinkGrid.reserve(std::size_t(ud.relinkArea.GetWidth()) * std::size_t(ud.relinkArea.GetHeight()));
	ud.threadIndex = threadIndex;
}

void PathManager::UpdateNodeLayer(unsigned layerNum, const SRectangle& r, int threadIndex)
{
	if (!layersReady || layerNum >= layers.size() || threadIndex < 0 ||
	    std::size_t(threadIndex) >= updateThreads.size())
		return;
	const bool initial = (r.x1 != 0 || r.x2 != 0);
	const SRectangle area = initial ? r : NextQueuedBlock(layerNum);
	if (area.x1 == 0 && area.x2 == 0)
		return;

	NodeLayer& layer = layers[layerNum];
	INode* n = layer.GetNodeThatEncasesPowerOfTwoArea(area);
	if (n == nullptr)
		return;
	UpdateThreadData& ud = updateThreads[std::size_t(threadIndex)];
	PrepareUpdateRecord(ud, layerNum, *n, threadIndex);
	if (!layer.Update(ud, initial))
		return;

	const SRectangle nodeRect = ud.updateArea;
	SRectangle outArea = nodeRect;
	n->PreTesselate(layer, nodeRect, outArea, 0, ud);
	layer.ExecNodeNeighborCacheUpdates(nodeRect, ud);
}
} // namespace QTPFS
