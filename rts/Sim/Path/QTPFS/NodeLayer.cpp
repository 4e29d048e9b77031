/*
 * Turns the terrain and blocking state of map squares into speed bins, hands out the pool indices
 * of the quad-tree nodes and finds nodes by area or square. InitStatic sets the limits shared by
 * the layers, Init prepares one layer, and InitBinCache follows once the root grid is known.
 * Update then fills the square buffers, which hold one area at a time, and compares the result
 * with the lasting bin cache to tell whether anything changed. After the tree has been adapted,
 * ExecNodeNeighborCacheUpdates relinks the leaves in and around the area. The queries start at the
 * roots, whose pool indices equal their grid positions, and walk down through firstChild.
 */
#include "Sim/Path/QTPFS/NodeLayer.h"

#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QTPFS {
int NodeLayer::NUM_SPEEDMOD_BINS = 10;
float NodeLayer::MIN_SPEEDMOD_VALUE = 0.0f;
float NodeLayer::MAX_SPEEDMOD_VALUE = 2.0f;

namespace {
	/// Bins and the two extra codes above them must fit the cache byte's seven bits.
	constexpr int MaxSpeedModBins = 126;

	/// Relative speed in [0, 1]. With equal limits nothing lies between them: speeds at
	/// or below count 0, above 1 (instead of dividing 0 by 0).
	float RelativeSpeed(float speed)
	{
		const float lo = NodeLayer::MIN_SPEEDMOD_VALUE;
		const float hi = NodeLayer::MAX_SPEEDMOD_VALUE;
		if (!(hi > lo))
			return speed <= lo ? 0.0f : 1.0f;
		// With limits 0 and 2, a speed of 1.5 gives 0.75.
		return std::clamp((speed - lo) / (hi - lo), 0.0f, 1.0f);
	}
} // namespace

void NodeLayer::InitStatic()
{
	int bins = 10;
	float lo = 0.0f;
	float hi = 2.0f;
	if (mapInfo != nullptr) {
		const CMapInfo::pfs_t::qtpfs_constants_t& c = mapInfo->pfs.qtpfs_constants;
		bins = c.numSpeedModBins;
		lo = c.minSpeedModVal;
		hi = c.maxSpeedModVal;
	}
	// At the upper limit of 126 bins the extra codes are 126 and 127, the last value that fits
	// under the 0x7F mask. At least one bin is kept because GetSpeedModBin computes num - 1.
	NUM_SPEEDMOD_BINS = std::clamp(bins, 1, MaxSpeedModBins);
	// a bound that is no number would pass into every square's speed
	MIN_SPEEDMOD_VALUE = std::isnan(lo) ? 0.0f : std::max(lo, 0.0f);
	MAX_SPEEDMOD_VALUE = std::isnan(hi) ? 2.0f : std::min(hi, 8.0f);
	LOG_L(L_NOTICE, "%s: NUM_SPEEDMOD_BINS=%d, MIN_SPEEDMOD_VALUE=%f, MAX_SPEEDMOD_VALUE=%f", "InitStatic",
	      NUM_SPEEDMOD_BINS, double(MIN_SPEEDMOD_VALUE), double(MAX_SPEEDMOD_VALUE));
}

void NodeLayer::Init(uint32_t layerNum)
{
	nodeStack.reserve(256);
	selectedNodes.reserve(256);
	leafCount = 1;
	openLeafCount = 0;
	closedLeafCount = 0;
	nodeIndexLimit = 0;
	rootCount = 0;
	rootsPerRow = 0;
	rootNodeSize = 0;
	layerNumber = layerNum;
	xsize = mapDims.mapx;
	zsize = mapDims.mapy;
	freeIndices.resize(MaxNodes);
	// Indices are stored in descending order and taken from the back, so a fresh layer hands out
	// 0, 1, 2 and so on. GetRootNode depends on this: root i has to sit at pool index i.
	for (uint32_t i = 0; i < MaxNodes; ++i)
		freeIndices[i] = MaxNodes - 1 - i;
	squareSpeedMods.assign(SquareBufferSize, 0);
	squareSpeedBins.assign(SquareBufferSize, 0xFF);
	// The modulo keeps the lookup inside the move definition array for any layer number.
	preferShortestPath = moveDefHandler.moveDefs[layerNum % MoveDefHandler::MaxMoveDefs].preferShortestPath;
	// Sized by the root grid once the roots exist (InitBinCache): roots may reach past the map.
	binCache.clear();
	binCacheBlocksPerRow = 0;
	poolExhaustedLogged = false;
}

