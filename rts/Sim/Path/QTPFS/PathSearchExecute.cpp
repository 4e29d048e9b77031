// The bidirectional node search: one expansion forward and one backward per
// round until the directions meet (or reach a preloaded route), then the end
// rules that decide between a full route, a partial one and none. Queue order
// is total (priority, then node index) and neighbours are visited in link
// order, so the result never depends on the thread or on memory layout.
#include "Sim/Path/QTPFS/PathSearch.h"

#include "Map/ReadMap.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/CollisionVolume.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace QTPFS {
namespace {
	// As a heuristic cost this marks a node that no search has touched yet; IsNodeActive relies on
	// it.
	constexpr float Infinity = std::numeric_limits<float>::infinity();

	float PointDistance(float2 a, float2 b)
	{
		const float dx = a.x - b.x;
		const float dz = a.y - b.y;
		return math::sqrt(dx * dx + dz * dz);
	}
	float2 XZ(const float3& p)
	{
		return {p.x, p.z};
	}
	float3 ToPoint(float2 p)
	{
		return {p.x, 0.0f, p.y};
	}
	/// The multiplier of a distance inside a node: closed counts 2^24 per elmo.
	float TravelMultiplier(float moveCost)
	{
		// A NaN cost fails the comparison as well and is treated as closed. The finite scale lets
		// a search leave a closed node, since infinity in g would block every further relaxation.
		return (moveCost <= std::numeric_limits<float>::max()) ? moveCost : INode::ClosedCostScale;
	}
	/// int(count * relative), saturated instead of overflowing for large rule values.
	int SaturatedProduct(int count, float relative)
	{
		const float p = float(count) * relative;
		// The bound is 2^31 because INT_MAX has no exact float. The negated test also sends NaN to
		// INT_MAX, where a plain cast would be undefined.
		if (!(p < 2147483648.0f))
			return INT_MAX;
		return int(p);
	}
} // namespace

// A node can be present in a direction's storage without having been reached. A parent, a finite
// heuristic or a preloaded step number each prove it was reached; the heuristic test is what
// catches a search source, which has no parent.
bool PathSearch::IsNodeActive(const SearchNode& n) const
{
	return n.prevNode != nullptr || n.GetPathCost(2) != Infinity || n.stepIndex != 0;
}

// Scales the heuristic by the cheapest cost per elmo in the layer, because relative speed is 1 /
// moveCost. With a top speed of 2 the cheapest moveCost is 0.5, so 100 elmos are estimated at 50,
// which keeps the estimate from exceeding the real cost while the published speed is current.
void PathSearch::UpdateHcostMult()
{
	hCostMult = 1.0f;
	const PathSpeedModInfoSystemComponent* info = systemGlobals.GetSystemComponent<PathSpeedModInfoSystemComponent>();
	if (info != nullptr) {
		const float maxRel = info->layerSpeedInfo[nodeLayer->GetLayerNumber() % info->layerSpeedInfo.size()].maxRelSpeed;
		// A layer without open leaves publishes 0: 1 / 0 would make every heuristic inf * 0.
		if (maxRel > 0.0f && maxRel <= std::numeric_limits<float>::max())
			hCostMult = 1.0f / maxRel;
	}
	// Heuristics are not negative, so -1 turns off the early stop near the goal during a repair.
	// Otherwise the goal radius is scaled like the heuristics it is compared with.
	hCostThreshold = repairActive ? -1.0f : goalDistance * hCostMult;
}

// Slot 1 holds the cost so far, slot 2 the heuristic and slot 0 their sum, which is the queue
// priority. The point is where the route enters this node from prev.
void PathSearch::UpdateNode(SearchNode& node, SearchNode* prev, float g, float h, float2 point) const
{
	node.prevNode = prev;
	node.costs[1] = g;
	node.costs[2] = h;
	node.costs[0] = g + h;
	node.netPoint = point;
}

