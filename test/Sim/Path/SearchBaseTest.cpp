#include "Sim/Path/HAPFS/PathDataTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <vector>

using HAPFS::PathNode;
using HAPFS::PathNodeStateBuffer;
using HAPFS::PathPriorityQueue;

namespace {
/// The queue's records are indices of `nodes`.
std::vector<int> PopAll(PathPriorityQueue& q, const std::vector<PathNode>& nodes)
{
	std::vector<int> order;
	while (!q.empty()) {
		order.push_back(nodes[q.topRecord()].nodeNum);
		q.pop();
	}
	return order;
}
} // namespace

TEST(OpenQueueTest, LowestFCostFirstThenHigherGCostThenLowerIndex)
{
	std::vector<PathNode> nodes = {
	    {5.0f, 1.0f, 10, {}, false}, // 0
	    {4.0f, 0.0f, 11, {}, false}, // 1: lowest f
	    {5.0f, 3.0f, 12, {}, false}, // 2: same f as 0, higher g
	    {5.0f, 3.0f, 7, {}, false},  // 3: same f and g as 2, lower index
	    {6.0f, 9.0f, 1, {}, false},  // 4
	    {5.0f, 1.0f, 3, {}, false},  // 5: ties with 0, lower index
	    // negative extra costs make negative keys; -0 ties with +0
	    {-1.5f, 0.0f, 20, {}, false},  // 6: lowest f
	    {-1.5f, -3.0f, 22, {}, false}, // 7: same f as 6, lower g
	    {-0.0f, 2.0f, 21, {}, false},  // 8
	    {0.0f, 2.0f, 4, {}, false},    // 9: ties with 8, lower index
	};
	// Every insertion order gives the same pops.
	std::vector<std::size_t> perm = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
	std::mt19937 rng(7);
	for (int round = 0; round < 20; ++round) {
		PathPriorityQueue q;
		for (const std::size_t i : perm)
			q.push(static_cast<unsigned>(i), nodes[i]);
		EXPECT_EQ(q.size(), 10);
		EXPECT_EQ(PopAll(q, nodes), (std::vector<int>{20, 22, 4, 21, 11, 7, 12, 3, 10, 1}));
		std::shuffle(perm.begin(), perm.end(), rng);
	}
}

TEST(OpenQueueTest, StaysOrderedUnderInterleavedPushesAndPops)
{
	std::mt19937 rng(11);
	std::uniform_int_distribution<int> cost(-6, 20);
	std::vector<PathNode> nodes(3000);
	PathPriorityQueue q;
	std::vector<const PathNode*> mirror;
	const HAPFS::lessCost below;
	std::size_t next = 0;
	for (int step = 0; step < 5000; ++step) {
		if (next < nodes.size() && (mirror.empty() || rng() % 3 != 0)) {
			PathNode& n = nodes[next];
			n.fCost = static_cast<float>(cost(rng));
			n.gCost = static_cast<float>(cost(rng) % 4);
			n.nodeNum = static_cast<int>(next);
			q.push(static_cast<unsigned>(next++), n);
			mirror.push_back(&n);
		} else {
			const auto best = std::max_element(mirror.begin(), mirror.end(), below);
			ASSERT_EQ(&nodes[q.topRecord()], *best);
			q.pop();
			mirror.erase(best);
		}
	}
}

TEST(OpenQueueTest, RaisedNodesPopWhereTheirNewKeysBelong)
{
	std::mt19937 rng(13);
	std::uniform_int_distribution<int> cost(0, 40);
	std::vector<PathNode> nodes(2000);
	PathPriorityQueue q;
	std::vector<PathNode*> mirror;
	const HAPFS::lessCost below;
	std::size_t next = 0;
	for (int step = 0; step < 6000 && (next < nodes.size() || !mirror.empty()); ++step) {
		const unsigned action = rng() % 4;
		if (next < nodes.size() && (mirror.empty() || action == 0)) {
			PathNode& n = nodes[next];
			n.fCost = static_cast<float>(cost(rng));
			n.gCost = static_cast<float>(cost(rng) % 5);
			n.nodeNum = static_cast<int>(next);
			q.push(static_cast<unsigned>(next++), n);
			mirror.push_back(&n);
		} else if (action == 1) {
			// a lower fCost, or the same one with a higher gCost, as a search re-opens a node
			PathNode* n = mirror[rng() % mirror.size()];
			if (rng() % 2 == 0)
				n->fCost -= static_cast<float>(1 + rng() % 8);
			else
				n->gCost += 1.0f;
			q.Raise(static_cast<unsigned>(n - nodes.data()), *n);
		} else {
			const auto best = std::max_element(mirror.begin(), mirror.end(), below);
			ASSERT_EQ(&nodes[q.topRecord()], *best);
			q.pop();
			mirror.erase(best);
		}
		ASSERT_EQ(q.size(), static_cast<int>(mirror.size()));
	}
}

TEST(NodeStateBufferTest, ExtraCostsFromLayersAndOverlays)
{
	PathNodeStateBuffer b;
	b.mapSize = {128, 128};
	b.nodeGrid = {8, 8};
	b.squaresPerNode = {16, 16};
	EXPECT_EQ(b.GetNodeExtraCost(5, 5, true), 0.0f);
	EXPECT_EQ(b.GetNodeExtraCosts(true), nullptr);

	b.SetNodeExtraCost(20, 40, 3.0f, true);
	EXPECT_EQ(b.extraCosts[1].size(), 64u);
	EXPECT_EQ(b.GetNodeExtraCost(31, 47, true), 3.0f) << "the whole node shares the cost";
	EXPECT_EQ(b.GetNodeExtraCost(32, 47, true), 0.0f);
	EXPECT_EQ(b.GetNodeExtraCost(20, 40, false), 0.0f) << "the layers are separate";

	// A 4 x 2 overlay over a 128 x 128 map: cells of 32 x 64 squares; it replaces the layer.
	const std::array<float, 8> overlay = {1, 2, 3, 4, 5, 6, 7, 8};
	b.SetNodeExtraCosts(overlay.data(), 4, 2, true);
	EXPECT_EQ(b.GetNodeExtraCosts(true), overlay.data());
	EXPECT_EQ(b.GetNodeExtraCost(20, 40, true), 1.0f);
	EXPECT_EQ(b.GetNodeExtraCost(127, 127, true), 8.0f);
	EXPECT_EQ(b.GetNodeExtraCost(64, 64, true), 7.0f);

	// An overlay larger than the map, or one whose sides do not divide it, never reads past
	// its last cell.
	std::vector<float> big(300 * 3, 9.0f);
	big.back() = 42.0f;
	b.SetNodeExtraCosts(big.data(), 300, 3, true);
	EXPECT_EQ(b.GetNodeExtraCost(127, 127, true), 9.0f);
	b.SetNodeExtraCosts(big.data(), 3, 300, true);
	EXPECT_EQ(b.GetNodeExtraCost(127, 127, true), 9.0f);
	const std::array<float, 9> threeByThree = {0, 0, 0, 0, 0, 0, 0, 0, 42};
	b.SetNodeExtraCosts(threeByThree.data(), 3, 3, true);
	EXPECT_EQ(b.GetNodeExtraCost(127, 127, true), 42.0f) << "square 127 / 42 = 3 is clamped to cell 2";

	b.SetNodeExtraCosts(nullptr, 1, 1, true);
	EXPECT_EQ(b.GetNodeExtraCost(31, 47, true), 3.0f) << "detaching the overlay brings the layer back";
}
