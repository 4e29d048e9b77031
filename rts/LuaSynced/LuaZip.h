// Zip archives for Lua code: the reader and writer objects through which a
// game's Lua code reads its files back from a saved game and writes them into
// one (handed to the Load and Save call-ins, never created by Lua itself), and
// the folder writer behind VFS.CompressFolder. The objects borrow the engine's
// archive; nothing here closes it. Runs on the thread of the calling state.
// Unsynced, though synced states get the metatables too.
#pragma once

#include <string>

struct lua_State;
class IArchive;

namespace LuaZipFileReader {
/// Create the "ZipFileReader" metatable (an existing one is reused); add nothing to the table
/// on top of the stack.
bool PushSynced(lua_State* L);
bool PushUnsynced(lua_State* L);
/// Pushes a new reader over the archive, which must outlive the reader's use (see CLuaZipHookObject).
bool PushNew(lua_State* L, const std::string& path, IArchive* archive);
} // namespace LuaZipFileReader

namespace LuaZipFileWriter {
/// Create the "ZipFileWriter" metatable; add nothing to the table on top of the stack.
bool PushSynced(lua_State* L);
bool PushUnsynced(lua_State* L);
/// Pushes a new writer over an open minizip archive handle (zipFile).
bool PushNew(lua_State* L, const std::string& path, void* zip);
} // namespace LuaZipFileWriter

/// The reader or writer a Save or Load call-in hands to Lua. Lua code may keep the object
/// past the call-in while the engine closes the archive afterwards, so the end of this scope
/// cuts the object off its archive: any later use raises "zip not open". Create it right
/// before the call and destroy it after; the state must outlive it.
class CLuaZipHookObject {
public:
	/// Pushes a new reader over the archive.
	CLuaZipHookObject(lua_State* L, IArchive* archive);
	/// Pushes a new writer over the open minizip handle (zipFile).
	CLuaZipHookObject(lua_State* L, void* zip);
	~CLuaZipHookObject();
	CLuaZipHookObject(const CLuaZipHookObject&) = delete;
	CLuaZipHookObject& operator=(const CLuaZipHookObject&) = delete;

private:
	lua_State* L;
	bool isReader;
	/// Registry reference that keeps the object alive until it is cut off.
	int ref;
};

namespace LuaZipFolder {
/// Writes the folder (read through the VFS modes) into a new zip archive at zipPath. Both
/// paths must lie inside the writable data directory. Leaves nothing on the stack on success,
/// else one message string; returns the number of values left.
int ZipFolder(lua_State* L, const std::string& folder, const std::string& zipPath, bool includeFolder,
              const std::string& modes);
} // namespace LuaZipFolder
