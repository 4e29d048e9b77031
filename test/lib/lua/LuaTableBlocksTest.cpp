// The blocks of swept tables that the state keeps for its next tables: counted as
// freed, handed to new tables as if fresh (the older ones first), and given back to the
// allocator when a second sweep begins, on a full collection, when an allocation fails
// and on close. And the hash slots a record starts with in its own block, whose blocks
// are kept alike.
#include "lib/lua/include/lua.h"

#include "lib/lua/src/LuaState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
/// An allocator that counts what it holds and refuses growth past a limit.
struct SCountingAlloc {
	size_t held = 0;
	size_t limit = SIZE_MAX;
	size_t requests = 0; // calls that asked for memory
};

void* CountingAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
	SCountingAlloc* a = static_cast<SCountingAlloc*>(ud);
	if (nsize == 0) {
		free(ptr);
		a->held -= osize;
		return nullptr;
	}
	a->requests++;
	if (nsize > osize && a->held - osize + nsize > a->limit)
		return nullptr;
	void* p = realloc(ptr, nsize);
	if (p != nullptr)
		a->held = a->held - osize + nsize;
	return p;
}

/// The bytes of a block of `kind`: inline array slots up to MaxInlineArray, then hash slots.
size_t BlockBytes(int kind)
{
	if (kind <= MaxInlineArray)
		return sizeof(Table) + static_cast<size_t>(kind) * sizeof(TValue);
	return sizeof(Table) + (size_t{1} << (kind - MaxInlineArray - 1)) * sizeof(Node);
}

/// The list of one cycle's kept blocks of `kind`: lists' kinds and records' kinds are kept apart.
const SKeptBlock* KeptList(lua_State* L, int cycle, int kind)
{
	if (kind <= MaxInlineArray)
		return G(L)->freetables[cycle][kind];
	return G(L)->freerecords[cycle][kind - MaxInlineArray - 1];
}

size_t KeptBytes(lua_State* L)
{
	size_t bytes = 0;
	for (int cycle = 0; cycle < 2; cycle++) {
		for (int kind = 0; kind < TableBlockKinds; kind++) {
			for (const SKeptBlock* b = KeptList(L, cycle, kind); b != nullptr; b = b->below[0])
				bytes += BlockBytes(kind);
		}
	}
	return bytes;
}

/// Blocks kept for tables of block `kind` (for a list, its inline slots), of either cycle.
int KeptBlocks(lua_State* L, int kind)
{
	int n = 0;
	for (int cycle = 0; cycle < 2; cycle++) {
		for (const SKeptBlock* b = KeptList(L, cycle, kind); b != nullptr; b = b->below[0])
			n++;
	}
	return n;
}

class LuaTableBlocks : public ::testing::Test {
protected:
	void SetUp() override
	{
		L = lua_newstate(CountingAlloc, &alloc);
		ASSERT_NE(L, nullptr);
	}
	void TearDown() override
	{
		if (L != nullptr)
			lua_close(L);
	}

