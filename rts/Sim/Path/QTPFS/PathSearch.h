// One search over the leaves of a node layer for one path: set up on the
// simulation thread (points, leaves, the two sharing hashes), then on a worker
// thread (repair decision, target leaf, preloaded routes), run as a
// bidirectional best-first search or a straight-line test, and traced and
// smoothed into the path record. A search record is a component of the
// finder's registry; the worker thread running it writes only the record, its
// thread's `SearchThreadData` and the path it finalises into. Synced: all
// arithmetic is deterministic and nothing depends on the thread.
#pragma once

#include "Sim/Path/QTPFS/Path.h"
#include "Sim/Path/QTPFS/PathThreads.h"
#include "Sim/Path/QTPFS/Registry.h"
#include "System/float3.h"
#include "System/type2.h"

#include <array>
#include <climits>
#include <cstdint>

class CSolidObject;
class CollisionVolume;

namespace QTPFS {
class INode;
class NodeLayer;

class PathSearch {
public:
	/// Step index of preloaded goal-side (off-path) nodes.
	static constexpr int OffPathStep = 999999;
	/// Top bit of a traced node index: the node gets no waypoint.
	static constexpr uint32_t NoWaypointBit = 0x80000000u;

	struct DirectionalSearchData {
		SearchPriorityQueue* openQueue = nullptr;
		SearchNode* srcSearchNode = nullptr;
		SearchNode* tgtSearchNode = nullptr;
		float3 srcPoint;
		float3 tgtPoint;
		SearchNode* minSearchNode = nullptr;
		/// Backward direction of a repair: the old path's last on-path node.
		SearchNode* repairEndNode = nullptr;
	};

	/// The map's search limits, read once.
	static void InitStatic();
	static int MAP_MAX_NODES_SEARCHED;
	static float MAP_RELATIVE_MAX_NODES_SEARCHED;

	/// Simulation thread: points, owner, layer, leaves and both hashes.
	void Initialize(NodeLayer* layer, const float3& startPos, const float3& goalPos, const CSolidObject* ownerObj);
	/// Worker thread: search memory, repair decision, target leaf and start nodes. `path` may be null.
	void InitializeThread(SearchThreadData* data, const IPath* path);
	/// Preloads a head path of the same partial hash; whether it had goal-side entries.
	bool LoadPartialPath(const IPath& headPath);
	/// Preloads the still valid rest of the path's old route into the backward direction.
	void LoadRepairPath(const IPath& path);
	/// Whether a usable path (full or partial) was found; the argument is not used.
	bool Execute(unsigned searchStateOffset = 0);

	/// Writes the result into the path; returns havePartialPath.
	bool Finalize(IPath& path);
	/// The result of another path with the same full hash, adapted to this search's ends.
	bool SharedFinalize(const IPath& srcPath, IPath& path);

	// the steps, public so that their rules can be checked one by one
	PathHashType GenerateHash(const INode& srcNode, const INode& tgtNode) const;
	PathHashType GenerateVirtualHash(const INode& srcNode, const INode& tgtNode) const;
	uint32_t GenerateVirtualNodeNumber(const INode& node, int maxSize, int x, int z, int* outDepth = nullptr) const;
	static PathHashType GenerateHash2(uint32_t a, uint32_t b, int64_t layerNum);
	bool PreLoadNode(int dir, uint32_t index, int prevIndex, float2 point, int step);
	/// The leaf containing a world position.
	const INode* FindLeaf(const float3& pos) const;
	bool IsNodeActive(const SearchNode& n) const;
	/// Where the line from `goal` to the node's entry point enters the node.
	float3 FindNearestPointOnNodeToGoal(const SearchNode& node, const float3& goal) const;
	void SmoothPath(IPath& path) const;
	bool SmoothPathIter(IPath& path) const;
	static bool SmoothPathPoints(const IPath::PathNodeData& a, const IPath::PathNodeData& b, const float3& p0,
	                             const float3& p1, const float3& p2, float3& result);
	void SmoothSharedPath(IPath& path) const;

