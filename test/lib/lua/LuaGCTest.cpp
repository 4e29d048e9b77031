#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaGC.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
int finalizerRuns = 0;
bool resurrect = false;

int CountingFinalizer(lua_State* L)
{
	finalizerRuns++;
	if (resurrect) // keep the userdata alive from the registry
		setobj(L, luaH_setnum(L, hvalue(registry(L)), 1), L->base);
	return 0;
}

class LuaGC : public ::testing::Test {
protected:
	void SetUp() override
	{
		finalizerRuns = 0;
		resurrect = false;
	}

	/// A new table left on the stack.
	Table* PushTable()
	{
		Table* t = luaH_new(L, 0, 0);
		sethvalue(l, l->top, t);
		incr_top(l);
		return t;
	}

	void SetField(Table* t, const char* key, const TValue* v) { setobj(l, luaH_setstr(L, t, luaS_new(L, key)), v); }

	/// A table whose metatable has "__mode" = mode, left on the stack.
	Table* PushWeakTable(const char* mode)
	{
		Table* t = PushTable();
		Table* mt = PushTable();
		TValue m;
		setsvalue(l, &m, luaS_new(L, mode));
		SetField(mt, "__mode", &m);
		t->metatable = mt;
		lua_pop(L, 1);
		return t;
	}

	/// A userdata with a counting "__gc", not anchored anywhere.
	Udata* NewFinalizedUserdata()
	{
		Table* mt = PushTable();
		lua_pushcclosure(L, CountingFinalizer, 0);
		SetField(mt, "__gc", l->top - 1);
		Udata* u = luaS_newudata(L, 16, hvalue(gt(l)));
		u->uv.metatable = mt;
		lua_pop(L, 2);
		return u;
	}

	CTestLuaState L;
	lua_State* l = L.Get();
};
} // namespace

TEST_F(LuaGC, WeakTablesLoseOnlyDeadEntries)
{
	struct SCase {
		const char* mode;
		bool keyDies;
		bool entryRemoved;
	};
	const SCase cases[] = {
	    {"v", false, true},  // value table unreachable
	    {"k", true, true},   // key table unreachable
	    {"k", false, false}, // value unreachable but values are strong
	    {"kv", true, true},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.mode);
		Table* weak = PushWeakTable(c.mode);
		Table* other = luaH_new(L, 0, 0); // referenced only through the weak table
		TValue otherValue;
		sethvalue(l, &otherValue, other);
		TValue stringValue;
		setsvalue(l, &stringValue, luaS_new(L, "kept"));
		if (c.keyDies)
			setobj(l, luaH_set(L, weak, &otherValue), &stringValue);
		else
			SetField(weak, "entry", &otherValue);
		SetField(weak, "string", &stringValue); // strings are never weak
		luaC_fullgc(l);
		int live = 0;
		for (int i = 0; i < sizenode(weak); i++)
			live += ttisnil(gval(gnode(weak, i))) ? 0 : 1;
		EXPECT_EQ(live, c.entryRemoved ? 1 : 2);
		EXPECT_FALSE(ttisnil(luaH_getstr(weak, luaS_new(L, "string"))));
		lua_pop(L, 1);
	}
}

TEST_F(LuaGC, FinalizerRunsOnceForAnUnreachableUserdata)
{
	NewFinalizedUserdata();
	luaC_fullgc(l);
	EXPECT_EQ(finalizerRuns, 1);
	luaC_fullgc(l);
	luaC_fullgc(l);
	EXPECT_EQ(finalizerRuns, 1);
}

TEST_F(LuaGC, ResurrectedUserdataIsNotFinalizedAgain)
{
	resurrect = true;
	NewFinalizedUserdata();
	luaC_fullgc(l);
	EXPECT_EQ(finalizerRuns, 1);
	ASSERT_TRUE(ttisuserdata(luaH_getnum(hvalue(registry(l)), 1)));
	resurrect = false;
	setnilvalue(luaH_setnum(L, hvalue(registry(l)), 1));
	luaC_fullgc(l);
	luaC_fullgc(l);
	EXPECT_EQ(finalizerRuns, 1);
}

TEST_F(LuaGC, CloseFinalizesReachableUserdata)
{
	{
		CTestLuaState other;
		lua_State* o = other.Get();
		Table* mt = luaH_new(o, 0, 0);
		sethvalue(o, o->top, mt);
		incr_top(o);
		lua_pushcclosure(other, CountingFinalizer, 0);
		setobj(o, luaH_setstr(o, mt, luaS_new(o, "__gc")), o->top - 1);
		Udata* u = luaS_newudata(o, 4, hvalue(gt(o)));
		u->uv.metatable = mt;
		setuvalue(o, o->top, u); // still referenced from the stack at close
		incr_top(o);
	}
	EXPECT_EQ(finalizerRuns, 1);
}

TEST_F(LuaGC, StepMultiplierZeroRunsAWholeCycleInOneStep)
{
	lua_gc(L, LUA_GCSETSTEPMUL, 0);
	global_State* g = G(l);
	ASSERT_EQ(g->gcstate, GCSpause);
	g->GCthreshold = g->totalbytes;
	luaC_step(l);
	EXPECT_EQ(g->gcstate, GCSpause);
	EXPECT_EQ(g->gcdept, 0u);
}

TEST_F(LuaGC, FullCollectionSetsThresholdToTwiceTheEstimate)
{
	for (int i = 0; i < 100; i++)
		luaH_new(L, 4, 4); // garbage
	luaC_fullgc(l);
	global_State* g = G(l);
	EXPECT_EQ(g->GCthreshold, (g->estimate / 100) * 200);
	EXPECT_LE(g->estimate, g->totalbytes);
}

