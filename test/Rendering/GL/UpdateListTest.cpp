// The update list's runs, counters and flags, and its way through a save.
#include "Rendering/GL/UpdateList.h"

#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
UpdateList WithCounters(const std::vector<std::uint8_t>& counters)
{
	UpdateList list;
	list.updateList = counters;
	list.changed = true;
	return list;
}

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

TEST(UpdateList, TheUploadersLoopReachesEveryCopyOfTheRing)
{
	UpdateList list(5);
	list.TypedTrue = 3;
	list.SetUpdate(1, 2);
	list.SetUpdate(4);
	int frames = 0;
	for (list.CalcNeedUpdateAll(); list.NeedUpdate(); list.CalcNeedUpdateAll(), frames++) {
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

	list.Trim(6);
	EXPECT_EQ(list.Size(), 6u);
	EXPECT_FALSE(list.NeedUpdate()) << "trimming marks nothing";
	EXPECT_EQ(list.GetCounter(5), 0);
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
		UpdateList::creg_class.DeleteInstance(loaded);
	}
}
