// What the node search leaves once its loop ends: the end rules that settle
// full, partial, rejected and failed results, the transfer of a met route into
// one direction's nodes (as tracing reads them), and the point where the line
// from the goal enters a node.
#include "Sim/Path/QTPFS/PathSearch.h"

#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/CollisionVolume.h"

namespace QTPFS {
namespace {
	// Turns the state left by the node search into a verdict and, where the two directions met on
	// a preloaded route, into connected chains. ApplyEndRules first joins or rejects such a route,
	// then handles a failed repair, and last settles the end point. TransferChain copies records
	// from one direction's set into the other's and may itself declare the path full, which
	// changes what ApplyEndRules does next. Positions are flat, with a float2's y standing for z.
	float3 PlanePoint(float2 p)
	{
		return {p.x, 0.0f, p.y};
	}
} // namespace

void PathSearch::GetRectangleCollisionVolume(const INode& node, CollisionVolume& v, float3& centre) const
{
	const float3 scales(float(node.xsize() * 8), 1.0f, float(node.zsize() * 8));
	v.InitShape(scales, ZeroVector, CollisionVolume::COLVOL_TYPE_BOX, CollisionVolume::COLVOL_HITTEST_CONT,
	            CollisionVolume::COLVOL_AXIS_Y);
	// Half the sum times 8 units a square is the sum times 4: squares 16 to 32 give a box 128 wide
	// centred on 192.
	centre = float3(float((node.xmin() + node.xmax()) * 4), 0.0f, float((node.zmin() + node.zmax()) * 4));
}

float3 PathSearch::FindNearestPointOnNodeToGoal(const SearchNode& node, const float3& goal) const
{
	if (goal.x == node.netPoint.x && goal.z == node.netPoint.y)
		return goal;
	CollisionVolume box;
	float3 centre;
	GetRectangleCollisionVolume(nodeLayer->GetPoolNode(node.index), box, centre);
	const float3 entry = PlanePoint(node.netPoint);
	CollisionQuery q;
	if (!CCollisionHandler::IntersectBox(&box, goal - centre, entry - centre, &q))
		return entry;
	if (q.entryCode == 2)
		return goal;
	// The query ran relative to the box centre, so its positions need the centre added back.
	if (q.entryCode == 1)
		return q.entryPos + centre;
	if (q.exitCode == 1)
		return q.exitPos + centre;
	return centre;
}

void PathSearch::TransferChain(int dir)
{
	const int other = 1 - dir;
	DirectionalSearchData& dd = directionalData[std::size_t(dir)];
	DirectionalSearchData& od = directionalData[std::size_t(other)];
	SparseData& own = threadData->allSearchedNodes[std::size_t(dir)];
	const SparseData& theirs = threadData->allSearchedNodes[std::size_t(other)];
	SearchNode* t = dd.tgtSearchNode;
	const SearchNode* entry = theirs.Find(t->index);
	if (entry == nullptr)
		return;
	const bool offPathMeeting = (dir == 1 && meetOnOffPathNode);
	SearchNode* lastHandled = t;
	const SearchNode* lastEntry = entry;
	bool added = false;
	uint32_t steps = 0;
	for (const SearchNode* p = entry->prevNode; p != nullptr && steps < NodeLayer::MaxNodes; p = p->prevNode, ++steps) {
		// The backward side takes over the off-path stretch of the forward chain, and the forward
		// side ends at the first on-path node, so the route is split between the two directions
		// here.
		if (offPathMeeting && !p->offPathNode) {
			dd.tgtSearchNode = lastHandled;
			dd.minSearchNode = lastHandled;
			od.tgtSearchNode = const_cast<SearchNode*>(p);
			od.minSearchNode = const_cast<SearchNode*>(p);
			dd.tgtPoint = PlanePoint(lastEntry->netPoint);
			haveFullPath = true;
			useNearestEndPoint = false;
			meetOnOffPathNode = false;
			return;
		}
		SearchNode* n = own.Find(p->index);
		if (n == nullptr || !n->IsRectLoaded()) {
			SearchNode proto;
			proto.index = p->index;
			proto.nodeNumber = p->nodeNumber;
			proto.xmin = p->xmin;
			proto.zmin = p->zmin;
			proto.xmax = p->xmax;
			proto.zmax = p->zmax;
			proto.prevNode = lastHandled;
			n = own.InsertAtIndex(proto, p->index);
			LoadNodeRect(*n);
			// A crossing is stored on the leaf entered through it, so it shifts by one leaf when
			// the chain is turned round. Forward S, A, M and backward T, B, M become S, A, M, B,
			// T, where B takes M's backward point and T takes B's.
			n->netPoint = lastEntry->netPoint;
			added = true;
		}
		lastHandled = n;
		lastEntry = p;
		if (p == od.srcSearchNode)
			break;
	}
	dd.tgtSearchNode = lastHandled;
	dd.minSearchNode = lastHandled;
	const bool reachedSource = (lastEntry == od.srcSearchNode);
	if (dir == 0 && (reachedSource || !added)) {
		haveFullPath = true;
		useNearestEndPoint = true;
		meetOnOffPathNode = false;
	}
}

bool PathSearch::ApplyEndRules(bool acceptMeet)
{
	DirectionalSearchData& fwd = directionalData[0];
	DirectionalSearchData& bwd = directionalData[1];
	const auto reject = [this]() {
		haveFullPath = false;
		havePartialPath = false;
		partialPathRejected = true;
		return false;
	};
	if (meetOnOffPathNode) {
		if (fwdPathConnected)
			TransferChain(0);
		// A first transfer that completes the route sets useNearestEndPoint, which keeps the
		// second from running.
		if (bwdPathConnected && !useNearestEndPoint)
			TransferChain(1);
	} else if (usePartialSharedPath) {
		// Joining the shared route at step 5 and leaving it at step 3 would mean walking it
		// backwards, so that is rejected; 3 and 5 pass.
		if (haveFullPath && !acceptMeet) {
			// the two directions reached the shared route in the wrong order
			if (fwdMeetStep > bwdMeetStep)
				return reject();
		} else if (!haveFullPath) {
			if (fwdPathConnected && (bwdPathConnected || forwardConnectionSuffices))
				TransferChain(0);
			else if (fwdPathConnected)
				return reject();
		}
	}
	if (repairActive && !haveFullPath) {
		haveFullPath = false;
		havePartialPath = false;
		retrySearch = true;
		return false;
	}
	const bool startClosed = nodeLayer->GetPoolNode(fwd.srcSearchNode->index).IsClosed();
	// An open start leaf alone is enough for a partial path, even if the search got nowhere; a
	// closed one needs progress.
	havePartialPath = (fwd.minSearchNode != fwd.srcSearchNode) || !startClosed;
	if (!haveFullPath && havePartialPath) {
		fwd.tgtSearchNode = fwd.minSearchNode;
		bwd.tgtSearchNode = bwd.minSearchNode;
		fwd.tgtPoint = FindNearestPointOnNodeToGoal(*fwd.tgtSearchNode, goalPosition);
		return true;
	}
	if (goalSubstituted)
		fwd.tgtPoint = bwd.srcPoint;
	else if (useNearestEndPoint)
		fwd.tgtPoint = FindNearestPointOnNodeToGoal(*fwd.tgtSearchNode, goalPosition);
	return haveFullPath || havePartialPath;
}
} // namespace QTPFS
