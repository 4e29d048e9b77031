// Shader definition tables and framebuffer creation tables made of the fuzzer's
// bytes, over recording GL stubs that play a compiler whose verdicts, logs and
// active uniforms (names, sizes, types) come from the bytes too; then uniform
// setters, ActiveShader, field writes, clears and blits on what was made. No call may
// crash, and after each round the active program depth is 0 and the stack empty.
#include "LuaHosting/LuaConstGL.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaShaders.h"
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
// Hands out the input front to back. The position only moves forward, so the order of reads
// decides what a byte means: adding or moving a read anywhere below changes what a stored input
// does.
class CBytes {
public:
	CBytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
	bool Empty() const { return pos >= size; }
	// Past the end this gives 0 without moving on, so readers need no check of their own and fall
	// to their zero choice: PushValue pushes nil, PushNumber pushes 0.
	std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }
	// The first byte read is the length, taken modulo most + 1: with most = 12, a byte of 30 asks
	// for 4 bytes.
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

// A uniform's place in the list serves as both the index GetActiveUniform takes and the location
// GetUniformLocation returns. The name may be empty, repeated or hold zero bytes, and size runs
// from 0 to 4.
struct SFakeUniform {
	std::string name;
	GLint size;
	GLenum type;
};
// What the compiler answers for the current round.
struct SCompiler {
	std::vector<SFakeUniform> uniforms;
	std::string log;
	GLint compileStatus = 1;
	GLint linkStatus = 1;
	GLint attachmentType = GL_TEXTURE;
	GLint componentType = GL_FLOAT;
	// The framebuffer bound last. NewRound leaves it alone, so a binding lasts into later rounds
	// until another bind replaces it.
	GLuint binding = 0;
};
// Global because the stubs below are lambdas without captures and can reach their answers no other
// way.
SCompiler compiler;

constexpr GLenum UniformTypes[] = {GL_FLOAT,
                                   GL_FLOAT_VEC4,
                                   GL_INT,
                                   GL_INT_VEC3,
                                   GL_FLOAT_MAT2,
                                   GL_FLOAT_MAT3,
                                   GL_FLOAT_MAT4,
                                   GL_BOOL,
                                   GL_SAMPLER_2D,
                                   GL_UNSIGNED_INT,
                                   GL_SAMPLER_2D_MULTISAMPLE,
                                   GL_DOUBLE};
constexpr GLint ComponentTypes[] = {GL_FLOAT, GL_INT, GL_UNSIGNED_INT, GL_UNSIGNED_NORMALIZED, GL_NONE, 12345};
constexpr GLint AttachmentTypes[] = {GL_TEXTURE, GL_RENDERBUFFER, GL_NONE, GL_FRAMEBUFFER_DEFAULT};

