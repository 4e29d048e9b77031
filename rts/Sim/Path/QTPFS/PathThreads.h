// The memory a search thread reuses from one search to the next: its search
// nodes per direction (a sparse index by pool index over dense blocks, reset
// by bumping a generation) and its open queues. One `SearchThreadData` per
// pool thread, owned by the path manager and used only by the thread of its
// number. Which thread runs a search never changes its result.
#pragma once

#include "System/type2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace QTPFS {
class INode;

/// The search's record of one quad-tree node in one direction.
struct SearchNode {
	float GetPathCost(unsigned i) const { return costs[i]; }
	bool IsRectLoaded() const { return xmax != 0; }

	uint32_t index = 0;
	/// Total, travelled and heuristic cost; +inf while not reached.
	std::array<float, 3> costs = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
	                              std::numeric_limits<float>::infinity()};
	SearchNode* prevNode = nullptr;
	float2 netPoint;
	int stepIndex = 0;
	int xmin = 0;
	int zmin = 0;
	int xmax = 0;
	int zmax = 0;
	uint32_t nodeNumber = 0xFFFFFFFF;
	bool offPathNode = false;
};

struct SearchQueueNode {
	float heapPriority = 0.0f;
	int nodeIndex = 0;
};

/// Whether a sinks below b: greater priority, or equal priority and greater node index.
inline bool ShouldMoveTowardsBottomOfPriorityQueue(const SearchQueueNode& a, const SearchQueueNode& b)
{
	if (a.heapPriority != b.heapPriority)
		return a.heapPriority > b.heapPriority;
	return a.nodeIndex > b.nodeIndex;
}

/// A binary heap whose top is the smallest priority, ties going to the smallest node index.
class SearchPriorityQueue {
public:
	bool empty() const { return heap.empty(); }
	std::size_t size() const { return heap.size(); }
	const SearchQueueNode& top() const { return heap.front(); }
	void push(const SearchQueueNode& n)
	{
		heap.push_back(n);
		std::push_heap(heap.begin(), heap.end(), ShouldMoveTowardsBottomOfPriorityQueue);
	}
	void pop()
	{
		std::pop_heap(heap.begin(), heap.end(), ShouldMoveTowardsBottomOfPriorityQueue);
		heap.pop_back();
	}
	void clear() { heap.clear(); }

private:
	std::vector<SearchQueueNode> heap;
};

/// The search nodes of one direction, addressed by pool index.
class SparseData {
public:
	static constexpr uint32_t NumIndices = 524288;
	static constexpr uint32_t BlockSize = 1024;
	static constexpr uint32_t DenseBits = 19;
	static constexpr uint32_t DenseMask = (1u << DenseBits) - 1u;
	static constexpr uint32_t GenerationMask = 0x1FFF;

	SparseData();
	~SparseData();
	SparseData(const SparseData&) = delete;
	SparseData& operator=(const SparseData&) = delete;
	SparseData(SparseData&&) noexcept;
	SparseData& operator=(SparseData&&) noexcept;

	/// A new search: the next generation (clearing the index when it wraps) and no nodes.
	void Reset();
	/// Makes blocks for at least n nodes exist.
	void Reserve(std::size_t n);
	/// The node of a pool index, or null.
	SearchNode* Find(uint32_t index) const;
	/// Inserts or resets the node of `index` from `node` (see the search records' rules).
	SearchNode* InsertAtIndex(const SearchNode& node, uint32_t index);

	uint32_t GetGeneration() const { return generation; }
	std::size_t GetDenseCount() const { return denseCount; }
	std::size_t GetNumBlocks() const { return denseChunks.size(); }

private:
	struct alignas(64) Block {
		SearchNode nodes[BlockSize];
	};
	SearchNode& Dense(std::size_t d) const { return denseChunks[d >> 10]->nodes[d & 1023]; }

	std::vector<uint32_t> sparseIndex;
	std::vector<std::unique_ptr<Block>> denseChunks;
	std::size_t denseCount = 0;
	/// Where the next node goes: block and slot.
	std::size_t writePos = 0;
	std::size_t chunkEnd = 0;
	uint32_t generation = 0;
};

struct SearchThreadData {
	SearchThreadData() = default;
	explicit SearchThreadData(int threadNum) : threadId(threadNum) {}

	std::array<SparseData, 2> allSearchedNodes;
	std::array<SearchPriorityQueue, 2> openNodes;
	std::vector<INode*> nearestNodeScratch;
	int threadId = 0;
};
} // namespace QTPFS
