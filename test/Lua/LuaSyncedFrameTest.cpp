/*
 * Runs one-line Lua snippets in a plain Lua state to check how sight-bit tables and named fields
 * are parsed and how nested calls are counted. The fixture registers C probes as Lua globals, and
 * Eval turns a snippet's results or its error into text to compare. The counters live in
 * LuaSyncedCtrlState, outside the Lua state, so a new state does not clear them and the
 * constructor asks for a reset. The guard tests then read the same counters from C++ to see that
 * they are unwound.
 */
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "LuaHosting/LuaUtils.h"

#include "LuaHostTestUtil.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <string>

namespace {
/// A plain state whose globals hold the frame helpers behind small Lua probes.
class LuaSyncedFrameTest : public testing::Test {
protected:
	LuaSyncedFrameTest()
	{
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
		lua_register(L, "losBits", LosBitsProbe);
		lua_register(L, "named", NamedProbe);
		lua_register(L, "nested", NestedProbe);
		lua_settop(L, 0);
		LuaSyncedCtrlState::ResetIfIdle();
	}

	/// The results, or "error: " and the message without the chunk position.
	std::string Eval(const std::string& code)
	{
		const std::string result = EvalLua(L, code);
		const std::string::size_type at = result.find("]:1: ");
		return (result.starts_with("error: ") && at != std::string::npos) ? "error: " + result.substr(at + 5) : result;
	}

	// losBits(bits, table): the bits after applying the table.
	static int LosBitsProbe(lua_State* S)
	{
		const auto bits = static_cast<unsigned char>(lua_tonumber(S, 1));
		lua_pushnumber(S, LuaUtils::ParseLosBits(S, 2, bits));
		return 1;
	}

	// named(table): walks the table like a description parser does; returns b, i, s.
	static int NamedProbe(lua_State* S)
	{
		bool b = false;
		int i = -1;
		std::string s = "unset";
		// lua_next needs the key left on the stack, so the pop removes the value only, and
		// continue passes through it too. Keys have to be strings: lua_tostring would change a
		// number key in place and upset the walk.
		for (lua_pushnil(S); lua_next(S, 1) != 0; lua_pop(S, 1)) {
			const std::string key = lua_tostring(S, -2);
			if (LuaUtils::ParseNamedBool(S, key, "flag", b) || LuaUtils::ParseNamedInt(S, key, "count", i))
				continue;
			LuaUtils::ParseNamedString(S, key, "name", s);
		}
		lua_pushboolean(S, b);
		lua_pushnumber(S, i);
		lua_pushlstring(S, s.data(), s.size());
		return 3;
	}

	// nested(f): calls f under the destroy-unit depth guard, as a call-in re-entering Lua would.
	static int NestedProbe(lua_State* S)
	{
		int& depth = LuaSyncedCtrlState::Get().inDestroyUnit;
		// The limit is tested before this level's guard exists, so a refused call adds nothing to
		// the count.
		if (CLuaDepthGuard::AtLimit(depth))
			luaL_error(S, "DestroyUnit() recursion is not permitted, max depth: %d", LuaSyncedCtrlState::MaxDepth);
		CLuaDepthGuard guard(depth);
		lua_pushvalue(S, 1);
		lua_call(S, 0, 0);
		return 0;
	}

	CTestLuaState L;
};
} // namespace

TEST_F(LuaSyncedFrameTest, LosBitsTablesSetAndClearNamedBitsOnly)
{
	struct SCase {
		const char* code;
		const char* result;
	};
	// The rows give los 1, radar 2, prevLos 4 and contRadar 8: 6 plus los minus radar is 5.
	// Unknown names, including LOS in capitals, change nothing.
	const SCase cases[] = {
		{"return losBits(6, {los = true, radar = false})", "5"},
		{"return losBits(0, {prevLos = true, contRadar = true})", "12"},
		{"return losBits(15, {})", "15"},
		{"return losBits(3, {LOS = false, other = true})", "3"},
		{"return losBits(0, 5)", "error: ERROR: expected number or table"},
		{"return losBits(0, {[1] = true})", "error: bad key type"},
		{"return losBits(0, {los = 1})", "error: bad value type"},
	};
	for (const SCase& c : cases)
		EXPECT_EQ(Eval(c.code), c.result) << c.code;
}

TEST_F(LuaSyncedFrameTest, NamedFieldsTakeTheirKindAndRejectOthers)
{
	struct SCase {
		const char* code;
		const char* result;
	};
	// Numbers are cut toward zero, so 7.9 gives 7 and -2.5 gives -2. 1e30 stops at the largest
	// int, which becomes 2^31 as a single-precision number.
	const SCase cases[] = {
		{"return named({flag = true, count = 7.9, name = 'abc'})", "true\t7\tabc"},
		{"return named({count = '12', name = 3})", "false\t12\t3"},
		{"return named({count = -2.5, other = {}})", "false\t-2\tunset"},
		{"return named({name = 'ab\\0cd'})", "false\t-1\tab"},
		{"return select(2, named({count = 1e30})) == 2^31", "true"},
		{"return named({flag = 1})", "error: bad flag argument"},
		{"return named({count = 'x'})", "error: bad count argument"},
		{"return named({name = {}})", "error: bad name argument"},
	};
	for (const SCase& c : cases)
		EXPECT_EQ(Eval(c.code), c.result) << c.code;
}

TEST_F(LuaSyncedFrameTest, SixteenNestedGuardsPassAndTheSeventeenthRaisesLeavingNoDepth)
{
	// chain(n) holds n guards at once and chain(0) calls nothing, so 16 just fits and 17 meets the
	// limit.
	const char* chain = "local function chain(n) if n > 0 then nested(function() chain(n - 1) end) end end ";
	EXPECT_EQ(Eval(std::string(chain) + "chain(16) return 'ok'"), "ok");
	EXPECT_EQ(LuaSyncedCtrlState::Get().inDestroyUnit, 0);

	EXPECT_NE(Eval(std::string(chain) + "chain(17)").find("DestroyUnit() recursion is not permitted, max depth: 16"),
	          std::string::npos);
	EXPECT_EQ(LuaSyncedCtrlState::Get().inDestroyUnit, 0) << "the error unwound every guard";
	EXPECT_FALSE(LuaSyncedCtrlState::AnyActive());
}

TEST_F(LuaSyncedFrameTest, ResetWaitsForTheOutermostGuardAndClearsEveryFlag)
{
	LuaSyncedCtrlState::SState& state = LuaSyncedCtrlState::Get();
	{
		CLuaDepthGuard guard(state.inGiveOrder);
		// Left over on purpose: the refused resets keep it, and the one after both scopes have
		// closed must clear it.
		state.heightMapAmountChanged = 3.0f;
		EXPECT_FALSE(LuaSyncedCtrlState::ResetIfIdle());
		EXPECT_EQ(state.inGiveOrder, 1) << "an environment rebuilt inside a call keeps the outer depth";
	}
	{
		CLuaFlagGuard flag(state.inOriginalHeightMap);
		EXPECT_FALSE(LuaSyncedCtrlState::ResetIfIdle());
	}
	state.heightMapx2 = 9;
	EXPECT_TRUE(LuaSyncedCtrlState::ResetIfIdle());
	EXPECT_EQ(state.heightMapx2, 0);
	EXPECT_EQ(state.heightMapAmountChanged, 0.0f);
	EXPECT_FALSE(state.inOriginalHeightMap);
}
