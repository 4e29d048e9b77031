/*
 * Gives Lua its font objects: each is a userdata block holding a shared_ptr to an engine font,
 * with the "Font" metatable supplying its methods, its readable fields and its cleanup. A method
 * call first takes the reference out of argument 1, raises a Lua error if it has been emptied,
 * then reads its other arguments and forwards to CglFont. Methods that draw or touch GL state
 * check beforehand that drawing is enabled. Begin and End also keep a process-wide list of open
 * batches, so that EndOpenBatches can close what a failed script left behind.
 */
#include "LuaUnsynced/LuaFonts.h"

#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
constexpr const char* FontMetaName = "Font";
/// Batches begun from Lua and not ended yet, process-wide like the fonts.
std::vector<std::weak_ptr<CglFont>> openBatches;
using FontRef = std::shared_ptr<CglFont>;

// Raises a Lua error when argument 1 is not a "Font" userdata. The reference returned may be empty
// after DeleteFont, which is why only deletion and collection, or code that has already called
// LiveFont, use it directly.
FontRef& FontArg(lua_State* L)
{
	return *static_cast<FontRef*>(luaL_checkudata(L, 1, FontMetaName));
}

/// The font of argument 1; raises for a deleted one.
CglFont& LiveFont(lua_State* L)
{
	FontRef& ref = FontArg(L);
	// luaL_error does not return, so the dereference below is reached only with a font present.
	if (ref == nullptr)
		luaL_error(L, "attempt to use a deleted font");
	return *ref;
}

// Drawing methods call this before they look at their arguments, so a call outside a draw call-in
// raises this error even if the font is deleted too.
void CheckMethodDrawing(lua_State* L, const char* method)
{
	if (!LuaOpenGL::IsDrawingEnabled(L))
		luaL_error(L, "[%s::%s] OpenGL calls can only be used in Draw() call-ins", "CheckDrawingEnabled", method);
}

std::string TextArg(lua_State* L, int index)
{
	std::size_t length = 0;
	const char* text = luaL_checklstring(L, index, &length);
	// Built from the length and not from the terminator, so text with embedded zero bytes stays
	// whole.
	return std::string(text, length);
}

/// Options at `index` when the call has that many arguments and the value is a string or number.
std::string OptionsArg(lua_State* L, int index)
{
	// Nil, booleans and tables count as no options rather than an error; ParseOptions then turns
	// the empty string into FONT_NEAREST alone.
	if (lua_gettop(L) < index || (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER))
		return {};
	std::size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	return std::string(text, length);
}

/// SetTextColor and SetOutlineColor: a table of up to four numbers, or r, g, b, a.
int SetColorShared(lua_State* L, bool outline)
{
	CglFont& font = LiveFont(L);
	const int args = lua_gettop(L);
	const char* which = outline ? "Outline" : "";
	// The font itself is argument 1, so a count of 1 means that no color was given.
	if (args == 1)
		luaL_error(L, "[%s] insufficient arguments to font:SetText%sColor(font,table|number*)", "SetTextColorShared",
		           which);
	float4 color(1.0f, 1.0f, 1.0f, 1.0f);
	if (lua_istable(L, 2)) {
		// Preset to opaque white, so components that the table does not supply keep 1.
		float values[4] = {1.0f, 1.0f, 1.0f, 1.0f};
		LuaUtils::ParseFloatArray(L, 2, values, 4);
		color = float4(values[0], values[1], values[2], values[3]);
	} else if (args >= 4) {
		color.x = luaL_TarnelOpt<float>(L, 2, 1.0f, "SetTextColorShared");
		color.y = luaL_TarnelOpt<float>(L, 3, 1.0f, "SetTextColorShared");
		color.z = luaL_TarnelOpt<float>(L, 4, 1.0f, "SetTextColorShared");
		color.w = luaL_TarnelOpt<float>(L, 5, 1.0f, "SetTextColorShared");
	} else if (!lua_isnil(L, 2)) {
		luaL_error(L, "[%s] incorrect arguments to font:SetText%sColor(font,table|number*)", "SetTextColorShared",
		           which);
	}
	if (outline)
		font.SetOutlineColor(&color);
	else
		font.SetTextColor(&color);
	return 0;
}
} // namespace

