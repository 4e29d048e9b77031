/*
 * Checks the position-stable block allocator by what it shows outside (returned positions, size,
 * gap map, element values), then the transform storage together with the update marks an uploader
 * reads. Small cases pin reuse, splitting, merging, trimming and refused frees to exact positions,
 * and a seeded random run compares the allocator with a map of live blocks. Free takes the length
 * from its caller, so the tests remember the sizes they asked for. Where elements carry a tag in
 * translation x, a moved or overwritten element shows as a wrong tag.
 */
#include "Sim/Models/ModelsMemStorage.h"

#include "Rendering/GL/UpdateListMarks.h"
#include "System/GlobalRNG.h"
#include "System/TarnelAssert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {
using Allocator = StablePosAllocator<Transform>;

/// Counts failed project asserts instead of failing the test, for the cases
/// that expect one.
class ScopedAssertCounter {
public:
	// The handler is a static function without an object, so the count is static too. Construction
	// zeroes it, so a second counter made inside the scope of a first would wipe the first one's
	// count.
	ScopedAssertCounter() : previous(Assert::SetHandler(&Count)) { count = 0; }
	~ScopedAssertCounter() { Assert::SetHandler(previous); }
	int Failures() const { return count; }

private:
	static void Count(const char*, const char*, int, const char*) { ++count; }
	static inline int count = 0;
	Assert::Handler previous;
};

/// A marker transform for element checks: translation x = tag.
Transform Tagged(float tag)
{
	return Transform(CQuaternion(), float3(tag, 0.0f, 0.0f), 1.0f);
}

// Copies the gaps as (position, length) pairs, so one comparison also catches a gap too many or
// too few.
std::vector<std::pair<std::size_t, std::size_t>> Gaps(const Allocator& a)
{
	return {a.GetGapsByPos().begin(), a.GetGapsByPos().end()};
}
} // namespace

TEST(StablePosAllocator, ZeroElementsIsNoBlock)
{
	Allocator a;
	// Zero cannot mean "no block", as it is the position of the first block.
	EXPECT_EQ(a.Allocate(0), 0xFFFFFFFFu);
	EXPECT_EQ(a.GetSize(), 0u);
	TransformsMemStorage store;
	EXPECT_EQ(store.Allocate(0), 0xFFFFFFFFu);
}

TEST(StablePosAllocator, ReusesBestFitAndSplitsTheRest)
{
	Allocator a;
	const std::size_t first = a.Allocate(3);
	EXPECT_EQ(a.Allocate(2), 3u);
	a.Allocate(4); // keeps the freed block away from the end
	a.Free(first, 3);
	// The gap 0..2 serves the request from its front, which leaves one element at position 2.
	EXPECT_EQ(a.Allocate(2), 0u);
	EXPECT_EQ(Gaps(a), (std::vector<std::pair<std::size_t, std::size_t>>{{2, 1}}));

	// among gaps that fit, the shortest one wins, not the first by position
	Allocator b;
	// Blocks lie at 0..5, 6, 7..8 and 9. The single elements keep the two gaps apart and the
	// second one off the end, so a request for 2 must pick position 7 over the longer gap at 0.
	const std::size_t big = b.Allocate(6);
	b.Allocate(1);
	const std::size_t small = b.Allocate(2);
	b.Allocate(1);
	b.Free(big, 6);
	b.Free(small, 2);
	EXPECT_EQ(b.Allocate(2), small);
}

TEST(StablePosAllocator, FreeAtTheEndShrinksAndInTheMiddleLeavesAGap)
{
	Allocator a;
	const std::size_t p0 = a.Allocate(2);
	const std::size_t p1 = a.Allocate(2);
	// With p1 at 2..3 and the tail at 104..108, this block keeps p1 in the middle after the tail
	// has gone. Otherwise freeing p1 would shrink the array instead of leaving a gap.
	a.Allocate(100);
	const std::size_t tail = a.Allocate(5);
	a.Free(tail, 5);
	EXPECT_EQ(a.GetSize(), tail);
	EXPECT_EQ(a.GetNumGaps(), 0u);
	a.Free(p1, 2, Tagged(7.0f));
	EXPECT_EQ(a.GetSize(), tail);
	EXPECT_EQ(Gaps(a), (std::vector<std::pair<std::size_t, std::size_t>>{{p1, 2}}));
	EXPECT_EQ(a[p1].t.x, 7.0f);
	EXPECT_EQ(a[p0].t.x, 0.0f) << "live elements are not touched";
}

