// The legacy shelf allocator: entries, tallest first, go left to right on
// shelves; the strip below an entry shorter than its shelf is kept as a corner
// for smaller ones; when a shelf no longer fits, the atlas doubles in one side
// and placement starts again. Every Allocate places all entries from scratch.
// One owner at a time. Unsynced.
#pragma once

#include "Rendering/Textures/IAtlasAllocator.h"

class CLegacyAtlasAlloc : public IAtlasAllocator {
public:
	CLegacyAtlasAlloc();

	/// z and w of a placement are the entry's last texel.
	bool Allocate() override;
	int GetNumTexLevels() const override { return std::min(GetReqNumTexLevels(), maxTexLevel); }
	int GetReqNumTexLevels() const override { return MinDimBitLength(); }
	int GetNumPages() const override { return 1; }

private:
	static bool CompareTex(const SAtlasEntry* a, const SAtlasEntry* b);
	/// Doubles the smaller side (the width on a tie), else the other; false at the maximum.
	bool IncreaseSize();
};
