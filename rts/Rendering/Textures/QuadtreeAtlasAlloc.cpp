/*
 * Packs rectangles into a square that is split into quarters on demand. Allocate hands the entries
 * over largest first, and each one goes to the first node in search order that can take it; when
 * none can, the root doubles and the search runs again. Nodes stay marked between calls, so a
 * later Allocate packs around earlier placements. The finished tree also gives the atlas size and,
 * through its smallest node, the mip level count.
 */
#include "Rendering/Textures/QuadtreeAtlasAlloc.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {
// The largest root side: twice this no longer fits a signed 32-bit texel column.
constexpr int MaxRootSize = 1 << 30;
} // namespace

CQuadtreeAtlasAlloc::QuadTreeNode* CQuadtreeAtlasAlloc::QuadTreeNode::Quarter(int i)
{
	if (children[i] == nullptr) {
		// Bit 0 of i picks the column and bit 1 the row: in a node of side 32 at (0, 0), i = 2
		// gives a node of side 16 at (0, 16).
		const int half = size / 2;
		children[i] = std::make_unique<QuadTreeNode>(posx + (i & 1) * half, posy + (i >> 1) * half, half);
	}
	return children[i].get();
}

CQuadtreeAtlasAlloc::QuadTreeNode* CQuadtreeAtlasAlloc::QuadTreeNode::FindPosInQuadTree(int xsize, int ysize)
{
	const int m = std::max(xsize, ysize);
	const int half = size / 2;
	if (used || size < m)
		return nullptr;

	if (half >= m) {
		// Splitting stops at a side of 8, so a 3x3 entry takes a whole 8x8 node.
		if (size <= 8) {
			if (children[0] != nullptr)
				return nullptr;
			used = true;
			return this;
		}
		for (int i = 0; i < 4; ++i) {
			if (QuadTreeNode* node = Quarter(i)->FindPosInQuadTree(xsize, ysize); node != nullptr)
				return node;
		}
		return nullptr;
	}

	// The entry needs more than one quarter, so the node must be unsplit. Testing child 0 is
	// enough, because every split creates it first.
	if (children[0] != nullptr)
		return nullptr;
	if (size <= 8) {
		used = true;
		return this;
	}
	// In an empty root of 32, a 20x10 entry marks quarters 0 and 1 and is placed at (0, 0); a
	// following 10x10 entry then lands in quarter 2 at (0, 16).
	if (ysize <= half) {
		// a wide entry takes the upper quarters; the lower ones stay free
		Quarter(0)->used = true;
		Quarter(1)->used = true;
		return this;
	}
	if (xsize <= half) {
		Quarter(0)->used = true;
		Quarter(2)->used = true;
		return this;
	}
	used = true;
	return this;
}

int CQuadtreeAtlasAlloc::QuadTreeNode::GetMinSize() const
{
	int minSize = size;
	for (const auto& child : children) {
		if (child != nullptr)
			minSize = std::min(minSize, child->GetMinSize());
	}
	return minSize;
}

bool CQuadtreeAtlasAlloc::CompareTex(const SAtlasEntry* a, const SAtlasEntry* b)
{
	const int sa = std::max(a->size.x, a->size.y);
	const int sb = std::max(b->size.x, b->size.y);
	if (sa != sb)
		return sa > sb;
	return a->name > b->name;
}

CQuadtreeAtlasAlloc::QuadTreeNode* CQuadtreeAtlasAlloc::FindPosInQuadTree(int xsize, int ysize)
{
	if (QuadTreeNode* node = root->FindPosInQuadTree(xsize, ysize); node != nullptr)
		return node;
	for (;;) {
		if (static_cast<unsigned>(root->size) >= maxSize.x || root->size >= MaxRootSize)
			return nullptr;
		// A root in use becomes the upper left quarter of its successor, so positions already
		// handed out stay right. An untouched root just gets a larger side.
		if (root->used || root->children[0] != nullptr) {
			auto grown = std::make_unique<QuadTreeNode>(0, 0, root->size * 2);
			grown->children[0] = std::move(root);
			root = std::move(grown);
		} else {
			root->size *= 2;
		}
		if (QuadTreeNode* node = root->FindPosInQuadTree(xsize, ysize); node != nullptr)
			return node;
	}
}

bool CQuadtreeAtlasAlloc::Allocate()
{
	if (root == nullptr)
		root = std::make_unique<QuadTreeNode>(0, 0, 32);

	std::vector<SAtlasEntry*> ordered = EntriesByName();
	std::stable_sort(ordered.begin(), ordered.end(), CompareTex);

	bool placedAll = true;
	for (SAtlasEntry* entry : ordered) {
		const QuadTreeNode* node = FindPosInQuadTree(entry->size.x, entry->size.y);
		if (node == nullptr) {
			LOG_L(L_ERROR, "CQuadtreeAtlasAlloc full: failed to add %s", entry->name.c_str());
			placedAll = false;
			continue;
		}
		entry->texCoords.x = static_cast<float>(node->posx);
		entry->texCoords.y = static_cast<float>(node->posy);
		entry->texCoords.z = static_cast<float>(node->posx + entry->size.x - 1);
		entry->texCoords.w = static_cast<float>(node->posy + entry->size.y - 1);
	}

	const int s = root->size;
	atlasSize = {s, s};
	// With nothing in the lower quarters the bottom half is cut off: a root of 64 gives a 64x32
	// atlas.
	if (!root->used && root->children[2] == nullptr && root->children[3] == nullptr)
		atlasSize.y = (s > 15) ? s / 2 : 8;
	return placedAll;
}

int CQuadtreeAtlasAlloc::GetReqNumTexLevels() const
{
	if (root == nullptr)
		return 0;
	// A smallest node of 8 gives 4 levels, sides 8, 4, 2 and 1, so the last level still has one
	// texel for that node.
	const auto minSize = static_cast<std::uint32_t>(root->GetMinSize());
	return static_cast<int>(std::bit_width(minSize));
}

int CQuadtreeAtlasAlloc::GetNumTexLevels() const
{
	return root == nullptr ? 0 : std::min(GetReqNumTexLevels(), maxTexLevel);
}
