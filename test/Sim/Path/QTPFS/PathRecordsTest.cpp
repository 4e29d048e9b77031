// The search records: search nodes by generation, their reset on insertion,
// the open queue's total order, the path record's move, and what counts as no entity.
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/Path.h"
#include "Sim/Path/QTPFS/PathThreads.h"
#include "Sim/Path/QTPFS/Registry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {
// The node number is ten times the index, so a test that reads one field where the other was meant
// does not pass by accident.
QTPFS::SearchNode Proto(uint32_t index)
{
	QTPFS::SearchNode n;
	n.index = index;
	n.nodeNumber = index * 10;
	return n;
}

TEST(SparseData, GenerationWrapClearsTheIndex)
{
	QTPFS::SparseData sd;
	EXPECT_EQ(sd.Find(7), nullptr) << "nothing is valid before the first search";
	sd.Reset();
	ASSERT_EQ(sd.GetGeneration(), 1u);
	ASSERT_NE(sd.InsertAtIndex(Proto(7), 7), nullptr);
	// Reset empties the set by raising the generation, without touching old entries. The entry for
	// 7 still carries generation 1, and Find must reject it in each of the 8190 generations that
	// follow.
	for (uint32_t g = 2; g <= 8191; ++g) {
		sd.Reset();
		ASSERT_EQ(sd.GetGeneration(), g);
		ASSERT_EQ(sd.Find(7), nullptr) << "generation " << g;
	}
	sd.InsertAtIndex(Proto(9), 9);
	// the 8192nd search: the generation would be 0; it clears the index and starts at 1,
	// where the entry written by the first search would otherwise look valid again
	sd.Reset();
	EXPECT_EQ(sd.GetGeneration(), 1u);
	EXPECT_EQ(sd.Find(7), nullptr);
	EXPECT_EQ(sd.Find(9), nullptr);
	EXPECT_EQ(sd.GetDenseCount(), 0u);
	EXPECT_EQ(sd.GetNumBlocks(), 1u) << "blocks are kept for the next searches";
}

TEST(SparseData, ReinsertingResetsCostsButKeepsEntryPointAndStep)
{
	QTPFS::SparseData sd;
	sd.Reset();
	QTPFS::SearchNode* n = sd.InsertAtIndex(Proto(3), 3);
	QTPFS::SearchNode* other = sd.InsertAtIndex(Proto(4), 4);
	n->costs = {5.0f, 2.0f, 3.0f};
	n->netPoint = float2(12.0f, 34.0f);
	n->stepIndex = 6;
	n->offPathNode = true;
	n->prevNode = other;

	QTPFS::SearchNode replacement = Proto(3);
	replacement.nodeNumber = 77;
	replacement.xmin = 1;
	replacement.xmax = 9;
	QTPFS::SearchNode* again = sd.InsertAtIndex(replacement, 3);
	ASSERT_EQ(again, n) << "the same node";
	EXPECT_EQ(sd.GetDenseCount(), 2u);
	// Infinity lets whatever finite cost comes first count as an improvement. Costs kept from
	// before the insertion would make the search turn down a valid route to this node.
	for (unsigned i = 0; i < 3; ++i)
		EXPECT_EQ(again->GetPathCost(i), std::numeric_limits<float>::infinity()) << i;
	EXPECT_EQ(again->netPoint, float2(12.0f, 34.0f));
	EXPECT_EQ(again->stepIndex, 6);
	EXPECT_EQ(again->prevNode, nullptr) << "taken from the inserted node";
	EXPECT_FALSE(again->offPathNode);
	EXPECT_EQ(again->nodeNumber, 77u);
	EXPECT_EQ(again->xmax, 9);

	// a fresh node starts from scratch whatever its block held before
	sd.Reset();
	QTPFS::SearchNode* fresh = sd.InsertAtIndex(Proto(8), 8);
	// Nodes are handed out from the first slot again after a Reset, so index 8 lands on the memory
	// that held node 3. Its old net point and step must not show through.
	EXPECT_EQ(fresh, n) << "the first slot of the kept block";
	EXPECT_EQ(fresh->netPoint, float2());
	EXPECT_EQ(fresh->stepIndex, 0);
	EXPECT_EQ(fresh->GetPathCost(1), std::numeric_limits<float>::infinity());
}