// Collects flags first and combines them afterwards, so conflicts are settled by fixed precedence
// and not by letter order: center beats right, outline beats shadow. Unknown letters are ignored.
// "rcn" gives FONT_CENTER alone: right loses to center and the n turns snapping off.
int LuaFonts::ParseOptions(const std::string& letters, bool fontMethod)
{
	bool snap = true;
	bool center = false;
	bool right = false;
	bool outline = false;
	bool shadow = false;
	int extra = 0;
	int vertical = 0;
	// The first of these present decides the vertical placement, whatever the letters' order.
	constexpr struct {
		char letter;
		int bit;
	} Verticals[] = {{'x', FONT_BASELINE}, {'d', FONT_DESCENDER}, {'v', FONT_VCENTER},
	                 {'t', FONT_TOP},      {'a', FONT_ASCENDER},  {'b', FONT_BOTTOM}};
	// Table order is the precedence: both "tx" and "xt" give FONT_BASELINE, because x is tried
	// first. With none of these letters, vertical stays 0.
	for (const auto& v : Verticals) {
		if (letters.find(v.letter) != std::string::npos) {
			vertical = v.bit;
			break;
		}
	}
	for (const char c : letters) {
		switch (c) {
		case 'c':
			center = true;
			break;
		case 'r':
			right = true;
			break;
		case 'o':
		case 'O':
			outline = true;
			break;
		case 's':
			shadow = true;
			break;
		case 'n':
			// A toggle, not a switch-off: "n" drops FONT_NEAREST while "nn" has it back.
			snap = !snap;
			break;
		case 'N':
			// Without fontMethod the letters N, S and B are accepted but add nothing, so the same
			// string can yield fewer bits for gl.Text.
			extra |= fontMethod ? FONT_NORM : 0;
			break;
		case 'S':
			extra |= fontMethod ? FONT_SCALE : 0;
			break;
		case 'B':
			extra |= fontMethod ? FONT_BUFFERED : 0;
			break;
		default:
			break;
		}
	}
	int bits = extra | vertical;
	bits |= center ? FONT_CENTER : (right ? FONT_RIGHT : 0);
	bits |= outline ? FONT_OUTLINE : (shadow ? FONT_SHADOW : 0);
	bits |= snap ? FONT_NEAREST : 0;
	return bits;
}

// Methods are stored in the metatable itself, where MetaIndex looks them up. The function pops
// what it pushed, so the caller's stack top is unchanged.
bool LuaFonts::CreateMetatable(lua_State* L)
{
	luaL_newmetatable(L, FontMetaName);
	lua_pushcfunction(L, MetaGC);
	lua_setfield(L, -2, "__gc");
	// A function instead of a table, because fields such as size have to be read from the live
	// font at each access.
	lua_pushcfunction(L, MetaIndex);
	lua_setfield(L, -2, "__index");
	// With this field set, Lua's getmetatable returns the string and setmetatable raises, so
	// scripts cannot swap the metatable that the C++ side relies on.
	lua_pushliteral(L, "protected metatable");
	lua_setfield(L, -2, "__metatable");
	const struct {
		const char* name;
		lua_CFunction func;
	} methods[] = {{"Print", Print},
	               {"PrintWorld", PrintWorld},
	               {"Begin", Begin},
	               {"End", End},
	               {"SubmitBuffered", SubmitBuffered},
	               {"WrapText", WrapText},
	               {"GetTextWidth", GetTextWidth},
	               {"GetTextHeight", GetTextHeight},
	               {"SetTextColor", SetTextColor},
	               {"SetOutlineColor", SetOutlineColor},
	               {"SetAutoOutlineColor", SetAutoOutlineColor},
	               {"BindTexture", BindTexture}};
	for (const auto& m : methods) {
		lua_pushcfunction(L, m.func);
		lua_setfield(L, -2, m.name);
	}
	lua_pop(L, 1);
	return true;
}

bool LuaFonts::PushEntries(lua_State* L)
{
	// Leaves the stack as it was, so the table to fill is on top again and sits at -2 once a
	// function is pushed.
	CreateMetatable(L);
	const struct {
		const char* name;
		lua_CFunction func;
	} entries[] = {{"LoadFont", LoadFont},
	               {"DeleteFont", DeleteFont},
	               {"AddFallbackFont", AddFallbackFont},
	               {"ClearFallbackFonts", ClearFallbackFonts}};
	for (const auto& e : entries) {
		lua_pushcfunction(L, e.func);
		lua_setfield(L, -2, e.name);
	}
	return true;
}

// Returns nothing, which a script sees as nil, when the font cannot be loaded. Only the file name
// is required; size, outline width and outline weight default to 14, 2 and 15.
int LuaFonts::LoadFont(lua_State* L)
{
	const std::string file = luaL_checkstring(L, 1);
	const int size = luaL_TarnelOpt<int>(L, 2, 14, "LoadFont");
	const int outlineWidth = luaL_TarnelOpt<int>(L, 3, 2, "LoadFont");
	const float outlineWeight = luaL_TarnelOpt<float>(L, 4, 15.0f, "LoadFont");
	FontRef loaded = CglFont::LoadFont(file, size, outlineWidth, outlineWeight);
	if (loaded == nullptr)
		return 0;
	void* block = lua_newuserdata(L, sizeof(FontRef));
	// Lua hands out raw memory, so the shared_ptr is constructed in place. This must come before
	// the metatable is set: from then on MetaGC may run its destructor.
	new (block) FontRef(std::move(loaded));
	luaL_getmetatable(L, FontMetaName);
	lua_setmetatable(L, -2);
	return 1;
}

