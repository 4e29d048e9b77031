// The functions a parser's environment offers to Lua code: the key-case switch,
// the timed call, the VFS functions limited to the parser's access modes, and
// the synced and dummy random numbers.
#include "LuaHosting/LuaIO.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaUtils.h"
#include "System/FileSystem/FileHandler.h"
#include "System/TimeProfiler.h"

#ifndef TARNEL_MAROVINE
#include "System/GlobalRNG.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {
/// Raises the text as the error value itself, without a position prefix; cut at 1024 bytes.
template <typename... Args> [[noreturn]] void RaiseText(lua_State* L, const char* format, Args... args)
{
	char buffer[1024];
	std::snprintf(buffer, sizeof(buffer), format, args...);
	lua_pushstring(L, buffer);
	lua_error(L);
}

/// The optional mode argument at index, limited to the parser's access modes.
std::string AllowedModes(lua_State* L, int index, const char* caller)
{
	const std::string& accessModes = LuaParser::GetLuaParser(L)->GetAccessModes();
	const char* modes = luaL_TarnelOptCString(L, index, accessModes.c_str(), nullptr, caller);
	return CFileHandler::AllowModes(modes, accessModes);
}

// Shared body of DirList and SubDirs, which differ only in the lister and the caller name. A path
// that is not simple returns no values instead of raising an error.
template <typename List> int ListPaths(lua_State* L, const char* caller, List list)
{
	const std::string dir = luaL_checkstring(L, 1);
	if (!LuaIO::IsSimplePath(dir))
		return 0;
	const std::string pattern = luaL_TarnelOptCString(L, 2, "*", nullptr, caller);
	const std::string modes = AllowedModes(L, 3, caller);
	const bool recursive = luaL_TarnelOpt<bool>(L, 4, false, caller);
	LuaUtils::PushStringVector(L, list(dir, pattern, modes, recursive));
	return 1;
}
} // namespace

// Decides how later C++ reads look up string keys; the Lua table keeps its keys as they are. No
// argument, nil or false makes reads try the key as written first, and a true value brings back
// lower case only.
int LuaParser::DontMessWithMyCase(lua_State* L)
{
	GetLuaParser(L)->lowerCppKeys = lua_toboolean(L, 1) != 0;
	return 0;
}

int LuaParser::TimeCheck(lua_State* L)
{
	if (lua_isstring(L, 1) == 0 || !lua_isfunction(L, 2))
		luaL_error(L, "Invalid arguments to TimeCheck('string', func, ...)");
	// Copied before lua_remove drops the Lua string, which could then be collected, and declared
	// before the timer so that it outlives it.
	const std::string name = lua_tostring(L, 1);
	const ScopedOnceTimer timer(name, "[%s][%s] %ims");
	lua_remove(L, 1);
	// The function is now at index 1 with its arguments above it. TimeCheck('x', f, 1, 2) has
	// three values left here, so two are arguments; the results take their place from index 1 up.
	const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
	if (status != 0) {
		const std::string message = luaL_tosstring(L, -1);
		lua_pop(L, 1);
		lua_pushlstring(L, message.data(), message.size());
		lua_error(L);
	}
	return lua_gettop(L);
}

int LuaParser::Include(lua_State* L)
{
	const std::string fileName = luaL_checkstring(L, 1);
	if (!LuaIO::IsSimplePath(fileName))
		luaL_error(L, "bad pathname");
	const std::string modes = AllowedModes(L, 3, "Include");

	CFileHandler file(fileName, modes);
	if (!file.FileExists())
		RaiseText(L, "Include() file missing '%s'\n", fileName.c_str());
	std::string code;
	if (!file.LoadStringData(code))
		RaiseText(L, "Include() could not load '%s'\n", fileName.c_str());

	LuaUtils::TracyRemoveAlsoExtras(code.data());
	int status = luaL_loadbuffer(L, code.data(), code.size(), fileName.c_str());
	if (status != 0)
		RaiseText(L, "error = %i, %s, %s\n", status, fileName.c_str(), lua_tostring(L, -1));

	// An environment table may come as the second argument, which is why the modes are the third.
	if (lua_istable(L, 2))
		lua_pushvalue(L, 2);
	else
		LuaUtils::PushCurrentFuncEnv(L, "Include");
	if (lua_setfenv(L, -2) == 0)
		luaL_error(L, "Include(): error with setfenv");

	// The call replaces the chunk with its results, so the first one lands at chunkIndex: a chunk
	// at 2 and a top of 4 afterwards mean 4 - 2 + 1 = 3 results.
	const int chunkIndex = lua_gettop(L);
	status = lua_pcall(L, 0, LUA_MULTRET, 0);
	if (status != 0)
		RaiseText(L, "error = %i, %s, %s\n", status, fileName.c_str(), lua_tostring(L, -1));
	return lua_gettop(L) - chunkIndex + 1;
}