TEST_F(LuaGC, ApiStepReportsTheEndOfACycle)
{
	int cycles = 0;
	for (int i = 0; i < 1000 && cycles == 0; i++)
		cycles += lua_gc(L, LUA_GCSTEP, 0);
	EXPECT_EQ(cycles, 1);
	EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0), 0);
}

TEST_F(LuaGC, IncrementalStepsKeepEverythingReachable)
{
	// a root table in the registry receives new tables and strings while the collector runs in small steps
	Table* root = luaH_new(L, 0, 0);
	TValue rootValue;
	sethvalue(l, &rootValue, root);
	setobj(l, luaH_setnum(L, hvalue(registry(l)), 1), &rootValue);
	luaC_barriert(l, hvalue(registry(l)), &rootValue);
	lua_gc(L, LUA_GCSETSTEPMUL, 10);
	unsigned int seed = 12345;
	for (int i = 0; i < 3000; i++) {
		seed = seed * 1103515245u + 12345u;
		const int slot = static_cast<int>((seed >> 16) % 97) + 1;
		TValue v;
		if (seed & 1) {
			Table* child = luaH_new(L, 1, 1);
			TValue inner;
			setsvalue(l, &inner, luaS_new(L, ("inner" + std::to_string(i)).c_str()));
			setobj(l, luaH_setnum(L, child, 1), &inner);
			luaC_barriert(l, child, &inner);
			sethvalue(l, &v, child);
		} else {
			setsvalue(l, &v, luaS_new(L, ("value" + std::to_string(i)).c_str()));
		}
		setobj(l, luaH_setnum(L, root, slot), &v);
		luaC_barriert(l, root, &v);
		G(l)->GCthreshold = 0; // force a step now
		luaC_step(l);
	}
	luaC_fullgc(l);
	int tables = 0;
	for (int slot = 1; slot <= 97; slot++) {
		const TValue* v = luaH_getnum(root, slot);
		if (ttistable(v)) {
			tables++;
			ASSERT_TRUE(ttisstring(luaH_getnum(hvalue(v), 1)));
			EXPECT_EQ(std::string(svalue(luaH_getnum(hvalue(v), 1))).rfind("inner", 0), 0u);
		} else if (!ttisnil(v)) {
			ASSERT_TRUE(ttisstring(v));
		}
	}
	EXPECT_GT(tables, 0);
}

TEST(LuaGCPacing, MemoryInUseFollowsTheStepSizesAlone)
{
	// how much is in use after each stretch of a program making short strings and small
	// tables, some kept for a while, follows from the pause, the step multiplier and the
	// work each step counts; the strings come from format, so that how a join makes its text
	// leaves the allocations alone; these figures are the incremental collector's, and
	// however its steps are done, they must not change
	CTestLuaState L;
	for (lua_CFunction open : {luaopen_base, luaopen_string, luaopen_table}) {
		lua_pushcfunction(L, open);
		lua_call(L, 0, 0);
	}
	const char* code = R"(
		local out, keep = {}, {}
		for i = 1, 100000 do
			local s = ("s%d"):format(i) .. ("x"):rep(i % 37)
			if i % 3 == 0 then keep[#keep + 1] = s end
			if i % 5000 == 0 then keep = {} end
			local t = {i, s}
			if i % 9973 == 0 then out[#out + 1] = collectgarbage("count") * 1024 end
		end
		return table.concat(out, " ")
	)";
	ASSERT_EQ(luaL_loadbuffer(L, code, strlen(code), "=pacing"), 0);
	ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
	EXPECT_STREQ(lua_tostring(L, -1), "236392 265748 227297 255300 260619 216012 240593 236731 242496 235598");
}

// The count of memory in use holds a thread's call records at 40 bytes each, as it did
// before they kept their function's constants: a thread's own bytes, its records' growth and
// shrinking, and a dead thread's return, so that counts and the collector's pace stay.
TEST_F(LuaGC, ThreadsCountTheirCallRecordsAtFortyBytes)
{
	lua_pushcfunction(L, luaopen_base);
	lua_call(L, 0, 0);
	lua_gc(L, LUA_GCCOLLECT, 0);
	lua_gc(L, LUA_GCSTOP, 0);
	const lu_mem start = G(l)->totalbytes;
	lua_State* co = lua_newthread(L);
	// the record, 45 stack slots and 4 call records
	EXPECT_EQ(G(l)->totalbytes - start, 184u + 45u * 16u + 4u * 40u);
	const struct {
		int records;
	} sizes[] = {{16}, {64}, {8}};
	for (const auto& c : sizes) {
		SCOPED_TRACE(c.records);
		const lu_mem before = G(l)->totalbytes;
		const int had = co->size_ci;
		luaD_reallocCI(co, c.records);
		EXPECT_EQ(G(l)->totalbytes + lu_mem(had) * 40u, before + lu_mem(c.records) * 40u);
	}
	// collected, the thread gives back what it counted
	lua_pop(L, 1);
	lua_gc(L, LUA_GCCOLLECT, 0);
	EXPECT_EQ(G(l)->totalbytes, start);
	lua_gc(L, LUA_GCSTOP, 0);
	// the main thread's grow the same way under deep Lua calls, as collectgarbage sees it
	const int records = l->size_ci;
	const int slots = l->stacksize;
	ASSERT_EQ(luaL_dostring(L, "local function down(n) if n == 0 then return collectgarbage('count') end "
	                           "return (down(n - 1)) end "
	                           "local before = collectgarbage('count') return (down(100) - before) * 1024"),
	          0);
	ASSERT_GT(l->size_ci, 100);
	EXPECT_EQ(lua_tonumber(L, -1), (l->size_ci - records) * 40 + (l->stacksize - slots) * 16);
	lua_settop(L, 0);
	lua_gc(L, LUA_GCRESTART, 0);
}
