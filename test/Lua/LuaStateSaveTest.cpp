// Standard streams before the interpreter's internal headers, whose macros clash with them.
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Lua/LuaStateScript.h"
#include "Lua/ScriptHandle.h"
#include "LuaSynced/SerializeLuaState.h"

#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/creg/PackageFormat.h"
#include "TestTempDir.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/src/LuaObject.h"
#include "lib/lua/src/LuaOpcodes.h"
#include "lib/lua/src/LuaState.h"

#include <gtest/gtest.h>

namespace {
int SavedStateProbe(lua_State* L)
{
	lua_pushinteger(L, 7);
	return 1;
}

// Two handles of one kind: the script runs in the first, the second lends its
// allocator to loaded states. Each test starts and ends with no registered names.
class LuaStateSave : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		settings = std::make_unique<CTempDir>();
		ConfigHandler::InstantiateWithLocations({settings->Path("settings.cfg")}, false);
		LuaMemPool::InitStatic(true);
	}
	static void TearDownTestSuite()
	{
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
		settings.reset();
	}
	static inline std::unique_ptr<CTempDir> settings;

	void SetUp() override { creg::UnregisterAllCFunctions(); }
	void TearDown() override
	{
		for (lua_State* L : loaded)
			lua_close(L);
		creg::UnregisterAllCFunctions();
	}

	std::string Save(lua_State* L, lua_State* thread = nullptr)
	{
		std::ostringstream out;
		creg::SaveLuaState(&out, L, thread);
		return out.str();
	}
	lua_State* Load(const std::string& bytes, lua_State** thread = nullptr)
	{
		std::istringstream in(bytes);
		lua_State* L = creg::LoadLuaState(&in, fresh.State(), thread);
		loaded.push_back(L);
		return L;
	}
	std::string LoadFailure(const std::string& bytes)
	{
		try {
			Load(bytes);
		} catch (const content_error& e) {
			return e.what();
		}
		return "";
	}

	CScriptHandle script{SavedStateScript, "saved", true, 2001};
	CScriptHandle fresh{"", "fresh", true, 2002};
	std::vector<lua_State*> loaded;
};

TEST_F(LuaStateSave, ALoadedStateContinuesLikeTheSavedOne)
{
	ASSERT_TRUE(script.loaded);
	lua_State* L = script.State();
	creg::AutoRegisterCFunctions("saved", L);
	lua_getglobal(L, "gen");
	const std::string bytes = Save(L, lua_tothread(L, -1));
	lua_pop(L, 1);
	const std::string expected = RunContinue(L);
	ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;

	lua_State* thread = nullptr;
	lua_State* copy = Load(bytes, &thread);
	ASSERT_NE(thread, nullptr);
	EXPECT_EQ(lua_status(thread), LUA_YIELD);
	EXPECT_EQ(RunContinue(copy), expected);
	// It goes on living: a second round, with collections in between, agrees too.
	EXPECT_EQ(RunContinue(copy), RunContinue(L));
}

// States of the shared script written by an earlier build (with the fuzz seed writer):
// one right after loading, one after a round of Continue(). The saved form is what
// the file holds, not what the interpreter keeps in memory: they load, and run on
// as the script does in a state of this build at the same point.
TEST_F(LuaStateSave, StatesSavedByAnEarlierBuildLoadAndRunOn)
{
	CScriptHandle writer{SavedStateScript, "fuzz", true, 2004};
	ASSERT_TRUE(writer.loaded);
	creg::AutoRegisterCFunctions("", writer.State());
	const struct {
		const char* file;
		int roundsBefore;
	} cases[] = {{"state-loaded.bin", 0}, {"state-continued.bin", 1}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/lua/save/" + c.file, std::ios::binary);
		ASSERT_TRUE(in.good());
		const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		lua_State* copy = Load(bytes);
		// saved again by this build, it loads once more
		lua_State* again = Load(Save(copy));
		CScriptHandle live{SavedStateScript, "live", true, 2005};
		ASSERT_TRUE(live.loaded);
		for (int i = 0; i < c.roundsBefore; ++i)
			RunContinue(live.State());
		// the script's generators run dry in the second round after loading: its errors agree too
		for (int round = 0; round < 2; ++round) {
			const std::string expected = RunContinue(live.State());
			if (round == 0 && c.roundsBefore == 0) {
				ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
			}
			EXPECT_EQ(RunContinue(copy), expected) << "round " << round;
			EXPECT_EQ(RunContinue(again), expected) << "round " << round;
		}
	}
}

