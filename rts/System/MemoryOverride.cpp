#include "System/MemoryOverride.h"

#include <mimalloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {
// The installed allocator (Debian's 2.0.9) can hand out a block of a size class
// that misses the alignment when the size is a multiple of a large alignment,
// and its aligned realloc can return misaligned blocks. Every aligned entry
// point therefore checks the block it gets.
bool IsAligned(void* ptr, std::size_t alignment)
{
	// Hide the allocator's alignment promise from the compiler, which would
	// otherwise fold this test to true.
	asm("" : "+r"(ptr));
	return (reinterpret_cast<std::uintptr_t>(ptr) & (alignment - 1)) == 0;
}

// Allocates with alloc(size, alignment); a misaligned block is returned and
// replaced by one of a size that is no multiple of the alignment, which the
// allocator serves through its general aligned path.
template <typename Alloc> void* CheckedAligned(std::size_t size, std::size_t alignment, Alloc alloc)
{
	void* block = alloc(size, alignment);
	if (block == nullptr || IsAligned(block, alignment))
		return block;
	mi_free(block);
	return alloc(size + 1, alignment);
}
} // namespace

namespace quenor {
void* malloc(std::size_t size)
{
	return mi_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
	return mi_calloc(count, size);
}
void* realloc(void* ptr, std::size_t size)
{
	return mi_realloc(ptr, size);
}
void free(void* ptr)
{
	mi_free(ptr);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
	return CheckedAligned(size, alignment, [](std::size_t s, std::size_t a) { return mi_malloc_aligned(s, a); });
}

void* aligned_realloc(void* ptr, std::size_t oldSize, std::size_t newSize, std::size_t alignment)
{
	(void)oldSize;
	alignment = std::max<std::size_t>(alignment, 1);
	if (ptr == nullptr)
		return quenor::aligned_alloc(alignment, newSize);

	// Reallocates by hand: the allocator's own aligned realloc misses the alignment.
	const std::size_t usable = mi_usable_size(ptr);
	if (IsAligned(ptr, alignment) && newSize <= usable && newSize >= usable / 2)
		return ptr;

	void* moved = quenor::aligned_alloc(alignment, newSize);
	if (moved == nullptr)
		return nullptr;
	std::memcpy(moved, ptr, std::min(usable, newSize));
	mi_free(ptr);
	return moved;
}

void aligned_free(void* ptr)
{
	mi_free(ptr);
}
std::size_t usable_size(void* ptr)
{
	return mi_usable_size(ptr);
}
} // namespace quenor

// Sanitizer builds keep the runtime's own operators: AddressSanitizer and
// ThreadSanitizer must see every allocation to check it.
#if !defined(TARNEL_SANITIZE) && !defined(TARNEL_TSAN)

void* operator new(std::size_t size)
{
	return mi_new(size);
}
void* operator new[](std::size_t size)
{
	return mi_new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	return mi_new_nothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	return mi_new_nothrow(size);
}

namespace {
void* NewAligned(std::size_t size, std::align_val_t alignment)
{
	return CheckedAligned(size, static_cast<std::size_t>(alignment),
	                      [](std::size_t s, std::size_t a) { return mi_new_aligned(s, a); });
}

void* NewAlignedNoThrow(std::size_t size, std::align_val_t alignment) noexcept
{
	return CheckedAligned(size, static_cast<std::size_t>(alignment),
	                      [](std::size_t s, std::size_t a) { return mi_new_aligned_nothrow(s, a); });
}
} // namespace

void* operator new(std::size_t size, std::align_val_t alignment)
{
	return NewAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
	return NewAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
	return NewAlignedNoThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
	return NewAlignedNoThrow(size, alignment);
}

void operator delete(void* ptr) noexcept
{
	mi_free(ptr);
}
void operator delete[](void* ptr) noexcept
{
	mi_free(ptr);
}
void operator delete(void* ptr, const std::nothrow_t&) noexcept
{
	mi_free(ptr);
}
void operator delete[](void* ptr, const std::nothrow_t&) noexcept
{
	mi_free(ptr);
}
void operator delete(void* ptr, std::size_t size) noexcept
{
	mi_free_size(ptr, size);
}
void operator delete[](void* ptr, std::size_t size) noexcept
{
	mi_free_size(ptr, size);
}

void operator delete(void* ptr, std::align_val_t alignment) noexcept
{
	mi_free_aligned(ptr, static_cast<std::size_t>(alignment));
}
void operator delete[](void* ptr, std::align_val_t alignment) noexcept
{
	mi_free_aligned(ptr, static_cast<std::size_t>(alignment));
}
void operator delete(void* ptr, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
	mi_free_aligned(ptr, static_cast<std::size_t>(alignment));
}
void operator delete[](void* ptr, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
	mi_free_aligned(ptr, static_cast<std::size_t>(alignment));
}
void operator delete(void* ptr, std::size_t size, std::align_val_t alignment) noexcept
{
	mi_free_size_aligned(ptr, size, static_cast<std::size_t>(alignment));
}
void operator delete[](void* ptr, std::size_t size, std::align_val_t alignment) noexcept
{
	mi_free_size_aligned(ptr, size, static_cast<std::size_t>(alignment));
}

#endif
