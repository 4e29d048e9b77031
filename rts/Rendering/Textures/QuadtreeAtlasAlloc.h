// The quadtree allocator: entries take square nodes aligned to their own side,
// found depth first, quarter by quarter; the root doubles when nothing fits. No
// padding. The tree survives clear, so owners can pack in batches. One owner at
// a time. Unsynced.
#pragma once

#include "Rendering/Textures/IAtlasAllocator.h"

#include <array>
#include <memory>

class CQuadtreeAtlasAlloc : public IAtlasAllocator {
public:
	struct QuadTreeNode {
		QuadTreeNode() = default;
		QuadTreeNode(int x, int y, int side) : posx(x), posy(y), size(side) {}

		/// The free node (or a node whose upper or left half is free) that takes an entry of that size.
		QuadTreeNode* FindPosInQuadTree(int xsize, int ysize);
		/// The smallest side of this node and every node below it.
		int GetMinSize() const;

		// 32-bit positions: a 16-bit column would wrap in a root of 32768 or more
		int posx = 0;
		int posy = 0;
		int size = 0;
		bool used = false;
		std::array<std::unique_ptr<QuadTreeNode>, 4> children;

	private:
		QuadTreeNode* Quarter(int i);
	};

	/// z and w of a placement are the entry's last texel.
	bool Allocate() override;
	int GetNumTexLevels() const override;
	int GetReqNumTexLevels() const override;
	int GetNumPages() const override { return 1; }

private:
	static bool CompareTex(const SAtlasEntry* a, const SAtlasEntry* b);
	QuadTreeNode* FindPosInQuadTree(int xsize, int ysize);

	std::unique_ptr<QuadTreeNode> root;
};
