// The "VAO" type of the `gl` table: gl.GetVAO, the methods of the vertex array
// objects, and the per-environment list of weak references to the objects made
// there, whose end releases every one still alive. Main (GL) thread only; unsynced.
#pragma once

#include <memory>
#include <vector>

struct lua_State;
class LuaVAOImpl;

class LuaVAOs {
public:
	static constexpr const char* TypeName = "VAO";

	virtual ~LuaVAOs();

	/// Adds GetVAO to the table on top of the stack and registers the type.
	static bool PushEntries(lua_State* L);

	void Add(const std::shared_ptr<LuaVAOImpl>& vao) { vaos.push_back(vao); }
	std::size_t Size() const { return vaos.size(); }

private:
	std::vector<std::weak_ptr<LuaVAOImpl>> vaos;
};
