/*
 * Reads values out of a parser's result, holding each table as a reference in the Lua registry. A
 * typed read goes through ReadValue and Guarded to PushKeyValue, which puts the table and then the
 * value on the Lua stack; a small reader converts the value, and it is popped again. The tables of
 * one parser share its stack and currentRef, which names the table lying there, so repeated reads
 * of one table skip the registry. Code that pushes more must pop back to that table, or clear the
 * stack and currentRef together.
 */
#include "LuaHosting/LuaTable.h"

#include "LuaHosting/LuaParser.h"
#include "System/Log/ILog.h"
#include "System/float4.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <type_traits>

namespace {
/// A caller's key lower-cased (as the C library's tolower does in the C locale), on the
/// stack for the short keys of nearly every read.
class CLowerKey {
public:
	explicit CLowerKey(const std::string& key)
	{
		char* out = small;
		if (key.size() >= sizeof(small)) {
			large.resize(key.size());
			out = large.data();
		}
		for (size_t i = 0; i < key.size(); ++i) {
			const char c = key[i];
			out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
		}
		text = out;
		size = key.size();
	}
	// text points into this object's own buffer, so a copy would refer to the original's. For the
	// same reason a View must not outlive the object.
	CLowerKey(const CLowerKey&) = delete;
	CLowerKey& operator=(const CLowerKey&) = delete;