// Makes a node the source of one direction. The parent is left alone on purpose: the caller clears
// it, except for the backward source of a repair, whose parent chain is the preloaded rest of the
// route.
void PathSearch::ResetState(SearchNode& node, int dir, const float3& point)
{
	const DirectionalSearchData& dd = directionalData[std::size_t(dir)];
	netPoint = XZ(point);
	gCost = 0.0f;
	hDist = PointDistance(netPoint, XZ(dd.tgtPoint));
	hCost = hCostMult * hDist;
	// Priority 0 is not above the node's own total, so RemoveOutdatedOpenNodesFromQueue does not
	// take this entry for an outdated one.
	dd.openQueue->push({0.0f, int(node.index)});
	node.costs[1] = gCost;
	node.costs[2] = hCost;
	node.costs[0] = gCost + hCost;
	node.netPoint = netPoint;
	CopyNodeBoundaries(node, nodeLayer->GetPoolNode(node.index));
}

void PathSearch::InitStartingSearchNodes()
{
	if (owner == nullptr) {
		searchLimit = INT_MAX;
	} else {
		const float rel = std::max(modInfo.qtMaxNodesSearchedRelativeToMapOpenNodes, MAP_RELATIVE_MAX_NODES_SEARCHED);
		const int relative = SaturatedProduct(nodeLayer->GetNumOpenNodes(), rel);
		// The larger of the relative and absolute limits wins, then it is halved because each
		// direction compares its own counter with it: 8192 nodes allow 4096 forward and 4096
		// backward.
		searchLimit = std::max(relative, std::max(modInfo.qtMaxNodesSearched, MAP_MAX_NODES_SEARCHED)) >> 1;
	}
	for (DirectionalSearchData& dd : directionalData)
		dd.openQueue->clear();
	fwdPathConnected = false;
	bwdPathConnected = false;

	DirectionalSearchData& fwd = directionalData[0];
	DirectionalSearchData& bwd = directionalData[1];
	ResetState(*fwd.srcSearchNode, 0, fwd.srcPoint);
	fwd.srcSearchNode->prevNode = nullptr;
	if (repairActive) {
		// The repair starts from the point stored in the preloaded node, not from srcPoint, so
		// that the new piece joins the kept route.
		ResetState(*bwd.srcSearchNode, 1, ToPoint(bwd.srcSearchNode->netPoint));
	} else {
		ResetState(*bwd.srcSearchNode, 1, bwd.srcPoint);
		bwd.srcSearchNode->prevNode = nullptr;
	}
}

// Replaces the limit by one that grows with the distance between start and target. It uses half
// the absolute maximum and never goes below 256 nodes.
void PathSearch::SetNodeSearchLimit()
{
	if (owner == nullptr)
		return;
	const float n = float(modInfo.qtMaxNodesSearched >> 1);
	const float leaves = float(std::max(nodeLayer->GetNumLeafNodes(), 1));
	// The root is the average leaf side in squares and 8 turns it into elmos; 1.2071 is the mean
	// of a unit square's side and diagonal, giving a typical length for crossing one leaf.
	const float crossing = 1.2071068f * math::sqrt(float(mapDims.mapSquares) / leaves) * 8.0f;
	const float dist = PointDistance(XZ(directionalData[0].srcPoint), XZ(directionalData[0].tgtPoint));
	const float r = std::clamp(dist / (2.0f * math::sqrt(n) * crossing), 0.0f, 1.0f);
	// A quarter circle that rises steeply at first: r = 0.5 already gives 0.866, so n = 4096
	// yields 3547 nodes, and r = 1 yields all 4096.
	const float share = math::sqrt(1.0f - (r - 1.0f) * (r - 1.0f));
	searchLimit = std::max(256, int(n * share));
}

