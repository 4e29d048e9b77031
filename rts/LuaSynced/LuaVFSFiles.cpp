// The file functions of the VFS table, in their synced and unsynced forms, and
// the functions only unsynced states get.
#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaIO.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaHosting/LuaVFS.h"
#include "LuaSynced/LuaZip.h"
#include "LuaSynced/TemporaryVFSMapping.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/VFSHandler.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
/// Raises the text as the error value itself, without a position prefix.
[[noreturn]] void RaiseText(lua_State* L, const std::string& text)
{
	// The length is passed along with the text, so a message holding zero bytes arrives whole. Lua
	// keeps its own copy, so the string can be destroyed while the error unwinds.
	lua_pushlstring(L, text.data(), text.size());
	lua_error(L);
	__builtin_unreachable();
}

/// 1 when the whole file was read into text; otherwise the file handler's load code
/// (-1 not mapped in the last section tried, -2 no VFS, -3 no section tried, 0 unreadable).
int LoadFileWithModes(const std::string& fileName, std::string& text, const std::string& modes)
{
	CFileHandler file(fileName, modes);
	if (!file.FileExists())
		return file.GetLoadCode();
	// The file was found, so the load code may be positive here; capping it at 0 keeps a failed
	// read from returning the 1 that means success.
	if (!file.LoadStringData(text))
		return std::min(file.GetLoadCode(), 0);
	return 1;
}

// Runs a file as a Lua chunk and returns whatever the chunk returns. The arguments are the path,
// an optional environment table and optional modes; nil as the second argument selects the current
// function's environment and still lets modes follow. A refused path or a failed load raises an
// error, where LoadFile returns nothing.
int Include(lua_State* L, bool synced)
{
	const std::string fileName = luaL_checkstring(L, 1);
	const bool cenv = !lua_isnoneornil(L, 2);
	if (cenv)
		luaL_checktype(L, 2, LUA_TTABLE);
	const std::string modes = LuaVFS::GetModes(L, 3, synced);

	// game and map code must not run files from outside the data directories
	if (!LuaIO::IsSimplePath(fileName))
		RaiseText(L, fmt::format("[LuaVFS::{}(synced={})][loadvfs] file={} refused: only relative paths without "
		                         "\"..\" name files of the data directories",
		                         "Include", synced, fileName));

	std::string code;
	const int status = LoadFileWithModes(fileName, code, modes);
	if (status != 1)
		RaiseText(L, fmt::format("[LuaVFS::{}(synced={})][loadvfs] file={} status={} cenv={} vfsmode={} {}", "Include",
		                         synced, fileName, status, cenv, modes,
		                         status == -1 ? "File not seen by VFS (missing or in different VFS mode)" : ""));

	// Works in place on the loaded text. A bare pointer cannot change the string's size, so
	// code.size() below still covers the whole buffer.
	LuaUtils::TracyRemoveAlsoExtras(code.data());
	const int loadStatus = luaL_loadbuffer(L, code.data(), code.size(), fileName.c_str());
	if (loadStatus != 0)
		RaiseText(L, fmt::format("[LuaVFS::{}(synced={})][loadbuf] file={} error={} ({}) cenv={} vfsmode={}", "Include",
		                         synced, fileName, luaL_tosstring(L, -1), loadStatus, cenv, modes));

	if (cenv) {
		luaL_checktype(L, 2, LUA_TTABLE);
		lua_pushvalue(L, 2);
	} else {
		LuaUtils::PushCurrentFuncEnv(L, "Include");
		luaL_checktype(L, -1, LUA_TTABLE);
	}
	// lua_setfenv pops the table and leaves the chunk on top, ready for the call. Without it the
	// chunk would keep the state's global table as its environment, and the file's globals would
	// land there.
	if (lua_setfenv(L, -2) == 0)
		luaL_error(L, "[LuaVFS::%s(synced=%d)][setfenv] file=%s type=%d cenv=%d", "Include", synced ? 1 : 0,
		           fileName.c_str(), lua_type(L, -1), cenv ? 1 : 0);

	// The stack height below the chunk, from which the results are counted. With three arguments
	// the chunk sits at 4 and ptop is 3; two results then leave the top at 5, and 5 - 3 returns 2.
	const int ptop = lua_gettop(L) - 1;
	const int callStatus = lua_pcall(L, 0, LUA_MULTRET, 0);
	if (callStatus != 0)
		RaiseText(L, fmt::format("[LuaVFS::{}(synced={})][pcall] file={} error={} ({}) ptop={} cenv={} vfsmode={}",
		                         "Include", synced, fileName, luaL_tosstring(L, -1), callStatus, ptop, cenv, modes));
	return lua_gettop(L) - ptop;
}

