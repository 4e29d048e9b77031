// The search's set-up: the map limits, the two sharing hashes, the worker
// thread's preparation (repair decision, target leaf, start nodes), the
// preloading of shared and repaired routes, and the raw straight-line test.
#include "Sim/Path/QTPFS/PathSearch.h"

#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Rules/ModInfo.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <bit>

namespace QTPFS {
// Sets up a route search in two stages, then either answers it directly or passes it on to the
// node search. Initialize stores the end points and derives both sharing hashes, so rawPathCheck
// and allowPathSharing must be set before it. InitializeThread reads goalDistance, picks the
// target leaf and creates a start and a target record per direction. LoadPartialPath and
// LoadRepairPath write into those records, so they belong between it and Execute. Direction 0 runs
// from start to goal, direction 1 the other way.
int PathSearch::MAP_MAX_NODES_SEARCHED = 0;
float PathSearch::MAP_RELATIVE_MAX_NODES_SEARCHED = 0.0f;

namespace {
	/// A world coordinate as a square, non-finite and negative values giving 0.
	int SquareOf(float worldCoord, int squares)
	{
		// The negated test also catches NaN, for which the comparison is false. Plus infinity
		// passes it and ends on the last square below.
		if (!(worldCoord >= 0.0f))
			return 0;
		const float s = worldCoord / 8.0f;
		// The limit is tested on the float, since converting an out-of-range float to int is
		// undefined. On 512 squares, 100.0 gives 12 and 5000.0 gives 511.
		return (s >= float(squares)) ? std::max(squares - 1, 0) : int(s);
	}