void InstallCompiler(CGLRecorder& r)
{
	// The queried name is ignored: a query for the log length also reads the status, 0 or 1,
	// however long the log is.
	GL_FAKE(r, GetShaderiv, [](GLuint, GLenum, GLint* out) { *out = compiler.compileStatus; });
	// Cuts the log to size - 1 bytes to leave room for the terminator, which the length does not
	// count: 24 bytes into a buffer of 10 give a length of 9. The log may hold zero bytes, so the
	// length can exceed what strlen finds.
	GL_FAKE(r, GetShaderInfoLog, [](GLuint, GLsizei size, GLsizei* length, GLchar* log) {
		const std::size_t n = std::min<std::size_t>(compiler.log.size(), static_cast<std::size_t>(size) - 1);
		std::memcpy(log, compiler.log.data(), n);
		log[n] = 0;
		*length = static_cast<GLsizei>(n);
	});
	GL_FAKE(r, GetProgramInfoLog, [](GLuint, GLsizei size, GLsizei* length, GLchar* log) {
		const std::size_t n = std::min<std::size_t>(compiler.log.size(), static_cast<std::size_t>(size) - 1);
		std::memcpy(log, compiler.log.data(), n);
		log[n] = 0;
		*length = static_cast<GLsizei>(n);
	});
	// Queries other than the uniform count, a maximum name length for example, get the link
	// status.
	GL_FAKE(r, GetProgramiv, [](GLuint, GLenum what, GLint* out) {
		*out = what == GL_ACTIVE_UNIFORMS ? static_cast<GLint>(compiler.uniforms.size()) : compiler.linkStatus;
	});
	GL_FAKE(r, GetActiveUniform,
	        [](GLuint, GLuint i, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLchar* name) {
		        // at() throws on an index outside the list instead of reading past it.
		        const SFakeUniform& u = compiler.uniforms.at(i);
		        const std::size_t n = std::min<std::size_t>(u.name.size(), static_cast<std::size_t>(size) - 1);
		        std::memcpy(name, u.name.data(), n);
		        name[n] = 0;
		        *length = static_cast<GLsizei>(n);
		        *count = u.size;
		        *type = u.type;
	        });
	GL_FAKE(r, GetUniformLocation, [](GLuint, const GLchar* name) {
		// The first of several equal names wins. The argument ends at its first zero byte, so a
		// uniform whose name contains one is never found and yields -1.
		for (std::size_t i = 0; i < compiler.uniforms.size(); ++i)
			if (compiler.uniforms[i].name == name)
				return static_cast<GLint>(i);
		return GLint(-1);
	});
	GL_FAKE(r, BindFramebufferEXT, [](GLenum, GLuint id) { compiler.binding = id; });
	// Any integer query is answered with the framebuffer binding, so code that saves and restores
	// the binding gets back what it bound last.
	GL_FAKE(r, GetIntegerv, [](GLenum, GLint* out) { *out = static_cast<GLint>(compiler.binding); });
	GL_FAKE(r, GetFramebufferAttachmentParameteriv, [](GLenum, GLenum, GLenum what, GLint* out) {
		if (what == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)
			*out = compiler.attachmentType;
		else if (what == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)
			*out = 3;
		else
			*out = compiler.componentType;
	});
}

// Declared early because tables and values build each other recursively.
void PushValue(lua_State* L, CBytes& in, int depth);

void PushNumber(lua_State* L, CBytes& in)
{
	static constexpr double Numbers[] = {0,   1, -1,    2.5,  3e9, -5,   1e300,       -1e300, 16, 4294967296.0,
	                                     0.5, 9, 36064, 3553, 7,   1e-9, 2147483648.0};
	// 250 gives NaN, 251 plus infinity and 252 to 255 minus infinity. Lower bytes index the list
	// modulo its 17 entries, so 20 picks 2.5.
	const std::uint8_t pick = in.Byte();
	if (pick >= 250)
		lua_pushnumber(L, pick == 250 ? 0.0 / 0.0 : (pick == 251 ? 1.0 / 0.0 : -1.0 / 0.0));
	else
		lua_pushnumber(L, Numbers[pick % std::size(Numbers)]);
}

/// A table of the kinds the definition readers meet: arrays, string-keyed maps, triples.
void PushTable(lua_State* L, CBytes& in, int depth)
{
	const int n = in.Byte() % 20;
	lua_createtable(L, n, 0);
	for (int i = 1; i <= n && !in.Empty(); ++i) {
		// An odd byte makes a string key, an even one the array index i. Keys are thus never nil
		// or NaN, which lua_rawset would reject, while nil values leave holes in the array.
		if (in.Byte() & 1) {
			// Half of the choices reuse the name of an active uniform, since random text would
			// rarely match one. Without uniforms the choice byte is not read at all.
			const std::string key = compiler.uniforms.empty() || (in.Byte() & 1) != 0
			                            ? in.Text(12)
			                            : compiler.uniforms[in.Byte() % compiler.uniforms.size()].name;
			lua_pushlstring(L, key.data(), key.size());
		} else {
			lua_pushnumber(L, i);
		}
		PushValue(L, in, depth + 1);
		lua_rawset(L, -3);
	}
}