TEST(StablePosAllocator, MergingWaitsForTwoAndAHalfPercentOfTheElementsInGaps)
{
	const auto singles = [](std::size_t n) {
		Allocator a;
		for (std::size_t i = 0; i < n; ++i)
			a.Allocate(1);
		return a;
	};
	// 40 elements: ceil(1.0) = 1, so the second neighbour merges at once
	Allocator small = singles(40);
	small.Free(1, 1);
	small.Free(2, 1);
	EXPECT_EQ(Gaps(small), (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}}));

	// 400 elements: the neighbours stay apart until there are 10 gaps
	Allocator large = singles(400);
	large.Free(1, 1);
	large.Free(2, 1);
	// Frees 5, 7, ... 17, seven gaps with live elements between them. With those at 1 and 2 that
	// makes nine, one below ceil(400 * 0.025) = 10.
	for (std::size_t pos = 5; pos <= 17; pos += 2)
		large.Free(pos, 1);
	EXPECT_EQ(large.GetNumGaps(), 9u);
	EXPECT_EQ(large.GetGapsByPos().at(1), 1u);
	// The tenth gap sets off the merge: 1 and 2 become one gap of length 2, and the count drops
	// back to nine.
	large.Free(19, 1);
	EXPECT_EQ(large.GetNumGaps(), 9u);
	EXPECT_EQ(large.GetGapsByPos().at(1), 2u);
}

TEST(StablePosAllocator, MergedNeighboursFillOneAllocationAndAFreeTailIsTrimmed)
{
	Allocator a;
	const std::size_t p0 = a.Allocate(3);
	const std::size_t p1 = a.Allocate(4);
	a.Allocate(1);
	a.Free(p0, 3);
	a.Free(p1, 4);
	// Reset keeps live blocks. It merges neighbouring gaps and trims a gap that ends the array.
	a.Reset();
	EXPECT_EQ(Gaps(a), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 7}}));
	EXPECT_EQ(a.Allocate(7), 0u);
	EXPECT_EQ(a.GetNumGaps(), 0u);

	// freeing the last block stops at the shrink: a gap left before it now ends
	// the array, and the next merge trims it
	Allocator b;
	b.Allocate(1);
	const std::size_t q0 = b.Allocate(2);
	const std::size_t q1 = b.Allocate(2);
	b.Allocate(2);
	b.Free(q0, 2);
	// Frees the last block, at 5..6, so the size falls from 7 to 5. Freeing q1 at 3..4 then takes
	// it to 3, where the gap 1..2 ends the array until Reset trims it to 1.
	b.Free(q1 + 2, 2);
	b.Free(q1, 2);
	EXPECT_EQ(b.GetSize(), 3u);
	EXPECT_EQ(Gaps(b), (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}}));
	b.Reset();
	EXPECT_EQ(b.GetSize(), 1u);
	EXPECT_EQ(b.GetNumGaps(), 0u);
}

TEST(StablePosAllocator, DoubleFreeIsIgnoredWithAnAssertion)
{
	Allocator a;
	const std::size_t p0 = a.Allocate(4);
	a.Allocate(100);
	a.Free(p0, 4);
	{
		ScopedAssertCounter asserts;
		a.Free(p0, 4);
		a.Free(p0 + 2, 4); // overlaps the gap
		a.Free(1000, 1);   // past the end
		EXPECT_EQ(asserts.Failures(), 3);
	}
	EXPECT_EQ(Gaps(a), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}}));
	EXPECT_EQ(a.Allocate(4), 0u);
	// 104 is the 4 elements of the gap plus the 100 behind it, so this block was appended.
	EXPECT_EQ(a.Allocate(4), 104u) << "the gap was recorded once and handed out once";
}