// Takes the best entry and expands it unless a rule below stops it. curSearchNode is set before
// the early returns, because ForwardStep and BackwardStep test that node for a meeting even when
// it was not expanded.
void PathSearch::IterateNodes(int dir)
{
	DirectionalSearchData& dd = directionalData[std::size_t(dir)];
	const SearchQueueNode top = dd.openQueue->top();
	dd.openQueue->pop();
	SparseData& own = threadData->allSearchedNodes[std::size_t(dir)];
	SearchNode* cur = own.Find(uint32_t(top.nodeIndex));
	curSearchNode = cur;
	if (cur == nullptr)
		return;
	LoadNodeRect(*cur);
	if (repairActive) {
		// Rectangles are in squares and the box in elmos, hence the factor 8. A node that just
		// touches the box still counts as inside.
		const bool outside = float(cur->xmin * 8) > repairBoxMaxs.x || float(cur->xmax * 8) < repairBoxMins.x ||
		                     float(cur->zmin * 8) > repairBoxMaxs.z || float(cur->zmax * 8) < repairBoxMins.z;
		if (outside)
			return;
	}
	// The other direction has been here, so the calling step can join both chains at this node and
	// expanding it would be wasted.
	const SearchNode* other = threadData->allSearchedNodes[std::size_t(1 - dir)].Find(cur->index);
	if (other != nullptr && IsNodeActive(*other))
		return;
	if (cur->GetPathCost(2) < dd.minSearchNode->GetPathCost(2))
		dd.minSearchNode = cur;
	if (dir == 0 && cur->GetPathCost(2) <= hCostThreshold)
		return;
	IterateNodeNeighbors(*cur, dir);
}

// Relaxes the links of one node. Crossing is charged at this leaf's cost from its entry point to
// the link point: with g = 100, moveCost 2 and 30 elmos to go, the neighbour gets 160.
void PathSearch::IterateNodeNeighbors(SearchNode& cur, int dir)
{
	DirectionalSearchData& dd = directionalData[std::size_t(dir)];
	const INode& leaf = nodeLayer->GetPoolNode(cur.index);
	const float mult = TravelMultiplier(leaf.moveCost);
	const float targetCost = nodeLayer->GetPoolNode(dd.tgtSearchNode->index).moveCost;
	SparseData& own = threadData->allSearchedNodes[std::size_t(dir)];
	const NeighbourLink* links = leaf.GetNeighbours();
	for (uint32_t i = 0; i < leaf.GetNumNeighbours(); ++i) {
		const NeighbourLink& link = links[i];
		SearchNode* next = own.Find(link.nodeId);
		if (next == nullptr)
			next = InsertNode(dir, link.nodeId);
		nextSearchNode = next;
		if (next == cur.prevNode)
			continue;
		// preloaded nodes of the old route are never rewired
		if (repairActive && dir == 1 && next->stepIndex != 0)
			continue;
		const float2 tp(link.x, link.z);
		float g = cur.GetPathCost(1) + mult * PointDistance(cur.netPoint, tp);
		const bool isTarget = (next == dd.tgtSearchNode);
		// The stretch inside the target; a closed target keeps +inf (or NaN), never relaxed.
		if (isTarget)
			g += targetCost * PointDistance(XZ(dd.tgtPoint), tp);
		// Written as a negation so that NaN is rejected too. On equal cost the earlier parent
		// stays, which makes link order the tie-breaker.
		if (!(g < next->GetPathCost(1)))
			continue;
		const float h = isTarget ? 0.0f : hCostMult * PointDistance(XZ(dd.tgtPoint), tp);
		UpdateNode(*next, &cur, g, h, tp);
		// An improved node is pushed again while its older entry stays in the queue;
		// RemoveOutdatedOpenNodesFromQueue drops that one when it surfaces.
		dd.openQueue->push({next->GetPathCost(0), int(next->index)});
	}
}

// Drops entries at the top whose priority is above the node's present total. A node pushed at 50
// and later improved to 40 leaves the 50 behind. Without this an "empty" test on the queue would
// miss that no useful work remains.
void PathSearch::RemoveOutdatedOpenNodesFromQueue(int dir)
{
	DirectionalSearchData& dd = directionalData[std::size_t(dir)];
	const SparseData& own = threadData->allSearchedNodes[std::size_t(dir)];
	while (!dd.openQueue->empty()) {
		const SearchQueueNode& top = dd.openQueue->top();
		SearchNode* n = own.Find(uint32_t(top.nodeIndex));
		// This overwrites curSearchNode, so both steps copy it before they call here.
		curSearchNode = n;
		if (n != nullptr && !(top.heapPriority > n->GetPathCost(0)))
			break;
		dd.openQueue->pop();
	}
}

