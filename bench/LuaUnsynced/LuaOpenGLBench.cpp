// Lua widgets emit vertices one gl.Vertex call at a time and name textures by
// strings; both must cost about what the bare call and one map lookup cost.
// Each figure has its baseline in the same run: a C function taking three numbers
// from Lua, and a find in an unordered_map keyed by the same string.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "Rendering/GL/myGL.h"
#include "System/InstalledHooks.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

namespace {
constexpr int VerticesPerRun = 1000000;

int NoOpThreeNumbers(lua_State* L)
{
	benchmark::DoNotOptimize(luaL_checknumber(L, 1));
	benchmark::DoNotOptimize(luaL_checknumber(L, 2));
	benchmark::DoNotOptimize(luaL_checknumber(L, 3));
	return 0;
}

class CBenchState {
public:
	CBenchState() : context(false, false)
	{
		L = lua_newstate(tarnel_lua_alloc, &context);
		lua_newtable(L);
		LuaOpenGL::PushEntries(L);
		lua_setglobal(L, "gl");
		lua_register(L, "noop3", NoOpThreeNumbers);
		context.drawingEnabled = true;
		// A GL that does nothing: the figure is the Lua side's cost.
		GL::fn.Vertex2f = [](GLfloat, GLfloat) {};
		GL::fn.Vertex3f = [](GLfloat, GLfloat, GLfloat) {};
		GL::fn.Vertex4f = [](GLfloat, GLfloat, GLfloat, GLfloat) {};
	}
	~CBenchState() { lua_close(L); }

	void Load(const char* code) { luaL_loadstring(L, code); }
	void RunLoaded()
	{
		lua_pushvalue(L, -1);
		lua_pcall(L, 0, 0, 0);
	}

	luaContextData context;
	lua_State* L = nullptr;
};

CBenchState& State()
{
	static const bool pools = [] {
		LuaMemPool::InitStatic(true);
		return true;
	}();
	(void)pools;
	static CBenchState state;
	return state;
}

void RunLoop(benchmark::State& state, const char* code)
{
	CBenchState& s = State();
	lua_settop(s.L, 0);
	s.Load(code);
	for (auto _ : state)
		s.RunLoaded();
	lua_settop(s.L, 0);
	state.SetItemsProcessed(state.iterations() * VerticesPerRun);
}

void BM_GLVertex(benchmark::State& state)
{
	RunLoop(state, "local v = gl.Vertex for i = 1, 1000000 do v(i, 2, 3) end");
}
BENCHMARK(BM_GLVertex)->Unit(benchmark::kMillisecond);

void BM_NoOpCFunctionBaseline(benchmark::State& state)
{
	RunLoop(state, "local v = noop3 for i = 1, 1000000 do v(i, 2, 3) end");
}
BENCHMARK(BM_NoOpCFunctionBaseline)->Unit(benchmark::kMillisecond);

const void* FakeLos(const char* name)
{
	static const int los = 0;
	return std::string(name) == "los" ? &los : nullptr;
}

void BM_CachedSuffixedTextureName(benchmark::State& state)
{
	SLuaOpenGLWorldHooks hooks;
	hooks.infoTexture = FakeLos;
	InstallHooks(hooks);
	const std::string name = "$info_los";
	LuaMatTexture tex;
	LuaOpenGLUtils::ParseTextureImage(nullptr, tex, name);
	for (auto _ : state) {
		benchmark::DoNotOptimize(LuaOpenGLUtils::ParseTextureImage(nullptr, tex, name));
		benchmark::DoNotOptimize(tex.data);
	}
	InstallHooks(SLuaOpenGLWorldHooks{});
}
BENCHMARK(BM_CachedSuffixedTextureName);

void BM_UnorderedMapFindBaseline(benchmark::State& state)
{
	std::unordered_map<std::string, LuaMatTexture> map;
	map["$info_los"] = LuaMatTexture{};
	map["$xqmf_splat_normals_3"] = LuaMatTexture{};
	std::string name = "$info_los";
	for (auto _ : state) {
		// the name is taken anew each time, as the parse takes it: else its hash is made once,
		// outside the loop
		benchmark::DoNotOptimize(name);
		auto it = map.find(name);
		benchmark::DoNotOptimize(it);
		benchmark::DoNotOptimize(it->second.data);
	}
}
BENCHMARK(BM_UnorderedMapFindBaseline);
} // namespace