// Gives the text, or nil and a reason when the file is missing or cannot be loaded; a path that is
// not simple gives no values at all.
int LuaParser::LoadFile(lua_State* L)
{
	const std::string fileName = luaL_checkstring(L, 1);
	if (!LuaIO::IsSimplePath(fileName))
		return 0;
	CFileHandler file(fileName, AllowedModes(L, 2, "LoadFile"));
	std::string data;
	if (!file.FileExists() || !file.LoadStringData(data)) {
		lua_pushnil(L);
		lua_pushstring(L, file.FileExists() ? "could not load data" : "missing file");
		return 2;
	}
	// the text ends at the content's first zero byte
	lua_pushstring(L, data.c_str());
	return 1;
}

int LuaParser::FileExists(lua_State* L)
{
	const std::string fileName = luaL_checkstring(L, 1);
	const std::string modes = AllowedModes(L, 2, "FileExists");
	if (!LuaIO::IsSimplePath(fileName))
		return 0;
	lua_pushboolean(L, CFileHandler::FileExists(fileName, modes) ? 1 : 0);
	return 1;
}

int LuaParser::DirList(lua_State* L)
{
	return ListPaths(L, "DirList", CFileHandler::DirList);
}

int LuaParser::SubDirs(lua_State* L)
{
	return ListPaths(L, "SubDirs", CFileHandler::SubDirs);
}

int LuaParser::Random(lua_State* L)
{
#ifdef TARNEL_MAROVINE
	return DummyRandom(L);
#else
	// Each accepted call draws once from gsRNG. Argument errors are raised before the draw, so
	// they leave the generator's state alone.
	const int args = lua_gettop(L);
	if (args == 0) {
		lua_pushnumber(L, gsRNG.NextFloat());
		return 1;
	}
	if (args > 2 || lua_isnumber(L, 1) == 0 || (args == 2 && lua_isnumber(L, 2) == 0))
		luaL_error(L, "Incorrect arguments to math.random() {LuaParser}");
	if (args == 1) {
		const int upper = lua_tointeger(L, 1);
		if (upper <= 0)
			luaL_error(L, "error: too small upper limit (%d) given to math.random(), should be >= 1 {LuaParser}",
			           upper);
		lua_pushnumber(L, static_cast<float>(gsRNG.NextInt(static_cast<uint32_t>(upper)) + 1));
		return 1;
	}
	const int lower = lua_tointeger(L, 1);
	const int upper = lua_tointeger(L, 2);
	if (lower > upper)
		luaL_error(L, "Empty interval in math.random() {LuaParser}");
	const float r = gsRNG.NextFloat();
	// For 3 to 7 the span is 5; an r of 0.5 gives 2.5, cut to 2, so the result is 5.
	const float span = static_cast<float>(int64_t(upper) - int64_t(lower)) + 1.0f;
	const float value = static_cast<float>(lower) + static_cast<float>(static_cast<int>(r * span));
	// Float rounding can carry the sum past the upper limit when the limits are large; the clamp
	// keeps it inside the interval.
	lua_pushnumber(L, std::clamp(value, static_cast<float>(lower), static_cast<float>(upper)));
	return 1;
#endif
}

// The seed is ignored, so a data file cannot reset the generator that other synced parsers draw
// from.
int LuaParser::RandomSeed(lua_State*)
{
	return 0;
}

// Returns no values, so a script that assigns the result of the call gets nil.
int LuaParser::DummyRandom(lua_State*)
{
	return 0;
}

int LuaParser::DummyRandomSeed(lua_State*)
{
	return 0;
}
