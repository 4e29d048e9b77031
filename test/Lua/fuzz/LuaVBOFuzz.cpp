// Buffer objects and vertex arrays driven by the fuzzer's bytes over recording GL
// stubs: definitions by table, number and index type on every target, uploads,
// downloads (from the CPU copy and through a mapping), range bindings, copies,
// attachments, draws and submissions of unit definitions whose models sit at
// places of the bytes' choosing. No call may crash or read outside a buffer.
#include "LuaHosting/LuaConstGL.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaHosting/LuaTable.h"
#include "Rendering/GLRecorder.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include "LuaGLFuzzStubs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
class CBytes {
public:
	CBytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
	bool Empty() const { return pos >= size; }
	std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }

private:
	const std::uint8_t* data;
	std::size_t size;
	std::size_t pos = 0;
};

constexpr double Numbers[] = {
    0,     1,     -1,           2,    3,    4,    5,    6,     16,    17,    300,   -5,   2.9,  1e9,  -1e300,
    1e300, 65535, 4294967296.0, 0.5,  100,  1024, 1025, 34962, 34963, 35345, 37074, 5121, 5123, 5125, 5126,
    35666, 35676, 5120,         5122, 5124, 5}; // the last ones are type and target numbers

void PushNumber(lua_State* L, CBytes& in)
{
	const std::uint8_t pick = in.Byte();
	if (pick >= 252)
		lua_pushnumber(L, pick == 252 ? 0.0 / 0.0 : (pick == 253 ? 1.0 / 0.0 : -1.0 / 0.0));
	else
		lua_pushnumber(L, Numbers[pick % std::size(Numbers)]);
}

/// An attribute table entry with some of the keys the definition reads.
void PushAttrib(lua_State* L, CBytes& in)
{
	static constexpr const char* Keys[] = {"id", "type", "size", "normalized", "name"};
	lua_newtable(L);
	const std::uint8_t mask = in.Byte();
	for (std::size_t k = 0; k < std::size(Keys); ++k) {
		if ((mask & (1u << k)) == 0)
			continue;
		if (k == 3)
			lua_pushboolean(L, in.Byte() & 1);
		else if (k == 4)
			lua_pushstring(L, (in.Byte() & 1) != 0 ? "a" : "bb");
		else
			PushNumber(L, in);
		lua_setfield(L, -2, Keys[k]);
	}
}

void PushArg(lua_State* L, CBytes& in)
{
	switch (in.Byte() % 9) {
	case 0:
		lua_pushnil(L);
		break;
	case 1:
	case 2:
		PushNumber(L, in);
		break;
	case 3:
		lua_pushboolean(L, in.Byte() & 1);
		break;
	case 4: {
		// Attribute definitions.
		const int n = in.Byte() % 20;
		lua_createtable(L, n, 0);
		for (int i = 1; i <= n; ++i) {
			PushAttrib(L, in);
			lua_rawseti(L, -2, i);
		}
		break;
	}
	case 5: {
		// Values, ids and the like.
		const int n = in.Byte();
		lua_createtable(L, n, 0);
		for (int i = 1; i <= n; ++i) {
			if ((in.Byte() & 7) == 0)
				lua_pushstring(L, "x");
			else
				PushNumber(L, in);
			lua_rawseti(L, -2, i);
		}
		break;
	}
	case 6:
		lua_getglobal(L, (in.Byte() & 1) != 0 ? "vboA" : "vboB");
		break;
	case 7:
		lua_getglobal(L, "vao");
		break;
	default:
		lua_pushinteger(L, static_cast<int>(static_cast<std::int8_t>(in.Byte())));
	}
}

constexpr const char* VBOMethods[] = {"Delete",         "Define",        "Define",          "Define",
                                      "Upload",         "Upload",        "Download",        "Download",
                                      "Clear",          "ModelsVBO",     "BindBufferRange", "UnbindBufferRange",
                                      "DumpDefinition", "GetBufferSize", "CopyTo",          "GetID"};