void PushValue(lua_State* L, CBytes& in, int depth)
{
	switch (in.Byte() % 8) {
	case 0:
		lua_pushnil(L);
		break;
	case 1:
		lua_pushboolean(L, in.Byte() & 1);
		break;
	case 2:
	case 3:
		PushNumber(L, in);
		break;
	case 4: {
		const std::string text = in.Text(40);
		lua_pushlstring(L, text.data(), text.size());
		break;
	}
	case 5:
		lua_getglobal(L, (in.Byte() & 1) != 0 ? "tex" : "rbo");
		break;
	default:
		// Tables stop at depth 3, which bounds both the recursion and the Lua stack slots in use.
		// A definition's values start at 0 and can nest three tables; call arguments start at 1
		// and can nest two.
		if (depth < 3)
			PushTable(L, in, depth);
		else
			lua_pushnil(L);
	}
}

constexpr const char* DefinitionKeys[] = {
    "vertex",     "tcs",          "tes",           "geometry",      "fragment",       "compute",
    "defines",    "definitions",  "geoInputType",  "geoOutputType", "geoOutputVerts", "uniform",
    "uniformInt", "uniformFloat", "uniformMatrix", "color0",        "color15",        "depth",
    "stencil",    "drawbuffers",  "readbuffer",    "target",        "color16",
};

void PushDefinition(lua_State* L, CBytes& in)
{
	const int keys = in.Byte() % 8;
	lua_createtable(L, 0, keys);
	for (int k = 0; k < keys && !in.Empty(); ++k) {
		PushValue(L, in, 0);
		// The key byte comes after the bytes of its value. A key drawn twice keeps the later
		// value, and a nil value removes it.
		lua_setfield(L, -2, DefinitionKeys[in.Byte() % std::size(DefinitionKeys)]);
	}
}

void NewRound(CBytes& in)
{
	compiler.uniforms.clear();
	const int n = in.Byte() % 6;
	// The braced list evaluates left to right, so name, size and type take their bytes in a fixed
	// order.
	for (int i = 0; i < n; ++i)
		compiler.uniforms.push_back(
		    {in.Text(16), static_cast<GLint>(in.Byte() % 5), UniformTypes[in.Byte() % std::size(UniformTypes)]});
	compiler.log = in.Text(24);
	// Compiling fails when bits 0 and 1 are both clear, linking when bits 2 and 3 are, and the
	// high half picks the attachment type. 0x14 fails to compile, links, and reports a
	// renderbuffer.
	const std::uint8_t verdicts = in.Byte();
	compiler.compileStatus = (verdicts & 3) != 0 ? 1 : 0;
	compiler.linkStatus = (verdicts & 12) != 0 ? 1 : 0;
	compiler.attachmentType = AttachmentTypes[(verdicts >> 4) % std::size(AttachmentTypes)];
	compiler.componentType = ComponentTypes[in.Byte() % std::size(ComponentTypes)];
}

// The two creating functions are listed twice to be drawn twice as often, as the others need
// something to act on.
constexpr const char* Calls[] = {
    "CreateShader",
    "CreateShader",
    "DeleteShader",
    "UseShader",
    "ActiveShader",
    "Uniform",
    "UniformInt",
    "UniformArray",
    "UniformMatrix",
    "GetActiveUniforms",
    "GetUniformLocation",
    "GetShaderLog",
    "CreateFBO",
    "CreateFBO",
    "DeleteFBO",
    "IsValidFBO",
    "ActiveFBO",
    "RawBindFBO",
    "ClearAttachmentFBO",
    "BlitFBO",
    "SetTesselationShaderParameter",
    "SetGeometryShaderParameter",
};

int CallOne(lua_State* L)
{
	lua_call(L, lua_gettop(L) - 1, 0);
	return 0;
}