TEST(StablePosAllocator, RandomAllocationsNeverMoveOrOverlapLiveBlocks)
{
	CGlobalUnsyncedRNG rng;
	rng.SetSeed(12345, true);
	Allocator a;
	struct Block {
		std::size_t size;
		float tag;
	};
	// The expected state, sorted by position, so a single pass finds an overlap by comparing a
	// block's start with the end of the one before.
	std::map<std::size_t, Block> live;
	float nextTag = 1.0f;

	const auto checkLive = [&]() {
		std::size_t end = 0;
		for (const auto& [pos, b] : live) {
			ASSERT_GE(pos, end) << "blocks overlap";
			end = pos + b.size;
			ASSERT_LE(end, a.GetSize());
			for (std::size_t i = 0; i < b.size; ++i)
				ASSERT_EQ(a[pos + i].t.x, b.tag) << "live element moved or was overwritten";
		}
		for (const auto& [gapPos, gapLen] : a.GetGapsByPos()) {
			// Looks at the live blocks on both sides of the gap. For a gap of 4 at 10, the next
			// block must start at 14 or later and the previous one must end by 10.
			const auto next = live.lower_bound(gapPos);
			if (next != live.end()) {
				ASSERT_LE(gapPos + gapLen, next->first) << "a gap covers a live block";
			}
			if (next != live.begin()) {
				ASSERT_LE(std::prev(next)->first + std::prev(next)->second.size, gapPos);
			}
		}
	};

	for (int op = 0; op < 10000; ++op) {
		// An empty map leaves nothing to free, so it forces an allocation. The odds favour
		// allocating, so the number of live blocks tends to grow.
		if (live.empty() || rng.NextInt(100) < 55) {
			const std::size_t n = 1 + rng.NextInt(40);
			const std::size_t pos = a.Allocate(n);
			ASSERT_FALSE(live.contains(pos));
			for (std::size_t i = 0; i < n; ++i)
				a[pos + i] = Tagged(nextTag);
			live[pos] = {n, nextTag};
			nextTag += 1.0f;
		} else {
			auto it = live.begin();
			std::advance(it, rng.NextInt(static_cast<uint32_t>(live.size())));
			// Tags start at 1, so a live element hit by this zero fill fails the tag check.
			a.Free(it->first, it->second.size, Transform::Zero());
			live.erase(it);
		}
		if (op % 50 == 0)
			checkLive();
	}
	checkLive();
}

TEST(TransformsMemStorage, AllocationMarksEverythingWithAFlagAndFreeMarksTheBlock)
{
	TransformsMemStorage store;
	CUpdateListMarks marks;
	store.SetUpdateMarks(&marks);
	UpdateList& ul = marks.list;
	const std::size_t p0 = store.Allocate(4);
	const std::size_t p1 = store.Allocate(3);
	EXPECT_TRUE(ul.NeedUpdateAll());
	EXPECT_EQ(ul.GetCounter(p0), 0) << "marking all sets a flag; no walk over the counters";
	EXPECT_EQ(ul.Size(), store.GetSize());
	// Clears the flag left by the allocations, so the marks seen below come from Free.
	ul.ConsumeUpdates();
	EXPECT_FALSE(ul.NeedUpdate());

	store.Free(p0, 4, Transform::Zero());
	for (std::size_t i = 0; i < 4; ++i) {
		EXPECT_TRUE(ul.IsMarked(p0 + i));
		EXPECT_EQ(store[p0 + i].s, 0.0f);
	}
	EXPECT_FALSE(ul.IsMarked(p1));
	store.Free(p1, 3);
	EXPECT_EQ(store.GetSize(), 4u) << "the freed tail is trimmed, and the update list with it";
	EXPECT_EQ(ul.Size(), 4u);

	// The block at 0..3 is already free and now ends the array, so Reset trims the storage to
	// nothing. The marks still pending for it go as well.
	store.Reset();
	EXPECT_EQ(store.GetSize(), 0u);
	EXPECT_EQ(ul.Size(), 0u);
	EXPECT_FALSE(ul.NeedUpdate());
	// The marks are declared after the store and so destroyed before it; detaching keeps the store
	// from holding a dangling pointer.
	store.SetUpdateMarks(nullptr);
}

TEST(TransformsMemStorage, MarksAttachedLateCoverWhatIsStoredAndDetachedOnesHearNothing)
{
	TransformsMemStorage store;
	const std::size_t p0 = store.Allocate(5);
	store.Set(p0 + 1, Transform::Zero()); // no uploader yet: nothing to mark
	CUpdateListMarks marks;
	store.SetUpdateMarks(&marks);
	EXPECT_EQ(marks.list.Size(), store.GetSize());
	EXPECT_TRUE(marks.list.NeedUpdateAll()) << "an uploader that comes late uploads everything once";
	marks.list.ConsumeUpdates();

	store.SetUpdateMarks(nullptr);
	store.Set(p0 + 2, Transform::Zero());
	store.Free(p0, 5);
	EXPECT_FALSE(marks.list.NeedUpdate()) << "detached marks are left alone";
}