constexpr const char* VAOMethods[] = {"Delete",
                                      "AttachVertexBuffer",
                                      "AttachInstanceBuffer",
                                      "AttachIndexBuffer",
                                      "DrawArrays",
                                      "DrawElements",
                                      "ClearSubmission",
                                      "AddUnitsToSubmission",
                                      "AddUnitDefsToSubmission",
                                      "AddFeatureDefsToSubmission",
                                      "RemoveFromSubmission",
                                      "Submit"};

/// Calls object:method(args...) protected; the object's global name first.
void CallMethod(lua_State* L, const char* object, const char* method, CBytes& in)
{
	lua_getglobal(L, object);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		return;
	}
	lua_getfield(L, -1, method);
	lua_insert(L, -2);
	const int args = in.Byte() % 7;
	for (int a = 0; a < args; ++a)
		PushArg(L, in);
	lua_pcall(L, args + 1, LUA_MULTRET, 0);
	lua_settop(L, 0);
}

// Unit definitions with models at places of the bytes' choosing, made once.
int defIds[4] = {};
S3DModel models[4];
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool ready = [] {
		LuaMemPool::InitStatic(true);
		for (int i = 0; i < 4; ++i)
			defIds[i] = gUnitDefHandler.PushNewUnitDef("fuzzdef" + std::to_string(i), LuaTable());
		for (int i = 0; i < 4; ++i)
			gUnitDefHandler.GetUnitDefByID(defIds[i])->model = &models[i];
		return true;
	}();
	(void)ready;
	CBytes in(data, size);
	for (S3DModel& m : models) {
		m.indxStart = static_cast<int>(in.Byte()) - 8;
		m.indxCount = in.Byte();
		m.transformsOffset = (in.Byte() & 1) != 0 ? in.Byte() : 0xFFFFFFFFu;
	}
	CGLRecorder recorder;
	StubLuaGLFuzzEntries(recorder);
	for (bool* flag :
	     {&GL::ext.ARB_map_buffer_range, &GL::ext.ARB_vertex_buffer_object, &GL::ext.ARB_uniform_buffer_object,
	      &GL::ext.ARB_shader_storage_buffer_object, &GL::ext.ARB_vertex_array_object, &GL::ext.ARB_instanced_arrays,
	      &GL::ext.ARB_draw_elements_base_vertex, &GL::ext.ARB_multi_draw_indirect})
		*flag = true;
	// A mapping answers with memory the size it was asked for, so a GPU read has something to read.
	static std::vector<std::uint8_t> mapped;
	GL_FAKE(recorder, MapBufferRange, [](GLenum, GLintptr, GLsizeiptr length, GLbitfield) -> void* {
		mapped.assign(static_cast<std::size_t>(std::max<GLsizeiptr>(length, 0)), 0xA5);
		return mapped.data();
	});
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
		lua_settop(L, 0);
		static constexpr const char* Targets[] = {"GL.ARRAY_BUFFER", "GL.ELEMENT_ARRAY_BUFFER", "GL.UNIFORM_BUFFER",
		                                          "GL.SHADER_STORAGE_BUFFER"};
		const std::string setup = std::string("vboA = gl.GetVBO(") + Targets[in.Byte() % 4] + ", true)\n" +
		                          "vboB = gl.GetVBO(" + Targets[in.Byte() % 4] + ")\nvao = gl.GetVAO()";
		luaL_dostring(L, setup.c_str());
		lua_settop(L, 0);
		for (int call = 0; call < 96 && !in.Empty(); ++call) {
			const std::uint8_t pick = in.Byte();
			if (pick & 1)
				CallMethod(L, "vao", VAOMethods[(pick >> 1) % std::size(VAOMethods)], in);
			else
				CallMethod(L, (pick & 2) != 0 ? "vboA" : "vboB", VBOMethods[(pick >> 2) % std::size(VBOMethods)], in);
			if ((pick & 0xF0) == 0xF0) {
				// Drop a buffer: the vertex array may hold the last reference.
				luaL_dostring(L, (pick & 2) != 0 ? "vboA = gl.GetVBO() collectgarbage()" : "collectgarbage()");
				lua_settop(L, 0);
			}
			recorder.Clear();
		}
		lua_close(L);
	}
	return 0;
}
