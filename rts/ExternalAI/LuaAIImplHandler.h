// The Lua AIs a game declares in its "LuaAI.lua": computer players written in
// the game's own Lua code. Read into the same kind of info items that native
// AIs describe themselves with, so AI lists treat both kinds alike. Holds no
// state; any thread that may read the VFS. Unsynced.
#pragma once

#include "System/Info.h"

#include <array>
#include <string>
#include <vector>

class LuaParser;

class CLuaAIImplHandler {
public:
	/// "shortName", "version", "name" and "description", all strings, in that order.
	using InfoItems = std::array<InfoItem, 4>;

	static CLuaAIImplHandler& GetInstance();

	/// Every declared Lua AI in file order, read afresh: none when the file is
	/// missing or does not run. Throws content_error("root table invalid") when
	/// the file returns something other than a table.
	std::vector<InfoItems> LoadInfoItems() const;
	/// The same list from the text of a "LuaAI.lua"; none when it does not run.
	std::vector<InfoItems> LoadInfoItemsFromText(const std::string& text) const;

private:
	static std::vector<InfoItems> ReadList(LuaParser& parser);
};
