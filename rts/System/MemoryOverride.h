// The engine's heap entry points: raw and aligned blocks from the process
// allocator (mimalloc), for code that manages memory by hand. The engine also
// routes every global operator new/delete there. Any thread; no locks of ours.
#pragma once

#include <cstddef>

namespace quenor {
/// Null on exhaustion.
void* malloc(std::size_t size);
/// Zero-filled; null on exhaustion.
void* calloc(std::size_t count, std::size_t size);
/// Null on exhaustion, the old block kept.
void* realloc(void* ptr, std::size_t size);
/// Null is ignored.
void free(void* ptr);
/// The size need not be a multiple of the alignment. Free with aligned_free.
void* aligned_alloc(std::size_t alignment, std::size_t size);
/// oldSize is not used; an alignment of 0 counts as 1. Null on exhaustion, the old block kept.
void* aligned_realloc(void* ptr, std::size_t oldSize, std::size_t newSize, std::size_t alignment);
void aligned_free(void* ptr);
/// Bytes usable in the block, at least the size asked for.
std::size_t usable_size(void* ptr);
} // namespace quenor