	std::string_view View() const { return {text, size}; }

private:
	char small[64];
	std::string large;
	const char* text = nullptr;
	size_t size = 0;
};

void PushText(lua_State* L, std::string_view text)
{
	lua_pushlstring(L, text.data(), text.size());
}

/// The decimal integer a stream reads from the text (blanks, a sign, digits), if any.
bool ReadIndex(std::string_view text, int& out)
{
	// Trailing characters do not matter: "3rd" gives 3. Text without a leading number, or a number
	// beyond int's range, fails the read.
	std::istringstream stream{std::string(text)};
	return static_cast<bool>(stream >> out);
}

std::string KeyPath(const std::string& tablePath, int key)
{
	return tablePath + "[" + std::to_string(key) + "]";
}

std::string KeyPath(const std::string& tablePath, const std::string& key)
{
	return tablePath + "." + key;
}

void WarnNotANumber(const std::string& where, const char* text, int def)
{
	LOG_L(L_WARNING, "%s: \"%s\" is not a number, using the default %d", where.c_str(), text, def);
}

void WarnNotANumber(const std::string& where, const char* text, float def)
{
	LOG_L(L_WARNING, "%s: \"%s\" is not a number, using the default %g", where.c_str(), text, double(def));
}

bool ReadBool(lua_State* L, bool def)
{
	const int type = lua_type(L, -1);
	if (type == LUA_TBOOLEAN)
		return lua_toboolean(L, -1) != 0;
	// lua_isnumber also accepts numeric text, so this test comes before the one for text: "0" is
	// false and "2" is true.
	if (lua_isnumber(L, -1) != 0)
		return lua_tonumber(L, -1) != 0.0f;
	if (type != LUA_TSTRING)
		return def;
	std::string text = lua_tostring(L, -1);
	for (char& c : text)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	if (text == "true")
		return true;
	if (text == "false")
		return false;
	return def;
}

std::string ReadString(lua_State* L, const std::string& def)
{
	// lua_isstring also accepts numbers, so a number is returned as its text. The explicit length
	// below keeps zero bytes.
	if (lua_isstring(L, -1) == 0)
		return def;
	size_t length = 0;
	const char* text = lua_tolstring(L, -1, &length);
	return std::string(text, length);
}

/// N numbers from a blank-separated text or from elements 1 to N of a table; all or nothing.
template <size_t N> bool ReadVector(lua_State* L, float (&out)[N])
{
	if (lua_isstring(L, -1) != 0) {
		const char* text = lua_tostring(L, -1);
		if constexpr (N == 3)
			return std::sscanf(text, "%f %f %f", &out[0], &out[1], &out[2]) == 3;
		else
			return std::sscanf(text, "%f %f %f %f", &out[0], &out[1], &out[2], &out[3]) == 4;
	}
	if (!lua_istable(L, -1))
		return false;
	for (size_t i = 0; i < N; ++i) {
		lua_rawgeti(L, -1, static_cast<int>(i + 1));
		const int type = lua_type(L, -1);
		out[i] = lua_tonumber(L, -1);
		lua_pop(L, 1);
		// A missing element reads as 0 and fails the whole vector, while a real 0 has the number
		// type and passes.
		if (out[i] == 0.0f && type != LUA_TNUMBER && type != LUA_TSTRING)
			return false;
	}
	return true;
}

/// Text of a string, number or boolean value ("1", "0"); false for other types.
bool ValueText(lua_State* L, int index, std::string& out)
{
	if (lua_type(L, index) == LUA_TBOOLEAN) {
		out = lua_toboolean(L, index) != 0 ? "1" : "0";
		return true;
	}
	if (lua_isstring(L, index) == 0)
		return false;
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	out.assign(text, length);
	return true;
}

// Only for keys known to be strings: lua_tolstring turns a number into text in place, which would
// confuse lua_next during a walk.
std::string KeyString(lua_State* L, int index)
{
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	return std::string(text, length);
}

/// With a table on top: pushes the non-nil value under the key, a dotted path whose last
/// segment may be an array index. Nothing is left above the table when there is none.
bool PushPathValue(lua_State* L, std::string_view key)
{
	const size_t firstDot = key.find('.');
	if (firstDot == std::string_view::npos) {
		PushText(L, key);
		lua_gettable(L, -2);
		if (!lua_isnil(L, -1))
			return true;
		lua_pop(L, 1);
		return false;
	}

	// walk a copy of the table down the segments; only the last may be numeric
	lua_pushvalue(L, -1);
	size_t begin = 0;
	// For "weapon.damage.2" the loop steps into weapon and then damage, each replacing its parent
	// on the stack, and leaves "2" for the code below.
	for (size_t dot = firstDot; dot != std::string_view::npos; dot = key.find('.', begin)) {
		PushText(L, key.substr(begin, dot - begin));
		lua_gettable(L, -2);
		if (!lua_istable(L, -1)) {
			lua_pop(L, 2);
			return false;
		}
		lua_replace(L, -2);
		begin = dot + 1;
	}
	const std::string_view last = key.substr(begin);
	PushText(L, last);
	lua_gettable(L, -2);
	// The last segment is tried as text first and as a number only when that finds nil. A key
	// without a dot has returned earlier, so a plain "2" is looked up as text only.
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		int index = 0;
		if (!ReadIndex(last, index)) {
			lua_pop(L, 1);
			return false;
		}
		lua_pushnumber(L, static_cast<float>(index));
		lua_gettable(L, -2);
		if (lua_isnil(L, -1)) {
			lua_pop(L, 2);
			return false;
		}
	}
	lua_remove(L, -2);
	return true;
}

template <typename Pairs> void SortByKey(Pairs& pairs)
{
	// lua_next gives no fixed order, so sorting makes the result repeatable.
	std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}
} // namespace

LuaTable::LuaTable() = default;

LuaTable::LuaTable(LuaParser* parser) : path("ROOT"), parser(parser), L(parser->L)
{
	Register();
	if (L == nullptr)
		return;
	// rootRef starts as a reference to nothing; until it is set, the fetch gives nil and this
	// table stays invalid.
	Guarded(false, [&] {
		lua_rawgeti(L, LUA_REGISTRYINDEX, parser->rootRef);
		TakeTopTable();
		return true;
	});
}

LuaTable::LuaTable(const LuaTable& other) : path(other.path), parser(other.parser), L(other.L)
{
	Register();
	CopyReference(other);
}

LuaTable& LuaTable::operator=(const LuaTable& other)
{
	if (this == &other)
		return *this;
	// The old reference goes first, while parser and L still name the state that holds it.
	ReleaseReference();
	if (parser != other.parser) {
		Unregister();
		parser = other.parser;
		Register();
	}
	L = other.L;
	path = other.path;
	CopyReference(other);
	return *this;
}

LuaTable::~LuaTable()
{
	// Unregister leaves parser set, because ReleaseReference still has to check that parser's
	// cache.
	Unregister();
	ReleaseReference();
}