TEST(SparseData, BlocksGrowPastOneThousandNodesWithoutMovingEarlierOnes)
{
	QTPFS::SparseData sd;
	sd.Reset();
	QTPFS::SearchNode* first = sd.InsertAtIndex(Proto(0), 0);
	// The indices go up in threes, so a node's position in the blocks differs from its index and
	// the two cannot be mixed up unnoticed. Search nodes point at one another through prevNode, so
	// those already handed out must keep their address as blocks are added.
	for (uint32_t i = 1; i < 2500; ++i)
		ASSERT_NE(sd.InsertAtIndex(Proto(i * 3), i * 3), nullptr);
	EXPECT_EQ(sd.GetNumBlocks(), 3u);
	EXPECT_EQ(sd.Find(0), first);
	EXPECT_EQ(sd.Find(2499 * 3)->nodeNumber, 2499u * 30u);
	EXPECT_EQ(sd.InsertAtIndex(Proto(QTPFS::SparseData::NumIndices), QTPFS::SparseData::NumIndices), nullptr)
	    << "indices outside the pool are refused";
}

TEST(SearchQueue, EqualPrioritiesLeaveSmallestNodeIndexFirst)
{
	QTPFS::SearchPriorityQueue q;
	// Priority decides first and the index breaks ties: 0.5 gives 2 then 12, 1.0 gives 3, 5, 9,
	// and 2.0 comes last although its index is 1. A heap promises no order among equals, so
	// without the tie-break the expansion order could vary.
	const QTPFS::SearchQueueNode in[] = {{1.0f, 9}, {1.0f, 3}, {0.5f, 12}, {1.0f, 5}, {2.0f, 1}, {0.5f, 2}};
	for (const QTPFS::SearchQueueNode& n : in)
		q.push(n);
	std::vector<int> order;
	while (!q.empty()) {
		order.push_back(q.top().nodeIndex);
		q.pop();
	}
	EXPECT_EQ(order, (std::vector<int>{2, 12, 3, 5, 9, 1}));
}

TEST(IPathRecord, MoveTakesOverEverythingAndEmptiesTheSource)
{
	QTPFS::IPath a;
	a.pathId = 5;
	a.points = {float3(1, 0, 2), float3(3, 0, 4)};
	a.nodes.resize(1);
	a.hash = {42, 3};
	a.haveFullPath = false;
	QTPFS::IPath b;
	b = std::move(a);
	EXPECT_EQ(b.pathId, 5);
	EXPECT_EQ(b.points.size(), 2u);
	EXPECT_EQ(b.nodes.size(), 1u);
	EXPECT_EQ(b.hash, (QTPFS::PathHashType{42, 3}));
	EXPECT_FALSE(b.haveFullPath);
	// The standard leaves a moved-from vector valid but otherwise unspecified. The record promises
	// more, and code that reuses the source can count on it being empty.
	EXPECT_TRUE(a.points.empty());
	EXPECT_TRUE(a.nodes.empty());

	const QTPFS::IPath fresh;
	EXPECT_TRUE(fresh.hash.IsNone());
	EXPECT_TRUE(fresh.virtualHash.IsNone());
	EXPECT_TRUE(fresh.haveFullPath);
	EXPECT_TRUE(fresh.havePath);
}

TEST(NullEntity, OneConstantAndAnyValueWithAllIndexBitsSet)
{
	EXPECT_EQ(QTPFS::NullEntity, 0xFFFFFFFFu);
	const QTPFS::PathSearchRef ref;
	const QTPFS::SharedPathChain chain;
	EXPECT_EQ(ref.value, QTPFS::NullEntity) << "records start with the one constant";
	EXPECT_EQ(chain.next, QTPFS::NullEntity);
	struct Case {
		ecs::Entity e;
		bool none;
	};
	// The lowest 20 bits decide: 0x7FFFFF and 0x3FFFFF have them all set and count as none, while
	// 0x7FFFFE lacks the last one and is an entity. Comparing with NullEntity alone would miss the
	// shorter forms.
	const Case cases[] = {
	    {0xFFFFFFFFu, true}, {0x7FFFFFu, true}, {0xFFFFFu, true},  {0x3FFFFFu, true},
	    {0u, false},         {5u, false},       {0xFFFFEu, false}, {0x7FFFFEu, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(QTPFS::IsNullEntity(c.e), c.none) << std::hex << c.e;
}
} // namespace
