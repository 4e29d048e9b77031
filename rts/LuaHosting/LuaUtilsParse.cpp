#include "LuaHosting/LuaUtils.h"

#include <cstdint>
#include <cstring>

namespace {
/// The bit a sight key names, or 0: the hash picks the candidate, the text confirms it,
/// so a key that only collides with a name changes nothing.
unsigned char LosBitOf(const char* key, size_t length)
{
	struct SName {
		SDjb2Key key;
		unsigned char bit;
	};
	static constexpr SName names[] = {{"los", 1}, {"radar", 2}, {"prevLos", 4}, {"contRadar", 8}};
	const uint32_t hash = Djb2Hash(key, length);
	for (const SName& name : names) {
		if (name.key.Matches(hash, key, length))
			return name.bit;
	}
	return 0;
}
} // namespace

namespace LuaUtils {
unsigned char ParseLosBits(lua_State* L, int index, unsigned char bits)
{
	if (!lua_istable(L, index))
		luaL_error(L, "ERROR: expected number or table");
	const int table = (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TSTRING)
			luaL_error(L, "bad key type");
		if (!lua_isboolean(L, -1))
			luaL_error(L, "bad value type");
		size_t length = 0;
		const char* key = lua_tolstring(L, -2, &length);
		const unsigned char bit = LosBitOf(key, length);
		if (lua_toboolean(L, -1))
			bits |= bit;
		else
			bits &= static_cast<unsigned char>(~bit);
	}
	return bits & 0x0F;
}

bool ParseNamedBool(lua_State* L, const std::string& key, const char* name, bool& out)
{
	if (key != name)
		return false;
	if (!lua_isboolean(L, -1))
		luaL_error(L, "bad %s argument", name);
	out = lua_toboolean(L, -1) != 0;
	return true;
}

bool ParseNamedInt(lua_State* L, const std::string& key, const char* name, int& out)
{
	if (key != name)
		return false;
	if (!lua_isnumber(L, -1))
		luaL_error(L, "bad %s argument", name);
	// out-of-range and NaN numbers have no int: saturate instead of converting them
	const lua_Number value = lua_tonumber(L, -1);
	if (value != value)
		out = 0;
	else if (value <= -2147483648.0f)
		out = INT32_MIN;
	else if (value >= 2147483648.0f)
		out = INT32_MAX;
	else
		out = static_cast<int>(value);
	return true;
}

bool ParseNamedString(lua_State* L, const std::string& key, const char* name, std::string& out)
{
	if (key != name)
		return false;
	// a number converts in place only on a copy, so the walk's key stays intact
	if (!lua_isstring(L, -1))
		luaL_error(L, "bad %s argument", name);
	lua_pushvalue(L, -1);
	out = lua_tostring(L, -1);
	lua_pop(L, 1);
	return true;
}
} // namespace LuaUtils
