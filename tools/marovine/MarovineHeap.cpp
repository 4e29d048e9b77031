// The engine's heap entry points inside the lobby library, on the client's own
// allocator. The programs' entry points sit on the engine's allocator and
// replace the global operators; a library loaded into a client's process must
// leave the client's allocator as it found it, so it carries these instead.
#include "System/MemoryOverride.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
std::size_t Alignment(std::size_t alignment)
{
	// posix_memalign wants a power of two no smaller than a pointer.
	return std::max(alignment, sizeof(void*));
}
} // namespace

namespace quenor {
void* malloc(std::size_t size)
{
	return std::malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
	return std::calloc(count, size);
}
void* realloc(void* ptr, std::size_t size)
{
	return std::realloc(ptr, size);
}
void free(void* ptr)
{
	std::free(ptr);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
	void* block = nullptr;
	if (posix_memalign(&block, Alignment(alignment), std::max<std::size_t>(size, 1)) != 0)
		return nullptr;
	return block;
}

void* aligned_realloc(void* ptr, std::size_t oldSize, std::size_t newSize, std::size_t alignment)
{
	(void)oldSize;
	if (ptr == nullptr)
		return quenor::aligned_alloc(alignment, newSize);
	const std::size_t usable = malloc_usable_size(ptr);
	void* moved = quenor::aligned_alloc(alignment, newSize);
	if (moved == nullptr)
		return nullptr;
	std::memcpy(moved, ptr, std::min(usable, newSize));
	std::free(ptr);
	return moved;
}

void aligned_free(void* ptr)
{
	std::free(ptr);
}
std::size_t usable_size(void* ptr)
{
	return malloc_usable_size(ptr);
}
} // namespace quenor
