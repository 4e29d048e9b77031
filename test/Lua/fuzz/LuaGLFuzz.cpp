// The `gl` table called with arguments made of the fuzzer's bytes, over recording GL
// stubs: each call-in is a run of calls, some with drawing enabled, some inside a draw
// mode, some inside list creation or a callback. No call may crash, and after each
// call-in the matrix record is balanced again and the Lua stack is empty.
#include "LuaHosting/GLMatrixStateTracker.h"
#include "LuaHosting/LuaConstGL.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "Rendering/GLRecorder.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include "LuaGLFuzzStubs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {
class CBytes {
public:
	CBytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
	bool Empty() const { return pos >= size; }
	std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }
	std::string Text()
	{
		const std::size_t length = std::min<std::size_t>(Byte() % 24, size - std::min(pos, size));
		std::string s(reinterpret_cast<const char*>(data + pos), length);
		pos += length;
		return s;
	}

private:
	const std::uint8_t* data;
	std::size_t size;
	std::size_t pos = 0;
};

constexpr float Numbers[] = {0.0f,   1.0f,   -1.0f,  2.0f,    4.0f,   16.0f,  255.0f, 256.0f, 0.5f,
                             -0.5f,  1e9f,   -1e9f,  3.0e38f, 0x1700, 0x1701, 0x1702, 0x4000, 0x100,
                             0x0b71, 0x2000, 0x2001, 0x2002,  0x2003, 1e-30f, 65.0f,  8192.0f};

// Function arguments: drawing helpers that push or pop, fail, or nest.
constexpr const char* Helpers =
    "fuzzPush = function() gl.PushMatrix() end\n"
    "fuzzPop = function() gl.PopMatrix() end\n"
    "fuzzFail = function() error('fuzz') end\n"
    "fuzzNest = function(...) gl.CreateList(fuzzPush) gl.CallList(1) end\n"
    "fuzzVerts = function() gl.Vertex(1, 2) gl.TexCoord(0.5) gl.Color(1, 0, 0) end\n"
    "fuzzTex = function() local t = gl.CreateTexture(4, 4, {fbo = true})\n"
    "  if t then gl.RenderToTexture(t, fuzzPush) gl.Texture(t) gl.DeleteTexture(t) end end\n";

void PushArg(lua_State* L, CBytes& in)
{
	switch (in.Byte() % 9) {
	case 0:
		lua_pushnil(L);
		break;
	case 1:
		lua_pushnumber(L, Numbers[in.Byte() % std::size(Numbers)]);
		break;
	case 2: {
		const int pick = in.Byte() % 3;
		lua_pushnumber(L, pick == 0   ? std::numeric_limits<float>::infinity()
		                  : pick == 1 ? -std::numeric_limits<float>::infinity()
		                              : std::numeric_limits<float>::quiet_NaN());
		break;
	}
	case 3:
		lua_pushboolean(L, in.Byte() & 1);
		break;
	case 4: {
		const std::string text = in.Text();
		lua_pushlstring(L, text.data(), text.size());
		break;
	}
	case 5: {
		const int n = in.Byte() % 18;
		lua_createtable(L, n, 0);
		for (int i = 1; i <= n; ++i) {
			lua_pushnumber(L, Numbers[in.Byte() % std::size(Numbers)]);
			lua_rawseti(L, -2, i);
		}
		break;
	}
	case 6: {
		static constexpr const char* Names[] = {"fuzzPush", "fuzzPop", "fuzzFail", "fuzzNest", "fuzzVerts", "fuzzTex"};
		lua_getglobal(L, Names[in.Byte() % std::size(Names)]);
		break;
	}
	case 7: {
		// A shape element table with the keys gl.Shape reads.
		lua_newtable(L);
		lua_newtable(L);
		static constexpr const char* Keys[] = {"v", "n", "t", "c", "vertex", "x"};
		lua_createtable(L, 3, 0);
		for (int i = 1; i <= in.Byte() % 5; ++i) {
			lua_pushnumber(L, Numbers[in.Byte() % std::size(Numbers)]);
			lua_rawseti(L, -2, i);
		}
		lua_setfield(L, -2, Keys[in.Byte() % std::size(Keys)]);
		lua_rawseti(L, -2, 1);
		break;
	}
	default:
		lua_pushinteger(L, static_cast<int>(static_cast<std::int8_t>(in.Byte())));
	}
}

std::vector<std::string> GLNames(lua_State* L)
{
	std::vector<std::string> names;
	lua_getglobal(L, "gl");
	for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1))
		names.emplace_back(lua_tostring(L, -2));
	lua_pop(L, 1);
	std::sort(names.begin(), names.end());
	return names;
}

