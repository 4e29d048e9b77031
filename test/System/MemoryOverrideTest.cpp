/*
 * Exercises the quenor allocation functions and the global operator new, checking size, alignment,
 * kept contents, zero fill and the result of impossible requests. Blocks move between the plain
 * and the aligned calls: one obtained from malloc may be handed to aligned_realloc. Whichever
 * family returned the pointer last also frees it, aligned_free for the aligned calls and free for
 * the others. The last test asks mimalloc whether it owns what new returned, and the expected
 * answer depends on the build.
 */
#include "System/MemoryOverride.h"

#include <gtest/gtest.h>
#include <mimalloc.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {
bool IsAligned(const void* ptr, std::size_t alignment)
{
	return reinterpret_cast<std::uintptr_t>(ptr) % alignment == 0;
}
} // namespace

TEST(MemoryOverride, BlocksOfferAtLeastTheSizeAskedFor)
{
	for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{4097}, std::size_t{1} << 20}) {
		SCOPED_TRACE(size);
		void* block = quenor::malloc(size);
		ASSERT_NE(block, nullptr);
		EXPECT_GE(quenor::usable_size(block), size);
		quenor::free(block);
	}
}

TEST(MemoryOverride, AlignedBlocksHonourTheirAlignment)
{
	struct Case {
		std::size_t alignment;
		std::size_t size;
		const char* why;
	};
	const Case cases[] = {
	    {16, 24, "size not a multiple of the alignment"},
	    {32, 100, "staging buffers"},
	    {64, 64, "texture pool"},
	    {4096, 5000, "page-aligned buffers"},
	    {256, 256, "size equal to a large alignment"},
	    {256, 512, "size a multiple of a large alignment"},
	    {512, 512, "the allocator's size-class shortcut misses this one"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		void* block = quenor::aligned_alloc(c.alignment, c.size);
		ASSERT_NE(block, nullptr);
		EXPECT_TRUE(IsAligned(block, c.alignment));
		// Fills the whole block, so that the last of the old bytes can be looked up after the
		// block has tripled in size.
		std::memset(block, 0x5a, c.size);

		void* grown = quenor::aligned_realloc(block, c.size, c.size * 3, c.alignment);
		ASSERT_NE(grown, nullptr);
		EXPECT_TRUE(IsAligned(grown, c.alignment));
		EXPECT_EQ(static_cast<unsigned char*>(grown)[c.size - 1], 0x5a) << "contents move with the block";
		quenor::aligned_free(grown);
	}
}

TEST(MemoryOverride, AlignedReallocOfAnUnalignedBlockAligns)
{
	for (const std::size_t alignment : {std::size_t{16}, std::size_t{64}, std::size_t{256}}) {
		for (const std::size_t size : {std::size_t{32}, std::size_t{256}, std::size_t{3000}}) {
			SCOPED_TRACE(alignment);
			SCOPED_TRACE(size);
			auto* block = static_cast<char*>(quenor::malloc(8));
			// Eight bytes from plain malloc come with no promise of 64 or 256 byte alignment, so
			// aligned_realloc has to establish it and not just preserve it.
			ASSERT_NE(block, nullptr);
			// Seven characters and the terminator fill the block exactly. The smallest new size is
			// 32, so the whole string must survive.
			std::memcpy(block, "1234567", 8);
			block = static_cast<char*>(quenor::aligned_realloc(block, 8, size, alignment));
			ASSERT_NE(block, nullptr);
			EXPECT_TRUE(IsAligned(block, alignment));
			EXPECT_GE(quenor::usable_size(block), size);
			EXPECT_STREQ(block, "1234567");
			quenor::aligned_free(block);
		}
	}
}

TEST(MemoryOverride, ReallocKeepsContentsAndZeroAlignmentCountsAsOne)
{
	auto* block = static_cast<char*>(quenor::malloc(8));
	ASSERT_NE(block, nullptr);
	std::memcpy(block, "tarnel!", 8);
	block = static_cast<char*>(quenor::realloc(block, 1000));
	ASSERT_NE(block, nullptr);
	EXPECT_STREQ(block, "tarnel!");

	// An alignment of 0 places no demand on the address; the call must still work and keep the
	// contents.
	block = static_cast<char*>(quenor::aligned_realloc(block, 1000, 2000, 0));
	ASSERT_NE(block, nullptr);
	EXPECT_STREQ(block, "tarnel!");
	quenor::aligned_free(block);
}

TEST(MemoryOverride, CallocZeroFillsAndNullIsIgnoredOnFree)
{
	auto* block = static_cast<unsigned char*>(quenor::calloc(64, 8));
	ASSERT_NE(block, nullptr);
	// 64 * 8 = 512 bytes. The assertion stops at the first byte that is not zero instead of
	// reporting hundreds.
	for (int i = 0; i < 512; ++i)
		ASSERT_EQ(block[i], 0) << "byte " << i;
	quenor::free(block);
	quenor::free(nullptr);
	quenor::aligned_free(nullptr);
	::operator delete(nullptr);
	::operator delete[](nullptr);
}

TEST(MemoryOverride, ExhaustionGivesNullOrBadAlloc)
{
	constexpr std::size_t huge = ~std::size_t{0} / 2;
	EXPECT_EQ(quenor::malloc(huge), nullptr);
	EXPECT_EQ(quenor::aligned_alloc(64, huge), nullptr);

	void* kept = quenor::malloc(16);
	// A failed realloc leaves the old block valid and still owned by the caller, so it is freed
	// below.
	EXPECT_EQ(quenor::realloc(kept, huge), nullptr);
	quenor::free(kept);
}

#if defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
// Sanitizer builds keep the runtime's own operators, so that the sanitizer sees
// and checks every allocation: none of them may come from the process allocator.
TEST(MemoryOverride, GlobalNewStaysWithTheSanitizerRuntime)
#else
TEST(MemoryOverride, GlobalNewAllocatesFromTheProcessAllocator)
#endif
{
#if defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
	constexpr bool fromProcessAllocator = false;
#else
	constexpr bool fromProcessAllocator = true;
#endif
	// The size is rounded up to a multiple of the alignment, 512 bytes here, and new takes the
	// overload that receives an alignment.
	struct alignas(256) Wide {
		char bytes[300];
	};
	auto single = std::make_unique<int>(7);
	auto array = std::make_unique<int[]>(1000);
	auto wide = std::make_unique<Wide>();
	EXPECT_EQ(mi_is_in_heap_region(single.get()), fromProcessAllocator);
	EXPECT_EQ(mi_is_in_heap_region(array.get()), fromProcessAllocator);
	EXPECT_EQ(mi_is_in_heap_region(wide.get()), fromProcessAllocator);
	// Holds in both kinds of build, whichever allocator served the request.
	EXPECT_TRUE(IsAligned(wide.get(), 256));
}
