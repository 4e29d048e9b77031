// Helpers of the Lua hosting tests: a state on the engine allocator with a
// private pool (the way parsers make theirs), pool setup for a test's lifetime,
// and access to a parser's state. Single-threaded test use.
#pragma once

#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "lib/lua/LuaTestUtil.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

/// A state on the engine allocator with a context of its own.
class CEngineLuaState {
public:
	explicit CEngineLuaState(bool synced = false) : context(false, false)
	{
		context.synced = synced;
		L = lua_newstate(tarnel_lua_alloc, &context);
	}
	~CEngineLuaState() { lua_close(L); }
	CEngineLuaState(const CEngineLuaState&) = delete;
	CEngineLuaState& operator=(const CEngineLuaState&) = delete;

	operator lua_State*() const { return L; }

	luaContextData context;
	lua_State* L;
};

/// Drops every pool and sets the pooling switch: the free pools that earlier tests left
/// behind were made under whatever switch was set then, and would be handed out again.
inline void RestartLuaMemPools(bool enabled)
{
	LuaMemPool::KillStatic();
	LuaMemPool::InitStatic(enabled);
}

/// Pooling on (the engine's default) while the fixture lives; every pool is gone afterwards.
class CPooledLuaTest : public testing::Test {
protected:
	void SetUp() override { RestartLuaMemPools(true); }
	void TearDown() override { LuaMemPool::KillStatic(); }
};

/// Runs `inspect` on the parser's state (through PushFunc) and returns its result.
inline std::string InspectParserState(LuaParser& parser, std::string (*inspect)(lua_State*))
{
	static std::string (*current)(lua_State*) = nullptr;
	static std::string result;
	current = inspect;
	result.clear();
	parser.PushFunc([](lua_State* L) {
		result = current(L);
		return true;
	});
	return result;
}
