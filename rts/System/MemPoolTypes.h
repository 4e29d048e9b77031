// A paged pool of fixed-size slots for the simulation's many small objects of
// several classes (units, projectiles): pages of K slots are allocated on
// demand up to N pages and never given back until the pool is destroyed, so a
// slot's address stays valid while it is in use. Each slot stores its own
// index (written once, when its page is made), whether it is in use and how far
// its occupants reached in a header ahead of the object; the free list holds
// slot addresses, so handing one out needs no page lookup. The bytes handed out
// are always zero, so a member a constructor leaves alone starts the same on
// every machine; only bytes an earlier occupant was given are cleared. Not
// locked: one thread at a time. The order in which slots are handed out is
// part of the synced state.
#pragma once

#include "System/TarnelAssert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

/// TAlignment: of every slot's object (and of the header ahead of it, which is as long), a
/// power of two >= 8: 8 gives the weapon pool's 8-byte header, 16 the others'.
template <std::size_t TSlotBytes, std::size_t TNumPages, std::size_t TPageSlots, std::size_t TAlignment = 16>
class FixedDynMemPool {
public:
	static constexpr std::size_t SlotBytes = TSlotBytes;
	static constexpr std::size_t MaxPages = TNumPages;
	static constexpr std::size_t PageSlots = TPageSlots;
	static constexpr std::size_t Alignment = TAlignment;
	/// The header keeps the object aligned.
	static constexpr std::size_t HeaderBytes = Alignment;
	static constexpr std::size_t StrideBytes = HeaderBytes + ((SlotBytes + Alignment - 1) / Alignment) * Alignment;
	static_assert(Alignment >= sizeof(std::size_t) && (Alignment & (Alignment - 1)) == 0,
	              "the header holds the slot index and keeps the object aligned");
	static constexpr std::size_t MaxSlots = MaxPages * PageSlots;
	static_assert(MaxSlots <= 0xFFFFFFFFu, "the index and the slot's state share the header's 8 bytes");

	FixedDynMemPool() = default;
	FixedDynMemPool(const FixedDynMemPool&) = delete;
	FixedDynMemPool& operator=(const FixedDynMemPool&) = delete;

	/// Raw storage of a slot, not constructed, its first size bytes zero; null when every
	/// slot of every page is in use.
	[[nodiscard]] void* Alloc(std::size_t size)
	{
		TARNEL_ASSERT(size <= SlotBytes);
		if (freeSlots.empty() && !AddPage())
			return nullptr;

		std::byte* slot = freeSlots.back();
		freeSlots.pop_back();
		// The index half was written when the page was made and never changes. Past the
		// reach of every occupant since the page was made the bytes are still zero, so
		// only the part of this object's bytes within that reach is cleared, and the
		// reach grows to this object's size.
		const std::size_t reach = HeaderHalf(slot + SizeOffset) & ~FreeFlag;
		SetHeaderHalf(slot + SizeOffset, std::max(size, reach));
		// Cleared here rather than when freed: the constructor writes the same lines
		// next, so they are fetched once instead of once to clear and again to build.
		// The size is hidden from the compiler, which would otherwise clear a known
		// size with a string instruction several times slower than the library's
		// vector clearing at these sizes.
		std::size_t dirty = std::min(size, reach);
		asm("" : "+r"(dirty));
		std::memset(slot + HeaderBytes, 0, dirty);
		if (freeSlots.size() >= 2)
			PrefetchSlot(freeSlots.end()[-2], HeaderBytes + size);
		++numLive;
		lastSlot = slot;
		return slot + HeaderBytes;
	}

	/// Constructs a T in a new slot; null when the pool is full.
	template <typename T, typename... Args> [[nodiscard]] T* New(Args&&... args)
	{
		static_assert(sizeof(T) <= SlotBytes && alignof(T) <= Alignment);
		void* mem = Alloc(sizeof(T));
		return (mem == nullptr) ? nullptr : new (mem) T(std::forward<Args>(args)...);
	}

	/// Destroys the object (virtually) and gives its slot back; null is nothing to delete,
	/// as for `delete` (lists a refused saved game emptied hold null entries).
	template <typename T> void Delete(T* object)
	{
		if (object == nullptr)
			return;
		object->~T();
		Free(object);
	}

	/// Gives a slot back without running any destructor. Its bytes are cleared when it is
	/// handed out again; its header is marked free, so freeing a slot that is not in use
	/// (twice, never handed out, or held across a Reset) is caught.
	void Free(void* object)
	{
		std::byte* slot = static_cast<std::byte*>(object) - HeaderBytes;
		const std::size_t index = IndexOf(object);
		const std::size_t state = HeaderHalf(slot + SizeOffset);
		const bool inUse = index < pages.size() * PageSlots && SlotAt(index) == slot && (state & FreeFlag) == 0;
		TARNEL_ASSERT(inUse);
		// Where the failure handler goes on (the tests'), the slot is not listed twice.
		if (!inUse) [[unlikely]]
			return;
		freeSlots.push_back(slot);
		SetHeaderHalf(slot + SizeOffset, state | FreeFlag);
		--numLive;
	}