// Follows the backward chain from the meeting node to its end. If that is the backward source the
// goal itself is connected and nothing needs deciding.
void PathSearch::CheckForwardConnectionSuffices(const SearchNode& b)
{
	const SearchNode* e = &b;
	for (uint32_t steps = 0; e->prevNode != nullptr && steps < NodeLayer::MaxNodes; ++steps)
		e = e->prevNode;
	if (e == directionalData[1].srcSearchNode)
		return;
	// The chain ends on a preloaded route: close enough to the goal counts as arrived.
	const float3& tgt = directionalData[0].tgtPoint;
	const INode& leaf = nodeLayer->GetPoolNode(e->index);
	float best = Infinity;
	if (leaf.GetNumNeighbours() == 0) {
		best = FindNearestPointOnNodeToGoal(*e, goalPosition).SqDistance(tgt);
	} else {
		for (uint32_t i = 0; i < leaf.GetNumNeighbours(); ++i) {
			const NeighbourLink& l = leaf.GetNeighbours()[i];
			const float dx = l.x - tgt.x;
			const float dz = l.z - tgt.z;
			best = std::min(best, dx * dx + dz * dz);
		}
	}
	// Both sides are squared: with a goal distance of 64, a link point 30 and 40 elmos away gives
	// 2500 against 4096 and suffices.
	if (best <= goalDistance * goalDistance) {
		forwardConnectionSuffices = true;
		useNearestEndPoint = true;
		goalSubstituted = false;
		directionalData[1].openQueue->clear();
	}
}

// Does one forward expansion, then looks for a meeting with the backward search or for arrival
// within the goal distance. acceptMeet tells whether one direction's connection is enough for a
// full route; otherwise both must have connected.
void PathSearch::ForwardStep(bool& acceptMeet)
{
	DirectionalSearchData& fwd = directionalData[0];
	DirectionalSearchData& bwd = directionalData[1];
	++fwdNodesSearched;
	IterateNodes(0);
	// Emptying the queue ends this direction, yet the node just taken is still examined below.
	if (fwdNodesSearched >= uint64_t(std::max(searchLimit, 0)))
		fwd.openQueue->clear();
	SearchNode* c = curSearchNode;
	if (c == nullptr)
		return;
	SearchNode* b = threadData->allSearchedNodes[1].Find(c->index);
	if (b != nullptr) {
		if (b->prevNode == nullptr && b->GetPathCost(2) == Infinity && b->stepIndex == 0) {
			haveFullPath = false;
			fwdPathConnected = false;
		} else {
			fwdPathConnected = true;
			fwdMeetStep = c->stepIndex;
			LoadNodeRect(*b);
			if (fwd.tgtSearchNode == c || c->stepIndex == 0)
				acceptMeet = true;
			fwd.tgtSearchNode = c;
			fwd.openQueue->clear();
			CheckForwardConnectionSuffices(*b);
		}
		haveFullPath = fwdPathConnected && (acceptMeet || bwdPathConnected);
		if (haveFullPath) {
			meetOnOffPathNode = false;
			// The meeting node must appear once in the trace. For forward S-A-M and backward G-B-M
			// the forward half ends at A and the backward half starts at M, entered at M's forward
			// point. If M is the start, the backward half begins one node later instead.
			if (c->prevNode != nullptr) {
				fwd.tgtSearchNode = c->prevNode;
				bwd.tgtSearchNode = b;
				bwd.tgtPoint = ToPoint(c->netPoint);
			} else {
				fwd.tgtSearchNode = c;
				fwd.minSearchNode = c;
				bwd.tgtSearchNode = b->prevNode;
				bwd.tgtPoint = ToPoint(b->netPoint);
			}
			bwd.openQueue->clear();
		}
	} else if (c->GetPathCost(2) <= hCostThreshold) {
		haveFullPath = true;
		useNearestEndPoint = true;
		fwd.tgtSearchNode = c;
		goalSubstituted = false;
		fwd.openQueue->clear();
		bwd.openQueue->clear();
	}
	RemoveOutdatedOpenNodesFromQueue(0);
	if (fwd.openQueue->empty() && forwardConnectionSuffices)
		SetNodeSearchLimit();
}

