// The row allocator: entries go left to right into rows as tall as the entry
// that opened them, new rows below the last. Rows survive clear, so owners can
// pack in batches around what was placed before (the glyph atlas does). One
// owner at a time. Unsynced.
#pragma once

#include "Rendering/Textures/IAtlasAllocator.h"

#include <vector>

class CRowAtlasAlloc : public IAtlasAllocator {
public:
	struct Row {
		int position;
		int height;
		int width;
	};

	CRowAtlasAlloc();

	/// z and w of a placement are one past the entry's last texel.
	bool Allocate() override;
	int GetNumTexLevels() const override { return std::min(GetReqNumTexLevels(), maxTexLevel); }
	int GetReqNumTexLevels() const override { return MinDimBitLength(); }
	int GetNumPages() const override { return 1; }

private:
	static bool CompareTex(const SAtlasEntry* a, const SAtlasEntry* b);
	void EstimateNeededSize();
	Row* FindRow(int width, int height);
	Row* AddRow(int width, int height);

	int nextRowPos = 0;
	std::vector<Row> rows;
};
