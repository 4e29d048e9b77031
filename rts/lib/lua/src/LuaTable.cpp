// Tables: array part plus chained hash part with Brent's variation; rehash
// sizes the array part by counting integer keys. Number keys are floats.
#include "lib/lua/src/LuaTable.h"

#include "lib/lua/src/LuaDebug.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaSmallBlocks.h"
#include "lib/lua/src/LuaState.h"

#include <cstring>

const Node luaH_dummynode_ = {{{nullptr}, LUA_TNIL}, {{{nullptr}, LUA_TNIL, nullptr}}};

namespace {
constexpr int MAXBITS = 26;
constexpr int MAXASIZE = 1 << MAXBITS;

Node* const dummynode = const_cast<Node*>(luaH_dummynode);

Node* HashMod(const Table* t, unsigned int n)
{
	return gnode(t, static_cast<int>(n % static_cast<unsigned int>((sizenode(t) - 1) | 1)));
}

Node* HashNum(const Table* t, lua_Number n)
{
	if (luai_numeq(n, 0)) // 0 and -0 have different bits but are one key
		return gnode(t, 0);
	unsigned int bits;
	memcpy(&bits, &n, sizeof(bits));
	return HashMod(t, bits);
}

Node* HashPointer(const Table* t, const void* p)
{
	return HashMod(t, static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p)));
}

Node* MainPosition(const Table* t, const TValue* key)
{
	switch (ttype(key)) {
	case LUA_TNUMBER:
		return HashNum(t, nvalue(key));
	case LUA_TSTRING:
		return gnode(t, lmod(rawtsvalue(key)->tsv.hash, sizenode(t)));
	case LUA_TBOOLEAN:
		return gnode(t, lmod(bvalue(key), sizenode(t)));
	case LUA_TLIGHTUSERDATA:
		return HashPointer(t, pvalue(key));
	default:
		return HashPointer(t, gcvalue(key));
	}
}

/// The int of a number key whose truncation is exact, else -1.
int ArrayIndex(const TValue* key)
{
	if (ttisnumber(key)) {
		const lua_Number n = nvalue(key);
		const int k = lua_number2int(n);
		if (luai_numeq(cast_num(k), n))
			return k;
	}
	return -1;
}

int FindIndex(lua_State* L, Table* t, StkId key)
{
	if (ttisnil(key))
		return -1;
	const int i = ArrayIndex(key);
	if (0 < i && i <= t->sizearray)
		return i - 1;
	Node* n = MainPosition(t, key);
	do {
		// a key cleared by the collector still matches by its object, so traversal can go on
		if (luaO_rawequalObj(key2tval(n), key) ||
		    (ttype(gkey(n)) == LUA_TDEADKEY && iscollectable(key) && gcvalue(gkey(n)) == gcvalue(key)))
			return cast_int(n - gnode(t, 0)) + t->sizearray;
		n = gnext(n);
	} while (n);
	luaG_runerror(L, "invalid key to 'next'");
}

int ComputeSizes(const int nums[], int* narray)
{
	int a = 0;
	int na = 0;
	int n = 0;
	for (int i = 0, twotoi = 1; twotoi / 2 < *narray; i++, twotoi *= 2) {
		if (nums[i] > 0) {
			a += nums[i];
			if (a > twotoi / 2) {
				n = twotoi;
				na = a;
			}
		}
		if (a == *narray)
			break;
	}
	*narray = n;
	return na;
}

int CountInt(const TValue* key, int* nums)
{
	const int k = ArrayIndex(key);
	if (0 < k && k <= MAXASIZE) {
		nums[ceillog2(static_cast<unsigned int>(k))]++;
		return 1;
	}
	return 0;
}

int NumUseArray(const Table* t, int* nums)
{
	int ause = 0;
	int i = 1;
	for (int lg = 0, ttlg = 1; lg <= MAXBITS; lg++, ttlg *= 2) {
		int lc = 0;
		int lim = ttlg;
		if (lim > t->sizearray) {
			lim = t->sizearray;
			if (i > lim)
				break;
		}
		for (; i <= lim; i++) {
			if (!ttisnil(&t->array[i - 1]))
				lc++;
		}
		nums[lg] += lc;
		ause += lc;
	}
	return ause;
}

int NumUseHash(const Table* t, int* nums, int* pnasize)
{
	int totaluse = 0;
	int ause = 0;
	int i = sizenode(t);
	while (i--) {
		Node* n = &t->node[i];
		if (!ttisnil(gval(n))) {
			ause += CountInt(key2tval(n), nums);
			totaluse++;
		}
	}
	*pnasize += ause;
	return totaluse;
}

