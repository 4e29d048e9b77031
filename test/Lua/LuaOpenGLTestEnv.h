// A Lua state with the `gl` and `GL` tables over a GL table whose every entry the
// `gl` functions use is a recording stub (no context needed). Test thread only.
#pragma once

#include "LuaHosting/LuaConstGL.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaGLStubs.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include "LuaHostTestUtil.h"

/// A state on the engine allocator with `gl`, `GL` and the base libraries, over stubbed GL.
class CLuaGLState {
public:
	/// Unstubbed: the GL table as it is (a real context's).
	explicit CLuaGLState(bool stubbed = true)
	{
		if (stubbed)
			StubLuaGLEntries(recorder);
		LuaLibs::OpenUnsynced(state);
		lua_newtable(state);
		LuaOpenGL::PushEntries(state);
		lua_setglobal(state, "gl");
		lua_newtable(state);
		LuaConstGL::PushEntries(state);
		lua_setglobal(state, "GL");
		recorder.Clear();
	}
	CLuaGLState(const CLuaGLState&) = delete;
	CLuaGLState& operator=(const CLuaGLState&) = delete;

	lua_State* L() const { return state.L; }
	luaContextData& Context() { return state.context; }
	/// Runs the chunk protected; "" or the error message.
	std::string Run(const std::string& code)
	{
		lua_State* L = state.L;
		if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
			const char* text = lua_tostring(L, -1);
			std::string message = text != nullptr ? text : "<no message>";
			lua_settop(L, 0);
			return message;
		}
		lua_settop(L, 0);
		return "";
	}
	/// Runs the chunk with drawing enabled, as a draw call-in does.
	std::string Draw(const std::string& code)
	{
		state.context.drawingEnabled = true;
		std::string result = Run(code);
		state.context.drawingEnabled = false;
		return result;
	}

	CGLRecorder recorder;

private:
	CEngineLuaState state;
};
