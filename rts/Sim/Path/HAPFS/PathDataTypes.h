// The node records of a hierarchical search: one node of the search buffer,
// the open-queue order, the four-way heap open queue over buffer records, the
// square finder's packed per-node record, and the per-node state of a finder or
// a pathing state. Each object is used by one thread at a time. Synced: the
// queue's tie rules decide paths.
#pragma once

#include "Sim/Path/HAPFS/PathConstants.h"
#include "System/TarnelAssert.h"
#include "System/type2.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace HAPFS {
struct PathNode {
	float fCost = 0.0f;
	float gCost = 0.0f;
	int nodeNum = 0;
	/// Node coordinates (x, z).
	type2<std::uint16_t> nodePos;
	/// The node lies in an exit-only area (square finder only).
	bool exitOnly = false;
};

/// The queue's top is the lowest fCost; then the higher gCost; then the lower index.
/// Answers whether a ranks below b (b should be popped first).
struct lessCost {
	bool operator()(const PathNode* a, const PathNode* b) const
	{
		if (a->fCost != b->fCost)
			return a->fCost > b->fCost;
		if (a->gCost != b->gCost)
			return a->gCost < b->gCost;
		return a->nodeNum > b->nodeNum;
	}
};

/// A heap of the node-buffer records of a search, ordered by lessCost. An entry is its record's
/// keys packed into one integer that orders as lessCost does, with the record's index in its
/// lowest bits: sifting reads no node and compares without branching on ties. Where each record
/// is queued is kept, so that a queued record whose keys were lowered can move up.
class PathPriorityQueue {
public:
	bool empty() const { return count < 0; }
	int size() const { return count + 1; }
	/// The node-buffer index of the top entry's record.
	unsigned topRecord() const { return static_cast<unsigned>(Keys()[0].low & RecordMask); }
	void clear() { count = -1; }
	/// Queues record `record`, whose keys are node's. Inline: a search pushes several nodes
	/// for each one it pops.
	void push(unsigned record, const PathNode& node)
	{
		TARNEL_ASSERT(count + 1 < static_cast<int>(MAX_SEARCHED_NODES) && record <= RecordMask);
		SiftUp(++count, KeyOf(record, node));
	}
	void pop();
	/// Moves queued record `record` up to where its lowered keys, node's, belong: a lower
	/// fCost, or the same fCost with a higher gCost.
	void Raise(unsigned record, const PathNode& node)
	{
		const int slot = slots[record];
		TARNEL_ASSERT(slot <= count && (Keys()[slot].low & RecordMask) == record);
		SiftUp(slot, KeyOf(record, node));
	}

private:
	static constexpr int Arity = 4;
	static constexpr std::uint64_t RecordMask = 0xFFFF;
	static_assert(MAX_SEARCHED_NODES - 1 <= RecordMask, "a record's index fits below the node index");
	/// lessCost's keys, compared as one unsigned number: the fCost's order in the highest
	/// bits, the reverse of the gCost's below it, the node index below that and the record's
	/// index in the lowest bits. Entries of one node differ in fCost, so the record's index
	/// never decides an order.
	struct alignas(16) SKey {
		std::uint64_t low;
		std::uint64_t costs;
	};
	/// A float's bits as an unsigned number of the same order; -0 counts as +0, as float
	/// comparison has it. NaN costs have no order either way.
	static std::uint32_t Ordered(float f)
	{
		const std::uint32_t bits = std::bit_cast<std::uint32_t>(f + 0.0f);
		return ((bits & 0x80000000u) != 0) ? ~bits : (bits | 0x80000000u);
	}
	static SKey KeyOf(unsigned record, const PathNode& n)
	{
		const std::uint64_t costs = (std::uint64_t{Ordered(n.fCost)} << 32) | std::uint64_t{~Ordered(n.gCost)};
		return {(std::uint64_t{static_cast<std::uint32_t>(n.nodeNum)} << 16) | record, costs};
	}
	/// lessCost on the packed keys, with no branch on ties.
	static bool Below(const SKey& a, const SKey& b)
	{
		__extension__ using Rank = unsigned __int128;
		return ((Rank{a.costs} << 64) | a.low) > ((Rank{b.costs} << 64) | b.low);
	}
	SKey* Keys() { return keyStore.data() + KeyShift; }
	const SKey* Keys() const { return keyStore.data() + KeyShift; }

	/// Moves the entry up from slot hole, which is free, to where it belongs.
	void SiftUp(int hole, const SKey& key)
	{
		SKey* keys = Keys();
		while (hole > 0) {
			const int parent = (hole - 1) / Arity;
			if (!Below(keys[parent], key))
				break;
			Place(hole, keys[parent]);
			hole = parent;
		}
		Place(hole, key);
	}
	void Place(int slot, const SKey& key)
	{
		Keys()[slot] = key;
		slots[key.low & RecordMask] = static_cast<std::uint16_t>(slot);
	}

