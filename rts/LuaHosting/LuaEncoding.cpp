/*
 * Converts Lua strings to and from Base64 and tests whether a text uses the expected characters.
 * Each Lua function reads its arguments from the stack and leaves one result. The URL-safe
 * variants reuse the standard codec and only swap the two differing characters, after encoding or
 * before decoding.
 */
#include "LuaHosting/LuaEncoding.h"

#include "LuaHosting/LuaUtils.h"
#include "System/Base64.h"

#include <algorithm>
#include <string_view>

namespace {
constexpr std::string_view StandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr std::string_view UrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Encode(lua_State* L)
{
	size_t length = 0;
	// The explicit length keeps zero bytes inside the string, so binary data is encoded whole.
	const char* data = luaL_checklstring(L, 1, &length);
	return base64_encode(reinterpret_cast<const unsigned char*>(data), static_cast<uint32_t>(length));
}

void PushString(lua_State* L, const std::string& text)
{
	lua_pushlstring(L, text.data(), text.size());
}

int EncodeBase64(lua_State* L)
{
	std::string text = Encode(L);
	// Padding is dropped unless the script passes false. For "QQ==" the last other character is at
	// index 1, so erasing from 2 leaves "QQ"; for an empty text npos + 1 wraps to 0 and nothing is
	// erased.
	if (luaL_TarnelOpt<bool>(L, 2, true, "EncodeBase64"))
		text.erase(text.find_last_not_of('=') + 1);
	PushString(L, text);
	return 1;
}

int DecodeBase64(lua_State* L)
{
	PushString(L, base64_decode(luaL_checkstring(L, 1)));
	return 1;
}

int IsValidBase64(lua_State* L)
{
	const std::string_view text = luaL_checkstring(L, 1);
	bool valid = text.find_first_not_of(StandardAlphabet) == std::string_view::npos;
	// The alphabet includes "=", so its place needs a second test: from the first one on, nothing
	// else may follow. "QQ==" passes, "Q=Q=" does not.
	if (const size_t pad = text.find('='); valid && pad != std::string_view::npos)
		valid = text.find_first_not_of('=', pad) == std::string_view::npos;
	lua_pushboolean(L, valid ? 1 : 0);
	return 1;
}

int EncodeBase64Url(lua_State* L)
{
	std::string text = Encode(L);
	text.erase(text.find_last_not_of('=') + 1);
	std::replace(text.begin(), text.end(), '+', '-');
	std::replace(text.begin(), text.end(), '/', '_');
	PushString(L, text);
	return 1;
}

int DecodeBase64Url(lua_State* L)
{
	std::string text = luaL_checkstring(L, 1);
	// The exact reverse of the swaps made when encoding, done on a copy because the Lua string
	// must not be changed.
	std::replace(text.begin(), text.end(), '-', '+');
	std::replace(text.begin(), text.end(), '_', '/');
	PushString(L, base64_decode(text));
	return 1;
}

int IsValidBase64Url(lua_State* L)
{
	const std::string_view text = luaL_checkstring(L, 1);
	// This alphabet has no "=", so padded text is reported as invalid, while an empty text passes.
	lua_pushboolean(L, text.find_first_not_of(UrlAlphabet) == std::string_view::npos ? 1 : 0);
	return 1;
}

void PushFunc(lua_State* L, const char* name, lua_CFunction func)
{
	lua_pushstring(L, name);
	lua_pushcfunction(L, func);
	lua_rawset(L, -3);
}
} // namespace

namespace LuaEncoding {
bool PushEntries(lua_State* L)
{
	PushFunc(L, "EncodeBase64", EncodeBase64);
	PushFunc(L, "DecodeBase64", DecodeBase64);
	PushFunc(L, "IsValidBase64", IsValidBase64);
	PushFunc(L, "EncodeBase64Url", EncodeBase64Url);
	PushFunc(L, "DecodeBase64Url", DecodeBase64Url);
	PushFunc(L, "IsValidBase64Url", IsValidBase64Url);
	return true;
}
} // namespace LuaEncoding