void LuaTable::Register()
{
	if (parser != nullptr)
		parser->AddTable(this);
}

void LuaTable::Unregister()
{
	if (parser != nullptr)
		parser->RemoveTable(this);
}

// Cuts the table off without touching the Lua state. Afterwards reads answer their defaults, and
// the destructor has nothing to release.
void LuaTable::Invalidate()
{
	isValid = false;
	parser = nullptr;
	L = nullptr;
	refnum = LUA_NOREF;
}

void LuaTable::ReleaseReference()
{
	if (L == nullptr || refnum == LUA_NOREF)
		return;
	// luaL_unref frees the number for reuse. If the cache still held it, a later table given the
	// same number would be read from the old one on the stack.
	if (parser != nullptr && refnum == parser->currentRef) {
		lua_settop(L, 0);
		parser->currentRef = LUA_NOREF;
	}
	// releasing only rewrites an existing registry slot: nothing here can fail
	luaL_unref(L, LUA_REGISTRYINDEX, refnum);
	refnum = LUA_NOREF;
	isValid = false;
}

// Gives the copy a registry reference of its own, so either object can be released without the
// other losing the table. If that fails, the copy is invalid.
void LuaTable::CopyReference(const LuaTable& other)
{
	isValid = false;
	refnum = LUA_NOREF;
	if (!other.isValid)
		return;
	Guarded(false, [&] {
		if (!other.PushTable())
			return false;
		lua_pushvalue(L, -1);
		TakeTopTable();
		return true;
	});
}

void LuaTable::TakeTopTable()
{
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		return;
	}
	refnum = luaL_ref(L, LUA_REGISTRYINDEX);
	isValid = (refnum != LUA_NOREF);
}

// Runs one stack operation and turns an exception into the fail value. The body must keep the
// stack balanced on its own early returns; only the exception path clears it.
template <typename T, typename Body> T LuaTable::Guarded(T fail, Body body) const
{
	try {
		return body();
	} catch (const std::exception&) {
		// a Lua error outside a protected call (out of memory, a failing metamethod): the
		// state reset its stack, so the one-slot cache is empty now
		if (L != nullptr) {
			lua_settop(L, 0);
			parser->currentRef = LUA_NOREF;
		}
		return fail;
	}
}

// Puts this table on top of the stack, from the cache or else from the registry. A fetch clears
// the stack first, so keys and other values must be pushed after this call.
bool LuaTable::PushTable() const
{
	if (!isValid)
		return false;
	if (refnum == parser->currentRef) {
		// The cached table is expected on top. If another kind of value lies there, the cache is
		// dropped and the next call fetches the table afresh.
		if (lua_istable(L, -1))
			return true;
		LOG_L(L_ERROR, "Internal Error: LuaTable::PushTable() = %s", path.c_str());
		parser->currentRef = LUA_NOREF;
		lua_settop(L, 0);
		return false;
	}
	lua_settop(L, 0);
	lua_rawgeti(L, LUA_REGISTRYINDEX, refnum);
	if (lua_istable(L, -1)) {
		parser->currentRef = refnum;
		return true;
	}
	isValid = false;
	parser->currentRef = LUA_NOREF;
	lua_settop(L, 0);
	return false;
}

bool LuaTable::PushKeyValue(int key) const
{
	if (!PushTable())
		return false;
	// Keys pass through float, which holds every integer exactly only up to 16777216.
	lua_pushnumber(L, static_cast<float>(key));
	lua_gettable(L, -2);
	if (!lua_isnil(L, -1))
		return true;
	lua_pop(L, 1);
	return false;
}

bool LuaTable::PushKeyValue(const std::string& mixedKey) const
{
	if (!PushTable())
		return false;
	// A file that kept the case of its keys is read with the key as given first, then as
	// every other file.
	if (!parser->lowerCppKeys && PushPathValue(L, mixedKey))
		return true;
	const CLowerKey lowerKey(mixedKey);
	// With case kept, "MaxSpeed" is tried as given and then as "maxspeed"; a key already in lower
	// case is not looked up twice.
	return (parser->lowerCppKeys || lowerKey.View() != mixedKey) && PushPathValue(L, lowerKey.View());
}