int LuaFonts::DeleteFont(lua_State* L)
{
	if (lua_isnil(L, 1))
		return 0;
	// Empties the reference but leaves a valid shared_ptr in the block, so a second delete does
	// nothing and MetaGC can still destroy it. The font goes only when its last shared owner does.
	// A nil argument is accepted quietly; a missing one raises in FontArg.
	FontArg(L).reset();
	return 0;
}

int LuaFonts::MetaGC(lua_State* L)
{
	// Runs just the destructor, since Lua frees the block itself. FontArg is used because deleted
	// fonts are collected too and LiveFont would raise for them.
	FontArg(L).~FontRef();
	return 0;
}

int LuaFonts::MetaIndex(lua_State* L)
{
	// Metatable entries are tried before the font is checked, so looking up a method works on a
	// deleted font and the error comes from calling it; reading a field such as size raises here.
	// The raw get keeps the lookup from invoking metamethods.
	luaL_getmetatable(L, FontMetaName);
	lua_pushvalue(L, 2);
	lua_rawget(L, -2);
	if (!lua_isnil(L, -1))
		return 1;
	lua_pop(L, 2);
	const CglFont& font = LiveFont(L);
	if (lua_type(L, 2) != LUA_TSTRING)
		return 0;
	const char* key = lua_tostring(L, 2);
	if (std::strcmp(key, "path") == 0 || std::strcmp(key, "family") == 0 || std::strcmp(key, "style") == 0) {
		// The three keys differ in their first letter, so that letter is enough to choose between
		// them.
		const std::string& text =
		    key[0] == 'p' ? font.GetFilePath() : (key[0] == 'f' ? font.GetFamily() : font.GetStyle());
		lua_pushlstring(L, text.data(), text.size());
		return 1;
	}
	const struct {
		const char* name;
		double value;
	} fields[] = {
	    {"size", double(font.GetSize())},
	    {"height", double(font.GetLineHeight())},
	    {"lineheight", double(font.GetLineHeight())},
	    {"descender", double(font.GetDescender())},
	    {"outlinewidth", double(font.GetOutlineWidth())},
	    {"outlineweight", double(font.GetOutlineWeight())},
	    {"texturewidth", double(font.GetTextureSize().x)},
	    {"textureheight", double(font.GetTextureSize().y)},
	};
	for (const auto& f : fields) {
		if (std::strcmp(key, f.name) == 0) {
			lua_pushnumber(L, static_cast<lua_Number>(f.value));
			return 1;
		}
	}
	// An unknown name gives no result, which reads as nil in Lua.
	return 0;
}

int LuaFonts::Print(lua_State* L)
{
	CheckMethodDrawing(L, "Print");
	CglFont& font = LiveFont(L);
	const std::string text = TextArg(L, 2);
	// Raises for a missing or non-numeric coordinate before the conversions below.
	luaL_checknumber(L, 3);
	luaL_checknumber(L, 4);
	const float x = lua_tofloat(L, 3);
	const float y = lua_tofloat(L, 4);
	// A size left out falls back to the size the font was loaded with, as in PrintWorld and
	// WrapText.
	const float size = luaL_TarnelOpt<float>(L, 5, static_cast<float>(font.GetSize()), "Print");
	const int options = ParseOptions(OptionsArg(L, 6), true);
	font.glPrint(x, y, size, options, text);
	return 0;
}

int LuaFonts::PrintWorld(lua_State* L)
{
	CheckMethodDrawing(L, "PrintWorld");
	CglFont& font = LiveFont(L);
	const std::string text = TextArg(L, 2);
	luaL_checknumber(L, 3);
	luaL_checknumber(L, 4);
	luaL_checknumber(L, 5);
	// The third coordinate shifts the optional arguments by one against Print: size is argument 6
	// and options are argument 7.
	const float3 pos(lua_tofloat(L, 3), lua_tofloat(L, 4), lua_tofloat(L, 5));
	const float size = luaL_TarnelOpt<float>(L, 6, static_cast<float>(font.GetSize()), "PrintWorld");
	const int options = ParseOptions(OptionsArg(L, 7), true);
	font.glWorldPrint(pos, size, text, options);
	return 0;
}

int LuaFonts::Begin(lua_State* L)
{
	CheckMethodDrawing(L, "Begin");
	CglFont& font = LiveFont(L);
	font.Begin(luaL_TarnelOpt<bool>(L, 2, false, "Begin"));
	// Noted only after the engine's Begin has returned, so the list holds batches that were really
	// started.
	NoteBegin(FontArg(L));
	return 0;
}

