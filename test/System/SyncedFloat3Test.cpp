// SyncedFloat3: every component write, and nothing else (reads, copies), folds
// into the sync checksum, in the order x, y, z.
#include "System/SyncedFloat3.h"
#include "System/Sync/SyncChecker.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Counts the history entries that a block of code adds.
uint32_t HistoryEntriesDuring(auto&& work)
{
	const uint32_t before = CSyncChecker::nextHistoryIndex;
	work();
	return (CSyncChecker::nextHistoryIndex + CSyncChecker::HistorySize - before) % CSyncChecker::HistorySize;
}

// The checksum after folding the given floats, one Sync(&f, 4) each, from a fresh period.
uint32_t ChecksumOf(std::initializer_list<float> values)
{
	CSyncChecker::NewFrame();
	for (float v : values)
		CSyncChecker::Sync(&v, sizeof(v));
	return CSyncChecker::g_checksum;
}

TEST(SyncedFloat3, ConstructionFoldsThreeZeros)
{
	// Three plain floats, as a float3: nothing else is folded.
	static_assert(sizeof(SyncedFloat3) == 12 && alignof(SyncedFloat3) == 4);
	const uint32_t expected = ChecksumOf({0.0f, 0.0f, 0.0f});
	CSyncChecker::NewFrame();
	EXPECT_EQ(3u, HistoryEntriesDuring([] { SyncedFloat3 v; }));
	EXPECT_EQ(expected, CSyncChecker::g_checksum);
}

TEST(SyncedFloat3, RegistryConstructionAlsoFoldsThreeZeros)
{
	alignas(4) unsigned char memory[sizeof(SyncedFloat3)];
	EXPECT_EQ(3u, HistoryEntriesDuring([&] { SyncedFloat3::creg_class.CreateInstance(sizeof(memory), memory); }));
}

TEST(SyncedFloat3, WritesFoldInOrderXYZ)
{
	SyncedFloat3 v;
	const uint32_t expected = ChecksumOf({1.0f, 2.0f, 3.0f});
	CSyncChecker::NewFrame();
	v = float3(1.0f, 2.0f, 3.0f);
	EXPECT_EQ(expected, CSyncChecker::g_checksum);

	const uint32_t swapped = ChecksumOf({3.0f, 2.0f, 1.0f});
	EXPECT_NE(expected, swapped);
}

TEST(SyncedFloat3, CompoundAssignmentStoresThenFolds)
{
	SyncedFloat3 v(1.0f, 1.0f, 1.0f);
	const uint32_t expected = ChecksumOf({3.5f});
	CSyncChecker::NewFrame();
	v.y += 2.5f;
	EXPECT_EQ(3.5f, static_cast<float>(v.y));
	EXPECT_EQ(expected, CSyncChecker::g_checksum);
}

TEST(SyncedFloat3, ReadsAndCopiesDoNotTouchTheChecksum)
{
	SyncedFloat3 v(1.0f, 2.0f, 3.0f);
	EXPECT_EQ(0u, HistoryEntriesDuring([&] {
		          const float3 plain = v;
		          EXPECT_EQ(2.0f, plain.y);
		          EXPECT_FALSE(v.IsInBounds());
	          }));
	// A copy writes no synced state; taken on a pool thread it would otherwise feed
	// the checksum in scheduling order.
	EXPECT_EQ(0u, HistoryEntriesDuring([&] {
		          const SyncedFloat3 copy(v);
		          const SyncedFloat component(v.z);
		          EXPECT_EQ(3.0f, static_cast<float>(copy.z));
		          EXPECT_EQ(3.0f, static_cast<float>(component));
	          }));
	SyncedFloat3 target;
	EXPECT_EQ(3u, HistoryEntriesDuring([&] { target = v; })) << "assigning one is a write";
}

TEST(SyncedFloat3, ClampThatChangesNothingStillFoldsXThenZ)
{
	float3::maxxpos = 100.0f;
	float3::maxzpos = 100.0f;
	SyncedFloat3 v(10.0f, 20.0f, 30.0f);
	const uint32_t expected = ChecksumOf({10.0f, 30.0f});
	CSyncChecker::NewFrame();
	EXPECT_EQ(2u, HistoryEntriesDuring([&] { v.ClampInBounds(); }));
	EXPECT_EQ(expected, CSyncChecker::g_checksum);

	EXPECT_EQ(2u, HistoryEntriesDuring([&] { v.ClampInMap(); }));
	float3::maxxpos = -1.0f;
	float3::maxzpos = -1.0f;
}
} // namespace