// Coroutines suspended a few Lua calls deep: each call returns into a frame the loader
// built, which must read its own function's constants and upvalues again, for a resume from
// Lua (in place), one from C and one of a wrapped coroutine under a generic for.
TEST_F(LuaStateSave, SuspendedCallsReturnIntoLoadedFramesAsIntoSavedOnes)
{
	CScriptHandle nested{"local tag = 'up'\n"
	                     "local function leaf(x) return coroutine.yield(x) * 2 end\n"
	                     "local function middle(x) local r = leaf(x + 1) return r .. '-' .. 3.5 .. tag end\n"
	                     "local function body(x) local s = middle(x) return s .. '!', 'k' .. 7 end\n"
	                     "co = coroutine.create(body)\n"
	                     "coroutine.resume(co, 1)\n"
	                     "fromC = coroutine.create(body)\n"
	                     "coroutine.resume(fromC, 2)\n"
	                     "local function count(n) coroutine.yield(n) if n < 3 then return count(n + 1) + 0.5 end "
	                     "return n end\n"
	                     "walk = coroutine.wrap(function() local r = count(1) coroutine.yield(r * 10) end)\n"
	                     "walk()\n"
	                     "function Continue()\n"
	                     "  local out = {}\n"
	                     "  local ok, a, b = coroutine.resume(co, 10)\n"
	                     "  out[#out + 1] = tostring(ok) .. ' ' .. tostring(a) .. ' ' .. tostring(b)\n"
	                     "  local steps = 0\n"
	                     "  for v in walk do steps = steps + 1 out[#out + 1] = v if steps == 3 then break end end\n"
	                     "  return table.concat(out, ',')\n"
	                     "end",
	                     "nested", true, 2007};
	ASSERT_TRUE(nested.loaded);
	lua_State* L = nested.State();
	creg::AutoRegisterCFunctions("nested", L);
	lua_getglobal(L, "fromC");
	const std::string bytes = Save(L, lua_tothread(L, -1));
	lua_pop(L, 1);
	lua_State* thread = nullptr;
	lua_State* copy = Load(bytes, &thread);
	ASSERT_NE(thread, nullptr);
	// the loaded state counts its memory in use as the saved one does, call records and all
	lua_gc(L, LUA_GCCOLLECT, 0);
	lua_gc(copy, LUA_GCCOLLECT, 0);
	EXPECT_EQ(G(copy)->totalbytes, G(L)->totalbytes);

	for (lua_State* state : {L, copy}) {
		SCOPED_TRACE(state == L ? "saved" : "loaded");
		EXPECT_EQ(RunContinue(state), "true 20-3.5up! k7,2,3,40");
		lua_State* co = (state == L) ? (lua_getglobal(L, "fromC"), lua_tothread(L, -1)) : thread;
		lua_pushnumber(co, 4);
		ASSERT_EQ(lua_resume(co, 1), 0) << lua_tostring(co, -1);
		ASSERT_EQ(lua_gettop(co), 2);
		EXPECT_STREQ(lua_tostring(co, 1), "8-3.5up!");
		EXPECT_STREQ(lua_tostring(co, 2), "k7");
		lua_settop(co, 0);
		lua_settop(state, 0);
	}
}

TEST_F(LuaStateSave, TablesComeBackAsTheyWere)
{
	lua_State* L = script.State();
	creg::AutoRegisterCFunctions("saved", L);
	lua_State* copy = Load(Save(L));

	// A table without hash part shares the interpreter's empty node again.
	lua_getglobal(copy, "empty");
	EXPECT_EQ(static_cast<void*>(hvalue(copy->top - 1)->node), GetDummyNode());
	lua_pop(copy, 1);
	// Keys that are tables hash by their new addresses.
	ASSERT_EQ(luaL_dostring(copy, "local t = {} byTable[t] = 'new' "
	                              "return byTable[keyA] .. byTable[keyB] .. byTable[t] .. byTable[gen]"),
	          0);
	EXPECT_STREQ(lua_tostring(copy, -1), "abnewco");
	lua_pop(copy, 1);
}

