/*
 * Checks a store that gives equal command descriptions one shared, reference-counted slot, and
 * pins its hash, its fallback when full, its dump and its saved form. Descriptions go in through
 * GetPtr, which answers with the address of a slot, and are given back through DecRef, which needs
 * that same address. The tests compare these addresses with GetSlot to see which slot was used and
 * read the counts from the slots themselves. Steps within a test build on each other, because each
 * slot taken or freed decides which one comes next.
 */
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/CommandAI/CommandTestUtil.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"
#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <memory>
#include <unordered_map>

namespace {
// Id and type are fixed so that entries differ by name and params alone. The full-cache test
// expects both in the warning text, as "id: 1000, type: 5".
SCommandDescription Named(const std::string& name, std::vector<std::string> params = {})
{
	SCommandDescription cd;
	cd.id = 1000;
	cd.type = SCommandDescription::ICON_MODE;
	cd.name = name;
	cd.params = std::move(params);
	return cd;
}

SCommandDescription StopEntry()
{
	SCommandDescription cd;
	cd.id = 0;
	cd.type = SCommandDescription::ICON;
	cd.action = "stop";
	cd.name = "Stop";
	cd.tooltip = "Stop: Cancel the units current actions";
	cd.mouseicon = "Stop";
	return cd;
}

class CommandDescriptionCacheTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		cache = std::make_unique<CCommandDescriptionCache>();
		cache->Init();
	}

	/// Two distinct descriptions with one hash, found by trying names until two collide.
	std::pair<SCommandDescription, SCommandDescription> CollidingPair() const
	{
		// Maps each hash to the number whose name gave it. With 32-bit hashes that spread evenly,
		// a repeat is expected after roughly 80,000 names, so the loop without an end condition
		// stops soon.
		std::unordered_map<int, int> seen;
		for (int i = 0;; ++i) {
			const int h = cache->CalcHash(Named("n" + std::to_string(i)));
			// On a repeated hash emplace leaves the old entry alone, so it->second is still the
			// earlier number and the two names differ.
			const auto [it, fresh] = seen.emplace(h, i);
			if (!fresh)
				return {Named("n" + std::to_string(it->second)), Named("n" + std::to_string(i))};
		}
	}

	std::unique_ptr<CCommandDescriptionCache> cache;
};

TEST_F(CommandDescriptionCacheTest, HashOfTheStopEntryChainsSeededHashes)
{
	// The chain written out with the hash library itself: every client must agree on it.
	const SCommandDescription stop = StopEntry();
	// Every step is seeded with the previous result cut to 32 bits, so the order of the fields is
	// part of the hash.
	uint32_t seed = 0;
	const auto feed = [&seed](const void* p, std::size_t n) { seed = uint32_t(XXH3_64bits_withSeed(p, n, seed)); };
	const uint8_t id[4] = {0, 0, 0, 0};
	feed(id, 4); // id
	feed(id, 4); // type ICON
	// Each flag is its own one-byte step in the chain. Hashing all five bytes in one call would
	// give another result.
	const uint8_t flags[5] = {1, 0, 0, 0, 0};
	for (const uint8_t& f : flags)
		feed(&f, 1);
	for (const char* s : {"Stop", "stop", "", "Stop", "Stop: Cancel the units current actions"})
		feed(s, std::strlen(s));
	EXPECT_EQ(cache->CalcHash(stop), int32_t(seed));

	SCommandDescription other = stop;
	other.refCount = 7;
	EXPECT_EQ(cache->CalcHash(other), cache->CalcHash(stop)) << "the reference count is not hashed";
}

