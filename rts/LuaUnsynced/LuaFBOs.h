// Framebuffers that Lua code creates through `gl.CreateFBO`: userdata objects with
// the "FBO" metatable that hold their record and a value table of written fields,
// and the per-environment list of live ones that frees what is left when the
// environment ends. Main (GL) thread only; unsynced.
#pragma once

#include <cstdint>
#include <vector>

struct lua_State;

class LuaFBOs {
public:
	struct LuaFBO {
		void Init();
		/// Releases the value table and the framebuffer; nothing when already freed.
		void Free(lua_State* L);

		std::int32_t index = -1;
		std::uint32_t id = 0;
		std::uint32_t target = 0x8D40; // GL_FRAMEBUFFER
		std::int32_t luaRef = -2;      // LUA_NOREF
		std::int32_t xsize = 0;
		std::int32_t ysize = 0;
		std::int32_t zsize = 0;
	};

	/// Deletes the framebuffer of every entry still listed.
	~LuaFBOs();

	/// The record at the stack index when it is an "FBO" userdata; null otherwise.
	static LuaFBO* GetLuaFBO(lua_State* L, int index);
	static bool CreateMetatable(lua_State* L);
	/// Adds the framebuffer functions to the table on top of the stack (and the metatable).
	static bool PushEntries(lua_State* L);

	/// Attaches a texture of any target to the framebuffer bound at fboTarget.
	/// Throws opengl_error for a target that cannot be attached here; `func` names the caller.
	static void AttachObjectTexTarget(const char* func, std::uint32_t fboTarget, std::uint32_t texTarget,
	                                  std::uint32_t texId, std::uint32_t attachment, std::int32_t level);
	/// The GL attachment of an attachment name ("color0" to "color15", "depth", "stencil"); 0 for others.
	static std::uint32_t ParseAttachment(const char* name);

	std::size_t Count() const { return fbos.size(); }

private:
	struct SEntry {
		LuaFBO* block;
		/// Kept beside the block: the blocks live in Lua memory, gone when the store is.
		std::uint32_t id;
	};
	void Add(LuaFBO* fbo);
	void Remove(LuaFBO* fbo);

	static bool ApplyAttachment(lua_State* L, int index, LuaFBO* fbo, std::uint32_t attachment);
	static bool AttachObject(const char* func, lua_State* L, int index, LuaFBO* fbo, std::uint32_t attachment,
	                         std::uint32_t target, std::int32_t level);
	static bool ApplyDrawBuffers(lua_State* L, int index);

	static int CreateFBO(lua_State* L);
	static int DeleteFBO(lua_State* L);
	static int IsValidFBO(lua_State* L);
	static int ActiveFBO(lua_State* L);
	static int RawBindFBO(lua_State* L);
	static int ClearAttachmentFBO(lua_State* L);
	static int BlitFBO(lua_State* L);
	static int MetaGC(lua_State* L);
	static int MetaIndex(lua_State* L);
	static int MetaNewindex(lua_State* L);

	std::vector<SEntry> fbos;
};