const void* LuaTable::GetAddress() const
{
	return Guarded<const void*>(nullptr, [&]() -> const void* { return PushTable() ? lua_topointer(L, -1) : nullptr; });
}

// On true the value stays on the stack above the table. The caller has to pop it before the next
// read, because PushTable expects the cached table on top.
bool LuaTable::PushValue(int key) const
{
	return Guarded(false, [&] { return PushKeyValue(key); });
}

bool LuaTable::PushValue(const std::string& key) const
{
	return Guarded(false, [&] { return PushKeyValue(key); });
}

// read runs only for a value that is not nil and must leave the stack as it found it; the pop then
// brings the table back to the top.
template <typename T, typename K, typename Read> T LuaTable::ReadValue(const K& key, const T& def, Read read) const
{
	return Guarded<T>(def, [&]() -> T {
		if (!PushKeyValue(key))
			return def;
		T value = read(L, def);
		lua_pop(L, 1);
		return value;
	});
}

LuaTable LuaTable::SubTable(int key) const
{
	return SubTableAt(path + "[" + std::to_string(key) + "]", [&] { lua_pushnumber(L, static_cast<float>(key)); });
}

// Unlike the value reads, this takes the whole text as one key and does not split it at dots;
// SubTableExpr walks paths.
LuaTable LuaTable::SubTable(const std::string& mixedKey) const
{
	if (parser != nullptr && !parser->lowerCppKeys) {
		LuaTable sub = SubTableAt(path + "." + mixedKey, [&] { PushText(L, mixedKey); });
		if (sub.IsValid())
			return sub;
	}
	const CLowerKey key(mixedKey);
	return SubTableAt(path + "." + std::string(key.View()), [&] { PushText(L, key.View()); });
}

// The key comes as a callback, since PushTable may clear the stack first. sub joins the parser
// only once a table is found; otherwise it stays invalid and unregistered, but keeps its path for
// messages.
template <typename PushKey> LuaTable LuaTable::SubTableAt(std::string subPath, PushKey pushKey) const
{
	LuaTable sub;
	sub.path = std::move(subPath);
	Guarded(false, [&] {
		if (!PushTable())
			return false;
		pushKey();
		lua_gettable(L, -2);
		if (!lua_istable(L, -1)) {
			lua_pop(L, 1);
			return false;
		}
		sub.parser = parser;
		sub.L = L;
		sub.Register();
		sub.TakeTopTable();
		return true;
	});
	return sub;
}

// Takes one step and recurses on the rest. For "units[2].name" it enters units, then index 2 from
// "[2].name", skips the dot and looks up name. An empty rest returns the table reached; a bracket
// that is not closed or has no number gives an invalid table.
LuaTable LuaTable::SubTableExpr(const std::string& expr) const
{
	if (expr.empty())
		return *this;
	if (!isValid)
		return LuaTable();

	size_t restPos = 0;
	LuaTable next;
	if (expr[0] == '[') {
		const size_t close = expr.find(']');
		if (close == std::string::npos)
			return LuaTable();
		const char* start = expr.c_str() + 1;
		char* end = nullptr;
		const long index = std::strtol(start, &end, 10);
		if (end == start)
			return LuaTable();
		next = SubTable(static_cast<int>(index));
		restPos = close + 1;
	} else {
		restPos = expr.find_first_of(".[");
		if (restPos == std::string::npos)
			return SubTable(expr);
		next = SubTable(expr.substr(0, restPos));
	}
	if (restPos < expr.size() && expr[restPos] == '.')
		restPos += 1;
	return next.SubTableExpr(expr.substr(restPos));
}

bool LuaTable::KeyExists(int key) const
{
	// The lambda runs for any value but nil, so a key that holds false exists.
	return ReadValue(key, false, [](lua_State*, bool) { return true; });
}

bool LuaTable::KeyExists(const std::string& key) const
{
	return ReadValue(key, false, [](lua_State*, bool) { return true; });
}

