/*
 * Stores one search direction's nodes in dense blocks, reached through an index that packs a
 * generation above a slot number. Reset retires all nodes by changing the generation, so neither
 * index nor blocks need clearing between searches. It must run before the first insert, since
 * generation 0 makes Find and InsertAtIndex return null.
 */
#include "Sim/Path/QTPFS/PathThreads.h"

#include <utility>

namespace QTPFS {
SparseData::SparseData() : sparseIndex(NumIndices, 0) {}

SparseData::~SparseData() = default;
SparseData::SparseData(SparseData&&) noexcept = default;
SparseData& SparseData::operator=(SparseData&&) noexcept = default;

void SparseData::Reset()
{
	// Generations run from 1 to 8191; the step after 8191 masks to 0.
	generation = (generation + 1) & GenerationMask;
	if (generation == 0) {
		// Entries of the first generation would look valid again: start over.
		std::fill(sparseIndex.begin(), sparseIndex.end(), 0u);
		generation = 1;
	}
	denseCount = 0;
	writePos = 0;
	chunkEnd = 0;
}

void SparseData::Reserve(std::size_t n)
{
	const std::size_t blocks = (n + BlockSize - 1) / BlockSize;
	while (denseChunks.size() < blocks)
		denseChunks.push_back(std::make_unique<Block>());
}

SearchNode* SparseData::Find(uint32_t index) const
{
	if (generation == 0 || index >= NumIndices)
		return nullptr;
	// With generation 3 and slot 5 the entry is (3 << 19) | 5 = 1572869.
	const uint32_t e = sparseIndex[index];
	if ((e >> DenseBits) != generation)
		return nullptr;
	return &Dense(e & DenseMask);
}

SearchNode* SparseData::InsertAtIndex(const SearchNode& node, uint32_t index)
{
	if (generation == 0 || index >= NumIndices)
		return nullptr;
	uint32_t& e = sparseIndex[index];
	// A node already inserted in this search keeps its slot, so prevNode pointers to it stay
	// valid; netPoint and stepIndex keep their values.
	if ((e >> DenseBits) == generation) {
		SearchNode& n = Dense(e & DenseMask);
		n.costs.fill(std::numeric_limits<float>::infinity());
		n.index = node.index;
		n.prevNode = node.prevNode;
		n.xmin = node.xmin;
		n.zmin = node.zmin;
		n.xmax = node.xmax;
		n.zmax = node.zmax;
		n.nodeNumber = node.nodeNumber;
		n.offPathNode = node.offPathNode;
		return &n;
	}
	if (writePos == chunkEnd) {
		// Blocks kept from earlier searches are used again before new ones are made.
		if ((writePos >> 10) >= denseChunks.size())
			denseChunks.push_back(std::make_unique<Block>());
		chunkEnd += BlockSize;
	}
	SearchNode& n = Dense(writePos);
	n = SearchNode{};
	n.index = node.index;
	n.prevNode = node.prevNode;
	n.xmin = node.xmin;
	n.zmin = node.zmin;
	n.xmax = node.xmax;
	n.zmax = node.zmax;
	n.nodeNumber = node.nodeNumber;
	n.offPathNode = node.offPathNode;
	e = uint32_t(writePos) | (generation << DenseBits);
	++writePos;
	++denseCount;
	return &n;
}
} // namespace QTPFS