TValue* InlineArray(Table* t)
{
	return reinterpret_cast<TValue*>(t + 1);
}

bool ArrayIsInline(Table* t)
{
	return t->inlinesize != 0 && t->array == InlineArray(t);
}

Node* InlineNodes(Table* t)
{
	return reinterpret_cast<Node*>(t + 1);
}

/// Whether the hash part is the one made in the table's block. It stays there until the
/// part is resized, which always moves it out: the new part is filled from the old.
bool NodesAreInline(Table* t)
{
	return t->inlinenodes != 0 && t->node == InlineNodes(t);
}

size_t InlineNodeBytes(const Table* t)
{
	return static_cast<size_t>(twoto(t->inlinenodes - 1)) * sizeof(Node);
}

void ClearNodes(Node* nodes, int size)
{
	for (int i = 0; i < size; i++) {
		Node* n = nodes + i;
		gnext(n) = nullptr;
		setnilvalue(gkey(n));
		setnilvalue(gval(n));
	}
}

/// The array part resized from oldSize to size slots; one in the table's block stays
/// there while it fits and is copied out when it grows past it.
void ReallocArray(lua_State* L, Table* t, int oldSize, int size)
{
	if (!ArrayIsInline(t)) {
		luaM_reallocvector(L, t->array, oldSize, size, TValue);
		return;
	}
	if (size <= t->inlinesize)
		return;
	TValue* moved = luaM_newvector(L, size, TValue);
	memcpy(moved, t->array, static_cast<size_t>(oldSize) * sizeof(TValue));
	t->array = moved;
}

void SetArrayVector(lua_State* L, Table* t, int size)
{
	ReallocArray(L, t, t->sizearray, size);
	for (int i = t->sizearray; i < size; i++)
		setnilvalue(&t->array[i]);
	t->sizearray = size;
}

void SetNodeVector(lua_State* L, Table* t, int size)
{
	int lsize;
	if (size == 0) {
		t->node = dummynode;
		lsize = 0;
	} else {
		lsize = ceillog2(static_cast<unsigned int>(size));
		if (lsize > MAXBITS)
			luaG_runerror(L, "table overflow");
		size = twoto(lsize);
		t->node = luaM_newvector(L, size, Node);
		ClearNodes(t->node, size);
	}
	t->lsizenode = cast_byte(lsize);
	t->lastfree = gnode(t, size);
}

void Resize(lua_State* L, Table* t, int nasize, int nhsize)
{
	const int oldasize = t->sizearray;
	const int oldhsize = t->lsizenode;
	Node* nold = t->node;
	if (nasize > oldasize)
		SetArrayVector(L, t, nasize);
	SetNodeVector(L, t, nhsize);
	if (nasize < oldasize) {
		t->sizearray = nasize;
		for (int i = nasize; i < oldasize; i++) {
			if (!ttisnil(&t->array[i]))
				setobjt2t(L, luaH_setnum(L, t, i + 1), &t->array[i]);
		}
		ReallocArray(L, t, oldasize, nasize);
	}
	for (int i = twoto(oldhsize) - 1; i >= 0; i--) {
		Node* old = nold + i;
		if (!ttisnil(gval(old)))
			setobjt2t(L, luaH_set(L, t, key2tval(old)), gval(old));
	}
	if (t->inlinenodes != 0 && nold == InlineNodes(t)) {
		// the slots stay in the block, unused, but are counted as freed as a part of
		// their own would be: the memory in use, which paces the collector, is the same
		G(L)->totalbytes -= InlineNodeBytes(t);
	} else if (nold != dummynode) {
		luaM_freearray(L, nold, twoto(oldhsize), Node);
	}
}

void Rehash(lua_State* L, Table* t, const TValue* ek)
{
	int nums[MAXBITS + 1] = {};
	int nasize = NumUseArray(t, nums);
	int totaluse = nasize;
	totaluse += NumUseHash(t, nums, &nasize);
	nasize += CountInt(ek, nums);
	totaluse++;
	const int na = ComputeSizes(nums, &nasize);
	Resize(L, t, nasize, totaluse - na);
}

Node* GetFreePos(Table* t)
{
	while (t->lastfree > t->node) {
		t->lastfree--;
		if (ttisnil(gkey(t->lastfree)))
			return t->lastfree;
	}
	return nullptr;
}