namespace {
LuaTable::DataType TypeAt(lua_State* L, int index)
{
	switch (lua_type(L, index)) {
	case LUA_TNUMBER:
		return LuaTable::NUMBER;
	case LUA_TSTRING:
		return LuaTable::STRING;
	case LUA_TBOOLEAN:
		return LuaTable::BOOLEAN;
	case LUA_TTABLE:
		return LuaTable::TABLE;
	default:
		// Functions and other types also end here, so NIL alone does not prove that a key is
		// missing; KeyExists does tell the two apart.
		return LuaTable::NIL;
	}
}

LuaTable::DataType TypeOf(lua_State* L, LuaTable::DataType)
{
	return TypeAt(L, -1);
}

int LengthOf(lua_State* L, int)
{
	return static_cast<int>(lua_objlen(L, -1));
}
} // namespace

LuaTable::DataType LuaTable::GetType(int key) const
{
	return ReadValue(key, NIL, TypeOf);
}

LuaTable::DataType LuaTable::GetType(const std::string& key) const
{
	return ReadValue(key, NIL, TypeOf);
}

int LuaTable::GetLength() const
{
	return Guarded(0, [&] { return PushTable() ? static_cast<int>(lua_objlen(L, -1)) : 0; });
}

int LuaTable::GetLength(int key) const
{
	return ReadValue(key, 0, LengthOf);
}

int LuaTable::GetLength(const std::string& key) const
{
	return ReadValue(key, 0, LengthOf);
}

// Numeric text such as "12" counts as a number. Other text logs a warning with the full path, for
// example ROOT.unit.speed, and gives the default; a table or boolean gives the default without a
// warning.
template <typename T, typename K> T LuaTable::ReadNumber(const K& key, T def) const
{
	return ReadValue(key, def, [&](lua_State* state, T d) -> T {
		const int type = lua_type(state, -1);
		if (type != LUA_TNUMBER && type != LUA_TSTRING)
			return d;
		// A word where a number belongs is a mistake in the data, not a zero.
		if (type == LUA_TSTRING && lua_isnumber(state, -1) == 0) {
			WarnNotANumber(KeyPath(path, key), lua_tostring(state, -1), d);
			return d;
		}
		if constexpr (std::is_same_v<T, int>)
			return lua_tointeger(state, -1);
		else
			return lua_tonumber(state, -1);
	});
}

int LuaTable::Get(int key, int def) const
{
	return ReadNumber(key, def);
}

bool LuaTable::Get(int key, bool def) const
{
	return ReadValue(key, def, ReadBool);
}

float LuaTable::Get(int key, float def) const
{
	return ReadNumber(key, def);
}

std::string LuaTable::Get(int key, const std::string& def) const
{
	return ReadValue(key, def, ReadString);
}

int LuaTable::Get(const std::string& key, int def) const
{
	return ReadNumber(key, def);
}

bool LuaTable::Get(const std::string& key, bool def) const
{
	return ReadValue(key, def, ReadBool);
}

float LuaTable::Get(const std::string& key, float def) const
{
	return ReadNumber(key, def);
}

std::string LuaTable::Get(const std::string& key, const std::string& def) const
{
	return ReadValue(key, def, ReadString);
}

namespace {
float3 ReadFloat3(lua_State* L, const float3& def)
{
	float v[3];
	return ReadVector(L, v) ? float3(v[0], v[1], v[2]) : def;
}

float4 ReadFloat4(lua_State* L, const float4& def)
{
	float v[4];
	return ReadVector(L, v) ? float4(v[0], v[1], v[2], v[3]) : def;
}
} // namespace

float3 LuaTable::Get(int key, const float3& def) const
{
	return ReadValue(key, def, ReadFloat3);
}

float4 LuaTable::Get(int key, const float4& def) const
{
	return ReadValue(key, def, ReadFloat4);
}

float3 LuaTable::Get(const std::string& key, const float3& def) const
{
	return ReadValue(key, def, ReadFloat3);
}

float4 LuaTable::Get(const std::string& key, const float4& def) const
{
	return ReadValue(key, def, ReadFloat4);
}