// The machine runs arithmetic and comparisons with a number constant in forms of its own: a
// save holds the code as it was made, and the loaded function runs in those forms again.
TEST_F(LuaStateSave, SavesHoldCodeAsItWasMade)
{
	auto codeOf = [](lua_State* S) {
		lua_getglobal(S, "withConstants");
		const Proto* p = clvalue(S->top - 1)->l.p;
		lua_pop(S, 1);
		return std::string(reinterpret_cast<const char*>(p->code), p->sizecode * sizeof(Instruction));
	};
	lua_State* L = script.State();
	creg::AutoRegisterCFunctions("saved", L);
	ASSERT_EQ(luaL_dostring(L, "function withConstants(a, b) return (a - 1) * 2 < b, a + 3 == b, a / 4 <= b end"), 0);
	const std::string coded = codeOf(L);
	// a save writes each instruction as a variable-length number
	std::string savedCoded;
	std::string savedPlain;
	for (size_t at = 0; at < coded.size(); at += sizeof(Instruction)) {
		Instruction i;
		memcpy(&i, coded.data() + at, sizeof(i));
		creg::package::WriteVarUInt(savedCoded, i);
		creg::package::WriteVarUInt(savedPlain, luaP_plaincode(i));
	}
	ASSERT_NE(savedCoded, savedPlain) << "the function runs in the number-constant forms";
	const std::string bytes = Save(L);
	EXPECT_NE(bytes.find(savedPlain), std::string::npos);
	EXPECT_EQ(bytes.find(savedCoded), std::string::npos);

	lua_State* copy = Load(bytes);
	EXPECT_EQ(codeOf(copy), coded);
	ASSERT_EQ(luaL_dostring(
	              copy, "local r = {withConstants(5, 8)} return tostring(r[1]) .. tostring(r[2]) .. tostring(r[3])"),
	          0);
	EXPECT_STREQ(lua_tostring(copy, -1), "falsetruetrue");
	lua_pop(copy, 1);
}

TEST_F(LuaStateSave, EachFunctionIsSavedUnderItsShortestName)
{
	creg::RegisterCFunction("a.b", SavedStateProbe);
	creg::RegisterCFunction("x", SavedStateProbe);
	creg::RegisterCFunction("y", SavedStateProbe);
	ASSERT_NE(creg::GetCFunctionName(SavedStateProbe), nullptr);
	EXPECT_EQ(*creg::GetCFunctionName(SavedStateProbe), "x");

	lua_State* L = script.State();
	lua_register(L, "probe", SavedStateProbe);
	creg::AutoRegisterCFunctions("", L); // finds "probe" too, longer than "x"
	const std::string bytes = Save(L);
	EXPECT_NE(bytes.find(std::string("\x01x", 2)), std::string::npos);

	// Only the name "x" is asked for at loading.
	creg::UnregisterAllCFunctions();
	lua_pushnil(L);
	lua_setglobal(L, "probe");
	creg::AutoRegisterCFunctions("", L);
	creg::RegisterCFunction("a.b", SavedStateProbe);
	EXPECT_NE(LoadFailure(bytes).find("\"x\""), std::string::npos);
	creg::RegisterCFunction("x", SavedStateProbe);
	lua_State* copy = Load(bytes);
	ASSERT_EQ(luaL_dostring(copy, "return probe()"), 0);
	EXPECT_EQ(lua_tointeger(copy, -1), 7);
}

TEST_F(LuaStateSave, AFunctionWithoutNameFailsTheSave)
{
	lua_State* L = script.State();
	creg::AutoRegisterCFunctions("", L);
	lua_register(L, "probe", SavedStateProbe);
	try {
		Save(L);
		FAIL() << "saved a C function without a name";
	} catch (const content_error& e) {
		EXPECT_NE(std::string(e.what()).find("no registered name"), std::string::npos) << e.what();
	}
}

TEST_F(LuaStateSave, AMissingNameAtLoadingFailsTheLoad)
{
	lua_State* L = script.State();
	creg::AutoRegisterCFunctions("", L);
	lua_register(L, "probe", SavedStateProbe);
	creg::RegisterCFunction("probe", SavedStateProbe);
	const std::string bytes = Save(L);
	creg::UnregisterAllCFunctions();
	lua_pushnil(L);
	lua_setglobal(L, "probe");
	creg::AutoRegisterCFunctions("", L);
	// a whole save of a program with more functions: the message names the one missing and
	// this program, never damage
	EXPECT_EQ(LoadFailure(bytes), "the saved Lua state uses the C function \"probe\", which this program "
	                              "(test_luahost) lacks");
}