TValue* NewKey(lua_State* L, Table* t, const TValue* key)
{
	Node* mp = MainPosition(t, key);
	if (!ttisnil(gval(mp)) || mp == dummynode) {
		Node* n = GetFreePos(t);
		if (n == nullptr) {
			Rehash(L, t, key);
			return luaH_set(L, t, key);
		}
		Node* othern = MainPosition(t, key2tval(mp));
		if (othern != mp) {
			// the colliding node is not in its main position: move it out of the way
			while (gnext(othern) != mp)
				othern = gnext(othern);
			gnext(othern) = n;
			*n = *mp;
			gnext(mp) = nullptr;
			setnilvalue(gval(mp));
		} else {
			gnext(n) = gnext(mp);
			gnext(mp) = n;
			mp = n;
		}
	}
	gkey(mp)->value = key->value;
	gkey(mp)->tt = key->tt;
	luaC_barriert(L, t, key);
	return gval(mp);
}

int UnboundSearch(Table* t, unsigned int j)
{
	unsigned int i = j;
	j++;
	while (!ttisnil(luaH_getnum(t, static_cast<int>(j)))) {
		i = j;
		j *= 2;
		if (j > static_cast<unsigned int>(MAX_INT)) {
			i = 1;
			while (!ttisnil(luaH_getnum(t, static_cast<int>(i))))
				i++;
			return static_cast<int>(i - 1);
		}
	}
	while (j - i > 1) {
		const unsigned int m = (i + j) / 2;
		if (ttisnil(luaH_getnum(t, static_cast<int>(m))))
			j = m;
		else
			i = m;
	}
	return static_cast<int>(i);
}
} // namespace

int luaH_next(lua_State* L, Table* t, StkId key)
{
	int i = FindIndex(L, t, key);
	for (i++; i < t->sizearray; i++) {
		if (!ttisnil(&t->array[i])) {
			setnvalue(key, cast_num(i + 1));
			setobj2s(L, key + 1, &t->array[i]);
			return 1;
		}
	}
	for (i -= t->sizearray; i < sizenode(t); i++) {
		if (!ttisnil(gval(gnode(t, i)))) {
			setobj2s(L, key, key2tval(gnode(t, i)));
			setobj2s(L, key + 1, gval(gnode(t, i)));
			return 1;
		}
	}
	return 0;
}

void luaH_resizearray(lua_State* L, Table* t, int nasize)
{
	const int nsize = (t->node == dummynode) ? 0 : sizenode(t);
	Resize(L, t, nasize, nsize);
}