struct SCallInput {
	CBytes& in;
	const std::vector<std::string>& names;
	bool flipSafeMode;
};

// One `gl` function of the input's choosing with its arguments. It runs protected,
// pushes included: under the memory limit any push may fail, which must end the
// call, not the run.
int CallFromInput(lua_State* L)
{
	SCallInput& call = *static_cast<SCallInput*>(lua_touserdata(L, 1));
	lua_settop(L, 0);
	lua_getglobal(L, "gl");
	lua_getfield(L, -1, call.names[call.in.Byte() % call.names.size()].c_str());
	lua_remove(L, -2);
	const int args = call.in.Byte() % 9;
	for (int a = 0; a < args; ++a)
		PushArg(L, call.in);
	if (call.flipSafeMode)
		LuaOpenGL::safeMode = !LuaOpenGL::safeMode;
	lua_call(L, args, 0);
	return 0;
}

void RunCallIn(lua_State* L, luaContextData& ctx, CBytes& in, const std::vector<std::string>& names)
{
	// A texture name of the fuzzer's own, with and without the state (engine shaders parse without).
	const std::string name = in.Text();
	LuaMatTexture tex;
	if (LuaOpenGLUtils::ParseTextureImage(L, tex, name)) {
		tex.GetTextureID();
		tex.GetSize();
		tex.GetTextureTarget();
	}
	LuaOpenGLUtils::ParseTextureImage(nullptr, tex, name);

	const std::uint8_t mode = in.Byte();
	ctx.drawingEnabled = (mode & 1) != 0;
	const bool screen = (mode & 2) != 0;
	LuaOpenGL::safeMode = (mode & 4) != 0;
	if (screen)
		LuaOpenGL::EnableDrawScreenCommon();
	const int calls = 1 + in.Byte() % 6;
	for (int c = 0; c < calls && !in.Empty(); ++c) {
		SCallInput call{in, names, (mode & 8) != 0};
		const int status = lua_cpcall(L, CallFromInput, &call);
		lua_settop(L, 0);
		// the state collects no garbage of its own when memory runs out
		if (status == LUA_ERRMEM)
			lua_gc(L, LUA_GCCOLLECT, 0);
	}
	if (screen)
		LuaOpenGL::DisableDrawScreenCommon();
	GLMatrixStateTracker& tracker = ctx.glMatrixTracker;
	if (!tracker.IsClean())
		tracker.HandleMatrixStateError(0, "FuzzCallIn");
	ctx.drawingEnabled = false;
	if (!tracker.IsClean() || lua_gettop(L) != 0 || tracker.listMode || LuaOpenGL::drawMode != LuaOpenGL::DRAW_NONE)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool ready = [] {
		LuaMemPool::InitStatic(true);
		// the Lua memory limit a game sets, small: a read-back or a growing table of a
		// hostile size ends the call instead of the run
		SLuaAllocLimit::MAX_ALLOC_BYTES = std::uint64_t(32) << 20;
		setenv("TARNEL_COMPILE_LISTS", "", 1);
		return true;
	}();
	(void)ready;
	CGLRecorder recorder;
	StubLuaGLFuzzEntries(recorder);
	// Every gated entry is registered: the stubs answer for all of them.
	for (bool* flag : {&GL::ext.ARB_depth_clamp, &GL::ext.ARB_multisample, &GL::ext.EXT_blend_equation_separate,
	                   &GL::ext.EXT_blend_func_separate, &GL::ext.EXT_stencil_two_side, &GL::ext.EXT_framebuffer_object,
	                   &GL::ext.ARB_occlusion_query, &GL::ext.KHR_debug})
		*flag = true;
	// Every call is logged: a long input would otherwise grow the log without bound.
	{
		luaContextData ctx(false, false);
		lua_State* L = lua_newstate(tarnel_lua_alloc, &ctx);
		LuaLibs::OpenUnsynced(L);
		lua_newtable(L);
		LuaOpenGL::PushEntries(L);
		lua_setglobal(L, "gl");
		lua_newtable(L);
		LuaConstGL::PushEntries(L);
		lua_setglobal(L, "GL");
		luaL_dostring(L, Helpers);
		lua_settop(L, 0);
		const std::vector<std::string> names = GLNames(L);
		CBytes in(data, size);
		for (int callIn = 0; callIn < 64 && !in.Empty(); ++callIn) {
			RunCallIn(L, ctx, in, names);
			recorder.Clear();
		}
		lua_close(L);
	}
	// Queries outlive the states that made them.
	LuaOpenGL::Free();
	return 0;
}