	/// Every slot of every allocated page becomes free again, page by page, each page's
	/// indices highest first; nothing is destroyed and the pages stay allocated. Slots in
	/// use until now are marked free, so a pointer to one kept across the reset cannot
	/// free it into the list a second time.
	void Reset()
	{
		freeSlots.clear();
		for (std::size_t p = 0; p < pages.size(); ++p) {
			for (std::size_t k = PageSlots; k-- > 0;) {
				std::byte* slot = pages[p][k].bytes;
				SetHeaderHalf(slot + SizeOffset, HeaderHalf(slot + SizeOffset) | FreeFlag);
				freeSlots.push_back(slot);
			}
		}
		numLive = 0;
		lastSlot = nullptr;
	}

	std::size_t NumLive() const { return numLive; }
	std::size_t NumPages() const { return pages.size(); }
	/// The most pages the pool grows to (at most MaxPages); pages already there stay.
	/// Tests lower it to reach a full pool without allocating every page.
	void SetPageLimit(std::size_t limit) { pageLimit = std::min(limit, MaxPages); }
	std::size_t LastIndex() const { return (lastSlot == nullptr) ? 0 : IndexOf(lastSlot + HeaderBytes); }
	/// The slot index of an object handed out by this pool.
	static std::size_t IndexOf(const void* object)
	{
		return HeaderHalf(static_cast<const std::byte*>(object) - HeaderBytes);
	}

private:
	/// Set in the second half of a free slot's header.
	static constexpr std::size_t FreeFlag = 0x80000000u;
	static constexpr std::size_t SizeOffset = 4;
	static_assert(SlotBytes < FreeFlag);

	/// The header: the slot index in its first 4 bytes; in the next 4, FreeFlag while the
	/// slot is free and the most bytes any occupant was given since the page was made.
	static std::size_t HeaderHalf(const std::byte* at)
	{
		std::uint32_t value = 0;
		std::memcpy(&value, at, sizeof(value));
		return value;
	}
	static void SetHeaderHalf(std::byte* at, std::size_t value)
	{
		const auto half = static_cast<std::uint32_t>(value);
		std::memcpy(at, &half, sizeof(half));
	}

	struct alignas(Alignment) Stride {
		std::byte bytes[StrideBytes];
	};

	[[gnu::noinline]] bool AddPage()
	{
		if (pages.size() >= pageLimit)
			return false;
		const std::size_t page = pages.size();
		// Zero-filled, so its slots start with nothing to clear.
		pages.emplace_back(NewPage());
		// Room for every slot of every page, so a free never grows the list.
		freeSlots.reserve(pages.size() * PageSlots);
		// Highest first, so the page's lowest index is handed out first.
		for (std::size_t k = PageSlots; k-- > 0;) {
			std::byte* slot = pages[page][k].bytes;
			SetHeaderHalf(slot, page * PageSlots + k);
			SetHeaderHalf(slot + SizeOffset, FreeFlag);
			freeSlots.push_back(slot);
		}
		return true;
	}

	/// Asks for the lines of the slot handed out after the next one, to be written, as far
	/// as this allocation reached: freed slots come back in no useful address order, so no
	/// hardware prefetcher sees them coming, and by the time the slot is handed out a
	/// constructor and another allocation have run, long enough for the lines to arrive.
	static void PrefetchSlot(const std::byte* slot, std::size_t bytes)
	{
		const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(slot) + bytes;
		for (std::uintptr_t line = reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t{63}; line < end; line += 64)
			__builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
	}

	std::byte* SlotAt(std::size_t index) const { return pages[index / PageSlots][index % PageSlots].bytes; }

	/// A page as large as a huge page of the system or larger starts on one and asks for
	/// them: passes that walk objects kilobytes apart (units) then miss the address
	/// translation caches far less often. Smaller pages come from the allocator as they are.
	static constexpr std::size_t HugeBytes = std::size_t{2} << 20;
	static constexpr std::size_t PageBytes = sizeof(Stride) * PageSlots;
	static constexpr bool HugePages = PageBytes >= HugeBytes;
	struct PageFree {
		void operator()(Stride* page) const
		{
			if constexpr (HugePages)
				std::free(page);
			else
				delete[] page;
		}
	};
	static Stride* NewPage()
	{
		if constexpr (HugePages) {
			const std::size_t bytes = (PageBytes + HugeBytes - 1) & ~(HugeBytes - 1);
			void* memory = std::aligned_alloc(HugeBytes, bytes);
			if (memory == nullptr)
				throw std::bad_alloc();
#if defined(__linux__)
			// Only a hint: without huge pages the page works the same.
			madvise(memory, bytes, MADV_HUGEPAGE);
#endif
			std::memset(memory, 0, bytes);
			return static_cast<Stride*>(memory);
		} else {
			return new Stride[PageSlots]();
		}
	}

	std::vector<std::unique_ptr<Stride[], PageFree>> pages;
	/// Slots handed out next last: the order is synced.
	std::vector<std::byte*> freeSlots;
	std::size_t numLive = 0;
	std::byte* lastSlot = nullptr;
	std::size_t pageLimit = MaxPages;
};