namespace {
/// The kind of block with `inlineSlots` array slots (0 to MaxInlineArray) or, with none,
/// 2^(inlineNodes - 1) hash slots (none for 0; the kinds above MaxInlineArray).
int TableBlockKind(int inlineSlots, int inlineNodes)
{
	return (inlineNodes != 0) ? MaxInlineArray + inlineNodes : inlineSlots;
}

size_t TableBlockSize(int kind)
{
	if (kind <= MaxInlineArray)
		return sizeof(Table) + static_cast<size_t>(kind) * sizeof(TValue);
	return sizeof(Table) + static_cast<size_t>(twoto(kind - MaxInlineArray - 1)) * sizeof(Node);
}

constexpr int LookAhead = SKeptBlock::LookAhead;
static_assert(sizeof(SKeptBlock) <= sizeof(Table));

SKeptBlock*& KeptList(global_State* g, int cycle, int kind)
{
	if (kind <= MaxInlineArray)
		return g->freetables[cycle][kind];
	return g->freerecords[cycle][kind - MaxInlineArray - 1];
}

/// A block of `kind` for a table: a swept table's when one is kept, counted as the
/// allocator's would be. The last cycle's go first: what is left of them goes back to the
/// allocator when the next sweep begins, so taking the current cycle's first would hand
/// blocks back that the same program then asks for again.
Table* TakeTableBlock(lua_State* L, int kind)
{
	global_State* g = G(L);
	const size_t size = TableBlockSize(kind);
	if (g->frealloc == luaM_poolalloc) { // see luaH_free
		if (void* block = luaM_poolalloc(g->ud, nullptr, 0, size)) {
			g->totalbytes += size;
			return static_cast<Table*>(block);
		}
		return static_cast<Table*>(luaM_malloc(L, size)); // the general way to a memory error
	}
	SKeptBlock** list = &KeptList(g, 1, kind);
	if (*list == nullptr) {
		list = &KeptList(g, 0, kind);
		if (*list == nullptr)
			return static_cast<Table*>(luaM_malloc(L, size));
	}
	SKeptBlock* kept = *list;
	*list = kept->below[0];
	if (SKeptBlock* ahead = kept->below[LookAhead - 1]) {
		const char* first = reinterpret_cast<const char*>(ahead);
		for (const char* line = first; line < first + size; line += 64)
			__builtin_prefetch(line, 1);
		__builtin_prefetch(first + size - 1, 1);
	}
	luaM_unpoison(kept, size);
	g->totalbytes += size;
	return reinterpret_cast<Table*>(kept);
}

/// Keeps a dead table's block for the next table of its size, counted as freed.
void KeepTableBlock(lua_State* L, Table* t)
{
	global_State* g = G(L);
	const int kind = TableBlockKind(t->inlinesize, t->inlinenodes);
	const size_t size = TableBlockSize(kind);
	if (kind > MaxInlineArray && t->node != InlineNodes(t))
		g->totalbytes += InlineNodeBytes(t); // counted as freed when the part moved out
	SKeptBlock*& list = KeptList(g, 0, kind);
	SKeptBlock* block = reinterpret_cast<SKeptBlock*>(t);
	// the top is mostly the block kept just before, still at hand: its links cost no trip
	// (copied at once: one by one, each store could be the list head's, read again)
	SKeptBlock* const top = list;
	block->below[0] = top;
	if (top != nullptr) {
		std::memcpy(&block->below[1], &top->below[0], sizeof(block->below) - sizeof(block->below[0]));
	} else {
		for (int i = 1; i < LookAhead; i++)
			block->below[i] = nullptr;
	}
	list = block;
	g->totalbytes -= size;
	luaM_poison(reinterpret_cast<char*>(t) + sizeof(SKeptBlock), size - sizeof(SKeptBlock));
}

bool ReleaseBlocks(global_State* g, int cycle)
{
	bool released = false;
	for (int kind = 0; kind < TableBlockKinds; kind++) {
		const size_t size = TableBlockSize(kind);
		SKeptBlock*& list = KeptList(g, cycle, kind);
		while (SKeptBlock* kept = list) {
			list = kept->below[0];
			__builtin_prefetch(kept->below[LookAhead - 1]);
			luaM_unpoison(kept, size);
			// counted as freed when it was kept
			(*g->frealloc)(g->ud, kept, size, 0);
			released = true;
		}
	}
	return released;
}
} // namespace

bool luaH_releaseblocks(lua_State* L)
{
	global_State* g = G(L);
	const bool current = ReleaseBlocks(g, 0);
	return ReleaseBlocks(g, 1) || current;
}

void luaH_agekeptblocks(lua_State* L)
{
	global_State* g = G(L);
	ReleaseBlocks(g, 1);
	for (int kind = 0; kind < TableBlockKinds; kind++) {
		KeptList(g, 1, kind) = KeptList(g, 0, kind);
		KeptList(g, 0, kind) = nullptr;
	}
}

Table* luaH_new(lua_State* L, int narray, int nhash)
{
	// A short list (a position, a hit record) costs one block instead of two.
	const int inlineSlots = (narray > 0 && narray <= MaxInlineArray) ? narray : 0;
	// and a few named fields without a list: a record
	const int inlineNodes = (inlineSlots == 0 && narray == 0 && nhash > 0 && nhash <= twoto(MaxInlineNodesLog))
	                            ? ceillog2(static_cast<unsigned int>(nhash)) + 1
	                            : 0;
	Table* t = TakeTableBlock(L, TableBlockKind(inlineSlots, inlineNodes));
	luaC_link(L, obj2gco(t), LUA_TTABLE);
	t->metatable = nullptr;
	t->flags = cast_byte(~0);
	t->inlinesize = cast_byte(inlineSlots);
	t->inlinenodes = cast_byte(inlineNodes);
	t->array = (inlineSlots > 0) ? InlineArray(t) : nullptr;
	t->sizearray = 0;
	t->lsizenode = 0;
	t->node = dummynode;
	t->gclist = nullptr;
	if (inlineSlots > 0) {
		for (int i = 0; i < inlineSlots; i++)
			setnilvalue(&t->array[i]);
		t->sizearray = inlineSlots;
	} else if (narray > 0) { // most tables start without one: no allocator call for nothing
		SetArrayVector(L, t, narray);
	}
	if (inlineNodes != 0) {
		const int size = twoto(inlineNodes - 1);
		t->node = InlineNodes(t);
		ClearNodes(t->node, size);
		t->lsizenode = cast_byte(inlineNodes - 1);
		t->lastfree = t->node + size;
	} else {
		SetNodeVector(L, t, nhash);
	}
	return t;
}

