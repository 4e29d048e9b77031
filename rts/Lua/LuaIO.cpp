#include "Lua/LuaIO.h"

#include "Lua/LuaContextData.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "lib/lua/include/lauxlib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string_view>

namespace {
/// Parts of the names of every settings file the engine reads or writes: the plain, the
/// versioned ("tarnelsettings-<version>.cfg", "tarnelrc-<version>") and the hidden ones.
constexpr std::array<std::string_view, 2> SettingsNameParts = {"tarnelsettings", "tarnelrc"};
constexpr std::array<std::string_view, 5> ExecutableExtensions = {"exe", "dll", "so", "bat", "com"};

std::string Lowered(std::string_view text)
{
	std::string lower(text);
	for (char& c : lower)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return lower;
}

/// A settings file by its name, in any folder and any case.
bool NamesSettingsFile(const std::string& path)
{
	const std::string lower = Lowered(path);
	return std::any_of(SettingsNameParts.begin(), SettingsNameParts.end(),
	                   [&](std::string_view part) { return lower.find(part) != std::string::npos; });
}

bool IsSafePath(const std::string& path)
{
	return LuaIO::IsSimplePath(path) && !NamesSettingsFile(path);
}

/// Whether an fopen mode may create or change a file.
bool IsWritingMode(std::string_view mode)
{
	return mode.find_first_of("wa+") != std::string_view::npos;
}

/// The path with empty and "." parts dropped, when it lies below the state's write folder;
/// empty otherwise.
std::string InWriteFolder(lua_State* L, const std::string& path)
{
	const std::string folder = LuaIO::WriteFolder(L);
	if (folder.empty())
		return {};
	std::string normal;
	for (const auto& part : std::filesystem::path(path)) {
		const std::string text = part.string();
		if (text.empty() || text == "." || text == "/")
			continue;
		normal += normal.empty() ? text : "/" + text;
	}
	if (normal.size() <= folder.size() || normal.compare(0, folder.size(), folder) != 0)
		return {};
	return normal;
}

/// The folders from the writable data directory down to the file are real folders or
/// missing, never links that lead elsewhere.
bool HasNoLinkedFolder(const std::string& writeDir, const std::string& relative)
{
	std::filesystem::path at(writeDir);
	const std::filesystem::path parent = std::filesystem::path(relative).parent_path();
	for (const auto& part : parent) {
		at /= part;
		std::error_code ec;
		const std::filesystem::file_status status = std::filesystem::symlink_status(at, ec);
		if (std::filesystem::is_symlink(status))
			return false;
		if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
			return false;
	}
	return true;
}

/// Where a writable path lies on disk; empty when it is refused.
std::string WriteTarget(lua_State* L, const std::string& path)
{
	if (!LuaIO::IsWritablePath(L, path))
		return {};
	const std::string relative = InWriteFolder(L, path);
	const std::string writeDir = DataDirLocater::GetInstance()->GetWriteDirPath();
	if (writeDir.empty() || !HasNoLinkedFolder(writeDir, relative))
		return {};
	return writeDir + relative;
}

/// Makes the missing folders between the write folder and the file.
bool CreateFolders(const std::string& target)
{
	return FileSystem::CreateDirectory(FileSystem::GetDirectory(target));
}

/// The file is the settings file the engine writes, under any name (a hard link, say).
bool IsActiveSettingsFile(int fd)
{
	if (configHandler == nullptr)
		return false;
	struct stat opened {};
	struct stat settings {};
	return fstat(fd, &opened) == 0 && stat(configHandler->GetConfigFile().c_str(), &settings) == 0 &&
	       opened.st_dev == settings.st_dev && opened.st_ino == settings.st_ino;
}

/// open(2) flags of an fopen mode as the C library reads it, except that "w" does not truncate
/// yet; -1 for a mode it refuses.
int FlagsOfMode(std::string_view mode)
{
	int flags = 0;
	switch (mode.empty() ? '\0' : mode[0]) {
	case 'r':
		flags = O_RDONLY;
		break;
	case 'w':
	case 'a':
		flags = O_WRONLY | O_CREAT | ((mode[0] == 'a') ? O_APPEND : 0);
		break;
	default:
		return -1;
	}
	if (mode.find('+') != std::string_view::npos)
		flags = (flags & ~O_WRONLY) | O_RDWR;
	return flags;
}

FILE* OpenForWriting(lua_State* L, const char* path, const char* mode)
{
	const std::string target = WriteTarget(L, path);
	if (target.empty()) {
		errno = EPERM;
		return nullptr;
	}
	const int flags = FlagsOfMode(mode);
	if (flags < 0) {
		errno = EINVAL;
		return nullptr;
	}
	if ((flags & O_CREAT) != 0 && !CreateFolders(target))
		return nullptr;
	// A link at the file itself could point anywhere; the open refuses it (ELOOP).
	const int fd = FileSystem::OpenRegularFile(target, flags | O_NOFOLLOW, 0644);
	if (fd < 0)
		return nullptr;
	// Checked before anything is truncated or written.
	if (IsActiveSettingsFile(fd)) {
		close(fd);
		errno = EPERM;
		return nullptr;
	}
	if (mode[0] == 'w' && ftruncate(fd, 0) != 0) {
		close(fd);
		return nullptr;
	}
	FILE* stream = fdopen(fd, mode);
	if (stream == nullptr)
		close(fd);
	return stream;
}
} // namespace

