// A started document backend on a software GL context with a Lua state bound
// to it, files in a scratch data directory, and helpers that run Lua and read
// its results back as text. Test thread only.
#pragma once

#include "Rendering/Shaders/ShaderHandler.h"
#include "System/FileSystem/VFSHandler.h"
#include "Interface/UIDocs/Backend.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"
#include "lib/lua/include/lualib.h"

#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"
#include "../UIDocsTestEnv.h"

#include <gtest/gtest.h>

#include <string>

inline lua_State* NewLuaState()
{
	lua_State* L = luaL_newstate();
	for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
		lua_pushcfunction(L, open);
		lua_call(L, 0, 0);
	}
	return L;
}

/// Runs the chunk; "" when it ran, else the error message.
inline std::string RunLua(lua_State* L, const std::string& code)
{
	const int top = lua_gettop(L);
	int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
	if (status == 0)
		status = lua_pcall(L, 0, 0, 0);
	std::string error;
	if (status != 0) {
		const char* message = lua_tostring(L, -1);
		error = message != nullptr ? message : "(no message)";
	}
	lua_settop(L, top);
	return error;
}

/// The results of `return <expression>` as tostring texts joined by ",", or "error: ...".
inline std::string EvalLua(lua_State* L, const std::string& expression)
{
	const int top = lua_gettop(L);
	const std::string code = "return " + expression;
	int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
	if (status == 0)
		status = lua_pcall(L, 0, LUA_MULTRET, 0);
	std::string out;
	if (status != 0) {
		const char* message = lua_tostring(L, -1);
		out = std::string("error: ") + (message != nullptr ? message : "?");
	} else {
		for (int i = top + 1; i <= lua_gettop(L); ++i) {
			lua_getglobal(L, "tostring");
			lua_pushvalue(L, i);
			lua_call(L, 1, 1);
			out += (i > top + 1 ? "," : "") + std::string(lua_tostring(L, -1));
			lua_pop(L, 1);
		}
	}
	lua_settop(L, top);
	return out;
}

class CUIDocLuaTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		ASSERT_TRUE(RmlGui::Initialize());
		L = NewLuaState();
		ASSERT_TRUE(RmlGui::InitializeLua(L));
	}
	void TearDown() override
	{
		RmlGui::RemoveLua();
		lua_close(L);
		RmlGui::Shutdown();
		CShaderHandler::FreeInstance();
		CVFSHandler::FreeGlobalInstance();
	}

	/// A file below the data directory, which the documents' file interface reads first.
	void Write(const std::string& path, const std::string& text) const { dataDirs.Write(0, path, text); }
	std::string Run(const std::string& code) const { return RunLua(L, code); }
	std::string Eval(const std::string& expression) const { return EvalLua(L, expression); }
	/// Whether some captured line contains the text.
	bool Logged(const std::string& text) const { return Count(text) > 0; }
	int Count(const std::string& text) const
	{
		int n = 0;
		for (const SCapturedRecord& r : log.Records())
			n += r.text.find(text) != std::string::npos ? 1 : 0;
		return n;
	}

	ScopedRealContext context{{SCREEN_W, SCREEN_H}};
	CScopedDataDirs dataDirs{1};
	CLogCapture log;
	lua_State* L = nullptr;
};
