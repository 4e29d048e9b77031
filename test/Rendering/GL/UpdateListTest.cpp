// The update list's runs, counters and flags, and its way through a save.
#include "Rendering/GL/UpdateList.h"

#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Writes the counters directly instead of through SetUpdate, so a test can set up patterns that
// marking alone would not give. The summary flag does not follow such a write and is raised by
// hand.
UpdateList WithCounters(const std::vector<std::uint8_t>& counters)
{
	UpdateList list;
	list.updateList = counters;
	list.changed = true;
	return list;
}

// Collects the runs as pairs of offset and size. GetNext without an argument finds the first run,
// GetNext with a run finds the one after it, and an empty result ends the walk.
std::vector<std::pair<std::size_t, std::size_t>> Runs(const UpdateList& list)
{
	std::vector<std::pair<std::size_t, std::size_t>> runs;
	for (auto run = list.GetNext(); run; run = list.GetNext(run))
		runs.push_back(list.GetOffsetAndSize(*run));
	return runs;
}
} // namespace

TEST(UpdateList, DirtyCountersFormRuns)
{
	struct Case {
		std::vector<std::uint8_t> counters;
		std::vector<std::pair<std::size_t, std::size_t>> runs;
	};
	// In the first row counters 1 and 2 are dirty and adjacent, giving offset 1 and size 2;
	// counter 4 is a run of its own that the end of the list closes.
	const Case cases[] = {
	    {{0, 1, 1, 0, 3}, {{1, 2}, {4, 1}}}, {{0, 0, 0}, {}}, {{}, {}}, {{2, 2, 2}, {{0, 3}}},
	    {{1, 0, 1, 0}, {{0, 1}, {2, 1}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.counters.size());
		const UpdateList list = WithCounters(c.counters);
		EXPECT_EQ(Runs(list), c.runs);
		EXPECT_TRUE(list.NeedUpdate()) << "the walk leaves the summary alone";
	}
}

// The walks go eight counters at a time: runs that start, end or lie inside a word, in
// the tail after the last whole word, and counters with the high bit set all agree with
// one counter at a time.
TEST(UpdateList, WordWalksAgreeWithACounterAtATime)
{
	// 127, 128 and 129 lie on both sides of the high bit, where arithmetic on eight packed
	// counters could carry or borrow into a neighbour.
	const std::uint8_t values[] = {0, 1, 2, 127, 128, 129, 255};
	// The sizes lie on and around multiples of eight; 67 is eight whole words and a tail of three.
	for (std::size_t size : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 64u, 67u}) {
		for (std::uint32_t seed = 1; seed <= 40; ++seed) {
			std::vector<std::uint8_t> counters(size);
			// Unsigned 32-bit arithmetic wraps, so a seed gives the same counters on each run and
			// a failure can be repeated from its trace.
			std::uint32_t x = seed * 2654435761u;
			// mostly clean with runs of every length, as the uploaders see
			for (std::uint8_t& c : counters) {
				x = x * 1664525u + 1013904223u;
				// The top four bits make 9 of 16 counters clean; the others draw from the table,
				// which also holds a 0.
				c = ((x >> 28) < 9) ? 0 : values[(x >> 8) % std::size(values)];
			}
			SCOPED_TRACE(testing::Message() << "size " << size << " seed " << seed);
			std::vector<std::pair<std::size_t, std::size_t>> expected;
			// The plain reference walk: whether a counter is 0 decides, not its value, so 1 next
			// to 255 stays in one run.
			for (std::size_t i = 0; i < size;) {
				if (counters[i] == 0) {
					++i;
					continue;
				}
				std::size_t j = i;
				while (j < size && counters[j] != 0)
					++j;
				expected.emplace_back(i, j - i);
				i = j;
			}
			UpdateList list = WithCounters(counters);
			EXPECT_EQ(Runs(list), expected);

			// a decrement of a range that starts and ends anywhere
			const std::size_t first = seed % size;
			// The modulus allows counts from 0 up to the rest of the list. With size 8 and seed 3,
			// first is 3 and count is 21 % 6 = 3, so counters 3 to 5 are decremented.
			const std::size_t count = (seed * 7) % (size - first + 1);
			// Lowered first, so that a raised flag afterwards can come from the decrement alone.
			// Marks outside the range do not count towards it.
			list.changed = false;
			list.DecrementUpdate(first, count);
			bool anyLeft = false;
			for (std::size_t i = 0; i < size; ++i) {
				const bool inRange = i >= first && i < first + count;
				const std::uint8_t want = (inRange && counters[i] != 0) ? counters[i] - 1 : counters[i];
				EXPECT_EQ(list.GetCounter(i), want) << "counter " << i;
				anyLeft = anyLeft || (inRange && want != 0);
			}
			EXPECT_EQ(list.NeedUpdate(), anyLeft) << "a decrement sets the flag when its range keeps a mark";
			// Raised again, so that the recount has to lower it itself when no counter is left.
			list.changed = true;
			list.CalcNeedUpdateAll();
			bool anyAtAll = false;
			for (std::size_t i = 0; i < size; ++i)
				anyAtAll = anyAtAll || list.GetCounter(i) != 0;
			EXPECT_EQ(list.NeedUpdate(), anyAtAll);
		}
	}
}

