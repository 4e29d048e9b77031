// Font objects that Lua code loads through `gl.LoadFont`: userdata with the "Font"
// metatable, each holding a shared reference to an engine font (no per-environment
// store: the font lives while any reference does), their methods, the fallback
// font functions, and the print-option letters shared with gl.Text. Main (GL)
// thread only; unsynced.
#pragma once

#include <memory>
#include <string>

struct lua_State;
class CglFont;

class LuaFonts {
public:
	/// The option bits of a print: letters applied in order from pixel snapping alone.
	/// `fontMethod` accepts the letters only the font methods know ("N", "S", "B").
	static int ParseOptions(const std::string& letters, bool fontMethod);

	/// Ends every batch that Lua began and left open (a Lua error between Begin and End),
	/// which also gives back the font's lock; the draw modes call it as they leave.
	static void EndOpenBatches();
	/// Notes a batch begun from Lua, and its end.
	static void NoteBegin(const std::shared_ptr<CglFont>& font);
	static void NoteEnd(const CglFont* font);

	static bool CreateMetatable(lua_State* L);
	/// Adds LoadFont, DeleteFont, AddFallbackFont and ClearFallbackFonts (and the metatable).
	static bool PushEntries(lua_State* L);

private:
	static int LoadFont(lua_State* L);
	static int DeleteFont(lua_State* L);
	static int AddFallbackFont(lua_State* L);
	static int ClearFallbackFonts(lua_State* L);
	static int MetaGC(lua_State* L);
	static int MetaIndex(lua_State* L);

	static int Print(lua_State* L);
	static int PrintWorld(lua_State* L);
	static int Begin(lua_State* L);
	static int End(lua_State* L);
	static int SubmitBuffered(lua_State* L);
	static int WrapText(lua_State* L);
	static int GetTextWidth(lua_State* L);
	static int GetTextHeight(lua_State* L);
	static int SetTextColor(lua_State* L);
	static int SetOutlineColor(lua_State* L);
	static int SetAutoOutlineColor(lua_State* L);
	static int BindTexture(lua_State* L);
};
