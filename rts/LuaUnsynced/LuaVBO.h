// The "VBO" type of the `gl` table: gl.GetVBO, the methods of the buffer objects,
// and the per-environment list of weak references to the buffers made there,
// whose end releases the GL storage of every buffer still alive. Main (GL) thread
// only; unsynced.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct lua_State;
class LuaVBOImpl;

class LuaVBOs {
public:
	static constexpr const char* TypeName = "VBO";

	/// Deletes the storage of every buffer still alive.
	~LuaVBOs();

	/// Adds GetVBO to the table on top of the stack and registers the type.
	static bool PushEntries(lua_State* L);
	/// Whether buffers of the target can be made here; logs why not.
	static bool CheckAndReportSupported(lua_State* L, std::uint32_t target);

	void Add(const std::shared_ptr<LuaVBOImpl>& vbo) { vbos.push_back(vbo); }
	std::size_t Size() const { return vbos.size(); }

private:
	std::vector<std::weak_ptr<LuaVBOImpl>> vbos;
};
