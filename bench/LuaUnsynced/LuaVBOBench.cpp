// Widgets move whole vertex sets between Lua tables and buffer objects each frame:
// Upload and Download of 10^6 floats must cost about what a plain C loop over the
// same table costs. Baselines in the same run: lua_rawgeti of every entry into a
// float array, and a new table filled with lua_rawseti from one. GL does nothing.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "Rendering/GL/myGL.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include "../BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {
// Both sizes divide by 4 without remainder: vbo:Define gets Floats / 4, so 1000000 gives 250000
// elements and the smoke run's 1000 gives 250. A size that did not divide would leave the buffer
// and the table with different counts.
const int Floats = tarnel::bench::Size(1000000, 1000);
// Shared by both baselines: ReadTableBaseline fills it and WriteTableBaseline reads it. It starts
// as zeros, so the write baseline also works when it is run alone. It must stay below Floats,
// which its initialiser reads.
std::vector<float> scratch(static_cast<std::size_t>(Floats));

// Trusts the table's length: entry n goes to scratch[n - 1] with no bounds check, so the table
// passed in may hold at most Floats entries. The setup script fills exactly that many.
int ReadTableBaseline(lua_State* L)
{
	const int n = static_cast<int>(lua_objlen(L, 1));
	for (int i = 1; i <= n; ++i) {
		lua_rawgeti(L, 1, i);
		scratch[static_cast<std::size_t>(i - 1)] = static_cast<float>(lua_tonumber(L, -1));
		// Without this pop, each pass would leave a number behind and overrun the Lua stack long
		// before the last entry.
		lua_pop(L, 1);
	}
	benchmark::DoNotOptimize(scratch.data());
	return 0;
}

int WriteTableBaseline(lua_State* L)
{
	// The array part is sized up front, so the loop never pays for the table growing and
	// rehashing.
	lua_createtable(L, Floats, 0);
	for (int i = 0; i < Floats; ++i) {
		lua_pushnumber(L, scratch[static_cast<std::size_t>(i)]);
		// The table lies at -2 under the number just pushed; lua_rawseti pops that number, which
		// leaves the table on top to be returned.
		lua_rawseti(L, -2, i + 1);
	}
	return 1;
}

// Has to run before the setup script calls gl.GetVBO, since the buffer calls go through these
// pointers.
void NoGL()
{
	GL::ext.ARB_map_buffer_range = true;
	GL::ext.ARB_vertex_buffer_object = true;
	// Names start at 1 because GL keeps 0 for "no buffer".
	GL::fn.GenBuffers = [](GLsizei n, GLuint* out) {
		for (GLsizei i = 0; i < n; ++i)
			out[i] = static_cast<GLuint>(i + 1);
	};
	GL::fn.BindBuffer = [](GLenum, GLuint) {};
	GL::fn.BufferData = [](GLenum, GLsizeiptr, const void*, GLenum) {};
	GL::fn.BufferSubData = [](GLenum, GLintptr, GLsizeiptr, const void*) {};
	GL::fn.DeleteBuffers = [](GLsizei, const GLuint*) {};
	GL::fn.GetError = []() -> GLenum { return GL_NO_ERROR; };
	GL::fn.GetIntegerv = [](GLenum, GLint* out) { *out = 0; };
}

class CBenchState {
public:
	// The context comes before L because lua_newstate hands its address to the allocator; declared
	// first, it also outlives the lua_close in the destructor.
	CBenchState() : context(false, false)
	{
		NoGL();
		L = lua_newstate(tarnel_lua_alloc, &context);
		lua_newtable(L);
		LuaOpenGL::PushEntries(L);
		lua_setglobal(L, "gl");
		lua_register(L, "readTable", ReadTableBaseline);
		lua_register(L, "writeTable", WriteTableBaseline);
		const std::string setup = "values = {} for i = 1, " + std::to_string(Floats) +
		                          " do values[i] = i * 0.5 end\n"
		                          "vbo = gl.GetVBO() vbo:Define(" +
		                          std::to_string(Floats / 4) + ", 1)\n";
		luaL_dostring(L, setup.c_str());
	}
	~CBenchState() { lua_close(L); }

	luaContextData context;
	lua_State* L = nullptr;
};

CBenchState& State()
{
	// Runs before the static state below is built, since that constructor already allocates
	// through the Lua allocator.
	static const bool pools = [] {
		LuaMemPool::InitStatic(true);
		return true;
	}();
	(void)pools;
	static CBenchState state;
	return state;
}

// Compiles the chunk once and leaves it at the bottom of the stack. lua_pcall consumes the
// function it calls, so each pass calls a copy. On failure the error text lies on top, and the
// final lua_settop clears it with the chunk.
void RunChunk(benchmark::State& state, const char* code)
{
	lua_State* L = State().L;
	luaL_loadstring(L, code);
	for (auto _ : state) {
		lua_pushvalue(L, -1);
		if (lua_pcall(L, 0, 0, 0) != 0) {
			state.SkipWithError(lua_tostring(L, -1));
			break;
		}
	}
	lua_settop(L, 0);
	state.SetItemsProcessed(state.iterations() * Floats);
}

void BM_VBOUpload(benchmark::State& state)
{
	RunChunk(state, "vbo:Upload(values)");
}
BENCHMARK(BM_VBOUpload)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(20));

void BM_ReadTableBaseline(benchmark::State& state)
{
	RunChunk(state, "readTable(values)");
}
BENCHMARK(BM_ReadTableBaseline)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(20));

void BM_VBODownload(benchmark::State& state)
{
	// The table is dropped at once, as in the writeTable chunk, so both figures carry the cost of
	// making and collecting a table.
	RunChunk(state, "local t = vbo:Download()");
}
BENCHMARK(BM_VBODownload)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(20));

void BM_WriteTableBaseline(benchmark::State& state)
{
	RunChunk(state, "local t = writeTable()");
}
BENCHMARK(BM_WriteTableBaseline)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(20));
} // namespace
