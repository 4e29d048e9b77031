// Shared parts of the interpreter's fuzz targets: a state whose allocator
// refuses to grow past a cap, so hostile size fields end as memory errors.
// Single-threaded (one fuzz input at a time).
#pragma once

#include "lib/lua/include/lua.h"

#include <cstdlib>
#include <string>

namespace fuzz {
struct SCappedHeap {
	size_t used = 0;
};

inline void* CappedAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
	constexpr size_t CapBytes = 8u << 20;
	SCappedHeap* heap = static_cast<SCappedHeap*>(ud);
	if (nsize == 0) {
		heap->used -= osize;
		free(ptr);
		return nullptr;
	}
	if (nsize > osize && (nsize - osize > CapBytes || heap->used + (nsize - osize) > CapBytes))
		return nullptr;
	void* p = realloc(ptr, nsize);
	if (p != nullptr)
		heap->used = heap->used - osize + nsize;
	return p;
}

struct SBytes {
	const char* data;
	size_t size;
	bool done = false;
};

inline const char* ReadAll(lua_State*, void* ud, size_t* size)
{
	SBytes* b = static_cast<SBytes*>(ud);
	if (b->done)
		return nullptr;
	b->done = true;
	*size = b->size;
	return b->data;
}

inline int AppendWriter(lua_State*, const void* p, size_t sz, void* ud)
{
	static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
	return 0;
}
} // namespace fuzz
