// Renderbuffers that Lua code creates through `gl.CreateRBO`: userdata objects with
// the "RBO" metatable, and the per-environment list of live ones that frees what is
// left when the environment ends. Main (GL) thread only; unsynced.
#pragma once

#include <cstdint>
#include <vector>

struct lua_State;

class LuaRBOs {
public:
	struct RBO {
		std::uint32_t index = ~0u;
		std::uint32_t id = 0;
		std::uint32_t target = 0x8D41; // GL_RENDERBUFFER
		std::uint32_t format = 0x1908; // GL_RGBA
		std::int32_t xsize = 0;
		std::int32_t ysize = 0;
		std::int32_t samples = 0;
		/// What the environment's GL budget was charged for it.
		std::uint64_t chargedBytes = 0;
	};

	/// Deletes the renderbuffer of every entry still listed.
	~LuaRBOs();

	/// The block at the stack index when it is an "RBO" userdata; null otherwise.
	static RBO* GetLuaRBO(lua_State* L, int index);
	static bool CreateMetatable(lua_State* L);
	/// Adds CreateRBO and DeleteRBO to the table on top of the stack (and the metatable).
	static bool PushEntries(lua_State* L);

	std::size_t Count() const { return rbos.size(); }

private:
	struct SEntry {
		RBO* block;
		/// Kept beside the block: the blocks live in Lua memory, gone when the store is.
		std::uint32_t id;
	};
	void Add(RBO* rbo);
	void Free(RBO* rbo);
	/// Frees the renderbuffer and gives back what the environment's budget was charged.
	static void FreeCharged(lua_State* L, RBO* rbo);

	static int CreateRBO(lua_State* L);
	static int DeleteRBO(lua_State* L);
	static int MetaGC(lua_State* L);
	static int MetaIndex(lua_State* L);
	static int MetaNewindex(lua_State* L);

	std::vector<SEntry> rbos;
};