TEST_F(CommandDescriptionCacheTest, SlotsAreSharedCountedAndReused)
{
	const SCommandDescription* a = cache->GetPtr(Named("a"));
	const SCommandDescription* b = cache->GetPtr(Named("b"));
	EXPECT_EQ(a, &cache->GetSlot(0)) << "slot 0 is handed out first";
	EXPECT_EQ(b, &cache->GetSlot(1));

	// The incoming count of 99 is ignored. The slot keeps its own count, which goes from 1 to 2.
	SCommandDescription refOnly = Named("a");
	refOnly.refCount = 99;
	EXPECT_EQ(cache->GetPtr(std::move(refOnly)), a) << "equal but for the count: the same entry";
	EXPECT_EQ(a->refCount, 2);
	EXPECT_NE(cache->GetPtr(Named("a", {"x"})), a) << "one more parameter string is another entry";
	EXPECT_EQ(cache->GetNumCmdDescrs(), 3u);

	// The first release only lowers the count from 2 to 1. The second brings it to 0 and frees the
	// slot, leaving "b" and the entry with the parameter "x".
	cache->DecRef(*a);
	EXPECT_EQ(a->refCount, 1);
	EXPECT_EQ(cache->GetNumCmdDescrs(), 3u);
	cache->DecRef(*a);
	EXPECT_EQ(cache->GetNumCmdDescrs(), 2u);
	EXPECT_EQ(cache->GetNumFreeSlots(), CCommandDescriptionCache::NumSlots - 2);
	for (uint32_t i = 1; i < cache->GetNumCmdDescrs(); ++i)
		EXPECT_LE(cache->GetIndexPair(i - 1).first, cache->GetIndexPair(i).first) << "the index stays sorted";
	cache->DecRef(*a); // already given back: nothing happens
	EXPECT_EQ(cache->GetNumCmdDescrs(), 2u);

	EXPECT_EQ(cache->GetPtr(Named("c")), &cache->GetSlot(0)) << "the freed slot is reused first";

	SCommandDescription outside = Named("b");
	cache->DecRef(outside); // equal content, foreign address
	EXPECT_EQ(b->refCount, 1);
	EXPECT_EQ(cache->GetNumCmdDescrs(), 3u);
}

TEST_F(CommandDescriptionCacheTest, HashCollisionGetsItsOwnSlot)
{
	auto [first, second] = CollidingPair();
	ASSERT_NE(first, second);
	// GetPtr is given copies, so both originals stay intact for the comparisons and the repeated
	// lookups below.
	const SCommandDescription* p1 = cache->GetPtr(SCommandDescription(first));
	const SCommandDescription* p2 = cache->GetPtr(SCommandDescription(second));
	ASSERT_NE(p1, p2) << "a colliding description must not be lost to the fallback";
	EXPECT_NE(p2, &cache->GetSlot(CCommandDescriptionCache::FallbackSlot));
	EXPECT_EQ(*p1, first);
	EXPECT_EQ(*p2, second);
	EXPECT_EQ(cache->GetPtr(SCommandDescription(second)), p2) << "both stay findable";
	EXPECT_EQ(cache->GetPtr(SCommandDescription(first)), p1);

	// The second lookup raised this entry's count to 2, so two releases are needed to free it. The
	// other entry has the same hash and must keep its count of 2.
	cache->DecRef(*p2);
	cache->DecRef(*p2);
	EXPECT_EQ(cache->GetNumCmdDescrs(), 1u) << "DecRef frees by address, not by content";
	EXPECT_EQ(p1->refCount, 2);
}