TEST_F(LuaStateSave, LightUserDataInAClosureKeepsItsDefinition)
{
	CUnitDefHandler handler;
	for (const char* name : {"a", "b", "c"})
		handler.PushNewUnitDef(name, LuaTable());
	unitDefHandler = &handler;
	int outside = 0;

	lua_State* L = script.State();
	const void* def = handler.GetUnitDefByID(2);
	lua_pushlightuserdata(L, const_cast<void*>(def));
	lua_pushcclosure(L, SavedStateProbe, 1);
	lua_setglobal(L, "withDef");
	lua_pushlightuserdata(L, &outside); // outside a closure: kept as the address
	lua_setglobal(L, "plainPointer");
	creg::AutoRegisterCFunctions("", L);
	lua_State* copy = Load(Save(L));

	lua_getglobal(copy, "withDef");
	ASSERT_NE(lua_getupvalue(copy, -1, 1), nullptr);
	EXPECT_EQ(lua_touserdata(copy, -1), def);
	lua_getglobal(copy, "plainPointer");
	EXPECT_EQ(lua_touserdata(copy, -1), static_cast<void*>(&outside));
	lua_settop(copy, 0);

	// An address in no definition array would mean nothing to another process.
	lua_pushlightuserdata(L, &outside);
	lua_pushcclosure(L, SavedStateProbe, 1);
	lua_setglobal(L, "withDef");
	EXPECT_THROW(Save(L), content_error);
	unitDefHandler = &gUnitDefHandler;
}

// Every byte of a saved state in turn set to values that break its field
// (counts, indexes, tags, links, lengths, code): loading either fails with
// content_error, or gives a state that collects, runs and closes.
TEST_F(LuaStateSave, HostileEditsFailCleanly)
{
	CScriptHandle small{"t = {1, 2, x = 'y', [{}] = false}\n"
	                    "co = coroutine.create(function(a) local b = a local f = function() return b end "
	                    "coroutine.yield(f) return b end)\n"
	                    "coroutine.resume(co, 3)\n"
	                    "function Continue() return tostring(select(2, coroutine.resume(co)) or t.x) end",
	                    "small", true, 2003};
	ASSERT_TRUE(small.loaded);
	lua_State* L = small.State();
	// A small state keeps the run short: the libraries it does not use go.
	ASSERT_EQ(luaL_dostring(L, "local keep = {coroutine = 1, tostring = 1, select = 1, Continue = 1, t = 1, co = 1}\n"
	                           "local names, rawset, G = {}, rawset, _G\n"
	                           "for k in pairs(_G) do if not keep[k] then names[#names + 1] = k end end\n"
	                           "for _, k in ipairs(names) do rawset(G, k, nil) end"),
	          0)
	    << lua_tostring(L, -1);
	lua_pushnil(L);
	lua_setfield(L, LUA_REGISTRYINDEX, "_LOADED");
	creg::AutoRegisterCFunctions("", L);
	const std::string bytes = Save(L);
	ASSERT_GT(bytes.size(), 1000u);

	int failed = 0;
	int survived = 0;
	for (std::size_t i = 0; i < bytes.size(); ++i) {
		for (const unsigned char value : {0xFFu, 0x7Fu, 0x00u}) {
			if (static_cast<unsigned char>(bytes[i]) == value)
				continue;
			std::string edited = bytes;
			edited[i] = static_cast<char>(value);
			std::istringstream in(edited);
			lua_State* copy = nullptr;
			try {
				copy = creg::LoadLuaState(&in, fresh.State(), nullptr);
			} catch (const content_error&) {
				++failed;
				continue;
			}
			++survived;
			RunContinue(copy);
			lua_gc(copy, LUA_GCCOLLECT, 0);
			lua_close(copy);
		}
	}
	EXPECT_GT(failed, 0);
	EXPECT_GT(survived, 0); // bytes of values (numbers, characters) change only values
}
} // namespace
