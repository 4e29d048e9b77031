// The default font's `gl` functions: printing with the Lua drawing colour, batches,
// and measuring.
#include "LuaUnsynced/LuaFonts.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/Fonts/glFont.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
// gl.Text's own outline colours (the font engine's dark outline is darker).
const float4 TextLightOutline(0.95f, 0.95f, 0.95f, 0.8f);
const float4 TextDarkOutline(0.15f, 0.15f, 0.15f, 0.8f);

std::string TextOf(lua_State* L, int index)
{
	// The length is passed on, so text with embedded zero bytes is not cut short.
	std::size_t length = 0;
	const char* text = luaL_checklstring(L, index, &length);
	return std::string(text, length);
}

/// A drawing colour component on the 8-bit grid the text colour uses.
float Quantised(float c)
{
	// Rounds down: 0.5 becomes 127.5, then 127, and comes back as about 0.498. Values outside 0 to
	// 1 are clamped first, so 1.5 gives 1.
	return std::trunc(std::clamp(c, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

/// The size of gl.Text: optional, and (unlike the font methods) not checked for infinities.
float TextSize(lua_State* L)
{
	if (lua_type(L, 4) == LUA_TNUMBER)
		return static_cast<float>(lua_tonumber(L, 4));
	// In a protected call, a string such as "14" is converted and other wrong types raise an
	// error. Outside one, they go to the optional reader below with its default of 12.
	if (lua_isprotected(L) != 0 && !lua_isnoneornil(L, 4))
		return static_cast<float>(luaL_checknumber(L, 4));
	return luaL_TarnelOpt<float>(L, 4, 12.0f, "Text");
}
} // namespace

int LuaOpenGL::Text(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const std::string text = TextOf(L, 1);
	const float x = static_cast<float>(luaL_checknumber(L, 2));
	const float y = static_cast<float>(luaL_checknumber(L, 3));
	const float size = TextSize(L);
	std::string letters;
	if (lua_gettop(L) > 4 && (lua_type(L, 5) == LUA_TSTRING || lua_type(L, 5) == LUA_TNUMBER))
		letters = lua_tostring(L, 5);
	// Tested only after the arguments, so bad ones raise an error even without a font.
	if (font == nullptr)
		return 0;
	// The last of these letters wins: "oO" gives the light outline, "Oo" the dark one. Without
	// either, the outline colour is left as it is.
	if (const std::size_t last = letters.find_last_of("oO"); last != std::string::npos)
		font->SetOutlineColor(letters[last] == 'O' ? &TextLightOutline : &TextDarkOutline);
	const float4 textColor(Quantised(color.x), Quantised(color.y), Quantised(color.z), Quantised(color.w));
	font->SetTextColor(&textColor);
	font->glPrint(x, y, size, LuaFonts::ParseOptions(letters, false), text);
	return 0;
}

int LuaOpenGL::BeginText(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const bool userBlending = luaL_TarnelOpt<bool>(L, 2, false, "BeginText");
	if (font != nullptr) {
		font->Begin(userBlending);
		// Noted after the font's own Begin; EndText notes the end in the same order, so both
		// records must stay paired.
		LuaFonts::NoteBegin(font);
	}
	return 0;
}

int LuaOpenGL::EndText(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	if (font != nullptr) {
		font->End();
		LuaFonts::NoteEnd(font.get());
	}
	return 0;
}

int LuaOpenGL::GetTextWidth(lua_State* L)
{
	const std::string text = TextOf(L, 1);
	lua_pushnumber(L, font != nullptr ? font->GetTextWidth(text) : 0.0f);
	return 1;
}

int LuaOpenGL::GetTextHeight(lua_State* L)
{
	const std::string text = TextOf(L, 1);
	// These zeros are what Lua receives when there is no font; the function still returns three
	// values.
	float descender = 0.0f;
	int lines = 0;
	const float height = font != nullptr ? font->GetTextHeight(text, &descender, &lines) : 0.0f;
	lua_pushnumber(L, height);
	lua_pushnumber(L, descender);
	lua_pushnumber(L, lines);
	return 3;
}