	/// Tables of `narray` inline slots, with a hash part and a metatable, dropped at once.
	void MakeGarbage(int count, int narray)
	{
		lua_createtable(L, 0, 0);
		const int mt = lua_gettop(L);
		for (int i = 0; i < count; i++) {
			lua_createtable(L, narray, 0);
			for (int k = 1; k <= narray; k++) {
				lua_pushnumber(L, static_cast<lua_Number>(k));
				lua_rawseti(L, -2, k);
			}
			lua_pushboolean(L, 1);
			lua_setfield(L, -2, "field");
			lua_pushvalue(L, mt);
			lua_setmetatable(L, -2);
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
	}

	/// Steps until the collector's cycle ends (a whole one when called at a pause).
	void FinishCycle()
	{
		while (lua_gc(L, LUA_GCSTEP, 0) == 0) {
		}
	}

	/// `count` dead tables of each inline size from `first` to `last`, made while the
	/// collector stands still, then swept by one whole cycle.
	void KeepSweptTables(int count = 500, int first = 0, int last = MaxInlineArray)
	{
		lua_gc(L, LUA_GCCOLLECT, 0);
		lua_gc(L, LUA_GCSTOP, 0);
		for (int narray = first; narray <= last; narray++)
			MakeGarbage(count, narray);
		FinishCycle();
		ASSERT_GT(KeptBytes(L), 0u);
	}

	SCountingAlloc alloc;
	lua_State* L = nullptr;
};

TEST_F(LuaTableBlocks, KeptBlocksCountAsFreedAndGoBackAfterTheNextSweep)
{
	KeepSweptTables();
	// what Lua sees is what it would see had the blocks been freed
	EXPECT_EQ(alloc.held, G(L)->totalbytes + UncountedBytes(L) + KeptBytes(L));
	EXPECT_EQ(lua_gc(L, LUA_GCCOUNT, 0), static_cast<int>(G(L)->totalbytes >> 10));
	FinishCycle(); // the kept blocks are now the last cycle's
	EXPECT_GT(KeptBytes(L), 0u);
	FinishCycle();
	EXPECT_EQ(KeptBytes(L), 0u);
	EXPECT_EQ(alloc.held, G(L)->totalbytes + UncountedBytes(L));
}

TEST_F(LuaTableBlocks, TheLastCyclesBlocksAreTakenBeforeTheyGoBack)
{
	constexpr int slots = 3;
	KeepSweptTables(500, slots, slots);
	lua_gc(L, LUA_GCSTOP, 0);
	MakeGarbage(250, slots); // takes half of them back and drops the tables at once
	FinishCycle();           // the other half are now the last cycle's; this sweep keeps 250 more
	lua_gc(L, LUA_GCSTOP, 0);
	ASSERT_EQ(KeptBlocks(L, slots), 500);
	// 250 live tables: the last cycle's blocks serve them, so the next sweep's start
	// gives nothing back that the state has just asked for again
	lua_createtable(L, 250, 0);
	for (int i = 1; i <= 250; i++) {
		lua_createtable(L, slots, 0);
		lua_rawseti(L, -2, i);
	}
	FinishCycle();
	EXPECT_EQ(KeptBlocks(L, slots), 250);
	lua_pop(L, 1);
}

TEST_F(LuaTableBlocks, FullCollectionAndCloseGiveEveryKeptBlockBack)
{
	KeepSweptTables();
	lua_gc(L, LUA_GCCOLLECT, 0);
	EXPECT_EQ(KeptBytes(L), 0u);
	EXPECT_EQ(alloc.held, G(L)->totalbytes + UncountedBytes(L));

	KeepSweptTables();
	lua_close(L);
	L = nullptr;
	EXPECT_EQ(alloc.held, 0u);
}

TEST_F(LuaTableBlocks, ReusedBlocksStartAsNewTables)
{
	for (int narray = 0; narray <= MaxInlineArray; narray++) {
		SCOPED_TRACE("inline slots " + std::to_string(narray));
		KeepSweptTables(50, narray, narray);
		const size_t requests = alloc.requests;
		lua_createtable(L, narray, 0);
		EXPECT_EQ(alloc.requests, requests) << "a kept block was taken";
		EXPECT_FALSE(lua_getmetatable(L, -1));
		EXPECT_EQ(lua_objlen(L, -1), 0u);
		for (int k = 1; k <= narray; k++) {
			lua_rawgeti(L, -1, k);
			EXPECT_TRUE(lua_isnil(L, -1)) << k;
			lua_pop(L, 1);
		}
		lua_getfield(L, -1, "field");
		EXPECT_TRUE(lua_isnil(L, -1));
		lua_pop(L, 1);
		lua_pushnil(L);
		EXPECT_EQ(lua_next(L, -2), 0);
		lua_pop(L, 1);
	}
}

/// The keys of the table on top in the order lua_next gives them, joined by spaces.
std::string KeysInOrder(lua_State* L)
{
	std::string keys;
	lua_pushnil(L);
	while (lua_next(L, -2) != 0) {
		lua_pop(L, 1);
		lua_pushvalue(L, -1); // lua_tostring would turn a number key into a string in place
		keys += std::string(lua_tostring(L, -1)) + " ";
		lua_pop(L, 1);
	}
	return keys;
}

TEST_F(LuaTableBlocks, RecordsWithHashSlotsInTheirBlockActAsTablesWithAPartOfTheirOwn)
{
	lua_gc(L, LUA_GCSTOP, 0);
	for (int nhash = 1; nhash <= 6; nhash++) {
		SCOPED_TRACE("hash slots asked for " + std::to_string(nhash));
		// a table of the same hash size whose parts are blocks of their own (an array too
		// long for its block) must place the same keys in the same slots
		lua_createtable(L, MaxInlineArray + 1, nhash);
		lua_createtable(L, 0, nhash);
		const char* const names[] = {"distance", "id", "kind", "x", "y", "z"};
		for (int k = 0; k < nhash; k++) {
			for (int t = -1; t >= -2; t--) {
				lua_pushnumber(L, static_cast<lua_Number>(k));
				lua_setfield(L, t - 1, names[k]);
			}
		}
		const std::string first = KeysInOrder(L);
		lua_insert(L, -2);
		EXPECT_EQ(KeysInOrder(L), first);
		lua_pop(L, 1);
		// growing moves the part out of the block; emptying and refilling rehashes it again
		for (int k = 1; k <= 40; k++) {
			lua_pushnumber(L, static_cast<lua_Number>(k));
			lua_rawseti(L, -2, 1000 + k);
		}
		for (int k = 0; k < nhash; k++) {
			lua_getfield(L, -1, names[k]);
			EXPECT_EQ(lua_tonumber(L, -1), static_cast<lua_Number>(k)) << names[k];
			lua_pop(L, 1);
		}
		for (int k = 1; k <= 40; k++) {
			lua_pushnil(L);
			lua_rawseti(L, -2, 1000 + k);
		}
		for (int k = 0; k < 60; k++) {
			lua_pushboolean(L, 1);
			lua_setfield(L, -2, ("f" + std::to_string(k)).c_str());
		}
		lua_rawgeti(L, -1, 1040);
		EXPECT_TRUE(lua_isnil(L, -1));
		lua_pop(L, 1);
		lua_getfield(L, -1, "f59");
		EXPECT_TRUE(lua_toboolean(L, -1));
		lua_pop(L, 2);
	}
	// a record of a few named fields is one block
	const size_t requests = alloc.requests;
	lua_createtable(L, 0, 3);
	EXPECT_EQ(alloc.requests, requests + 1);
	lua_pop(L, 1);
	// every block went back at its own size
	lua_gc(L, LUA_GCCOLLECT, 0);
	EXPECT_EQ(alloc.held, G(L)->totalbytes + UncountedBytes(L));
}

TEST_F(LuaTableBlocks, SweptRecordsBlocksServeTheNextRecordsOfTheirSizeAsNew)
{
	const char* const names[] = {"a", "b", "c", "d"};
	const struct {
		int fields;
		int kind;
	} cases[] = {{1, MaxInlineArray + 1}, {2, MaxInlineArray + 2}, {3, MaxInlineArray + 3}, {4, MaxInlineArray + 3}};
	// the names stay on the stack: a field set makes no string anew, only the table counts
	for (const char* name : names)
		lua_pushstring(L, name);
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.fields) + " fields");
		lua_gc(L, LUA_GCCOLLECT, 0);
		lua_gc(L, LUA_GCSTOP, 0);
		lua_createtable(L, 0, 0);
		const int mt = lua_gettop(L);
		for (int i = 0; i < 50; i++) {
			lua_createtable(L, 0, c.fields);
			for (int k = 0; k < c.fields; k++) {
				lua_pushnumber(L, static_cast<lua_Number>(k + 1));
				lua_setfield(L, -2, names[k]);
			}
			lua_pushvalue(L, mt);
			lua_setmetatable(L, -2);
			if (i % 2 == 0) { // half of them take a field more: a full block moves its part out
				lua_pushboolean(L, 1);
				lua_setfield(L, -2, "grown");
			}
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
		FinishCycle();
		ASSERT_GE(KeptBlocks(L, c.kind), 50);
		EXPECT_EQ(alloc.held, G(L)->totalbytes + UncountedBytes(L) + KeptBytes(L));

		const size_t requests = alloc.requests;
		lua_createtable(L, 0, c.fields);
		EXPECT_EQ(alloc.requests, requests) << "a kept block was taken";
		EXPECT_FALSE(lua_getmetatable(L, -1));
		lua_pushnil(L);
		EXPECT_EQ(lua_next(L, -2), 0) << "no field of the dead record is left";
		for (int k = 0; k < c.fields; k++) {
			lua_pushnumber(L, static_cast<lua_Number>(10 * k));
			lua_setfield(L, -2, names[k]);
		}
		EXPECT_EQ(alloc.requests, requests) << "its fields fit in the block";
		for (int k = 0; k < c.fields; k++) {
			lua_getfield(L, -1, names[k]);
			EXPECT_EQ(lua_tonumber(L, -1), static_cast<lua_Number>(10 * k)) << names[k];
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
	}
	lua_settop(L, 0);
	lua_gc(L, LUA_GCCOLLECT, 0);
	EXPECT_EQ(KeptBytes(L), 0u);
	EXPECT_EQ(alloc.held, G(L)->totalbytes + UncountedBytes(L));
}

int PushLongString(lua_State* L)
{
	const std::string text(16 * 1024, 'x');
	lua_pushlstring(L, text.data(), text.size());
	return 1;
}

TEST_F(LuaTableBlocks, AnAllocationThatOnlyTheKeptBlocksLeaveRoomForSucceeds)
{
	KeepSweptTables();
	ASSERT_GT(KeptBytes(L), 32u * 1024u);
	alloc.limit = alloc.held; // nothing beyond what the state holds, kept blocks included
	EXPECT_EQ(lua_cpcall(L, PushLongString, nullptr), 0) << lua_tostring(L, -1);
	EXPECT_EQ(KeptBytes(L), 0u);
	EXPECT_EQ(alloc.held, G(L)->totalbytes + UncountedBytes(L));
}
} // namespace