void PathSearch::BackwardStep(bool& acceptMeet)
{
	DirectionalSearchData& fwd = directionalData[0];
	DirectionalSearchData& bwd = directionalData[1];
	++bwdNodesSearched;
	IterateNodes(1);
	if (bwdNodesSearched >= uint64_t(std::max(searchLimit, 0)))
		bwd.openQueue->clear();
	SearchNode* c = curSearchNode;
	if (c == nullptr)
		return;
	SearchNode* f = threadData->allSearchedNodes[0].Find(c->index);
	if (f != nullptr) {
		meetOnOffPathNode = f->offPathNode;
		bool take = false;
		// An off-path node of a partial shared route stops the forward search but does not set
		// bwdPathConnected, so by itself it does not make a full route.
		if (f->offPathNode) {
			if (bwdPathConnected) {
				bwdMeetStep = c->stepIndex;
				LoadNodeRect(*f);
			}
			if (bwdPathConnected && c->stepIndex == 0)
				acceptMeet = true;
			take = true;
		} else if (IsNodeActive(*f)) {
			bwdPathConnected = true;
			bwdMeetStep = c->stepIndex;
			LoadNodeRect(*f);
			if (c->stepIndex == 0)
				acceptMeet = true;
			take = true;
		} else {
			bwdPathConnected = false;
			haveFullPath = false;
		}
		if (take) {
			bwd.tgtSearchNode = c;
			fwd.openQueue->clear();
			haveFullPath = bwdPathConnected && (acceptMeet || fwdPathConnected);
			if (haveFullPath) {
				fwd.tgtSearchNode = f;
				if (c->prevNode != nullptr) {
					bwd.tgtSearchNode = c->prevNode;
					bwd.tgtPoint = ToPoint(c->netPoint);
				} else {
					// The backward search met at its own source, so the forward chain already ends
					// in the goal node and TracePath skips the backward half.
					useNearestEndPoint = true;
				}
			}
		}
	}
	RemoveOutdatedOpenNodesFromQueue(1);
	// The backward search ran dry without a connection; the distance-based limit now bounds the
	// forward search that carries on alone.
	if (bwd.openQueue->empty() && !bwdPathConnected)
		SetNodeSearchLimit();
}

// Order matters: the heuristic scale must be known before the sources are reset, and the
// substitute goal point is set after the reset because ResetState overwrites the net point.
bool PathSearch::ExecutePathSearch()
{
	bool acceptMeet = !usePartialSharedPath;
	UpdateHcostMult();
	InitStartingSearchNodes();
	DirectionalSearchData& fwd = directionalData[0];
	DirectionalSearchData& bwd = directionalData[1];
	if (goalSubstituted) {
		const INode& leaf = nodeLayer->GetPoolNode(bwd.srcSearchNode->index);
		bwd.srcSearchNode->netPoint =
		    float2(float(((leaf.xmin() + leaf.xmax()) >> 1) * 8), float(((leaf.zmin() + leaf.zmax()) >> 1) * 8));
		const float3 p = FindNearestPointOnNodeToGoal(*bwd.srcSearchNode, goalPosition);
		bwd.srcSearchNode->netPoint = XZ(p);
		bwd.srcPoint = p;
	}
	if (repairActive && haveFullPath) {
		// start and repair target in one node: the preloaded rest is the route
		bwd.tgtSearchNode = bwd.srcSearchNode->prevNode;
		fwd.tgtSearchNode->netPoint = bwd.srcSearchNode->netPoint;
		bwd.tgtPoint = ToPoint(bwd.srcSearchNode->netPoint);
	} else if (!fwd.openQueue->empty()) {
		while (true) {
			if (!fwd.openQueue->empty())
				ForwardStep(acceptMeet);
			if (!bwd.openQueue->empty())
				BackwardStep(acceptMeet);
			// While a meeting still needs both directions, a connected forward search waits for
			// the backward queue. In the other cases the forward queue decides, so an exhausted
			// backward search does not end the loop.
			const bool more = acceptMeet ? !fwd.openQueue->empty()
			                             : (fwdPathConnected ? !bwd.openQueue->empty() : !fwd.openQueue->empty());
			if (!more)
				break;
		}
	}
	// The search ran against the repair target; the end rules and the trace need the end node of
	// the whole route.
	if (repairActive && bwd.repairEndNode != nullptr)
		bwd.srcSearchNode = bwd.repairEndNode;
	return ApplyEndRules(acceptMeet);
}
} // namespace QTPFS
