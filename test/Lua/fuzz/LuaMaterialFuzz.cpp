// Material tables made of the fuzzer's bytes, key by key (the material keys,
// the uniform location keys, texture tables and any text), parsed and finalised
// as the rules environment does, merged into bins, switched between in the
// drawer's order and dumped, over recording GL stubs whose active uniforms come
// from the bytes too. No call may crash; after each input every bin is freed.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaUnsynced/LuaMaterial.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaObjectRendering.h"
#include "Rendering/GLRecorder.h"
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
	// Past the end it yields 0 without advancing, so a table begun on the last bytes is still
	// completed, with zeros for choices.
	std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }
	std::string Text(std::size_t most)
	{
		const std::size_t length = std::min<std::size_t>(Byte() % (most + 1), size - std::min(pos, size));
		std::string s(reinterpret_cast<const char*>(data + pos), length);
		pos += length;
		return s;
	}

private:
	const std::uint8_t* data;
	std::size_t size;
	std::size_t pos = 0;
};

constexpr const char* Keys[] = {"shader",
                                "standardShader",
                                "deferredShader",
                                "uniforms",
                                "deferredUniforms",
                                "texunit0",
                                "texunit31",
                                "texunit32",
                                "texunits",
                                "texunitx",
                                "order",
                                "uuid",
                                "culling",
                                "usecamera",
                                "prelist",
                                "postlist",
                                "standard_uniforms_deferred"};
constexpr const char* UniformKeys[] = {"cameraLoc", "ViewMatrix",       "viewmatrixinvloc", "ShadowParams",
                                       "teamcolor", "SimFrame",         "DrawFrameLoc",     "RndVec",
                                       "sunpos",    "ViewMatrixInverse"};
constexpr const char* Texts[] = {"3do", "q3o", "ASS", "$shadow", "$units", "%12:0", "#3", "!1", "$info:los", ""};
constexpr const char* ActiveNames[] = {"ViewMatrix", "camera", "teamColor", "SimFrame", "other", ""};
constexpr GLenum ActiveTypes[] = {GL_FLOAT_MAT4, GL_FLOAT_VEC4, GL_INT, GL_FLOAT, GL_UNSIGNED_INT};

// One byte for each active uniform the fake program reports. At namespace scope because the GL
// fakes are lambdas without captures.
std::vector<std::uint8_t> activeUniforms;

// Declared ahead because tables and values build each other recursively.
void PushValue(lua_State* L, CBytes& in, int depth);

// Leaves one new table of at most five entries on the stack. Nesting ends at three tables, so keys
// and values stay well within the stack slots Lua guarantees a C caller, and no lua_checkstack is
// needed.
void PushTable(lua_State* L, CBytes& in, int depth)
{
	lua_newtable(L);
	const int entries = in.Byte() % 6;
	for (int i = 0; i < entries && !in.Empty(); ++i) {
		const std::uint8_t k = in.Byte();
		switch (k % 4) {
		case 0:
			// The remainder picks the kind of key and the quotient the entry: k = 24 gives kind 0
			// and Keys[6], "texunit31".
			lua_pushstring(L, Keys[k / 4 % std::size(Keys)]);
			break;
		case 1:
			lua_pushstring(L, UniformKeys[k / 4 % std::size(UniformKeys)]);
			break;
		case 2:
			lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int8_t>(in.Byte())));
			break;
		default:
			lua_pushstring(L, in.Text(12).c_str());
			break;
		}
		PushValue(L, in, depth + 1);
		// Keys are strings or small whole numbers, never nil or NaN, which a raw set would reject.
		// A repeated key overwrites the earlier value.
		lua_rawset(L, -3);
	}
}

void PushValue(lua_State* L, CBytes& in, int depth)
{
	const std::uint8_t v = in.Byte();
	switch (v % 6) {
	case 0:
		// Two bytes read as a signed 16-bit number, so negative values occur too: 0xFF twice gives
		// -1.
		lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int16_t>(in.Byte() << 8 | in.Byte())));
		break;
	case 1:
		// v = 25 gives kind 1 and Texts[4], "$units".
		lua_pushstring(L, Texts[v / 6 % std::size(Texts)]);
		break;
	case 2:
		lua_pushboolean(L, v & 0x40);
		break;
	case 3:
		// PushTable passes depth + 1, so a value inside the third table arrives with depth 3 and
		// becomes text instead, which ends the recursion.
		if (depth < 3) {
			PushTable(L, in, depth);
			break;
		}
		[[fallthrough]];
	case 4:
		lua_pushstring(L, in.Text(16).c_str());
		break;
	default:
		lua_pushnumber(L, static_cast<lua_Number>(in.Byte()) / 7.0f);
		break;
	}
}

/// Odd numbers name a Lua program of that GL name; the rest goes to the environment's reader.
void FuzzShader(lua_State* L, int index, LuaMatShader& shader)
{
	// lua_isnumber also accepts numeric strings. A negative odd number passes as well: -1 becomes
	// the GL name 4294967295.
	if (lua_isnumber(L, index) && (lua_tointeger(L, index) & 1) != 0) {
		shader.type = LuaMatShader::LUASHADER_GL;
		shader.glID = static_cast<std::uint32_t>(lua_tointeger(L, index));
		return;
	}
	LuaObjectRenderingImpl::ParseShader(L, index, shader);
}