TEST(UpdateList, TheUploadersLoopReachesEveryCopyOfTheRing)
{
	UpdateList list(5);
	// TypedTrue is the value a mark writes, so it has to be set before SetUpdate.
	list.TypedTrue = 3;
	list.SetUpdate(1, 2);
	list.SetUpdate(4);
	int frames = 0;
	// The recount runs before each test of the flag, since decrements do not clear it. The marks
	// go from 3 to 2, 1 and 0, which ends the loop after three passes.
	for (list.CalcNeedUpdateAll(); list.NeedUpdate(); list.CalcNeedUpdateAll(), frames++) {
		// The run is decremented before the walk moves on, so in the last pass GetNext has to
		// continue from a run whose counters have just become 0.
		for (auto run = list.GetNext(std::optional<UpdateList::Run>()); run; run = list.GetNext(run))
			list.DecrementUpdate(*run);
	}
	EXPECT_EQ(frames, 3) << "marked once, uploaded in three frames";
	EXPECT_FALSE(list.GetNext());
}

TEST(UpdateList, SummaryFlagFollowsMarksAndRecounts)
{
	UpdateList list(4);
	list.SetUpdate(2, 0);
	EXPECT_TRUE(list.NeedUpdate()) << "a mark of nothing still sets the flag";
	list.CalcNeedUpdateAll();
	EXPECT_FALSE(list.NeedUpdate());

	list.TypedTrue = 3;
	list.SetUpdate(1);
	for (int i = 0; i < 2; i++) {
		list.DecrementUpdate(1);
		list.CalcNeedUpdateAll();
		EXPECT_TRUE(list.NeedUpdate()) << "after decrement " << i + 1;
	}
	list.DecrementUpdate(1);
	EXPECT_TRUE(list.NeedUpdate()) << "reaching 0 never clears the flag by itself";
	list.CalcNeedUpdateAll();
	EXPECT_FALSE(list.NeedUpdate());
	list.DecrementUpdate(0);
	EXPECT_EQ(list.GetCounter(0), 0) << "0 stays 0";

	// Trim grows the list here, from 4 to 6 counters, and the new ones start at 0.
	list.Trim(6);
	EXPECT_EQ(list.Size(), 6u);
	EXPECT_FALSE(list.NeedUpdate()) << "trimming marks nothing";
	EXPECT_EQ(list.GetCounter(5), 0);
	// Removing counters raises the flag although those left are all 0.
	list.PopBack(2);
	EXPECT_EQ(list.Size(), 4u);
	EXPECT_TRUE(list.NeedUpdate());

	UpdateList empty;
	empty.ResetNeedUpdateAll();
	EXPECT_FALSE(empty.NeedUpdate());
}

TEST(UpdateList, MarkingAllIsOneFlagReadAsEveryCounter)
{
	UpdateList list(1000);
	list.TypedTrue = 2;
	list.SetUpdate(10);
	list.SetNeedUpdateAll();
	EXPECT_EQ(list.GetCounter(500), 0) << "no pass over the counters";
	EXPECT_TRUE(list.IsMarked(500));
	EXPECT_EQ(Runs(list), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1000}}));

	list.Trim(1200);
	EXPECT_TRUE(list.IsMarked(1100)) << "growth under the flag is covered by it";
	const auto run = list.GetNext(std::optional<UpdateList::Run>());
	ASSERT_TRUE(run);
	// The flag has to be turned into 1200 counters of 2 before this run can be counted down to 1;
	// the second decrement below brings them to 0.
	list.DecrementUpdate(*run);
	EXPECT_FALSE(list.NeedUpdateAll());
	EXPECT_EQ(list.GetCounter(0), 1) << "written out at TypedTrue, then counted down";
	EXPECT_EQ(list.GetCounter(1199), 1);
	list.DecrementUpdate(0, 1200);
	list.CalcNeedUpdateAll();
	EXPECT_FALSE(list.NeedUpdate());
	EXPECT_FALSE(list.GetNext());

	list.SetNeedUpdateAll();
	list.ResetNeedUpdateAll();
	EXPECT_FALSE(list.IsMarked(3));
}

TEST(UpdateList, ASaveKeepsCountersMarkValueAndTheMarkAllFlag)
{
	for (const bool all : {false, true}) {
		SCOPED_TRACE(all ? "everything marked" : "some marked");
		UpdateList list(6);
		list.TypedTrue = 3;
		list.SetUpdate(1, 2);
		// Leaves the counters at 0, 3, 2, 0, 0, 0. A load that rebuilt the marks from TypedTrue
		// would give 3 in place of the 2.
		list.DecrementUpdate(2);
		if (all)
			list.SetNeedUpdateAll();

		const creg_test::Bytes package = creg_test::SavePackage(list);
		UpdateList* loaded = creg_test::LoadPackage<UpdateList>(package);
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->TypedTrue, 3);
		EXPECT_EQ(loaded->updateList, list.updateList);
		EXPECT_EQ(loaded->NeedUpdate(), list.NeedUpdate());
		EXPECT_EQ(loaded->NeedUpdateAll(), all);
		EXPECT_EQ(Runs(*loaded), Runs(list));
		// The loaded object belongs to the test and is released through its creg class.
		UpdateList::creg_class.DeleteInstance(loaded);
	}
}
