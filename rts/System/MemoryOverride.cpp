#include "System/MemoryOverride.h"

#include <mimalloc.h>

#include <new>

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
	return mi_aligned_alloc(alignment, size);
}

void* aligned_realloc(void* ptr, std::size_t oldSize, std::size_t newSize, std::size_t alignment)
{
	(void)oldSize;
	return mi_realloc_aligned(ptr, newSize, (alignment == 0) ? 1 : alignment);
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

void* operator new(std::size_t size, std::align_val_t alignment)
{
	return mi_new_aligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
	return mi_new_aligned(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
	return mi_new_aligned_nothrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
	return mi_new_aligned_nothrow(size, static_cast<std::size_t>(alignment));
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