// A refused path and an unreadable file both end without a return value instead of an error, so a
// script can try a file and test the result for nil.
int LoadFile(lua_State* L, bool synced)
{
	const std::string fileName = luaL_checkstring(L, 1);
	const std::string modes = LuaVFS::GetModes(L, 2, synced);
	if (!LuaIO::IsSimplePath(fileName))
		return 0;
	std::string data;
	if (LoadFileWithModes(fileName, data, modes) != 1)
		return 0;
	LuaUtils::TracyRemoveAlsoExtras(data.data());
	lua_pushlstring(L, data.data(), data.size());
	return 1;
}

int FileExists(lua_State* L, bool synced)
{
	const std::string fileName = luaL_checkstring(L, 1);
	const std::string modes = LuaVFS::GetModes(L, 2, synced);
	// The path test comes first and short-circuits, so a refused path never reaches the file
	// handler and the script just gets false.
	lua_pushboolean(L, (LuaIO::IsSimplePath(fileName) && CFileHandler::FileExists(fileName, modes)) ? 1 : 0);
	return 1;
}

using ListFunc = std::vector<std::string> (*)(const std::string&, const std::string&, const std::string&, bool);

// Shared body of DirList and SubDirs: the list argument picks the lookup, and the script passes
// directory, pattern, modes and recursion in that order. A refused directory gives an empty table,
// so a loop over the result needs no nil test.
int ListPaths(lua_State* L, bool synced, const char* caller, ListFunc list)
{
	const std::string dir = luaL_checkstring(L, 1);
	const std::string pattern = luaL_TarnelOptCString(L, 2, "*", nullptr, caller);
	const std::string modes = LuaVFS::GetModes(L, 3, synced);
	const bool recursive = luaL_TarnelOpt<bool>(L, 4, false, caller);
	if (!LuaIO::IsSimplePath(dir)) {
		lua_newtable(L);
		return 1;
	}
	LuaUtils::PushStringVector(L, list(dir, pattern, modes, recursive));
	return 1;
}

int DirList(lua_State* L, bool synced)
{
	return ListPaths(L, synced, "DirList", CFileHandler::DirList);
}

int SubDirs(lua_State* L, bool synced)
{
	return ListPaths(L, synced, "SubDirs", CFileHandler::SubDirs);
}

/// The Lua entry point of a file function for one kind of state.
template <int (*Body)(lua_State*, bool), bool IsSynced> int Entry(lua_State* L)
{
	// Lua calls a C function with nothing but the state, so the synced flag has to be part of the
	// function: Entry<Include, true> and Entry<Include, false> are two functions, each with its
	// flag compiled in.
	return Body(L, IsSynced);
}

template <bool IsSynced> void PushFileFunctions(lua_State* L)
{
	LuaPushNamedCFunc(L, "Include", Entry<Include, IsSynced>);
	LuaPushNamedCFunc(L, "LoadFile", Entry<LoadFile, IsSynced>);
	LuaPushNamedCFunc(L, "FileExists", Entry<FileExists, IsSynced>);
	LuaPushNamedCFunc(L, "DirList", Entry<DirList, IsSynced>);
	LuaPushNamedCFunc(L, "SubDirs", Entry<SubDirs, IsSynced>);
}

/// The path the lookup gives for a file the unsynced modes find; nothing otherwise.
template <std::string (*Lookup)(const std::string&, const std::string&)> int PushFoundPath(lua_State* L)
{
	const std::string fileName = luaL_checkstring(L, 1);
	const std::string modes = LuaVFS::GetModes(L, 2, false);
	if (!LuaIO::IsSimplePath(fileName) || !CFileHandler::FileExists(fileName, modes))
		return 0;
	const std::string path = Lookup(fileName, modes);
	if (path.empty())
		return 0;
	lua_pushlstring(L, path.data(), path.size());
	return 1;
}