// Gives up only the evaluation buffers and the bin cache; nodes, free indices and counters stay,
// so tree queries still work. Update writes to the square buffers without checking their size, so
// Init has to run again before the next one.
void NodeLayer::Clear()
{
	squareSpeedMods.clear();
	squareSpeedMods.shrink_to_fit();
	squareSpeedBins.clear();
	squareSpeedBins.shrink_to_fit();
	binCache.clear();
	binCache.shrink_to_fit();
	binCacheBlocksPerRow = 0;
}

void NodeLayer::InitBinCache(int rootsPerRowArg, int rootRows, int rootSize)
{
	// A block covers 16 x 16 squares: 4 roots of 64 squares in a row make 256 >> 4 = 16 blocks.
	binCacheBlocksPerRow = (rootsPerRowArg * rootSize) >> 4;
	const int blockRows = (rootRows * rootSize) >> 4;
	binCache.assign(std::size_t(std::max(binCacheBlocksPerRow, 0)) * std::size_t(std::max(blockRows, 0)),
	                NodeSpeedBinCache{});
}

// Outside the cache the answer is 0, which is also the byte of an ordinary square in bin 0, so a
// caller cannot tell the two apart.
uint8_t NodeLayer::GetBinCacheByte(int x, int z) const
{
	if (x < 0 || z < 0 || (x >> 4) >= binCacheBlocksPerRow)
		return 0;
	const std::size_t block = std::size_t(x >> 4) + std::size_t(z >> 4) * std::size_t(binCacheBlocksPerRow);
	if (block >= binCache.size())
		return 0;
	// Square (37, 20) lies in block column 2, row 1, at byte 4 * 16 + 5 = 69.
	return binCache[block].bytes[std::size_t((z & 15) * 16 + (x & 15))];
}

// Codes 0 to num - 1 are ordinary bins, num means at or below the minimum speed, and num + 1 at or
// above the maximum. With 10 bins and limits 0 and 2, speed 0 gives 10, 1.5 gives 7 and 2 gives
// 11. The minimum is tested first and wins if both apply.
uint8_t NodeLayer::GetSpeedModBin(float absSpeedMod, float relSpeedMod)
{
	const int num = NUM_SPEEDMOD_BINS;
	if (absSpeedMod <= MIN_SPEEDMOD_VALUE)
		return uint8_t(num);
	const uint8_t bin = uint8_t(unsigned(relSpeedMod * float(num)));
	uint8_t limited = std::min(bin, uint8_t(num - 1));
	if (absSpeedMod >= MAX_SPEEDMOD_VALUE)
		limited = uint8_t(num + 1);
	return limited;
}

bool NodeLayer::AllocPoolIndex(uint32_t& outIndex)
{
	if (freeIndices.empty())
		return false;
	outIndex = freeIndices.back();
	freeIndices.pop_back();
	// A page is sized once, on its first use, and not grown by later allocations. Pointers to
	// nodes therefore stay valid while a split takes more indices.
	std::vector<INode>& page = nodePages[outIndex >> 15];
	if (page.empty())
		page.resize(NodesPerPage);
	RaiseNodeIndexLimit(outIndex);
	return true;
}

// The index goes to the back of the list and is the next one handed out. Neither the node's
// contents nor nodeIndexLimit change here, and a double free is not detected, so the caller must
// free each index once.
void NodeLayer::FreePoolIndex(uint32_t index)
{
	freeIndices.push_back(index);
}