	/// hCostMult from the layer's published maximum relative speed, and the goal threshold.
	void UpdateHcostMult();
	/// The expansion limit per direction and the two start nodes in their queues.
	void InitStartingSearchNodes();
	/// The limit from the trip's straight length (searches with an owner only).
	void SetNodeSearchLimit();

	static uint32_t GetNextBitShift(uint32_t size);
	static uint32_t GetChildId(uint32_t nodeNumber, uint32_t i, uint32_t depth);
	static void CopyNodeBoundaries(SearchNode& searchNode, const INode& node);

	int pathId = 0;
	int team = 0;
	int searchType = 0;
	SearchThreadData* threadData = nullptr;
	PathHashType hash;
	PathHashType virtualHash;
	const CSolidObject* owner = nullptr;
	NodeLayer* nodeLayer = nullptr;
	int pathType = 0;
	SearchNode* curSearchNode = nullptr;
	SearchNode* nextSearchNode = nullptr;
	std::array<DirectionalSearchData, 2> directionalData;

	// scratch of a start node's reset
	float2 netPoint;
	float gDist = 0.0f;
	float hDist = 0.0f;
	float gCost = 0.0f;
	float hCost = 0.0f;

	float3 goalPosition;
	float3 repairBoxMins;
	float3 repairBoxMaxs;
	float hCostMult = 0.0f;
	float goalDistance = 0.0f;
	float hCostThreshold = 0.0f;
	int fwdMeetStep = 0;
	int bwdMeetStep = 0;
	int searchLimit = 0;
	uint64_t fwdNodesSearched = 0;
	uint64_t bwdNodesSearched = 0;

	bool haveFullPath = false;
	bool havePartialPath = false;
	bool goalSubstituted = false;
	bool rawPathCheck = false;
	bool synced = false;
	bool retrySearch = false;
	bool usePartialSharedPath = false;
	bool doPathRepair = false;
	bool partialPathRejected = false;
	bool allowPathSharing = false;
	bool forwardConnectionSuffices = false;
	bool meetOnOffPathNode = false;
	bool initialised = false;
	bool repairActive = false;
	bool fwdPathConnected = false;
	bool bwdPathConnected = false;
	bool useNearestEndPoint = false;

	ecs::Entity sharedChainHead = NullEntity;
	ecs::Entity partialChainHead = NullEntity;

private:
	// setup
	bool DecideRepair(const IPath* path) const;
	const INode* ChooseTarget(const INode& startLeaf, const IPath* path);
	void CreateStartingSearchNodes(const INode& startLeaf, const INode& targetLeaf);
	void SetRepairBox(const IPath& path);
	SearchNode* InsertNode(int dir, uint32_t index);
	void LoadNodeRect(SearchNode& n) const;
	bool ExecuteRawSearch();

	// the node search
	bool ExecutePathSearch();
	void ResetState(SearchNode& node, int dir, const float3& point);
	void IterateNodes(int dir);
	void IterateNodeNeighbors(SearchNode& cur, int dir);
	void RemoveOutdatedOpenNodesFromQueue(int dir);
	void UpdateNode(SearchNode& node, SearchNode* prev, float g, float h, float2 point) const;
	void ForwardStep(bool& acceptMeet);
	void BackwardStep(bool& acceptMeet);
	void CheckForwardConnectionSuffices(const SearchNode& b);
	bool ApplyEndRules(bool acceptMeet);
	void TransferChain(int dir);
	void GetRectangleCollisionVolume(const INode& node, CollisionVolume& v, float3& centre) const;

	// tracing
	bool TracePath(IPath& path);
	void SetRepathTrigger(IPath& path, const std::vector<float>& distances, const std::vector<int>& indices,
	                      float total) const;
};
} // namespace QTPFS