// Calls visit with the absolute stack indices of key and value. visit must leave the stack
// balanced and the key unconverted, because lua_next uses it to find the next entry. After the
// last entry the table is on top again.
template <typename Visit> bool LuaTable::ForEachEntry(Visit visit) const
{
	return Guarded(false, [&] {
		if (!PushTable())
			return false;
		const int table = lua_gettop(L);
		for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1))
			visit(table + 1, table + 2);
		return true;
	});
}

// Keys are added to what the vector already holds, and the sort covers old and new entries alike.
// After false, some keys may have been added unsorted.
bool LuaTable::GetKeys(std::vector<int>& keys) const
{
	const bool ok = ForEachEntry([&](int key, int) {
		if (lua_type(L, key) == LUA_TNUMBER)
			keys.push_back(lua_tointeger(L, key));
	});
	if (ok)
		std::stable_sort(keys.begin(), keys.end());
	return ok;
}

bool LuaTable::GetKeys(std::vector<std::string>& keys) const
{
	const bool ok = ForEachEntry([&](int key, int) {
		if (lua_type(L, key) == LUA_TSTRING)
			keys.push_back(KeyString(L, key));
	});
	if (ok)
		std::stable_sort(keys.begin(), keys.end(), std::less<std::string>());
	return ok;
}

bool LuaTable::GetPairs(std::vector<std::pair<int, std::string>>& pairs) const
{
	std::string text;
	const bool ok = ForEachEntry([&](int key, int value) {
		// The key's type is checked strictly, so a text key "1" is not taken. Entries whose value
		// is a table or function are left out.
		if (lua_type(L, key) == LUA_TNUMBER && ValueText(L, value, text))
			pairs.emplace_back(lua_tointeger(L, key), text);
	});
	if (ok)
		SortByKey(pairs);
	return ok;
}

bool LuaTable::GetPairs(std::vector<std::pair<std::string, std::string>>& pairs) const
{
	std::string text;
	const bool ok = ForEachEntry([&](int key, int value) {
		if (lua_type(L, key) == LUA_TSTRING && ValueText(L, value, text))
			pairs.emplace_back(KeyString(L, key), text);
	});
	if (ok)
		SortByKey(pairs);
	return ok;
}

bool LuaTable::GetPairs(std::vector<std::pair<std::string, float>>& pairs) const
{
	const bool ok = ForEachEntry([&](int key, int value) {
		if (lua_type(L, key) == LUA_TSTRING && lua_isnumber(L, value) != 0)
			pairs.emplace_back(KeyString(L, key), lua_tonumber(L, value));
	});
	if (ok)
		SortByKey(pairs);
	return ok;
}

bool LuaTable::GetPairs(std::vector<std::pair<std::string, DataType>>& pairs) const
{
	const bool ok = ForEachEntry([&](int key, int value) {
		// Every entry with a text key is listed; a function value appears with the type NIL.
		if (lua_type(L, key) == LUA_TSTRING)
			pairs.emplace_back(KeyString(L, key), TypeAt(L, value));
	});
	if (ok)
		SortByKey(pairs);
	return ok;
}

bool LuaTable::GetMap(HashMap<int, float>& map) const
{
	// An entry replaces an equal key already in the map, and other old entries stay.
	return ForEachEntry([&](int key, int value) {
		if (lua_type(L, key) == LUA_TNUMBER && lua_isnumber(L, value) != 0)
			map[lua_tointeger(L, key)] = lua_tonumber(L, value);
	});
}

bool LuaTable::GetMap(HashMap<int, std::string>& map) const
{
	std::string text;
	return ForEachEntry([&](int key, int value) {
		if (lua_type(L, key) == LUA_TNUMBER && ValueText(L, value, text))
			map[lua_tointeger(L, key)] = text;
	});
}

bool LuaTable::GetMap(HashMap<std::string, float>& map) const
{
	return ForEachEntry([&](int key, int value) {
		if (lua_type(L, key) == LUA_TSTRING && lua_isnumber(L, value) != 0)
			map[KeyString(L, key)] = lua_tonumber(L, value);
	});
}

bool LuaTable::GetMap(HashMap<std::string, std::string>& map) const
{
	std::string text;
	return ForEachEntry([&](int key, int value) {
		if (lua_type(L, key) == LUA_TSTRING && ValueText(L, value, text))
			map[KeyString(L, key)] = text;
	});
}
