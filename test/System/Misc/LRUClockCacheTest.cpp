#include "System/Misc/LRUClockCache.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
using Cache = tarnel::LRUClockCache<std::string, int>;

/// A cache whose loader answers the key's length and counts its calls, and whose saver records what it got.
struct Recorder {
	std::vector<std::string> loaded;
	std::vector<std::pair<std::string, int>> saved;

	Cache Make(std::uint64_t capacity)
	{
		return Cache(
		    capacity,
		    [this](const std::string& k) {
			    loaded.push_back(k);
			    return static_cast<int>(k.size());
		    },
		    [this](const std::string& k, const int& v) { saved.emplace_back(k, v); });
	}
};

int Read(Cache& cache, const std::string& key)
{
	return cache.AccessClock2Hand(key, nullptr, false);
}
} // namespace

TEST(LRUClockCache, EvictingHandSkipsAKeyReadAgain)
{
	Recorder rec;
	Cache cache = rec.Make(4);
	const struct {
		const char* key;
		std::uint64_t slot;
	} fills[] = {{"A", 2}, {"B", 3}, {"C", 0}, {"D", 1}};
	for (const auto& f : fills) {
		Read(cache, f.key);
		EXPECT_EQ(cache.GetSlotOf(f.key), f.slot) << f.key;
	}
	Read(cache, "A");
	EXPECT_EQ(rec.loaded.size(), 4u) << "a hit does not load";

	Read(cache, "EE");
	EXPECT_EQ(cache.GetSlotOf("EE"), 3u);
	EXPECT_EQ(cache.GetSlotOf("B"), 4u) << "B is gone";
	EXPECT_EQ(cache.GetSlotOf("A"), 2u) << "A survived its second chance";
	EXPECT_TRUE(rec.saved.empty()) << "nothing was written, nothing is saved";
}

TEST(LRUClockCache, SecondReadIsServedWithoutTheLoader)
{
	Recorder rec;
	Cache cache = rec.Make(8);
	EXPECT_EQ(Read(cache, "abc"), 3);
	EXPECT_EQ(Read(cache, "abc"), 3);
	EXPECT_EQ(rec.loaded, std::vector<std::string>{"abc"});
}

TEST(LRUClockCache, WrittenSlotReachesTheSaverWhenEvicted)
{
	Recorder rec;
	Cache cache = rec.Make(2);
	Read(cache, "x");
	const int written = 42;
	EXPECT_EQ(cache.AccessClock2Hand("x", &written, true), 42);
	EXPECT_EQ(Read(cache, "x"), 42) << "the written value replaces the loaded one";

	// a write that misses stores without loading and is dirty too
	const int other = 7;
	EXPECT_EQ(cache.AccessClock2Hand("y", &other, true), 7);
	EXPECT_EQ(rec.loaded, std::vector<std::string>{"x"});

	// fill with reads until both written slots were evicted
	for (const char* k : {"p", "q", "r", "s"})
		Read(cache, k);
	ASSERT_EQ(rec.saved.size(), 2u);
	EXPECT_EQ(rec.saved[0], std::make_pair(std::string("x"), 42));
	EXPECT_EQ(rec.saved[1], std::make_pair(std::string("y"), 7));

	// the read that evicted them cleared their dirty marks: evicting again saves nothing
	rec.saved.clear();
	for (const char* k : {"t", "u", "v", "w"})
		Read(cache, k);
	EXPECT_TRUE(rec.saved.empty());
}

TEST(LRUClockCache, EmptyKeyStaysCachedWhileUnusedSlotsAreFilled)
{
	// slots never filled hold the empty key too; filling them must not drop the real entry
	Recorder rec;
	Cache cache = rec.Make(4);
	Read(cache, "");
	const std::uint64_t slot = cache.GetSlotOf("");
	Read(cache, "a");
	Read(cache, "b");
	EXPECT_EQ(cache.GetSlotOf(""), slot);
	Read(cache, "");
	EXPECT_EQ(rec.loaded.size(), 3u);
}

TEST(LRUClockCache, MissingLoaderIsAFunctionCallError)
{
	Cache cache(2, nullptr, nullptr);
	EXPECT_THROW(Read(cache, "k"), std::bad_function_call);
}