void NodeLayer::ReportPoolExhausted()
{
	if (poolExhaustedLogged)
		return;
	poolExhaustedLogged = true;
	LOG_L(L_WARNING, "[QTPFS::NodeLayer] layer %u: all %u node indices are in use; leaves stay unsplit",
	      layerNumber, MaxNodes);
}

void NodeLayer::UncountLeaf(bool closed)
{
	// The caller passes the state under which the leaf was counted; passing its new state would
	// shift both counters.
	int& counter = closed ? closedLeafCount : openLeafCount;
	if (counter > 0)
		--counter;
}

// An area without a move definition, without squares or larger than the buffers is refused with
// false, even when `initial` is set.
bool NodeLayer::Update(UpdateThreadData& ud, bool initial)
{
	const SRectangle& a = ud.updateArea;
	// The square buffers hold one node of at most root size (64 x 64 squares).
	if (ud.moveDef == nullptr || a.GetWidth() <= 0 || a.GetHeight() <= 0 ||
	    std::size_t(a.GetWidth()) * std::size_t(a.GetHeight()) > SquareBufferSize)
		return false;
	bool changed = false;
	EvaluateSquares(ud, changed);
	return initial || changed;
}

// Expects the caller to have set the areas and thread index in `ud`. Results go row by row from
// the area's upper left corner, so index l is relative to the area and the next call overwrites
// them.
void NodeLayer::EvaluateSquares(UpdateThreadData& ud, bool& changed)
{
	const MoveDef& md = *ud.moveDef;
	const SRectangle& a = ud.updateArea;
	const SRectangle& bb = ud.blockBitsArea;
	unsigned tempNum = gs->NextMtTempNum(ud.threadIndex);

	// Submersibles that follow their own waterline see objects by height: ask per square.
	const bool perSquareQuery = md.isSubmersible && md.overrideUnitWaterline;
	MoveTypes::CheckCollisionQuery query(&md, float3(float(a.x1) * 8.0f, 0.0f, float(a.y1) * 8.0f));
	MoveDefs::CollisionQueryStateTrack track;
	// One pass fills the blocking bits for the whole area, so the footprints of adjacent squares
	// share the work instead of each running its own query.
	if (!perSquareQuery)
		CMoveMath::FloodFillRangeIsBlocked(md, nullptr, bb, ud.blockBits, ud.threadIndex);
	const int bbWidth = bb.GetWidth();
	const auto blockBitsAt = [&](int col, int row) -> int {
		// Footprints are kept inside the area; a sample outside it (a map smaller than the
		// footprint) counts as blocked.
		if (col < bb.x1 || col >= bb.x2 || row < bb.y1 || row >= bb.y2)
			return int(CMoveMath::BLOCKER_STRUCTURE);
		const std::size_t i = std::size_t(row - bb.y1) * std::size_t(bbWidth) + std::size_t(col - bb.x1);
		return i < ud.blockBits.size() ? int(ud.blockBits[i]) : int(CMoveMath::BLOCKER_STRUCTURE);
	};

	std::size_t l = 0;
	for (int z = a.y1; z < a.y2; ++z) {
		for (int x = a.x1; x < a.x2; ++x, ++l) {
			// Moves the footprint's centre inwards so that it stays on the map: with xsizeh 2 and
			// a map 64 squares wide, x 0 becomes 2 and x 63 becomes 61. Blocking and the exit-only
			// test use this centre, while the terrain speed is read at the square itself.
			const int cx = std::min(std::max(x, md.xsizeh), mapDims.mapxm1 - md.xsizeh);
			const int cz = std::min(std::max(z, md.zsizeh), mapDims.mapym1 - md.zsizeh);
			int bits = 0;
			if (perSquareQuery) {
				md.UpdateCheckCollisionQuery(query, track, int2(cx, cz));
				if (track.refreshNeeded)
					tempNum = gs->NextMtTempNum(ud.threadIndex);
				bits = CMoveMath::RangeIsBlockedHashedMt(cx - md.xsizeh, cx + md.xsizeh, cz - md.zsizeh,
				                                         cz + md.zsizeh, &query, tempNum, ud.threadIndex);
			} else {
				// Reads every second square of the footprint, both edges included, and stops once
				// bit 8 is set. With cx 10 and xsizeh 2 these are columns 8, 10 and 12.
				for (int row = cz - md.zsizeh; row <= cz + md.zsizeh && (bits & 8) == 0; row += 2)
					for (int col = cx - md.xsizeh; col <= cx + md.xsizeh && (bits & 8) == 0; col += 2)
						bits |= blockBitsAt(col, row);
			}
			const bool blocked = (bits & CMoveMath::BLOCKER_STRUCTURE) != 0;
			// A speed that is no number (a saved world or a content table can hold one)
			// passes any clamp and would make the bin undefined: such a square is not crossed.
			const float posSpeed = blocked ? 0.0f : CMoveMath::GetPosSpeedMod(md, unsigned(x), unsigned(z));
			const float speed =
			    std::isnan(posSpeed) ? 0.0f : std::clamp(posSpeed, MIN_SPEEDMOD_VALUE, MAX_SPEEDMOD_VALUE);
			const float rel = RelativeSpeed(speed);
			const uint8_t bin = GetSpeedModBin(speed, rel);
			squareSpeedMods[l] = uint8_t(rel * 255.0f);
			squareSpeedBins[l] = bin;

			const bool exitOnly = md.IsInExitOnly(cx, cz);
			// Bin 7 on an exit-only square is stored as 0x87.
			const uint8_t cacheByte = uint8_t((exitOnly ? ExitOnlyCacheBit : 0) | (bin & 0x7F));
			const std::size_t block = std::size_t(x >> 4) + std::size_t(z >> 4) * std::size_t(binCacheBlocksPerRow);
			if ((x >> 4) >= binCacheBlocksPerRow || block >= binCache.size())
				continue;
			uint8_t& cached = binCache[block].bytes[std::size_t((z & 15) * 16 + (x & 15))];
			// Only a different bin or exit-only flag counts as a change. With 10 bins between 0
			// and 2, going from 1.5 to 1.55 stays in bin 7 and reports nothing, although the
			// square buffer holds the new speed.
			if (cached != cacheByte) {
				cached = cacheByte;
				changed = true;
			}
		}
	}
}

