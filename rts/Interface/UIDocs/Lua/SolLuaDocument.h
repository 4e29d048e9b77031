// A document whose header scripts run as Lua in the bound state, each
// document in an environment table of its own that falls back to the
// globals. The library owns the document; it keeps registry references into
// the state and lets them go only while the state is open.
// Main thread only; unsynced.
#pragma once

#include "Interface/UIDocs/Lua/LuaTypes.h"
#include "lib/uidoc/ElementDocument.h"

namespace Rml::SolLua {
class SolLuaDocument : public ElementDocument {
public:
	SolLuaDocument(StateView state, const String& tag, std::string environmentIdentifier);
	~SolLuaDocument() override;

	void LoadInlineScript(const String& content, const String& source_path, int source_line) override;
	void LoadExternalScript(const String& source_path) override;

	/// Pushes the environment table (nil when the state is gone).
	void PushEnvironment(lua_State* L) const;
	/// Writes the document's id into the environment under the identifier, if there is one.
	void SetIdentifier(lua_State* L) const;
	const StateView& GetState() const { return state; }

private:
	int environment = LUA_NOREF;
	StateView state;
	std::string environmentIdentifier;
};

/// A chunk's name: its text up to 508 characters, "..." after a longer one.
std::string ChunkName(const std::string& text);
/// A name as it may stand in a header comment: no line breaks, no brackets that could
/// open a long comment.
std::string CommentSafe(const std::string& name);
} // namespace Rml::SolLua
