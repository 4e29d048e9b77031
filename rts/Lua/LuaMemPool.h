// Memory pool behind the Lua allocator of one state. This form is a plain
// heap; the small-block pool replaces its body. A pool belongs to one state's
// context and is used by that state's thread; the live-pool count is atomic.
#pragma once

#include <atomic>
#include <cstddef>

class LuaMemPool {
public:
	LuaMemPool();
	virtual ~LuaMemPool();
	LuaMemPool(const LuaMemPool&) = delete;
	LuaMemPool& operator=(const LuaMemPool&) = delete;

	/// A block of at least newSize bytes keeping the first min(oldSize, newSize) bytes of `block`,
	/// which is released. Never null: exhaustion throws std::bad_alloc.
	virtual void* Realloc(void* block, size_t newSize, size_t oldSize);
	/// Releases a block of this pool; null is ignored.
	virtual void Free(void* block, size_t oldSize);

	/// Number of live pools.
	static size_t GetPoolCount() { return poolCount.load(); }

private:
	static inline std::atomic<size_t> poolCount{0};
};