	/// The keys lie four to a cache line, shifted so that the four children of a slot
	/// (4 i + 1 to 4 i + 4) fill one line: a level of a pop reads one line.
	static constexpr int KeyShift = 3;
	int count = -1;
	alignas(64) std::array<SKey, MAX_SEARCHED_NODES + KeyShift> keyStore = {};
	/// By record, the slot of its entry while it is queued.
	std::array<std::uint16_t, MAX_SEARCHED_NODES> slots = {};
};

/// What the square finder's search knows of one node, in one record: a node's costs,
/// mask and what it learnt when it opened share a cache line, and a reset writes one
/// record. speed, record and within are stale on nodes the running search has not opened.
struct PathNodeState {
	float fCost;
	float gCost;
	/// The speed it was opened with, for a class whose speeds have no direction.
	float speed;
	/// Its node buffer record.
	std::uint16_t record;
	/// PathOptions bits.
	std::uint8_t mask;
	/// It lies within the search's constraint.
	bool within;
};
static_assert(sizeof(PathNodeState) == 16, "four records share a cache line, none straddles two");

/// The per-node arrays of one finder, or of one pathing state. The square finder holds its
/// costs and masks in packed records (`nodes`) instead of the three arrays, which it leaves
/// empty; the readers below answer for either form.
struct PathNodeStateBuffer {
	/// Representative square of a block, (x, z) in map squares.
	using NodeOffset = type2<std::int16_t>;

	/// The extra cost of the node at square (x, z) in one sync layer.
	float GetNodeExtraCost(unsigned xSquare, unsigned zSquare, bool synced) const
	{
		if (extraCostOverlays[synced] == nullptr && extraCosts[synced].empty())
			return 0.0f;
		return GetNodeExtraCostSlow(xSquare, zSquare, synced);
	}
	/// Stores a cost at the node of square (x, z), creating the layer on first use.
	void SetNodeExtraCost(unsigned xSquare, unsigned zSquare, float cost, bool synced);
	/// A caller-owned array of sizeX x sizeZ costs that replaces the layer; null removes it.
	void SetNodeExtraCosts(const float* costs, unsigned sizeX, unsigned sizeZ, bool synced);
	const float* GetNodeExtraCosts(bool synced) const;

	float GetNodeExtraCostSlow(unsigned xSquare, unsigned zSquare, bool synced) const;

	void ClearSquare(int idx)
	{
		if (IsPacked())
			nodes[static_cast<std::size_t>(idx)].mask &= PATHOPT_OBSOLETE;
		else
			nodeMask[static_cast<std::size_t>(idx)] &= PATHOPT_OBSOLETE;
	}
	/// A node as no search has touched it: no costs, only the bit that survives every reset.
	void ResetNode(unsigned idx);
	/// Opens the start node of a search at no cost.
	void OpenStartNode(unsigned idx);
	unsigned NodeIndex(unsigned xSquare, unsigned zSquare) const;

	/// Whether the costs and masks are held in packed records.
	bool IsPacked() const { return !nodes.empty(); }
	std::size_t NumNodes() const { return IsPacked() ? nodes.size() : nodeMask.size(); }
	float FCost(std::size_t idx) const { return IsPacked() ? nodes[idx].fCost : fCost[idx]; }
	float GCost(std::size_t idx) const { return IsPacked() ? nodes[idx].gCost : gCost[idx]; }
	std::uint8_t Mask(std::size_t idx) const { return IsPacked() ? nodes[idx].mask : nodeMask[idx]; }

	std::vector<float> fCost;
	std::vector<float> gCost;
	std::vector<std::uint8_t> nodeMask;
	/// The square finder's packed records; empty for every other buffer.
	std::vector<PathNodeState> nodes;
	/// Per block, one bit per direction whose vertex cost must be recomputed.
	std::vector<std::uint8_t> obsoleteDirs;
	/// Per path type, the representative square of every block.
	std::vector<std::vector<NodeOffset>> nodeOffsets;
	/// Index 0 unsynced, 1 synced; empty until the first cost is set.
	std::array<std::vector<float>, 2> extraCosts;
	std::array<const float*, 2> extraCostOverlays = {nullptr, nullptr};
	/// Largest fCost and gCost written since the last reset.
	type2<float> maxCosts{0.0f, 0.0f};
	int2 squaresPerNode{0, 0};
	int2 nodeGrid{0, 0};
	int2 mapSize{0, 0};
	std::array<int2, 2> overlaySizes = {int2(1, 1), int2(1, 1)};
};
} // namespace HAPFS
