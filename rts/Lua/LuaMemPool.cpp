// Plain-heap memory pool.
#include "Lua/LuaMemPool.h"

#include <cstdlib>
#include <new>

LuaMemPool::LuaMemPool()
{
	poolCount.fetch_add(1);
}

LuaMemPool::~LuaMemPool()
{
	poolCount.fetch_sub(1);
}

void* LuaMemPool::Realloc(void* block, size_t newSize, size_t oldSize)
{
	if (oldSize == 0)
		block = nullptr; // callers pass stale pointers with size 0 as "no block"
	void* p = std::realloc(block, newSize);
	if (p == nullptr)
		throw std::bad_alloc();
	return p;
}

void LuaMemPool::Free(void* block, size_t)
{
	std::free(block);
}
