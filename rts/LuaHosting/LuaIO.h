// The rules for file paths that Lua code may name, and the replacements of the
// C library's fopen, system, remove and rename that the interpreter calls for
// the io and os libraries of unsynced states. Stateless; any thread. Refusals
// set errno and return the C library's failure value; only system raises a Lua error.
#pragma once

#include "System/FileSystem/DataDirsAccess.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct lua_State;

namespace LuaIO {
/// Relative and harmless: no leading "/" or "\", no drive letter, no ".." anywhere; "" passes.
bool IsSimplePath(const std::string& path);
/// No executable or library extension, inside the writable data directory, no link on the
/// way and no settings file (DataDirsAccess::CheckContentPath's write).
bool SafeWritePath(const std::string& path);

/// Where a write may go: the state's own folder (WriteFolder), which every function of content
/// writes to, or anywhere in the writable data directory.
enum class WriteScope { OwnFolder, WritableDir };
/// The one check (DataDirsAccess::CheckContentPath) of a file that the state's code names;
/// a refusal is logged once per state, caller and name.
SContentPath CheckPath(lua_State* L, const char* caller, const std::string& path, EContentAccess access,
                       WriteScope scope = WriteScope::OwnFolder);

/// The one folder of the writable data directory in which Lua code of the state may create,
/// change, rename and remove files (its context's writeFolder, "<handle name>/Config/" for
/// a handle's), so that no script reaches the settings, the caches, the replays, the logs,
/// the archives or another handle's files and code. Empty for a state that no handle owns
/// (a parser's): it writes nothing.
std::string WriteFolder(lua_State* L);
/// Whether Lua code of the state may write the file: a simple path without an executable
/// extension, naming no settings file, below the state's write folder.
bool IsWritablePath(lua_State* L, const std::string& path);
/// Where a writable path lies on disk, in the writable data directory, with the folders on
/// the way there made; empty when the path is refused or a folder on the way is a link.
std::string PrepareWriteTarget(lua_State* L, const std::string& path);

/// Bytes the code of one state may write to files in all, and within one call-in; past
/// either a write fails (EFBIG).
constexpr std::uint64_t HandleFileBytes = std::uint64_t(256) << 20;
constexpr std::uint64_t CallInFileBytes = std::uint64_t(64) << 20;

/// Takes bytes the state's code had written otherwise (an archive of a folder) off its
/// budgets; false, logged once for the name, when they do not fit and nothing was taken.
bool ChargeWrittenBytes(lua_State* L, std::uint64_t bytes, const std::string& name);

/// Mode letters from "abrtw+" only (else EINVAL); the path must be simple and name no
/// settings file (else EPERM). A mode that writes, appends or updates needs a writable path
/// (IsWritablePath, else EPERM); missing folders below the write folder are created, and a
/// symbolic link at the file or out of the folder is refused (EPERM, ELOOP).
FILE* fopen(lua_State* L, const char* path, const char* mode);
/// Raises "the system() call is not available"; runs nothing.
int system(lua_State* L, const char* command);
/// Only writable paths (IsWritablePath), else EPERM.
int remove(lua_State* L, const char* path);
int rename(lua_State* L, const char* from, const char* to);
} // namespace LuaIO