int LuaFonts::End(lua_State* L)
{
	CheckMethodDrawing(L, "End");
	CglFont& font = LiveFont(L);
	font.End();
	NoteEnd(&font);
	return 0;
}

void LuaFonts::NoteBegin(const std::shared_ptr<CglFont>& font)
{
	openBatches.push_back(font);
}

void LuaFonts::NoteEnd(const CglFont* font)
{
	// Drops every entry of this font, however many Begin calls added, and clears out entries whose
	// font has since died.
	std::erase_if(openBatches, [font](const std::weak_ptr<CglFont>& open) {
		const std::shared_ptr<CglFont> f = open.lock();
		return f == nullptr || f.get() == font;
	});
}

void LuaFonts::EndOpenBatches()
{
	// Moved out first: End may run Lua-free engine code only, but the list must not change under the loop.
	std::vector<std::weak_ptr<CglFont>> open;
	open.swap(openBatches);
	for (const std::weak_ptr<CglFont>& weak : open)
		if (const std::shared_ptr<CglFont> f = weak.lock(); f != nullptr && f->IsInBeginEnd())
			f->End();
}

int LuaFonts::SubmitBuffered(lua_State* L)
{
	CheckMethodDrawing(L, "SubmitBuffered");
	CglFont& font = LiveFont(L);
	const bool screen = luaL_TarnelOpt<bool>(L, 2, true, "SubmitBuffered");
	const bool blending = luaL_TarnelOpt<bool>(L, 3, false, "SubmitBuffered");
	// Chooses between the buffered screen text and the buffered world text; with no arguments it
	// is the screen text, with blending false.
	if (screen)
		font.DrawBuffered(blending);
	else
		font.DrawWorldBuffered(blending);
	return 0;
}

int LuaFonts::WrapText(lua_State* L)
{
	CglFont& font = LiveFont(L);
	std::string text = TextArg(L, 2);
	luaL_checknumber(L, 3);
	const float maxWidth = lua_tofloat(L, 3);
	const float maxHeight = luaL_TarnelOpt<float>(L, 4, 1000.0f, "WrapText");
	const float size = luaL_TarnelOpt<float>(L, 5, static_cast<float>(font.GetSize()), "WrapText");
	// Rewrites the local copy, which is returned together with the line count; the Lua string
	// passed in is untouched. Nothing is drawn, so this works outside draw call-ins.
	const int lines = font.WrapInPlace(text, size, maxWidth, maxHeight);
	lua_pushlstring(L, text.data(), text.size());
	lua_pushnumber(L, lines);
	return 2;
}

int LuaFonts::GetTextWidth(lua_State* L)
{
	CglFont& font = LiveFont(L);
	lua_pushnumber(L, font.GetTextWidth(TextArg(L, 2)));
	return 1;
}

int LuaFonts::GetTextHeight(lua_State* L)
{
	CglFont& font = LiveFont(L);
	float descender = 0.0f;
	int lines = 0;
	// One call fills all three results, returned in the order height, descender, line count.
	const float height = font.GetTextHeight(TextArg(L, 2), &descender, &lines);
	lua_pushnumber(L, height);
	lua_pushnumber(L, descender);
	lua_pushnumber(L, lines);
	return 3;
}

int LuaFonts::SetTextColor(lua_State* L)
{
	return SetColorShared(L, false);
}

int LuaFonts::SetOutlineColor(lua_State* L)
{
	return SetColorShared(L, true);
}

int LuaFonts::SetAutoOutlineColor(lua_State* L)
{
	CglFont& font = LiveFont(L);
	// Strict on purpose of type: nil or a number raises instead of being read as true or false.
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	font.SetAutoOutlineColor(lua_toboolean(L, 2) != 0);
	return 0;
}

int LuaFonts::BindTexture(lua_State* L)
{
	CheckMethodDrawing(L, "BindTexture");
	const CglFont& font = LiveFont(L);
	// The texture stays bound and GL_TEXTURE_2D stays enabled after the call, on whichever texture
	// unit is active.
	glBindTexture(GL_TEXTURE_2D, font.GetTexture());
	glEnable(GL_TEXTURE_2D);
	return 0;
}

int LuaFonts::AddFallbackFont(lua_State* L)
{
	// Acts on CFontTexture as a whole and takes a name, not a font object; the boolean tells the
	// script whether it was added.
	lua_pushboolean(L, CFontTexture::AddFallbackFont(luaL_checkstring(L, 1)));
	return 1;
}

int LuaFonts::ClearFallbackFonts(lua_State*)
{
	CFontTexture::ClearFallbackFonts();
	return 0;
}