struct SRound {
	LuaMaterial* out;
	LuaMatType type;
};

int ParseProtected(lua_State* L)
{
	// The caller pushes the table as argument 1 and the round as argument 2. The round lives in
	// the caller's frame, which outlasts the protected call.
	auto* round = static_cast<SRound*>(lua_touserdata(L, 2));
	LuaMaterial mat(round->type);
	mat.Parse(L, 1, FuzzShader, LuaObjectRenderingImpl::ParseTexture, LuaObjectRenderingImpl::ParseDisplayList);
	*round->out = mat;
	return 0;
}

// Must run after StubLuaGLFuzzEntries, which would otherwise replace these fakes with the shared
// stubs.
void InstallCompiler(CGLRecorder& r)
{
	// Gives the uniform count for whatever property is asked, so with no active uniforms every
	// query answers 0.
	GL_FAKE(r, GetProgramiv, [](GLuint, GLenum, GLint* out) { *out = static_cast<GLint>(activeUniforms.size()); });
	GL_FAKE(r, GetActiveUniform,
	        [](GLuint, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name) {
		        // The byte picks name and type separately, so they may disagree: 18 gives
		        // "ViewMatrix" (18 % 6 = 0) with GL_INT (18 / 8 = 2). An index out of range acts
		        // as byte 0.
		        const std::uint8_t b = index < activeUniforms.size() ? activeUniforms[index] : 0;
		        const char* n = ActiveNames[b % std::size(ActiveNames)];
		        // Keeps one character for the terminator: a buffer of 5 receives "came" for
		        // "camera".
		        const std::size_t len = std::min<std::size_t>(std::strlen(n), static_cast<std::size_t>(bufSize - 1));
		        std::memcpy(name, n, len);
		        name[len] = '\0';
		        *length = static_cast<GLsizei>(len);
		        *size = 1;
		        *type = ActiveTypes[b / 8 % std::size(ActiveTypes)];
	        });
	GL_FAKE(r, GetUniformLocation, [](GLuint program, const GLchar* name) {
		// Mixes missing and found uniforms: program 9 finds none, while program 5 finds "SimFrame"
		// at 8, its length, but not "ViewMatrix".
		return (program % 3 == 0 || name[0] == 'V') ? -1 : static_cast<GLint>(std::strlen(name));
	});
	GL_STUB(r, Uniform1iv);
	GL_STUB(r, Uniform2iv);
	GL_STUB(r, Uniform3iv);
	GL_STUB(r, Uniform4iv);
	GL_STUB(r, Uniform1fv);
	GL_STUB(r, Uniform2fv);
	GL_STUB(r, Uniform3fv);
	GL_STUB(r, Uniform4fv);
	GL_STUB(r, Uniform1i);
	GL_STUB(r, UniformMatrix4fv);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool ready = [] {
		LuaMemPool::InitStatic(true);
		return true;
	}();
	(void)ready;
	CGLRecorder recorder;
	StubLuaGLFuzzEntries(recorder);
	InstallCompiler(recorder);
	{
		// The state's allocator receives this context, so it must outlive lua_close.
		luaContextData ctx(false, false);
		lua_State* L = lua_newstate(tarnel_lua_alloc, &ctx);
		LuaLibs::OpenUnsynced(L);
		CBytes in(data, size);
		// The list outlives an input; without the clear, a result would depend on the inputs run
		// before.
		activeUniforms.clear();
		for (int i = in.Byte() % 6; i > 0; --i)
			activeUniforms.push_back(in.Byte());

		// Holds the references for all rounds, so the bin that prev points to stays alive until
		// the last switch.
		std::vector<LuaMatRef> refs;
		const LuaMaterial* prev = &LuaMaterial::defMat;
		for (int round = 0; round < 16 && !in.Empty(); ++round) {
			LuaMaterial mat;
			SRound r{&mat, static_cast<LuaMatType>(in.Byte() % 6)};
			lua_pushcfunction(L, ParseProtected);
			PushTable(L, in, 0);
			lua_pushlightuserdata(L, &r);
			// On failure the error message is left on the stack and must be dropped. prev keeps
			// the last material executed, and the next round reads on from the current byte.
			if (lua_pcall(L, 2, 0, 0) != 0) {
				lua_settop(L, 0);
				continue;
			}
			mat.Finalize();
			refs.push_back(LuaMatHandler::handler.GetRef(mat));
			const LuaMatBin* bin = refs.back().GetBin();
			if (bin == nullptr)
				continue;
			const bool deferred = (in.Byte() & 1) != 0;
			bin->Execute(*prev, deferred);
			bin->ExecuteInstanceUniforms(static_cast<int>(in.Byte()), in.Byte() % 3, deferred);
			bin->Print("");
			prev = bin;
			// Drops the calls recorded this round so that they don't pile up over the input.
			recorder.Clear();
		}
		// Switches from the last bin back to the default material. This needs prev, so it must
		// come before the references are cleared.
		LuaMaterial::defMat.Execute(*prev, false);
		LuaMatHandler::handler.PrintAllBins("");
		refs.clear();
		lua_close(L);
	}
	// With every reference gone, a bin still listed means a reference count went wrong; the abort
	// makes the fuzzer report the input.
	for (int t = 0; t < LUAMAT_TYPE_COUNT; ++t) {
		if (!LuaMatHandler::handler.GetBins(t).empty())
			std::abort();
	}
	return 0;
}
