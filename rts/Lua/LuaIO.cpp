#include "Lua/LuaIO.h"

#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "lib/lua/include/lauxlib.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <string_view>

namespace {
/// Paths that name a settings file, wherever they stand in the path.
constexpr std::array<std::string_view, 3> SettingsFileNames = {"tarnelsettings.cfg", ".tarnelrc", "tarnelrc"};
constexpr std::array<std::string_view, 5> ExecutableExtensions = {"exe", "dll", "so", "bat", "com"};

bool IsSafePath(const std::string& path)
{
	if (!LuaIO::IsSimplePath(path))
		return false;
	for (const std::string_view name : SettingsFileNames) {
		if (path.find(name) != std::string::npos)
			return false;
	}
	return true;
}

/// Whether an fopen mode may create or change a file.
bool IsWritingMode(std::string_view mode)
{
	return mode.find_first_of("wa+") != std::string_view::npos;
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

FILE* fopen(lua_State*, const char* path, const char* mode)
{
	std::string lowerMode(mode);
	for (char& c : lowerMode)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	if (lowerMode.find_first_not_of("abrtw+") != std::string::npos) {
		errno = EINVAL;
		return nullptr;
	}
	// Writing needs the same write-path check as os.remove and os.rename, so game code
	// cannot drop a library or an executable into the data directories.
	if (!IsSafePath(path) || (IsWritingMode(lowerMode) && !SafeWritePath(path))) {
		errno = EPERM;
		return nullptr;
	}
	// A FIFO or device in the data directories would hold the game for ever.
	return FileSystem::OpenRegularFileStream(path, mode);
}

int system(lua_State* L, const char*)
{
	luaL_error(L, "the system() call is not available");
}

int remove(lua_State*, const char* path)
{
	if (!SafeWritePath(path) || !IsSafePath(path)) {
		errno = EPERM;
		return -1;
	}
	return std::remove(path);
}

int rename(lua_State*, const char* from, const char* to)
{
	if (!SafeWritePath(from) || !SafeWritePath(to) || !IsSafePath(from) || !IsSafePath(to)) {
		errno = EPERM;
		return -1;
	}
	return std::rename(from, to);
}
} // namespace LuaIO
