// The data helpers of LuaUtils: copying values between states, lower-casing the
// keys of parsed tables and reporting non-finite numbers in them.
#include "LuaHosting/LuaUtils.h"

#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

#include <cctype>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {
/// Tables at this depth are not copied (depths 0 to 16 are).
constexpr int MaxCopyDepth = 17;

class CDataCopier {
public:
	CDataCopier(lua_State* dst, lua_State* src) : dst(dst), src(src) {}
	~CDataCopier()
	{
		for (const auto& entry : refs)
			luaL_unref(dst, LUA_REGISTRYINDEX, entry.second);
	}
	CDataCopier(const CDataCopier&) = delete;
	CDataCopier& operator=(const CDataCopier&) = delete;

	/// Pushes the copy of the source value at an absolute index onto dst; false (nil pushed)
	/// when the value has no copy.
	bool CopyValue(int index, int depth)
	{
		switch (lua_type(src, index)) {
		case LUA_TBOOLEAN:
			lua_pushboolean(dst, lua_toboolean(src, index));
			return true;
		case LUA_TNUMBER:
			lua_pushnumber(dst, lua_tonumber(src, index));
			return true;
		case LUA_TSTRING:
			CopyString(index);
			return true;
		case LUA_TTABLE:
			return CopyTable(index, depth);
		default:
			lua_pushnil(dst);
			return false;
		}
	}

private:
	/// Pushes the earlier copy of a source object and returns true, if there is one.
	bool PushKnown(const void* identity)
	{
		const auto it = refs.find(identity);
		if (it == refs.end())
			return false;
		lua_rawgeti(dst, LUA_REGISTRYINDEX, it->second);
		return true;
	}
	/// Keeps the value on top of dst for later references to the same source object.
	void Remember(const void* identity)
	{
		lua_pushvalue(dst, -1);
		refs.emplace(identity, luaL_ref(dst, LUA_REGISTRYINDEX));
	}

	void CopyString(int index)
	{
		size_t length = 0;
		const char* text = lua_tolstring(src, index, &length);
		if (PushKnown(text))
			return;
		lua_pushlstring(dst, text, length);
		Remember(text);
	}

	bool CopyTable(int index, int depth)
	{
		const void* identity = lua_topointer(src, index);
		if (PushKnown(identity))
			return true;
		if (depth >= MaxCopyDepth) {
			LOG_L(L_NOTICE, "CopyTable: reached max table depth '%i'", MaxCopyDepth + 1);
			lua_pushnil(dst);
			return false;
		}
		luaL_checkstack(src, 3, "CopyData");
		luaL_checkstack(dst, 4, "CopyData");
		lua_createtable(dst, static_cast<int>(lua_objlen(src, index)), 5);
		Remember(identity);
		for (lua_pushnil(src); lua_next(src, index) != 0; lua_pop(src, 1)) {
			const int top = lua_gettop(src);
			// A key without a copy would make the raw set fail; the entry is left out.
			if (!CopyValue(top - 1, depth + 1)) {
				lua_pop(dst, 1);
				continue;
			}
			CopyValue(top, depth + 1);
			lua_rawset(dst, -3);
		}
		return true;
	}

	lua_State* dst;
	lua_State* src;
	/// Source string text or table address -> registry reference of its copy in dst.
	std::unordered_map<const void*, int> refs;
};

uint32_t CopyDataTimer()
{
	static const uint32_t hash = (CTimeProfiler::RegisterTimer("Lua::CopyData"), TimerNameHash("Lua::CopyData"));
	return hash;
}

/// A key as path text without changing the key in place.
std::string KeyText(lua_State* L, int keyIndex)
{
	if (lua_type(L, keyIndex) != LUA_TSTRING && lua_type(L, keyIndex) != LUA_TNUMBER)
		return std::string("<") + luaL_typename(L, keyIndex) + ">";
	lua_pushvalue(L, keyIndex);
	std::string text = luaL_tosstring(L, -1);
	lua_pop(L, 1);
	return text;
}

void LowerKeysReal(lua_State* L, std::unordered_set<const void*>& visited)
{
	luaL_checkstack(L, 8, "LowerKeysReal");
	if (!visited.insert(lua_topointer(L, -1)).second)
		return;
	const int table = lua_gettop(L);
	lua_newtable(L);
	const int changed = table + 1;
	std::string lower;
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		if (lua_istable(L, -1))
			LowerKeysReal(L, visited);
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		size_t length = 0;
		const char* key = lua_tolstring(L, -2, &length);
		lower.assign(key, length);
		for (char& c : lower)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		if (lower.compare(0, length, key, length) == 0)
			continue;
		// removing the visited key is allowed while traversing
		lua_pushvalue(L, -2);
		lua_pushnil(L);
		lua_rawset(L, table);
		lua_pushlstring(L, lower.data(), lower.size());
		lua_rawget(L, table);
		const bool taken = !lua_isnil(L, -1);
		lua_pop(L, 1);
		if (taken)
			continue;
		lua_pushlstring(L, lower.data(), lower.size());
		lua_pushvalue(L, -2);
		lua_rawset(L, changed);
	}
	for (lua_pushnil(L); lua_next(L, changed) != 0; lua_pop(L, 1)) {
		lua_pushvalue(L, -2);
		lua_pushvalue(L, -2);
		lua_rawset(L, table);
	}
	lua_pop(L, 1);
}