void NodeLayer::PushOverlappingRoots(const SRectangle& r, std::vector<INode*>& stack) const
{
	if (rootNodeSize <= 0 || rootsPerRow <= 0 || r.x2 <= r.x1 || r.y2 <= r.y1)
		return;
	const int rootRows = rootCount / rootsPerRow;
	const int row1 = std::max(r.y1, 0) / rootNodeSize;
	// The rectangle's end is exclusive, hence the - 1: with roots of 64 squares, an end of 64
	// stays in row 0 and 65 reaches row 1.
	const int row2 = std::min((r.y2 - 1) / rootNodeSize, rootRows - 1);
	const int col1 = std::max(r.x1, 0) / rootNodeSize;
	const int col2 = std::min((r.x2 - 1) / rootNodeSize, rootsPerRow - 1);
	for (int row = row1; row <= row2; ++row) {
		for (int col = col1; col <= col2; ++col) {
			const int i = col + row * rootsPerRow;
			if (i < rootCount && HasPage(uint32_t(i)))
				stack.push_back(const_cast<INode*>(&GetRootNode(i)));
		}
	}
}

// Uses the layer's own nodeStack, so two threads must not call this on one layer at once, and
// `out` must not be that stack. The order of the leaves follows from the tree alone, which keeps
// it equal on every machine.
void NodeLayer::GetNodesInArea(const SRectangle& r, std::vector<INode*>& out)
{
	nodeStack.clear();
	out.clear();
	PushOverlappingRoots(r, nodeStack);
	while (!nodeStack.empty()) {
		INode* n = nodeStack.back();
		nodeStack.pop_back();
		if (n->IsLeaf()) {
			out.push_back(n);
			continue;
		}
		for (uint32_t i = 0; i < 4; ++i) {
			INode* c = &GetPoolNode(n->GetChildIndex(i));
			if (c->xmin() < r.x2 && r.x1 < c->xmax() && c->zmin() < r.y2 && r.y1 < c->zmax())
				nodeStack.push_back(c);
		}
	}
}

