// Small blocks cost a pop or a push on a free list of their size instead of a
// trip through the heap, which is most of what a Lua program allocates: tables,
// their small hash parts, closures, upvalues and short strings.
#include "lib/lua/src/LuaSmallBlocks.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "lib/lua/src/LuaMem.h"

namespace {
constexpr size_t Granule = 16;
constexpr int NumClasses = 16;
constexpr size_t MaxSmall = Granule * NumClasses;
#if defined(LUA_POOL_POISON)
// under the address checker every block is followed by bytes no one may touch, and free
// blocks are untouchable as a whole, so that overruns and uses after freeing are caught
constexpr size_t Redzone = 16;
#else
constexpr size_t Redzone = 0;
#endif
constexpr size_t FirstChunk = 16 * 1024;
constexpr size_t MaxChunk = 1024 * 1024;
// Blocks of at least this many bytes are mapped pages of their own, so that growing a
// big array or buffer remaps the pages instead of copying them.
constexpr size_t BigBlock = size_t(1) << 20;

struct SFreeBlock {
	SFreeBlock* next;
};

struct alignas(16) SChunk {
	SChunk* next;
	size_t size; // bytes after the header
};

int ClassOf(size_t n)
{
	return static_cast<int>((n - 1) / Granule);
}

size_t Stride(int c)
{
	return static_cast<size_t>(c + 1) * Granule + Redzone;
}

void* MapBlock(size_t nsize)
{
	void* p = mmap(nullptr, nsize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	return (p == MAP_FAILED) ? nullptr : p;
}

/// A new block of more than MaxSmall bytes.
void* NewLarge(size_t nsize)
{
	return (nsize < BigBlock) ? malloc(nsize) : MapBlock(nsize);
}

void FreeLarge(void* ptr, size_t osize)
{
	if (osize >= BigBlock)
		munmap(ptr, osize);
	else
		free(ptr);
}

/// Resizes a block of more than MaxSmall bytes to more than MaxSmall bytes.
void* ResizeLarge(void* ptr, size_t osize, size_t nsize)
{
	if (osize < BigBlock && nsize < BigBlock)
		return realloc(ptr, nsize);
	if (osize >= BigBlock && nsize >= BigBlock) {
		void* p = mremap(ptr, osize, nsize, MREMAP_MAYMOVE);
		return (p == MAP_FAILED) ? nullptr : p;
	}
	void* p = NewLarge(nsize);
	if (p == nullptr)
		return nullptr;
	memcpy(p, ptr, std::min(osize, nsize));
	FreeLarge(ptr, osize);
	return p;
}
} // namespace

struct SLuaBlockPool {
	SFreeBlock* free[NumClasses];
	char* bump; // the untouched rest of the newest chunk
	char* bumpEnd;
	SChunk* chunks;
	size_t nextChunk;
	size_t live; // small blocks handed out and not given back
	const lua_State* owner;
	bool ownerClosed;
};

namespace {
bool AddChunk(SLuaBlockPool* pool)
{
	const size_t size = pool->nextChunk;
	SChunk* chunk = static_cast<SChunk*>(malloc(sizeof(SChunk) + size));
	if (chunk == nullptr)
		return false;
	pool->nextChunk = std::min(2 * size, MaxChunk);
	chunk->next = pool->chunks;
	chunk->size = size;
	pool->chunks = chunk;
	pool->bump = reinterpret_cast<char*>(chunk + 1);
	pool->bumpEnd = pool->bump + size;
	luaM_poison(pool->bump, size);
	return true;
}

void* TakeSmall(SLuaBlockPool* pool, size_t n)
{
	const int c = ClassOf(n);
	SFreeBlock* b = pool->free[c];
	if (b != nullptr) {
		luaM_unpoison(b, sizeof(SFreeBlock));
		pool->free[c] = b->next;
	} else {
		const size_t stride = Stride(c);
		if (static_cast<size_t>(pool->bumpEnd - pool->bump) < stride && !AddChunk(pool))
			return nullptr;
		b = reinterpret_cast<SFreeBlock*>(pool->bump);
		pool->bump += stride;
	}
	pool->live++;
	luaM_poison(b, Stride(c));
	luaM_unpoison(b, n);
	return b;
}

void GiveSmall(SLuaBlockPool* pool, void* p, size_t n)
{
	const int c = ClassOf(n);
	SFreeBlock* b = static_cast<SFreeBlock*>(p);
	luaM_unpoison(b, sizeof(SFreeBlock));
	b->next = pool->free[c];
	pool->free[c] = b;
	pool->live--;
	luaM_poison(b, Stride(c));
}

void DestroyPool(SLuaBlockPool* pool)
{
	for (SChunk* chunk = pool->chunks; chunk != nullptr;) {
		SChunk* next = chunk->next;
		luaM_unpoison(chunk, sizeof(SChunk) + chunk->size);
		free(chunk);
		chunk = next;
	}
	free(pool);
}
} // namespace

SLuaBlockPool* luaM_newpool()
{
	SLuaBlockPool* pool = static_cast<SLuaBlockPool*>(malloc(sizeof(SLuaBlockPool)));
	if (pool == nullptr)
		return nullptr;
	std::fill(std::begin(pool->free), std::end(pool->free), nullptr);
	pool->bump = nullptr;
	pool->bumpEnd = nullptr;
	pool->chunks = nullptr;
	pool->nextChunk = FirstChunk;
	pool->live = 0;
	pool->owner = nullptr;
	pool->ownerClosed = false;
	return pool;
}

namespace {
[[gnu::noinline]] void* PoolRealloc(SLuaBlockPool* pool, void* ptr, size_t osize, size_t nsize)
{
	if (ptr == nullptr || osize == 0) {
		if (nsize == 0)
			return nullptr;
		return (nsize <= MaxSmall) ? TakeSmall(pool, nsize) : NewLarge(nsize);
	}
	const bool wasSmall = osize <= MaxSmall;
	if (nsize == 0) {
		if (wasSmall)
			GiveSmall(pool, ptr, osize);
		else
			FreeLarge(ptr, osize);
		return nullptr;
	}
	const bool isSmall = nsize <= MaxSmall;
	if (wasSmall && isSmall && ClassOf(nsize) == ClassOf(osize)) {
		luaM_poison(ptr, Stride(ClassOf(osize)));
		luaM_unpoison(ptr, nsize);
		return ptr;
	}
	if (!wasSmall && !isSmall)
		return ResizeLarge(ptr, osize, nsize);
	void* p = isSmall ? TakeSmall(pool, nsize) : NewLarge(nsize);
	if (p == nullptr)
		return nullptr; // the old block stays as it was
	memcpy(p, ptr, std::min(osize, nsize));
	if (wasSmall)
		GiveSmall(pool, ptr, osize);
	else
		FreeLarge(ptr, osize);
	return p;
}
} // namespace

void* luaM_poolalloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
	SLuaBlockPool* pool = static_cast<SLuaBlockPool*>(ud);
	// the two commonest calls, a new small block whose list has one and a small block
	// given back, in a few instructions; everything else out of line
	if (ptr == nullptr && nsize - 1 < MaxSmall) {
		const int c = ClassOf(nsize);
		if (SFreeBlock* b = pool->free[c]) {
			luaM_unpoison(b, sizeof(SFreeBlock));
			pool->free[c] = b->next;
			// the list runs through freed blocks scattered over the heap: the next one is
			// fetched now, so that the next allocation of this size does not wait on memory
			__builtin_prefetch(b->next);
			pool->live++;
			luaM_poison(b, Stride(c));
			luaM_unpoison(b, nsize);
			return b;
		}
	} else if (nsize == 0 && ptr != nullptr && osize - 1 < MaxSmall) {
		GiveSmall(pool, ptr, osize);
		return nullptr;
	}
	return PoolRealloc(pool, ptr, osize, nsize);
}

void luaM_poolowner(void* ud, const lua_State* L)
{
	SLuaBlockPool* pool = static_cast<SLuaBlockPool*>(ud);
	if (pool->owner == nullptr)
		pool->owner = L;
}

void luaM_closepool(void* ud, const lua_State* L)
{
	SLuaBlockPool* pool = static_cast<SLuaBlockPool*>(ud);
	if (pool->owner == L)
		pool->ownerClosed = true;
	// every live state holds small blocks: with none out, no state uses the pool any more,
	// not even one its owner lent the allocator to
	if (pool->ownerClosed && pool->live == 0)
		DestroyPool(pool);
}