TEST_F(CommandDescriptionCacheTest, FullCacheHandsOutTheFallbackWithWarningsAndDumps)
{
	// Distinct names fill all 2048 slots, so each later new name finds no room.
	for (uint32_t i = 0; i < CCommandDescriptionCache::NumSlots; ++i)
		cache->GetPtr(Named("d" + std::to_string(i)));
	const SCommandDescription* fallback = &cache->GetSlot(CCommandDescriptionCache::FallbackSlot);

	std::vector<int> dumps;
	for (int k = 1; k <= 201; ++k) {
		// A new capture per request keeps earlier messages out. With one shared capture, the dump
		// of request 1 would be found again in every later round.
		CLogCapture capture;
		EXPECT_EQ(cache->GetPtr(Named("extra" + std::to_string(k))), fallback);
		const std::string log = capture.AllText();
		ASSERT_NE(log.find("[CmdDescrCache::GetPtr] too many unique command-descriptions.\nid: 1000, type: 5"),
		          std::string::npos);
		if (log.find("[CmdDescrCache::Dump] numCmdDescrs=2048 numFreeSlots=0") != std::string::npos)
			dumps.push_back(k);
	}
	EXPECT_EQ(dumps, std::vector<int>({1, 101, 201}));
	EXPECT_EQ(cache->GetCacheFullCtr(), 201u);

	// Callers may release whatever pointer GetPtr gave them, so releasing the fallback must change
	// neither its count nor the number of entries.
	const int32_t refs = fallback->refCount;
	cache->DecRef(*fallback);
	EXPECT_EQ(fallback->refCount, refs);
	EXPECT_EQ(cache->GetNumCmdDescrs(), CCommandDescriptionCache::NumSlots);
}

TEST_F(CommandDescriptionCacheTest, DumpShowsTheStore)
{
	{
		CLogCapture capture;
		cache->Dump(false);
		EXPECT_TRUE(capture.Texts().empty());
		cache->Dump(true);
		EXPECT_EQ(capture.Texts(),
		          std::vector<std::string>({"[CmdDescrCache::Dump] numCmdDescrs=0 numFreeSlots=2048"}));
	}
	cache->GetPtr(Named("Fire state", {"2", "Hold fire"}));
	CLogCapture capture;
	cache->Dump(true);
	const std::string log = capture.AllText();
	EXPECT_NE(log.find("\t[cmdDescr=0 hashIndex=<"), std::string::npos);
	EXPECT_NE(log.find("\t\tname       =Fire state\n"), std::string::npos);
	EXPECT_NE(log.find("\t\tparams={\n\t\t\t2\n\t\t\tHold fire\n\t\t}\n"), std::string::npos);
}

TEST_F(CommandDescriptionCacheTest, SavedStoreLoadsBackAndDamagedStoresAreRefused)
{
	const SCommandDescription* a = cache->GetPtr(Named("a"));
	cache->GetPtr(Named("a"));
	cache->GetPtr(Named("b"));
	const creg_test::Bytes bytes = creg_test::SavePackage(*cache);

	// The data opens with the index: the first pair's hash, then its slot, as 7-bit groups.
	const int32_t h0 = cache->GetIndexPair(0).first;
	std::size_t at = creg_test::DataStart(bytes);
	// Low groups come first, and the top bit marks that more follow: 300 would be stored as AC 02.
	// The unsigned copy makes the shift fill with zeros, so the loop also ends for a negative
	// hash. It stops before the last group, which the next step skips.
	for (uint32_t v = uint32_t(h0); v >= 0x80; v >>= 7)
		ASSERT_EQ(bytes[at++], uint8_t((v & 0x7F) | 0x80));
	at += 1;
	ASSERT_EQ(bytes[at], cache->GetIndexPair(0).second);

	Loaded<CCommandDescriptionCache> loaded(creg_test::LoadPackage<CCommandDescriptionCache>(bytes));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetNumCmdDescrs(), 2u);
	EXPECT_EQ(loaded->GetSlot(0), *a);
	EXPECT_EQ(loaded->GetSlot(0).refCount, 2);
	EXPECT_EQ(loaded->GetPtr(Named("c")), &loaded->GetSlot(2)) << "the free stack survives";

	// The first pair names a slot that is also on the free stack.
	creg_test::Bytes twice = bytes;
	// Slot 5 was never handed out, so it is still free while the index now claims it. The value
	// fits one byte like the old one, so nothing after it moves.
	twice[at] = 5;
	EXPECT_THROW(Loaded<CCommandDescriptionCache>(creg_test::LoadPackage<CCommandDescriptionCache>(twice)),
	             content_error);
}
} // namespace
