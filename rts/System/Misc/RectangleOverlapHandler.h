// CRectangleOverlapHandler: a queue of map rectangles that need an update (for
// example areas whose heights changed); Process rewrites it to cover the same
// squares with fewer, non-overlapping rectangles of bounded size. Each renderer
// owns its handler and uses it from one thread; the class-wide statistics are
// only meaningful with a single processing thread. Unsynced.
#pragma once

#include "System/Rectangle.h"
#include "System/creg/Creg.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class CRectangleOverlapHandler {
	CR_DECLARE_STRUCT(CRectangleOverlapHandler)

	CRectangleOverlapHandler();
	/// Logs the overlap reduction of all processing so far.
	~CRectangleOverlapHandler();
	CRectangleOverlapHandler(const CRectangleOverlapHandler&) = default;
	CRectangleOverlapHandler& operator=(const CRectangleOverlapHandler&) = default;

	/// Empty rectangles (area <= 0) are ignored.
	void push_back(const SRectangle& rect)
	{
		if (rect.GetArea() <= 0)
			return;
		needsUpdate = true;
		rectangles.push_back(rect);
	}
	bool empty() const { return frontIdx >= rectangles.size(); }
	/// Consumed rectangles included.
	std::size_t size() const { return rectangles.size(); }
	const SRectangle& front() const { return rectangles[frontIdx]; }
	/// Rectangles not yet consumed, and the i-th of them: a reader that takes a
	/// batch from the front looks without a copy (every handler logs when it dies).
	std::size_t pending() const { return empty() ? 0 : rectangles.size() - frontIdx; }
	const SRectangle& front(std::size_t i) const { return rectangles[frontIdx + i]; }
	void pop_front();
	void clear();

	/// Merges, cuts apart and, unless noSplit, splits too large rectangles; does
	/// nothing when no rectangle was added since the last call.
	void Process(bool noSplit = false);
	/// Sum of all areas, consumed rectangles included.
	std::uint64_t GetTotalArea() const;

	/// Area before and after processing, over every handler since program start;
	/// handlers on any thread add to them.
	static std::atomic<std::uint64_t> statsTotalSize;
	static std::atomic<std::uint64_t> statsOptimSize;

private:
	void StageDedup();
	void StageMerge();
	void StageOverlap();
	void StageSplitTooLarge();
	/// Moves the non-empty rectangles to the front, in order, and resets frontIdx.
	void Compact();

	struct SOverlapResult {
		/// 1: r2 lies inside r1; -1: r1 lies inside r2; 0: one of them was cut.
		int result;
		/// The second piece of a cut that left two, for the caller to append.
		std::optional<SRectangle> piece;
	};
	static bool HandleMerge(SRectangle& r1, SRectangle& r2);
	/// For rectangles that overlap with a positive area.
	static SOverlapResult HandleOverlapping(SRectangle& r1, SRectangle& r2);

	std::vector<SRectangle> rectangles;
	std::uint64_t frontIdx = 0;
	bool needsUpdate = false;
};