// The caller supplies the work stack, so several searches can query one layer at the same time.
INode* NodeLayer::GetNearestNodeInArea(const SRectangle& r, int2 pos, std::vector<INode*>& work) const
{
	work.clear();
	PushOverlappingRoots(r, work);
	INode* best = nullptr;
	uint64_t bestKey = std::numeric_limits<uint64_t>::max();
	const auto sqDist = [&](int x, int z) {
		const int64_t dx = int64_t(x) - pos.x;
		const int64_t dz = int64_t(z) - pos.y;
		return uint64_t(dx * dx + dz * dz);
	};
	while (!work.empty()) {
		INode* n = work.back();
		work.pop_back();
		if (!n->IsLeaf()) {
			for (uint32_t i = 0; i < 4; ++i) {
				INode* c = const_cast<INode*>(&GetPoolNode(n->GetChildIndex(i)));
				const bool overlaps = c->xmin() < r.x2 && r.x1 < c->xmax() && c->zmin() < r.y2 && r.y1 < c->zmax();
				// A closed or exit-only child is dropped together with its whole subtree.
				if (overlaps && !c->IsClosed() && !c->IsExitOnly())
					work.push_back(c);
			}
			continue;
		}
		const uint64_t d0 = sqDist((n->xmin() + n->xmax()) >> 1, (n->zmin() + n->zmax()) >> 1);
		uint64_t d = d0;
		uint64_t k = 0;
		const int2 corners[4] = {
		    {n->xmin(), n->zmin()}, {n->xmax(), n->zmin()}, {n->xmin(), n->zmax()}, {n->xmax(), n->zmax()}};
		for (uint64_t c = 0; c < 4; ++c) {
			const uint64_t dc = sqDist(corners[c].x, corners[c].y);
			if (dc < d) {
				d = dc;
				k = c;
			}
		}
		// Orders by the nearest of centre and corners, then by centre distance, then by corner
		// number, so ties resolve the same way everywhere. For a leaf from 0 to 16 on both axes
		// and pos (0, 2), d is 4 and d0 is 100, giving (4 << 32) + 400. The lower part stays below
		// 32 bits while the centre is less than 32768 squares away.
		const uint64_t key = (d << 32) + d0 * 4 + k;
		if (key < bestKey) {
			bestKey = key;
			best = n;
		}
	}
	return best;
}

INode* NodeLayer::GetNodeThatEncasesPowerOfTwoArea(const SRectangle& r)
{
	if (rootNodeSize <= 0 || rootsPerRow <= 0 || r.x1 < 0 || r.y1 < 0)
		return nullptr;
	const int col = r.x1 / rootNodeSize;
	const int i = col + (r.y1 / rootNodeSize) * rootsPerRow;
	if (col >= rootsPerRow || i >= rootCount || !HasPage(uint32_t(i)))
		return nullptr;
	INode* parent = nullptr;
	INode* n = &GetRootNode(i);
	// Follows the child holding the upper left corner of r until one no longer contains all of r,
	// then returns the last that did. If r reaches past its root, the loop never starts and the
	// result is null.
	while (r.x1 >= n->xmin() && r.y1 >= n->zmin() && r.x2 <= n->xmax() && r.y2 <= n->zmax()) {
		if (n->IsLeaf())
			return n;
		const int mx = (n->xmin() + n->xmax()) >> 1;
		const int mz = (n->zmin() + n->zmax()) >> 1;
		parent = n;
		// Children are stored in a row: upper left, upper right, lower left, lower right.
		n = &GetPoolNode(n->firstChild + (r.x1 >= mx ? 1u : 0u) + (r.y1 >= mz ? 2u : 0u));
	}
	return parent;
}

