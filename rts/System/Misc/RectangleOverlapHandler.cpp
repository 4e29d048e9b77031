/*
 * Reduces a queued list of rectangles to disjoint ones by comparing pairs in place, at a cost that
 * grows with the square of the count. Rectangles are dropped by overwriting them with an empty
 * one, so indices stay valid during a pass, and Compact then erases the blanks. Consuming from the
 * front blanks entries the same way, which lets Compact restart the queue at index 0. Duplicates
 * go first, then unions that are exact rectangles, then cuts for the remaining overlaps, and last
 * the optional split by area.
 */
#include "System/Misc/RectangleOverlapHandler.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <utility>

CR_BIND(CRectangleOverlapHandler)
CR_REG_METADATA(CRectangleOverlapHandler, (CR_MEMBER(rectangles), CR_MEMBER(frontIdx), CR_MEMBER(needsUpdate)))

std::atomic<std::uint64_t> CRectangleOverlapHandler::statsTotalSize = 0;
std::atomic<std::uint64_t> CRectangleOverlapHandler::statsOptimSize = 0;

namespace {
constexpr std::size_t ReservedRectangles = 512;
constexpr int MaxArea = 250000;

bool OverlapsPositively(const SRectangle& a, const SRectangle& b)
{
	// Strict comparisons: {0,0,4,4} and {4,0,8,4} share only an edge and do not overlap.
	return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

bool Contains(const SRectangle& outer, const SRectangle& inner)
{
	return outer.x1 <= inner.x1 && outer.x2 >= inner.x2 && outer.y1 <= inner.y1 && outer.y2 >= inner.y2;
}

bool Within(int v, int lo, int hi)
{
	return v >= lo && v <= hi;
}

enum EdgeBits { EdgeX1 = 1, EdgeX2 = 2, EdgeY1 = 4, EdgeY2 = 8 };

// Which edges of a lie within b's span on their axis, boundaries included.
int EdgesInside(const SRectangle& a, const SRectangle& b)
{
	// A shared boundary counts as inside because nothing of a sticks out on that side; otherwise
	// Cut would produce pieces of zero width or height.
	return (Within(a.x1, b.x1, b.x2) ? EdgeX1 : 0) | (Within(a.x2, b.x1, b.x2) ? EdgeX2 : 0) |
	       (Within(a.y1, b.y1, b.y2) ? EdgeY1 : 0) | (Within(a.y2, b.y1, b.y2) ? EdgeY2 : 0);
}

int EdgeCount(int edges)
{
	return ((edges & EdgeX1) ? 1 : 0) + ((edges & EdgeX2) ? 1 : 0) + ((edges & EdgeY1) ? 1 : 0) +
	       ((edges & EdgeY2) ? 1 : 0);
}

// Cuts c so that c and the returned piece (if any) cover exactly c minus o.
std::optional<SRectangle> Cut(SRectangle& c, const SRectangle& o, int edges)
{
	// The copy is needed because c is overwritten before the second piece is built from the old
	// edges.
	const SRectangle k = c;
	switch (edges) {
	// With three edges inside, c sticks out on one side only, so it shrinks in place and leaves no
	// second piece.
	case EdgeX1 | EdgeX2 | EdgeY1:
		c = {k.x1, o.y2, k.x2, k.y2};
		return std::nullopt;
	case EdgeX1 | EdgeX2 | EdgeY2:
		c = {k.x1, k.y1, k.x2, o.y1};
		return std::nullopt;
	case EdgeX1 | EdgeY1 | EdgeY2:
		c = {o.x2, k.y1, k.x2, k.y2};
		return std::nullopt;
	case EdgeX2 | EdgeY1 | EdgeY2:
		c = {k.x1, k.y1, o.x1, k.y2};
		return std::nullopt;
	// Opposite edges inside: o crosses c as a band and leaves a piece on either side of it.
	case EdgeX1 | EdgeX2:
		c = {k.x1, k.y1, k.x2, o.y1};
		return SRectangle(k.x1, o.y2, k.x2, k.y2);
	case EdgeY1 | EdgeY2:
		c = {k.x1, k.y1, o.x1, k.y2};
		return SRectangle(o.x2, k.y1, k.x2, k.y2);
	// Adjacent edges inside: o covers a corner and leaves an L, cut into a full-width strip and
	// the rest beside o. With c {2,2,6,6} and o {0,0,4,4}, c becomes {2,4,6,6} and the piece
	// {4,2,6,4}: 8 + 4 = 16 - 4.
	case EdgeX1 | EdgeY1:
		c = {k.x1, o.y2, k.x2, k.y2};
		return SRectangle(o.x2, k.y1, k.x2, o.y2);
	case EdgeX2 | EdgeY1:
		c = {k.x1, o.y2, k.x2, k.y2};
		return SRectangle(k.x1, k.y1, o.x1, o.y2);
	case EdgeX1 | EdgeY2:
		c = {k.x1, k.y1, k.x2, o.y1};
		return SRectangle(o.x2, o.y1, k.x2, k.y2);
	case EdgeX2 | EdgeY2:
		c = {k.x1, k.y1, k.x2, o.y1};
		return SRectangle(k.x1, o.y1, o.x1, k.y2);
	default:
		return std::nullopt;
	}
}
} // namespace

CRectangleOverlapHandler::CRectangleOverlapHandler()
{
	rectangles.reserve(ReservedRectangles);
}

CRectangleOverlapHandler::~CRectangleOverlapHandler()
{
	float reduction = 0.0f;
	const std::uint64_t totalSize = statsTotalSize.load();
	if (totalSize != 0)
		reduction = 100.0f - (static_cast<float>(statsOptimSize.load()) * 100.0f) / static_cast<float>(totalSize);
	LOG_L(L_NOTICE, "[%s] %.0f%% overlap reduction", "~CRectangleOverlapHandler", reduction);
}

void CRectangleOverlapHandler::pop_front()
{
	if (frontIdx >= rectangles.size()) {
		clear();
		return;
	}
	// Blanked so that Compact drops it and it no longer adds to the total area.
	rectangles[frontIdx] = SRectangle();
	frontIdx++;
}

void CRectangleOverlapHandler::clear()
{
	frontIdx = 0;
	needsUpdate = false;
	rectangles.clear();
	if (rectangles.capacity() < ReservedRectangles)
		rectangles.reserve(ReservedRectangles);
}

std::uint64_t CRectangleOverlapHandler::GetTotalArea() const
{
	std::uint64_t total = 0;
	for (const SRectangle& rect : rectangles)
		total += static_cast<std::uint64_t>(rect.GetArea());
	return total;
}

void CRectangleOverlapHandler::Process(bool noSplit)
{
	if (!needsUpdate)
		return;
	statsTotalSize += GetTotalArea();

	StageDedup();
	StageMerge();
	StageOverlap();
	StageMerge();
	if (!noSplit)
		StageSplitTooLarge();

	statsOptimSize += GetTotalArea();
	needsUpdate = false;
}

void CRectangleOverlapHandler::Compact()
{
	// Stable, so the order left by the sort in StageMerge survives.
	const auto kept = std::stable_partition(rectangles.begin(), rectangles.end(),
	                                        [](const SRectangle& r) { return r.GetArea() > 0; });
	rectangles.erase(kept, rectangles.end());
	frontIdx = 0;
}

void CRectangleOverlapHandler::StageDedup()
{
	for (std::size_t i = frontIdx; i < rectangles.size(); i++) {
		for (std::size_t j = i + 1; j < rectangles.size(); j++) {
			if (rectangles[j] == rectangles[i])
				rectangles[j] = SRectangle();
		}
	}
	Compact();
}

void CRectangleOverlapHandler::StageMerge()
{
	std::sort(rectangles.begin() + static_cast<std::ptrdiff_t>(frontIdx), rectangles.end());

	const std::size_t count = rectangles.size();
	for (std::size_t i = frontIdx; i < count; i++) {
		if (rectangles[i].GetArea() == 0)
			continue;
		for (std::size_t j = i + 1; j < count; j++) {
			if (rectangles[j].GetArea() == 0)
				continue;
			if (HandleMerge(rectangles[i], rectangles[j])) {
				// The union now sits at j and is compared with later entries once i gets there.
				rectangles[i] = SRectangle();
				break;
			}
		}
	}
	Compact();
}

bool CRectangleOverlapHandler::HandleMerge(SRectangle& r1, SRectangle& r2)
{
	if (!OverlapsPositively(r1, r2))
		return false;
	// Only rectangles with the same span on one axis have a rectangular union: {0,0,4,4} and
	// {2,0,6,4} give {0,0,6,4}. A contained rectangle is left for StageOverlap to drop.
	const bool sameX = r1.x1 == r2.x1 && r1.x2 == r2.x2;
	const bool sameY = r1.y1 == r2.y1 && r1.y2 == r2.y2;
	if (!sameX && !sameY)
		return false;

	if (!Contains(r1, r2) && !Contains(r2, r1)) {
		// Same span on one axis: the bounding box is exactly the union.
		r2 = {std::min(r1.x1, r2.x1), std::min(r1.y1, r2.y1), std::max(r1.x2, r2.x2), std::max(r1.y2, r2.y2)};
		return true;
	}
	// Let the larger one take position i, so that it goes on being compared.
	if (Contains(r2, r1) && !(r2 == r1))
		std::swap(r1, r2);
	return false;
}

void CRectangleOverlapHandler::StageOverlap()
{
	// The count grows as cut pieces are appended; those are visited too.
	for (std::size_t i = frontIdx; i < rectangles.size(); i++) {
		if (rectangles[i].GetArea() == 0)
			continue;
		for (std::size_t j = i + 1; j < rectangles.size(); j++) {
			if (rectangles[j].GetArea() == 0 || !OverlapsPositively(rectangles[i], rectangles[j]))
				continue;
			SOverlapResult r = HandleOverlapping(rectangles[i], rectangles[j]);
			// Appending may move the storage: nothing above is used after this.
			if (r.piece)
				rectangles.push_back(*r.piece);
			if (r.result == -1) {
				rectangles[i] = SRectangle();
				break;
			}
			if (r.result == 1) {
				// Moves the containing rectangle to j and blanks i, so the contained one is gone
				// and the survivor meets the entries after j when i reaches it.
				std::swap(rectangles[i], rectangles[j]);
				rectangles[i] = SRectangle();
				break;
			}
		}
	}
	Compact();
}

CRectangleOverlapHandler::SOverlapResult CRectangleOverlapHandler::HandleOverlapping(SRectangle& r1, SRectangle& r2)
{
	const int e1 = EdgesInside(r1, r2);
	const int e2 = EdgesInside(r2, r1);
	const int k1 = EdgeCount(e1);
	const int k2 = EdgeCount(e2);
	// Cuts the rectangle with more edges inside the other, as it leaves fewer pieces; a tie cuts
	// r2. On each axis two overlapping spans have at least two ends inside one another, so the
	// counts sum to at least 4 and the larger is at least 2, which keeps Cut out of its default
	// case.
	if (k2 >= k1) {
		if (k2 == 4)
			return {1, std::nullopt};
		return {0, Cut(r2, r1, e2)};
	}
	if (k1 == 4)
		return {-1, std::nullopt};
	return {0, Cut(r1, r2, e1)};
}

void CRectangleOverlapHandler::StageSplitTooLarge()
{
	for (std::size_t i = frontIdx; i < rectangles.size(); i++) {
		// Halves this entry until it fits; the other halves are appended and visited later by the
		// outer loop. A 1024 x 1024 rectangle goes through heights 512 and 256 (262144, still too
		// large) to 128, ending as eight strips.
		while (rectangles[i].GetArea() > MaxArea) {
			const SRectangle r = rectangles[i];
			// The width, not the height, is compared with the area limit: in practice
			// rectangles are halved in height until small enough.
			if (r.GetWidth() > MaxArea) {
				const int m = (r.x1 + r.x2) / 2;
				rectangles[i] = {r.x1, r.y1, m, r.y2};
				rectangles.push_back({m, r.y1, r.x2, r.y2});
			} else {
				const int m = (r.y1 + r.y2) / 2;
				rectangles[i] = {r.x1, r.y1, r.x2, m};
				rectangles.push_back({r.x1, m, r.x2, r.y2});
			}
		}
	}
}
