// The zip reader object that the Load call-in hands to Lua, over an archive
// made of the fuzzer's bytes: every listed file is opened and read in pieces,
// whole, past its end, and after the call-in's end. Nothing may crash, leak or
// read outside the opened file; failures come back as results or Lua errors.
#include "LuaHosting/LuaLibs.h"
#include "LuaSynced/LuaZip.h"
#include "System/Exceptions.h"
#include "System/FileSystem/Archives/ZipArchive.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "TestTempDir.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <cstdint>
#include <string>

namespace {
constexpr const char* ReadEverything = R"(
local zr, names = ...
kept = zr
for _, name in ipairs(names) do
	if zr:open(name) then
		zr:read(0, 7, 1000)
		zr:read('*a')
		zr:read(1, 0)
	end
	zr:open(name)
	zr:read(-1)
end
zr:open('not in the archive')
zr:read('*a', 3)
zr:close()
)";
constexpr const char* UseAfterTheCallIn = "kept:open('modinfo.lua') kept:read('*a')";

void ReadArchive(lua_State* L, CZipArchive& archive)
{
	if (luaL_loadbuffer(L, ReadEverything, std::char_traits<char>::length(ReadEverything), "=fuzz") != 0)
		return;
	{
		const CLuaZipHookObject reader(L, &archive);
		lua_createtable(L, static_cast<int>(archive.NumFiles()), 0);
		for (uint32_t fid = 0; fid < archive.NumFiles(); ++fid) {
			lua_pushstring(L, archive.FileName(fid).c_str());
			lua_rawseti(L, -2, static_cast<int>(fid + 1));
		}
		lua_pcall(L, 2, 0, 0);
		lua_settop(L, 0);
	}
	if (luaL_loadbuffer(L, UseAfterTheCallIn, std::char_traits<char>::length(UseAfterTheCallIn), "=late") == 0)
		lua_pcall(L, 0, 0, 0);
	lua_settop(L, 0);
}
} // namespace

// The archive reader logs every rejected input; with no log file open the log
// keeps those records in memory, which the fuzzer would take for a leak.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const CTempDir dir;
	const std::string path = dir.Write("input.qdz", std::string(reinterpret_cast<const char*>(data), size));
	lua_State* L = luaL_newstate();
	LuaLibs::OpenSynced(L);
	lua_newtable(L);
	LuaZipFileReader::PushUnsynced(L);
	lua_pop(L, 1);
	try {
		CZipArchive archive(path);
		if (archive.IsOpen())
			ReadArchive(L, archive);
	} catch (const content_error&) {
	}
	lua_close(L);
	return 0;
}