const INode* NodeLayer::GetRootAt(int x, int z) const
{
	if (rootNodeSize <= 0 || rootsPerRow <= 0 || rootCount <= 0)
		return nullptr;
	const int rootRows = rootCount / rootsPerRow;
	// Squares past the grid's edge are assigned to the nearest edge root.
	const int col = std::clamp(x / rootNodeSize, 0, rootsPerRow - 1);
	const int row = std::clamp(z / rootNodeSize, 0, rootRows - 1);
	const int i = col + row * rootsPerRow;
	return HasPage(uint32_t(i)) ? &GetRootNode(i) : nullptr;
}

const INode* NodeLayer::GetLeafAt(int x, int z) const
{
	const INode* n = GetRootAt(x, z);
	while (n != nullptr && !n->IsLeaf()) {
		const int mx = (n->xmin() + n->xmax()) / 2;
		const int mz = (n->zmin() + n->zmax()) / 2;
		// A square on the middle line belongs to the right or lower child, matching the exclusive
		// xmax and zmax.
		n = &GetPoolNode(n->firstChild + (x >= mx ? 1u : 0u) + (z >= mz ? 2u : 0u));
	}
	return n;
}

// Enters each leaf only along the rim of its part inside the relink area, since neighbours meet at
// edges. A 16 x 16 leaf writes 60 entries instead of 256, and its inner squares stay null.
void NodeLayer::FillRelinkGrid(const std::vector<INode*>& nodes, UpdateThreadData& ud) const
{
	const SRectangle& ra = ud.relinkArea;
	const std::size_t w = std::size_t(std::max(ra.GetWidth(), 0));
	// Refilling with null also removes node pointers left from the previous area.
	ud.relinkGrid.assign(w * std::size_t(std::max(ra.GetHeight(), 0)), nullptr);
	const auto enter = [&](int x, int z, INode* n) {
		ud.relinkGrid[std::size_t(z - ra.y1) * w + std::size_t(x - ra.x1)] = n;
	};
	for (INode* n : nodes) {
		const int cx1 = std::max(n->xmin(), ra.x1);
		const int cx2 = std::min(n->xmax(), ra.x2);
		const int cz1 = std::max(n->zmin(), ra.y1);
		const int cz2 = std::min(n->zmax(), ra.y2);
		if (cx1 >= cx2 || cz1 >= cz2)
			continue;
		for (int x = cx1; x < cx2; ++x) {
			enter(x, cz1, n);
			enter(x, cz2 - 1, n);
		}
		// The rows above have already covered the corners.
		for (int z = cz1 + 1; z < cz2 - 1; ++z) {
			enter(cx1, z, n);
			enter(cx2 - 1, z, n);
		}
	}
}

void NodeLayer::ExecNodeNeighborCacheUpdates(const SRectangle& u, UpdateThreadData& ud)
{
	// Widened by one square so that leaves touching the area from outside, diagonally too, are
	// relinked as well: 16 to 32 becomes 15 to 33. Their links may name nodes that a split or
	// merge has replaced.
	const SRectangle r(std::max(u.x1 - 1, 0), std::max(u.y1 - 1, 0), std::min(u.x2 + 1, mapDims.mapx),
	                   std::min(u.y2 + 1, mapDims.mapy));
	GetNodesInArea(r, selectedNodes);
	// The grid has to be complete before the first leaf is relinked, because each leaf looks up
	// its neighbours there.
	FillRelinkGrid(selectedNodes, ud);
	for (INode* n : selectedNodes)
		n->UpdateNeighborCache(*this, ud);
}
} // namespace QTPFS
