// Texture names made of the fuzzer's bytes, parsed with and without a Lua state and
// asked for their texture, target and size, bound and unbound over recording GL
// stubs, with the engine's answers installed and no engine object alive. No name
// may crash; a name that fails to parse leaves a reference of no texture.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaMatTextureEngine.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "Rendering/GLRecorder.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include "LuaGLFuzzStubs.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
// Prefixes that steer the bytes into each branch of the grammar.
constexpr const char* Prefixes[] = {
    "",    "$",   "#",    "%",      "!",         "*", "$info_", "$extra:", "$xqmf_splat_normals_",
    "%0:", "%1:", "%-1:", "$units", "$heightmap"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool ready = [] {
		LuaMemPool::InitStatic(true);
		LuaMatTextureEngine::Install();
		return true;
	}();
	(void)ready;
	CGLRecorder recorder;
	StubLuaGLFuzzEntries(recorder);
	luaContextData ctx(false, false);
	lua_State* L = lua_newstate(tarnel_lua_alloc, &ctx);
	LuaLibs::OpenUnsynced(L);
	lua_newtable(L);
	LuaOpenGL::PushEntries(L);
	lua_setglobal(L, "gl");
	// a Lua texture and an atlas for the "!" and "*" names to find
	luaL_dostring(L, "gl.CreateTexture(4, 4) gl.CreateTextureAtlas(256, 256)");
	lua_settop(L, 0);

	std::size_t pos = 0;
	while (pos < size) {
		const std::uint8_t head = data[pos++];
		const std::size_t length = std::min<std::size_t>(head >> 3, size - pos);
		std::string name = Prefixes[(head & 7u) + (length % 2 == 0 ? 0u : 6u)];
		name.append(reinterpret_cast<const char*>(data + pos), length);
		pos += length;
		for (lua_State* state : {L, static_cast<lua_State*>(nullptr)}) {
			LuaMatTexture tex;
			const bool parsed = LuaOpenGLUtils::ParseTextureImage(state, tex, name);
			if (!parsed && tex.type != LuaMatTexture::LUATEX_NONE && tex.type != LuaMatTexture::LUATEX_HEIGHTMAP)
				std::abort();
			static_cast<void>(tex.GetTextureID());
			static_cast<void>(tex.GetTextureTarget());
			static_cast<void>(tex.GetSize());
			tex.enable = (head & 1u) != 0;
			tex.Bind();
			tex.Unbind();
			static_cast<void>(LuaMatTexture::Compare(tex, LuaMatTexture()));
		}
		lua_pushlstring(L, name.data(), name.size());
		lua_setglobal(L, "fuzzName");
		luaL_dostring(L, "pcall(gl.TextureInfo, fuzzName) pcall(gl.GetEngineAtlasTextures, fuzzName)");
		lua_settop(L, 0);
	}
	lua_close(L);
	LuaOpenGLUtils::ResetState();
	return 0;
}