namespace LuaIO {
bool IsSimplePath(const std::string& path)
{
	if (path.empty())
		return true;
	if (path[0] == '/' || path[0] == '\\')
		return false;
	if (path.size() > 1 && path[1] == ':')
		return false;
	return path.find("..") == std::string::npos;
}

bool SafeWritePath(const std::string& path)
{
	const std::string ext = FileSystem::GetExtensionLowerCase(path);
	for (const std::string_view refused : ExecutableExtensions) {
		if (ext == refused)
			return false;
	}
	return dataDirsAccess.InWriteDir(path);
}

std::string WriteFolder(lua_State* L)
{
	const luaContextData* lcd = luaContextData::Get(L);
	return (lcd != nullptr) ? lcd->writeFolder : std::string();
}

bool IsWritablePath(lua_State* L, const std::string& path)
{
	return IsSafePath(path) && SafeWritePath(path) && !InWriteFolder(L, path).empty();
}

std::string PrepareWriteTarget(lua_State* L, const std::string& path)
{
	const std::string target = WriteTarget(L, path);
	return (!target.empty() && CreateFolders(target)) ? target : std::string();
}

FILE* fopen(lua_State* L, const char* path, const char* mode)
{
	std::string lowerMode = Lowered(mode);
	if (lowerMode.find_first_not_of("abrtw+") != std::string::npos) {
		errno = EINVAL;
		return nullptr;
	}
	if (!IsSafePath(path)) {
		errno = EPERM;
		return nullptr;
	}
	if (IsWritingMode(lowerMode))
		return OpenForWriting(L, path, mode);
	// A FIFO or device in the data directories would hold the game for ever.
	return FileSystem::OpenRegularFileStream(path, mode);
}

int system(lua_State* L, const char*)
{
	luaL_error(L, "the system() call is not available");
}

int remove(lua_State* L, const char* path)
{
	const std::string target = WriteTarget(L, path);
	if (target.empty()) {
		errno = EPERM;
		return -1;
	}
	return std::remove(target.c_str());
}

int rename(lua_State* L, const char* from, const char* to)
{
	const std::string source = WriteTarget(L, from);
	const std::string target = WriteTarget(L, to);
	if (source.empty() || target.empty()) {
		errno = EPERM;
		return -1;
	}
	if (!CreateFolders(target))
		return -1;
	return std::rename(source.c_str(), target.c_str());
}
} // namespace LuaIO