int UseArchive(lua_State* L)
{
	// A synced state gets no result and no error, before its arguments are read. A state without
	// context data passes on as if unsynced.
	const luaContextData* context = luaContextData::Get(L);
	if (context != nullptr && context->synced)
		return 0;

	const std::string archiveName = luaL_checkstring(L, 1);
	if (archiveScanner == nullptr || archiveScanner->GetArchiveData(archiveName).IsEmpty())
		luaL_error(L, "[VFS::%s] archive \"%s\" not found", "UseArchive", archiveName.c_str());
	if (!lua_isfunction(L, 2))
		luaL_error(L, "[VFS::%s] second argument should be a function", "UseArchive");

	CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	if (vfs == nullptr)
		luaL_error(L, "[VFS::%s] the virtual file system is not set up", "UseArchive");
	if (vfs->HasArchive(archiveName, CVFSHandler::GetArchiveSection(archiveName)))
		luaL_error(L, "[VFS::%s] archive \"%s\" already loaded", "UseArchive", archiveName.c_str());

	int status = 0;
	{
		// Lua errors unwind as exceptions, so the mapping ends on every path.
		CTemporaryVFSMapping mapping(*vfs, "LuaVFS");
		if (mapping.IsNested())
			luaL_error(L, "[VFS::%s] cannot run while another temporary archive mapping is in place", "UseArchive");
		mapping.AddArchive(archiveName);
		// The archive name is at 1, the function at 2 and its arguments start at 3: a call with
		// two extra arguments has top 4 and passes 4 - 2 = 2. The call replaces function and
		// arguments with the results, which then start at 2, so the final return counts top - 1.
		status = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 0);
	}
	// The error value that lua_pcall left on top is raised again, now that the mapping has ended.
	if (status != 0)
		lua_error(L);
	return lua_gettop(L) - 1;
}

int CompressFolder(lua_State* L)
{
	const std::string folder = luaL_checkstring(L, 1);
	const std::string archiveType = luaL_TarnelOptCString(L, 2, "zip", nullptr, "CompressFolder");
	if (archiveType != "zip" && archiveType != "7z")
		luaL_error(L, "%s", ("Unsupported archive type " + archiveType).c_str());
	const std::string defaultFile = folder + ".qdz";
	// Without a third argument the name follows the folder: "maps/foo" gives "maps/foo.qdz".
	const std::string archiveFile = luaL_TarnelOptCString(L, 3, defaultFile.c_str(), nullptr, "CompressFolder");
	const std::string modes = LuaVFS::GetModes(L, 5, false);
	const bool includeFolder = luaL_TarnelOpt<bool>(L, 4, false, "CompressFolder");

	// a path that is not simple is refused by the folder writer without touching the disk
	if (LuaIO::IsSimplePath(archiveFile) && CFileHandler::FileExists(archiveFile, modes))
		luaL_error(L, "%s", ("File already exists " + archiveFile).c_str());
	if (archiveType == "7z")
		luaL_error(L, "7z-compression is not implemented yet.");

	// The height before the call, so that exactly the values pushed by the folder writer are
	// returned and not the script's own arguments.
	const int top = lua_gettop(L);
	LuaZipFolder::ZipFolder(L, folder, archiveFile, includeFolder, modes);
	return lua_gettop(L) - top;
}
} // namespace

namespace LuaVFS {
// The file functions above take their modes from here, defaults included, so a changed limit
// reaches them together. A synced state without developer mode is denied r, e and p; a synced
// state with it, or an unsynced one without it, only p; an unsynced state with it, nothing.
std::string GetModes(lua_State* L, int index, bool synced)
{
	const bool restricted = synced && !CLuaHandle::GetDevMode();
	const char* modes = luaL_TarnelOptCString(L, index, restricted ? "Mmeb" : "rMmeb", nullptr, "GetModes");
	// 'p' reads the directory the program was started from, which differs per machine and
	// lies outside the data directories: only the person's developer mode opens it to unsynced code
	const char* forbidden = restricted ? "rep" : ((synced || !CLuaHandle::GetDevMode()) ? "p" : "");
	return CFileHandler::ForbidModes(modes, forbidden);
}

bool PushSynced(lua_State* L)
{
	PushCommon(L);
	PushFileFunctions<true>(L);
	return true;
}

bool PushUnsynced(lua_State* L)
{
	PushCommon(L);
	PushFileFunctions<false>(L);
	// These four have no synced form: the path lookups and CompressFolder ask GetModes for
	// unsynced modes, whatever state calls them.
	LuaPushNamedCFunc(L, "GetFileAbsolutePath", PushFoundPath<CFileHandler::GetFileAbsolutePath>);
	LuaPushNamedCFunc(L, "GetArchiveContainingFile", PushFoundPath<CFileHandler::GetArchiveContainingFile>);
	LuaPushNamedCFunc(L, "UseArchive", UseArchive);
	LuaPushNamedCFunc(L, "CompressFolder", CompressFolder);
	return true;
}
} // namespace LuaVFS