void luaH_free(lua_State* L, Table* t)
{
	if (t->node != dummynode && !NodesAreInline(t))
		luaM_freearray(L, t->node, sizenode(t), Node);
	if (t->array != nullptr && !ArrayIsInline(t))
		luaM_freearray(L, t->array, t->sizearray, TValue);
	global_State* g = G(L);
	if (g->frealloc == luaM_poolalloc) {
		// The pool hands a size's blocks out page by page, so the tables made one after
		// another lie together and the sweep reads them through; kept blocks would come
		// back in the order the sweep found them and scatter the next tables over the heap.
		const int kind = TableBlockKind(t->inlinesize, t->inlinenodes);
		if (kind > MaxInlineArray && t->node != InlineNodes(t))
			g->totalbytes += InlineNodeBytes(t); // counted as freed when the part moved out
		const size_t size = TableBlockSize(kind);
		g->totalbytes -= size;
		luaM_poolalloc(g->ud, t, size, 0);
		return;
	}
	KeepTableBlock(L, t);
}

const TValue* luaH_getnum(Table* t, int key)
{
	if (static_cast<unsigned int>(key) - 1 < static_cast<unsigned int>(t->sizearray))
		return &t->array[key - 1];
	if (t->node == dummynode) // no hash part: no key to hash
		return luaO_nilobject;
	const lua_Number nk = cast_num(key);
	Node* n = HashNum(t, nk);
	do {
		if (ttisnumber(gkey(n)) && luai_numeq(nvalue(gkey(n)), nk))
			return gval(n);
		n = gnext(n);
	} while (n);
	return luaO_nilobject;
}

const TValue* luaH_get(Table* t, const TValue* key)
{
	switch (ttype(key)) {
	case LUA_TNIL:
		return luaO_nilobject;
	case LUA_TSTRING:
		return luaH_getstr(t, rawtsvalue(key));
	case LUA_TNUMBER: {
		const int k = ArrayIndex(key);
		if (k != -1 || luai_numeq(nvalue(key), -1.0f))
			return luaH_getnum(t, k);
		break;
	}
	default:
		break;
	}
	Node* n = MainPosition(t, key);
	do {
		if (luaO_rawequalObj(key2tval(n), key))
			return gval(n);
		n = gnext(n);
	} while (n);
	return luaO_nilobject;
}

TValue* luaH_set(lua_State* L, Table* t, const TValue* key)
{
	const TValue* p = luaH_get(t, key);
	t->flags = 0;
	if (p != luaO_nilobject)
		return const_cast<TValue*>(p);
	if (ttisnil(key))
		luaG_runerror(L, "table index is nil");
	if (ttisnumber(key) && luai_numisnan(nvalue(key)))
		luaG_runerror(L, "table index is NaN");
	return NewKey(L, t, key);
}

TValue* luaH_newkey(lua_State* L, Table* t, const TValue* key)
{
	t->flags = 0;
	return NewKey(L, t, key);
}

bool luaH_movearray(Table* t, int from, int to, int count)
{
	if (count <= 0)
		return true;
	const int lowest = (from < to) ? from : to;
	const int highest = ((from > to) ? from : to) + count - 1;
	if (lowest < 1 || highest > t->sizearray || highest < lowest)
		return false;
	memmove(&t->array[to - 1], &t->array[from - 1], static_cast<size_t>(count) * sizeof(TValue));
	return true;
}

TValue* luaH_setnum(lua_State* L, Table* t, int key)
{
	const TValue* p = luaH_getnum(t, key);
	if (p != luaO_nilobject)
		return const_cast<TValue*>(p);
	TValue k;
	setnvalue(&k, cast_num(key));
	return NewKey(L, t, &k);
}

TValue* luaH_setstr(lua_State* L, Table* t, TString* key)
{
	const TValue* p = luaH_getstr(t, key);
	t->flags = 0;
	if (p != luaO_nilobject)
		return const_cast<TValue*>(p);
	TValue k;
	setsvalue(L, &k, key);
	return NewKey(L, t, &k);
}

int luaH_getn(Table* t)
{
	unsigned int j = static_cast<unsigned int>(t->sizearray);
	if (j > 0 && ttisnil(&t->array[j - 1])) {
		unsigned int i = 0;
		while (j - i > 1) {
			const unsigned int m = (i + j) / 2;
			if (ttisnil(&t->array[m - 1]))
				j = m;
			else
				i = m;
		}
		return static_cast<int>(i);
	}
	if (t->node == dummynode)
		return static_cast<int>(j);
	return UnboundSearch(t, j);
}