bool CheckForNaNsReal(lua_State* L, const std::string& prefix, std::unordered_set<const void*>& visited)
{
	luaL_checkstack(L, 3, "CheckForNaNsReal");
	if (!visited.insert(lua_topointer(L, -1)).second)
		return false;
	const int table = lua_gettop(L);
	bool found = false;
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		if (lua_istable(L, -1)) {
			found |= CheckForNaNsReal(L, prefix + KeyText(L, -2) + ".", visited);
			continue;
		}
		if (lua_isnumber(L, -1) == 0 || std::isfinite(lua_tonumber(L, -1)))
			continue;
		LOG_L(L_WARNING, "%s%s: Got Invalid NaN/Inf!", prefix.c_str(), KeyText(L, -2).c_str());
		found = true;
	}
	return found;
}

size_t TextMatch(const char* text, size_t length, size_t pos, const char* word)
{
	const size_t n = std::char_traits<char>::length(word);
	return (pos + n <= length && std::char_traits<char>::compare(text + pos, word, n) == 0) ? n : 0;
}

/// Position after the ")" matching the "(" at open, or the end of the text when it has none.
size_t MatchParenEnd(const char* text, size_t length, size_t open)
{
	int depth = 1;
	for (size_t i = open + 1; i < length; ++i) {
		if (text[i] == '(')
			++depth;
		else if (text[i] == ')' && --depth == 0)
			return i + 1;
	}
	return length;
}

void Blank(char* text, size_t from, size_t to)
{
	for (size_t i = from; i < to; ++i)
		text[i] = ' ';
}

/// The end of the profiler call starting at pos, or 0 when the text there is none to remove.
size_t ProfilerCallEnd(const char* text, size_t length, size_t pos)
{
	const size_t afterDot = pos + 6;
	if (const size_t zone = TextMatch(text, length, afterDot, "Zone"); zone != 0) {
		const size_t name = afterDot + zone;
		if (const size_t n = TextMatch(text, length, name, "End()"); n != 0)
			return name + n;
		if (const size_t n = TextMatch(text, length, name, "Begin()"); n != 0)
			return name + n;
		for (const char* call : {"Text(", "Name(", "BeginN(", "BeginS(", "BeginNS("}) {
			if (const size_t n = TextMatch(text, length, name, call); n != 0)
				return MatchParenEnd(text, length, name + n - 1);
		}
		return 0;
	}
	if (const size_t n = TextMatch(text, length, afterDot, "Message("); n != 0)
		return MatchParenEnd(text, length, afterDot + n - 1);
	return 0;
}

size_t PlotCallEnd(const char* text, size_t length, size_t pos)
{
	const size_t after = pos + std::char_traits<char>::length("tracy.LuaTracyPlot");
	if (const size_t n = TextMatch(text, length, after, "Config("); n != 0)
		return MatchParenEnd(text, length, after + n - 1);
	if (TextMatch(text, length, after, "(") != 0)
		return MatchParenEnd(text, length, after);
	return 0;
}

/// Blanks every call found at the occurrences of prefix; unmatched occurrences are skipped.
template <typename CallEnd> void BlankCalls(char* text, size_t length, const std::string_view prefix, CallEnd callEnd)
{
	const std::string_view view(text, length);
	for (size_t pos = view.find(prefix); pos != std::string_view::npos; pos = view.find(prefix, pos)) {
		const size_t end = callEnd(text, length, pos);
		if (end == 0) {
			pos += prefix.size();
			continue;
		}
		Blank(text, pos, end);
		pos = end;
	}
}
} // namespace

namespace LuaUtils {
int CopyData(lua_State* dst, lua_State* src, int count)
{
	const ScopedTimer timer(CopyDataTimer());
	const int srcTop = lua_gettop(src);
	if (srcTop < count) {
		LOG_L(L_ERROR, "LuaUtils::CopyData: tried to copy more data than there is");
		return 0;
	}
	const int dstTop = lua_gettop(dst);
	lua_checkstack(dst, count + 3);
	LuaMutexLock(src);
	{
		CDataCopier copier(dst, src);
		for (int i = srcTop - count + 1; i <= srcTop; ++i)
			copier.CopyValue(i, 0);
	}
	lua_settop(dst, dstTop + count);
	LuaMutexUnlock(src);
	return count;
}

bool LowerKeys(lua_State* L, int index)
{
	if (!lua_istable(L, index))
		return false;
	std::unordered_set<const void*> visited;
	luaL_checkstack(L, 1, "LowerKeys");
	lua_pushvalue(L, index);
	LowerKeysReal(L, visited);
	lua_pop(L, 1);
	return true;
}

bool CheckTableForNaNs(lua_State* L, int index, const std::string& name)
{
	if (!lua_istable(L, index))
		return false;
	std::unordered_set<const void*> visited;
	luaL_checkstack(L, 2, "CheckTableForNaNs");
	lua_pushvalue(L, index);
	const bool found = CheckForNaNsReal(L, name + ": ", visited);
	lua_pop(L, 1);
	return found;
}

void TracyRemoveAlsoExtras(char* text)
{
	const size_t length = std::char_traits<char>::length(text);
	if (length == 0)
		return;
	BlankCalls(text, length, "tracy.", ProfilerCallEnd);
	BlankCalls(text, length, "tracy.LuaTracyPlot", PlotCallEnd);
}
} // namespace LuaUtils