// Sets the compiler's answers, makes one to six calls, then refreshes the global fbo when it is
// nil or when the count of finished rounds is a multiple of 3. Shaders and framebuffers made
// earlier stay usable in later rounds of the same input.
void RunRound(lua_State* L, luaContextData& ctx, CBytes& in)
{
	NewRound(in);
	ctx.drawingEnabled = (in.Byte() & 1) != 0;
	const int calls = 1 + in.Byte() % 6;
	for (int c = 0; c < calls && !in.Empty(); ++c) {
		const char* name = Calls[in.Byte() % std::size(Calls)];
		lua_pushcfunction(L, CallOne);
		lua_getglobal(L, "gl");
		lua_getfield(L, -1, name);
		lua_remove(L, -2);
		int args = 0;
		if (std::strcmp(name, "CreateShader") == 0 || std::strcmp(name, "CreateFBO") == 0) {
			PushDefinition(L, in);
			args = 1;
		} else {
			// Ids and objects first: the shader ids handed out are small numbers, the FBOs globals.
			const std::uint8_t first = in.Byte();
			// Odd bytes pass the kept framebuffer, nil if none was made yet. Even ones pass an id
			// from 0 to 4: 6 gives 1.
			if (first & 1)
				lua_getglobal(L, "fbo");
			else
				lua_pushnumber(L, first % 5);
			args = 1;
			for (int a = in.Byte() % 7; a > 0; --a, ++args) {
				if ((in.Byte() & 3) == 0)
					lua_getglobal(L, "fuzzCall");
				else
					PushValue(L, in, 1);
			}
		}
		lua_pcall(L, args, 0, 0);
		// Drops whatever the call left behind, an error message included, so the next one starts
		// on an empty stack.
		lua_settop(L, 0);
	}
	// Keep one framebuffer around for the calls that take one.
	luaL_dostring(L, "if fbo == nil or (#fuzzFBOs % 3 == 0) then fbo = gl.CreateFBO() end\n"
	                 "fuzzFBOs[#fuzzFBOs + 1] = true");
	lua_settop(L, 0);
	ctx.drawingEnabled = false;
	if (LuaShaders::activeShaderDepth != 0 || lua_gettop(L) != 0)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	// The static runs this once per process, before the first state allocates through
	// tarnel_lua_alloc.
	static const bool ready = [] {
		LuaMemPool::InitStatic(true);
		return true;
	}();
	(void)ready;
	CGLRecorder recorder;
	StubLuaGLFuzzEntries(recorder);
	InstallCompiler(recorder);
	for (bool* flag : {&GL::ext.EXT_framebuffer_object, &GL::ext.EXT_framebuffer_blit, &GL::ext.VERSION_3_0,
	                   &GL::ext.ARB_draw_buffers})
		*flag = true;
	// Taken from the size's parity, so the choice costs no input byte.
	GL::ext.VERSION_3_2 = (size & 1) != 0;
	LuaOpenGL::canUseShaders = true;
	{
		// The allocator receives this context's address, so it is declared before the state and
		// must outlive lua_close.
		luaContextData ctx(false, false);
		lua_State* L = lua_newstate(tarnel_lua_alloc, &ctx);
		LuaLibs::OpenUnsynced(L);
		lua_newtable(L);
		LuaOpenGL::PushEntries(L);
		lua_setglobal(L, "gl");
		lua_newtable(L);
		LuaConstGL::PushEntries(L);
		lua_setglobal(L, "GL");
		// Needs the gl table set above. fuzzCall sets uniforms and then raises an error, so a
		// function that runs it as a callback is left halfway and has to restore its state.
		luaL_dostring(L, "fuzzFBOs = {}\n"
		                 "tex = gl.CreateTexture(8, 8) rbo = gl.CreateRBO(4, 4)\n"
		                 "fuzzCall = function(...) gl.Uniform('a', 1) gl.UniformInt(0, 1) error('fuzz') end");
		lua_settop(L, 0);
		CBytes in(data, size);
		for (int round = 0; round < 32 && !in.Empty(); ++round) {
			RunRound(L, ctx, in);
			recorder.Clear();
		}
		// Closing runs the finalizers of objects still alive, which may call GL, so the recorder
		// lives outside this block.
		lua_close(L);
	}
	// Checked after the close, so finalizers are covered too. A program left active would carry
	// over into the next input.
	if (LuaShaders::GetActiveProgram() != nullptr)
		std::abort();
	return 0;
}