	float Distance2D(const float3& a, const float3& b)
	{
		const float dx = a.x - b.x;
		const float dz = a.z - b.z;
		return math::sqrt(dx * dx + dz * dz);
	}
} // namespace

void PathSearch::InitStatic()
{
	MAP_MAX_NODES_SEARCHED = 0;
	MAP_RELATIVE_MAX_NODES_SEARCHED = 0.0f;
	if (mapInfo != nullptr) {
		MAP_MAX_NODES_SEARCHED = mapInfo->pfs.qtpfs_constants.maxNodesSearched;
		MAP_RELATIVE_MAX_NODES_SEARCHED = std::max(mapInfo->pfs.qtpfs_constants.maxRelativeNodesSearched, 0.0f);
	}
	LOG_L(L_NOTICE, "%s: MAP_MAX_NODES_SEARCHED=%i, MAP_RELATIVE_MAX_NODES_SEARCHED=%f", "InitStatic",
	      MAP_MAX_NODES_SEARCHED, double(MAP_RELATIVE_MAX_NODES_SEARCHED));
}

// For sizes from 2 up, 1 << result is the smallest power of two not below the size: 3 gives 2 (4
// squares), 5 gives 3 (8), 17 gives 5 (32). Sizes 0 and 1 give 1.
uint32_t PathSearch::GetNextBitShift(uint32_t size)
{
	const uint32_t v = (std::max(size, 1u) - 1u) >> 1;
	if (v == 0)
		return 1;
	return uint32_t(std::bit_width(v)) + 1u;
}

uint32_t PathSearch::GetChildId(uint32_t nodeNumber, uint32_t i, uint32_t depth)
{
	// Each tree level owns three bits of the number, levels nearer the root the higher ones.
	// Counting children from 1 keeps the first child's number different from its parent's.
	const uint32_t shift = (3u * INode::MAX_DEPTH - 3u * depth - 3u) & 31u;
	return nodeNumber + ((i + 1u) << shift);
}

void PathSearch::CopyNodeBoundaries(SearchNode& searchNode, const INode& node)
{
	searchNode.xmin = node.xmin();
	searchNode.zmin = node.zmin();
	searchNode.xmax = node.xmax();
	searchNode.zmax = node.zmax();
}

PathHashType PathSearch::GenerateHash2(uint32_t a, uint32_t b, int64_t layerNum)
{
	return {(uint64_t(b) << 32) | uint64_t(a), layerNum};
}

const INode* PathSearch::FindLeaf(const float3& pos) const
{
	return nodeLayer->GetLeafAt(SquareOf(pos.x, mapDims.mapx), SquareOf(pos.z, mapDims.mapy));
}

// Halves the node on paper until the cell around (x, z) is at most maxSize wide, so that one large
// leaf yields a number per cell. A node 64 wide at (0, 0) with maxSize 16 and point (40, 10) takes
// child 2, then child 1, and reports depth 2. A node already small enough keeps its own number.
uint32_t PathSearch::GenerateVirtualNodeNumber(const INode& node, int maxSize, int x, int z, int* outDepth) const
{
	uint32_t n = node.nodeNumber;
	int w = node.xsize();
	int xmin = node.xmin();
	int zmin = node.zmin();
	// the numbering of real children (INode::Split), continued below the node
	uint32_t shift = 3u * INode::MAX_DEPTH - 3u * node.GetDepth() - 3u;
	int depth = 0;
	while (w > maxSize && w > 1) {
		w >>= 1;
		const bool right = x >= xmin + w;
		const bool lower = z >= zmin + w;
		const uint32_t child = 1u + (right ? 1u : 0u) + (lower ? 2u : 0u);
		n += child << (shift & 31u);
		xmin += right ? w : 0;
		zmin += lower ? w : 0;
		shift -= 3u;
		++depth;
	}
	if (outDepth != nullptr)
		*outDepth = depth;
	return n;
}

// The source counts by its cell of at most 16 squares, the target by its whole leaf. Reads
// nodeLayer and the forward srcPoint, so Initialize must store both first.
PathHashType PathSearch::GenerateHash(const INode& srcNode, const INode& tgtNode) const
{
	if (rawPathCheck || !allowPathSharing || srcNode.xsize() <= 1)
		return PathHashType::None();
	const int xsize = moveDefHandler.moveDefs[nodeLayer->GetLayerNumber() % MoveDefHandler::MaxMoveDefs].xsize;
	const uint32_t h = (uint32_t(std::max(xsize, 1)) - 1u) >> 1;
	if (h > 0) {
		const int s = 1 << GetNextBitShift(uint32_t(std::max(xsize, 1)));
		// A wide unit gets no hash when its size, rounded up to a power of two, exceeds the source
		// leaf or 16: xsize 5 rounds to 8 and is refused in a leaf 4 wide.
		if (s > srcNode.xsize() || s > 16)
			return PathHashType::None();
	}
	const DirectionalSearchData& fwd = directionalData[0];
	const uint32_t v = GenerateVirtualNodeNumber(srcNode, 16, SquareOf(fwd.srcPoint.x, mapDims.mapx),
	                                             SquareOf(fwd.srcPoint.z, mapDims.mapy));
	return GenerateHash2(v, tgtNode.nodeNumber, int64_t(nodeLayer->GetLayerNumber()));
}

// Coarser than GenerateHash: both ends are numbered from the root down to cells of 32 squares, by
// the centre of their leaf, so neighbouring leaves can match. allowPathSharing is not consulted
// here.
PathHashType PathSearch::GenerateVirtualHash(const INode& srcNode, const INode& tgtNode) const
{
	if (rawPathCheck)
		return PathHashType::None();
	const int xsize = moveDefHandler.moveDefs[nodeLayer->GetLayerNumber() % MoveDefHandler::MaxMoveDefs].xsize;
	const uint32_t h = (uint32_t(std::max(xsize, 1)) - 1u) >> 1;
	if (h > 0 && (1 << GetNextBitShift(uint32_t(std::max(xsize, 1)))) > 32)
		return PathHashType::None();
	const auto centreNumber = [&](const INode& leaf) {
		const int cx = (leaf.xmin() + leaf.xmax()) / 2;
		const int cz = (leaf.zmin() + leaf.zmax()) / 2;
		const INode* root = nodeLayer->GetRootAt(cx, cz);
		return (root != nullptr) ? GenerateVirtualNodeNumber(*root, 32, cx, cz) : 0u;
	};
	return GenerateHash2(centreNumber(srcNode), centreNumber(tgtNode), int64_t(nodeLayer->GetLayerNumber()));
}

void PathSearch::Initialize(NodeLayer* layer, const float3& startPos, const float3& goalPos,
                            const CSolidObject* ownerObj)
{
	nodeLayer = layer;
	owner = ownerObj;
	float3 start = startPos;
	float3 goal = goalPos;
	start.ClampInBounds();
	goal.ClampInBounds();
	start.y = 0.0f;
	goal.y = 0.0f;
	directionalData[0].srcPoint = start;
	directionalData[0].tgtPoint = goal;
	directionalData[1].srcPoint = goal;
	directionalData[1].tgtPoint = start;
	goalPosition = goal;

	const INode* srcLeaf = FindLeaf(start);
	const INode* tgtLeaf = FindLeaf(goal);
	if (srcLeaf != nullptr && tgtLeaf != nullptr) {
		hash = GenerateHash(*srcLeaf, *tgtLeaf);
		virtualHash = GenerateVirtualHash(*srcLeaf, *tgtLeaf);
	} else {
		hash = PathHashType::None();
		virtualHash = PathHashType::None();
	}
	retrySearch = false;
	usePartialSharedPath = false;
	partialPathRejected = false;
	fwdNodesSearched = 0;
	bwdNodesSearched = 0;
}

bool PathSearch::DecideRepair(const IPath* path) const
{
	if (!doPathRepair || path == nullptr || rawPathCheck || path->isRawPath)
		return false;
	const std::size_t n = path->points.size();
	// At least one waypoint must precede the repair point and two must follow it: with 6 points
	// the index may be 1 to 3.
	if (path->repairPointIndex == 0 || n < 3 || path->repairPointIndex >= n - 2)
		return false;
	// The node entries must match the waypoints as tracing wrote them.
	if (path->nodes.size() + 1 != n)
		return false;
	if (path->haveFullPath || path->repathTriggerIndex == 0)
		return true;
	float sum = 0.0f;
	for (std::size_t i = path->repairPointIndex + 1; i < n; ++i) {
		// The sum is cut to a whole number at each step: two segments of 10.7 give 10, then 20,
		// not 21.4.
		sum = float(int(sum + Distance2D(path->points[i - 1], path->points[i])));
		if (sum >= modInfo.qtRefreshPathMinDist)
			return true;
	}
	return false;
}

SearchNode* PathSearch::InsertNode(int dir, uint32_t index)
{
	SearchNode proto;
	proto.index = index;
	proto.nodeNumber = nodeLayer->GetPoolNode(index).nodeNumber;
	return threadData->allSearchedNodes[std::size_t(dir)].InsertAtIndex(proto, index);
}

void PathSearch::LoadNodeRect(SearchNode& n) const
{
	if (!n.IsRectLoaded())
		CopyNodeBoundaries(n, nodeLayer->GetPoolNode(n.index));
}

const INode* PathSearch::ChooseTarget(const INode& startLeaf, const IPath* path)
{
	const INode* goalLeaf = FindLeaf(goalPosition);
	const INode* target = goalLeaf;
	if (repairActive) {
		const uint32_t index = path->nodes[path->repairPointIndex].nodeIndex;
		const bool usable = index < nodeLayer->GetNodeIndexLimit() && nodeLayer->HasPage(index);
		const INode* node = usable ? &nodeLayer->GetPoolNode(index) : nullptr;
		// A node merged or closed since the path was traced cannot be bridged to.
		if (node == nullptr || node->IsFreed() || !node->IsLeaf() || node->IsClosed()) {
			repairActive = false;
		} else {
			target = node;
		}
	}
	if ((!target->IsExitOnly() || startLeaf.IsExitOnly()) && !target->IsClosed())
		return target;

	// The margin is in squares: the goal distance with a floor of 16, so 200 units give 25 and 50
	// give 16. If nothing is found, the first target is kept and goalSubstituted stays false.
	const int f = (int(goalDistance) >= 128) ? int(goalDistance / 8.0f) : 16;
	const SRectangle area(std::clamp(target->xmin() - f, 0, mapDims.mapx), std::clamp(target->zmin() - f, 0, mapDims.mapy),
	                      std::clamp(target->xmax() + f, 0, mapDims.mapx), std::clamp(target->zmax() + f, 0, mapDims.mapy));
	const int2 goalSquare(SquareOf(goalPosition.x, mapDims.mapx), SquareOf(goalPosition.z, mapDims.mapy));
	const INode* substitute = nodeLayer->GetNearestNodeInArea(area, goalSquare, threadData->nearestNodeScratch);
	if (substitute == nullptr)
		return target;
	goalSubstituted = true;
	return substitute;
}

void PathSearch::CreateStartingSearchNodes(const INode& startLeaf, const INode& targetLeaf)
{
	DirectionalSearchData& fwd = directionalData[0];
	DirectionalSearchData& bwd = directionalData[1];
	fwd.srcSearchNode = InsertNode(0, startLeaf.GetIndex());
	fwd.tgtSearchNode = InsertNode(0, targetLeaf.GetIndex());
	bwd.srcSearchNode = InsertNode(1, targetLeaf.GetIndex());
	bwd.tgtSearchNode = InsertNode(1, startLeaf.GetIndex());
	for (std::size_t d = 0; d < 2; ++d) {
		directionalData[d].openQueue = &threadData->openNodes[d];
		directionalData[d].openQueue->clear();
		directionalData[d].minSearchNode = directionalData[d].srcSearchNode;
		directionalData[d].repairEndNode = nullptr;
	}
}

void PathSearch::SetRepairBox(const IPath& path)
{
	const std::size_t i = std::min<std::size_t>(path.repairPointIndex, path.points.size() - 1);
	const float3 wp = path.points[i];
	DirectionalSearchData& fwd = directionalData[0];
	fwd.tgtPoint = wp;
	const float3 mid = (fwd.srcPoint + wp) * 0.5f;
	// The box is square in x and z, centred midway, with the larger extent as its side: from (0,
	// 0) to (80, 20) it spans x 0 to 80 and z -30 to 50.
	const float half = std::max(math::fabs(wp.x - fwd.srcPoint.x), math::fabs(wp.z - fwd.srcPoint.z)) * 0.5f;
	const float halfY = math::fabs(wp.y - fwd.srcPoint.y) * 0.5f;
	repairBoxMins = float3(mid.x - half, mid.y - halfY, mid.z - half);
	repairBoxMaxs = float3(mid.x + half, mid.y + halfY, mid.z + half);
}

void PathSearch::InitializeThread(SearchThreadData* data, const IPath* path)
{
	threadData = data;
	goalSubstituted = false;
	if (rawPathCheck)
		return;
	const std::size_t reserve = std::size_t(std::max(nodeLayer->GetNumOpenNodes(), 0)) + 2;
	for (SparseData& sd : data->allSearchedNodes) {
		sd.Reset();
		sd.Reserve(reserve);
	}
	if (data->nearestNodeScratch.capacity() < 128)
		data->nearestNodeScratch.reserve(128);
	for (SearchPriorityQueue& q : data->openNodes)
		q.clear();

	repairActive = DecideRepair(path);
	const INode* startLeaf = FindLeaf(directionalData[0].srcPoint);
	const INode* target = ChooseTarget(*startLeaf, path);
	CreateStartingSearchNodes(*startLeaf, *target);
	// Tested only now because ChooseTarget drops the repair when the old node can no longer be
	// used.
	if (repairActive)
		SetRepairBox(*path);
	curSearchNode = nullptr;
	nextSearchNode = nullptr;
}

// The result tells only whether the node was loaded as off-path: an on-path node and a skipped
// invalid index both give false. A prevIndex of -1 ends the chain.
bool PathSearch::PreLoadNode(int dir, uint32_t index, int prevIndex, float2 point, int step)
{
	const bool valid = index < nodeLayer->GetNodeIndexLimit() && nodeLayer->HasPage(index);
	const bool prevValid =
	    prevIndex == -1 || (uint32_t(prevIndex) < nodeLayer->GetNodeIndexLimit() && nodeLayer->HasPage(uint32_t(prevIndex)));
	if (!valid || !prevValid)
		return false;
	DirectionalSearchData& dd = directionalData[std::size_t(dir)];
	SparseData& sd = threadData->allSearchedNodes[std::size_t(dir)];
	SearchNode* n = nullptr;
	// The end records made by CreateStartingSearchNodes are reused, so that the pointers in
	// directionalData see the preloaded links.
	if (dd.srcSearchNode != nullptr && dd.srcSearchNode->index == index)
		n = dd.srcSearchNode;
	else if (dd.tgtSearchNode != nullptr && dd.tgtSearchNode->index == index)
		n = dd.tgtSearchNode;
	else
		n = InsertNode(dir, index);
	SearchNode* prev = nullptr;
	if (prevIndex != -1) {
		prev = sd.Find(uint32_t(prevIndex));
		if (prev == nullptr)
			prev = InsertNode(dir, uint32_t(prevIndex));
	}
	const INode& node = nodeLayer->GetPoolNode(index);
	n->prevNode = prev;
	n->netPoint = point;
	n->stepIndex = step;
	CopyNodeBoundaries(*n, node);
	n->nodeNumber = node.nodeNumber;
	n->offPathNode = (step == OffPathStep);
	return n->offPathNode;
}

// On-path and off-path entries form two separate forward chains; only on-path ones are loaded
// backward. Both directions give an on-path node the same step: A, B, C get 1, 2, 3 forward, and
// C, B, A get 3, 2, 1 backward, so ApplyEndRules can compare the meeting steps.
bool PathSearch::LoadPartialPath(const IPath& headPath)
{
	meetOnOffPathNode = false;
	if (headPath.nodes.empty()) {
		forwardConnectionSuffices = false;
		return false;
	}
	int prevOff = -1;
	int prevOn = -1;
	int step = 1;
	int numOffPath = 0;
	for (const IPath::PathNodeData& e : headPath.nodes) {
		if (e.offPathNode) {
			PreLoadNode(0, e.nodeIndex, prevOff, e.netPoint, OffPathStep);
			prevOff = int(e.nodeIndex);
			++numOffPath;
		} else {
			PreLoadNode(0, e.nodeIndex, prevOn, e.netPoint, step++);
			prevOn = int(e.nodeIndex);
		}
	}
	int bwdStep = int(headPath.nodes.size()) - numOffPath;
	int next = -1;
	float2 nextPoint;
	for (std::size_t i = headPath.nodes.size(); i-- > 0;) {
		const IPath::PathNodeData& e = headPath.nodes[i];
		if (e.offPathNode)
			continue;
		PreLoadNode(1, e.nodeIndex, next, nextPoint, bwdStep--);
		next = int(e.nodeIndex);
		// An entry's netPoint is its crossing from the node before it, so the backward record of
		// that earlier node takes this point.
		nextPoint = e.netPoint;
	}
	forwardConnectionSuffices = numOffPath > 0;
	return forwardConnectionSuffices;
}

// Loads the old route from its end back to the repair node, so that following prevNode leads
// towards the goal. With 6 points and repair index 2, nodes 4, 3 and 2 get steps 2, 1 and 0.
void PathSearch::LoadRepairPath(const IPath& path)
{
	const std::size_t n = path.points.size();
	if (n < 3 || path.nodes.size() + 1 != n || path.repairPointIndex > n - 2)
		return;
	DirectionalSearchData& bwd = directionalData[1];
	for (std::size_t i = n - 1; i-- > path.repairPointIndex;) {
		const bool first = (i == n - 2);
		const int prev = first ? -1 : int(path.nodes[i + 1].nodeIndex);
		const float2 point = first ? float2(goalPosition.x, goalPosition.z) : path.nodes[i + 1].netPoint;
		PreLoadNode(1, path.nodes[i].nodeIndex, prev, point, int(i - path.repairPointIndex));
	}
	SparseData& bwdNodes = threadData->allSearchedNodes[1];
	bwd.repairEndNode = bwdNodes.Find(path.nodes[n - 2].nodeIndex);

	DirectionalSearchData& fwd = directionalData[0];
	SearchNode* startInBwd = bwdNodes.Find(fwd.srcSearchNode->index);
	// Step 0 is the repair node itself; only a start strictly beyond it can do without the search.
	if (startInBwd == nullptr || startInBwd->stepIndex == 0 || bwd.repairEndNode == nullptr)
		return;
	// The start lies on the preloaded rest already: nothing to search.
	fwd.tgtSearchNode = fwd.srcSearchNode;
	fwd.tgtPoint = goalPosition;
	// The end node was loaded without a prevNode, which together with the equal forward ends makes
	// Execute skip the node search.
	bwd.srcSearchNode = bwd.repairEndNode;
	bwd.tgtSearchNode = startInBwd->prevNode;
	bwd.tgtPoint = float3(startInBwd->netPoint.x, 0.0f, startInBwd->netPoint.y);
}

bool PathSearch::ExecuteRawSearch()
{
	const MoveDef& md = moveDefHandler.moveDefs[nodeLayer->GetLayerNumber() % MoveDefHandler::MaxMoveDefs];
	DirectionalSearchData& fwd = directionalData[0];
	int2 reached(-1, -1);
	haveFullPath = md.DoRawSearch(owner, &md, fwd.srcPoint, fwd.tgtPoint, goalDistance, true, true, false, nullptr,
	                              nullptr, &reached, threadData->threadId);
	havePartialPath = false;
	if (!haveFullPath)
		return false;
	useNearestEndPoint = true;
	const float3 centre(float(reached.x * 8 + 4), 0.0f, float(reached.y * 8 + 4));
	// The end moves to the reached square's centre only if that lies more than 6 units from the
	// goal (36 is 6 squared). Square (10, 4) has its centre at (84, 36).
	if (reached.x >= 0 && reached.y >= 0 && centre.SqDistance(fwd.tgtPoint) > 36.0f)
		fwd.tgtPoint = centre;
	return true;
}

bool PathSearch::Execute(unsigned searchStateOffset)
{
	(void)searchStateOffset;
	if (rawPathCheck)
		return ExecuteRawSearch();
	havePartialPath = false;
	const DirectionalSearchData& fwd = directionalData[0];
	const DirectionalSearchData& bwd = directionalData[1];
	haveFullPath = (fwd.srcSearchNode == fwd.tgtSearchNode);
	// A repair whose target is the start leaf still has to run, because the preloaded route goes
	// on from there through prevNode.
	if (!haveFullPath || (repairActive && bwd.srcSearchNode->prevNode != nullptr))
		return ExecutePathSearch();
	// InsertNode left these rectangles unloaded, and no search follows that could load them.
	LoadNodeRect(*fwd.srcSearchNode);
	LoadNodeRect(*bwd.srcSearchNode);
	return true;
}
} // namespace QTPFS
