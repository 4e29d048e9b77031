// Small blocks cost a pop or a push on a free list of their size's page instead
// of a trip through the heap, which is most of what a Lua program allocates:
// tables, their small hash parts, closures, upvalues and short strings.
#include "lib/lua/src/LuaSmallBlocks.h"

#include <algorithm>
#include <iterator>
#include <cstdint>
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
constexpr size_t FirstChunk = 16 * 1024; // multiples of the page
constexpr size_t MaxChunk = 1024 * 1024;
// Blocks of at least this many bytes are mapped pages of their own, so that growing a
// big array or buffer remaps the pages instead of copying them.
constexpr size_t BigBlock = size_t(1) << 20;

// Every page of a chunk holds blocks of one size only, and a block freed goes back to
// its own page. A size takes its blocks from one page until that page has none left,
// so objects made one after another lie close together: the collector's sweep, which
// walks them in the order they were made, then reads pages through instead of jumping
// over the whole heap to wherever a single free list last had a block.
constexpr size_t PageSize = 4096;

struct SFreeBlock {
	SFreeBlock* next;
};

struct alignas(16) SPage {
	SFreeBlock* free;    // blocks given back while the page was not its size's current one
	SPage* nextPartial;  // the next page of the same size with blocks given back
	SPage* nextChunk;    // on a chunk's first page: the chunk made before it
	uint32_t chunkSize;  // on a chunk's first page: the chunk's bytes
	bool listed;         // on its size's list of pages with blocks given back
};
constexpr size_t PageHeader = sizeof(SPage);
static_assert(PageHeader == 32, "blocks stay 16-byte aligned, with little of a page lost");

SPage* PageOf(const void* p)
{
	return reinterpret_cast<SPage*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(PageSize) - 1));
}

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
	SFreeBlock* free[NumClasses]; // the free blocks of each size's current page
	char* bump[NumClasses];       // the untouched rest of each size's current page
	char* bumpEnd[NumClasses];
	SPage* current[NumClasses];
	SPage* partial[NumClasses]; // pages, not current, with blocks given back
	char* fresh; // the untouched pages of the newest chunk
	char* freshEnd;
	SPage* chunks; // the newest chunk's first page
	size_t nextChunk;
	size_t live; // small blocks handed out and not given back
	const lua_State* owner;
	bool ownerClosed;
};

namespace {
bool AddChunk(SLuaBlockPool* pool)
{
	const size_t size = pool->nextChunk;
	char* chunk = static_cast<char*>(aligned_alloc(PageSize, size));
	if (chunk == nullptr)
		return false;
	pool->nextChunk = std::min(2 * size, MaxChunk);
	luaM_poison(chunk, size);
	SPage* first = reinterpret_cast<SPage*>(chunk);
	luaM_unpoison(first, PageHeader);
	first->nextChunk = pool->chunks;
	first->chunkSize = static_cast<uint32_t>(size);
	pool->chunks = first;
	pool->fresh = chunk;
	pool->freshEnd = chunk + size;
	return true;
}

/// Makes the next page with blocks of size `c` the current one: a page with blocks
/// given back when there is one, else a fresh page.
bool NextPage(SLuaBlockPool* pool, int c)
{
	if (SPage* page = pool->partial[c]) {
		pool->partial[c] = page->nextPartial;
		page->listed = false;
		pool->free[c] = page->free;
		page->free = nullptr;
		pool->current[c] = page;
		pool->bump[c] = nullptr;
		pool->bumpEnd[c] = nullptr;
		return true;
	}
	if (pool->fresh == pool->freshEnd && !AddChunk(pool))
		return false;
	SPage* page = reinterpret_cast<SPage*>(pool->fresh);
	pool->fresh += PageSize;
	luaM_unpoison(page, PageHeader);
	page->free = nullptr;
	page->nextPartial = nullptr;
	if (page != pool->chunks)
		page->nextChunk = nullptr;
	page->listed = false;
	pool->current[c] = page;
	pool->bump[c] = reinterpret_cast<char*>(page) + PageHeader;
	pool->bumpEnd[c] = reinterpret_cast<char*>(page) + PageSize;
	return true;
}

void* TakeSmall(SLuaBlockPool* pool, size_t n)
{
	const int c = ClassOf(n);
	const size_t stride = Stride(c);
	SFreeBlock* b = pool->free[c];
	if (b == nullptr && static_cast<size_t>(pool->bumpEnd[c] - pool->bump[c]) < stride) {
		if (!NextPage(pool, c))
			return nullptr;
		b = pool->free[c];
	}
	if (b != nullptr) {
		luaM_unpoison(b, sizeof(SFreeBlock));
		pool->free[c] = b->next;
	} else {
		b = reinterpret_cast<SFreeBlock*>(pool->bump[c]);
		pool->bump[c] += stride;
	}
	pool->live++;
	luaM_poison(b, stride);
	luaM_unpoison(b, n);
	return b;
}

inline void GiveSmall(SLuaBlockPool* pool, void* p, size_t n)
{
	const int c = ClassOf(n);
	SFreeBlock* b = static_cast<SFreeBlock*>(p);
	SPage* page = PageOf(p);
	luaM_unpoison(b, sizeof(SFreeBlock));
	if (page == pool->current[c]) {
		b->next = pool->free[c];
		pool->free[c] = b;
	} else {
		b->next = page->free;
		page->free = b;
		if (!page->listed) {
			page->listed = true;
			page->nextPartial = pool->partial[c];
			pool->partial[c] = page;
		}
	}
	pool->live--;
	luaM_poison(b, Stride(c));
}

void DestroyPool(SLuaBlockPool* pool)
{
	for (SPage* chunk = pool->chunks; chunk != nullptr;) {
		SPage* next = chunk->nextChunk;
		luaM_unpoison(chunk, chunk->chunkSize);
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
	std::fill(std::begin(pool->bump), std::end(pool->bump), nullptr);
	std::fill(std::begin(pool->bumpEnd), std::end(pool->bumpEnd), nullptr);
	std::fill(std::begin(pool->current), std::end(pool->current), nullptr);
	std::fill(std::begin(pool->partial), std::end(pool->partial), nullptr);
	pool->fresh = nullptr;
	pool->freshEnd = nullptr;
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
			// the list runs through the page's freed blocks in the order they came back: the
			// next one is fetched now, so that the next allocation of this size does not wait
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
