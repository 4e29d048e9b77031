#include "LuaHosting/LuaIO.h"

#include "LuaHosting/LuaContextData.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "lib/lua/include/lauxlib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>

namespace {
std::string Lowered(std::string_view text)
{
	std::string lower(text);
	for (char& c : lower)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return lower;
}

/// Whether an fopen mode may create or change a file.
bool IsWritingMode(std::string_view mode)
{
	return mode.find_first_of("wa+") != std::string_view::npos;
}

/// Where a writable path lies on disk; empty when it is refused (logged once), errno set.
std::string WriteTarget(lua_State* L, const char* caller, const std::string& path)
{
	const SContentPath checked = LuaIO::CheckPath(L, caller, path, EContentAccess::Write);
	if (checked.IsRefused()) {
		errno = (checked.refusal == "is a link") ? ELOOP : EPERM;
		return {};
	}
	return checked.path;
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

/// A file the state's code writes: every write is held against the state's budgets.
struct SCountedFile {
	int fd;
	luaContextData* lcd;
	std::string name;
	bool refused = false;
};

ssize_t CountedRead(void* cookie, char* buffer, size_t size)
{
	return read(static_cast<SCountedFile*>(cookie)->fd, buffer, size);
}

/// Which budget `bytes` more would pass, or null when they fit.
const char* PassedBudget(const luaContextData& lcd, std::uint64_t bytes)
{
	if (lcd.fileBytesWritten + bytes > LuaIO::HandleFileBytes)
		return "the 256 MiB the state may write";
	if (lcd.callInFileBytes + bytes > LuaIO::CallInFileBytes)
		return "the 64 MiB one call-in may write";
	return nullptr;
}

void Charge(luaContextData& lcd, std::uint64_t bytes)
{
	lcd.fileBytesWritten += bytes;
	lcd.callInFileBytes += bytes;
}

ssize_t CountedWrite(void* cookie, const char* buffer, size_t size)
{
	SCountedFile& file = *static_cast<SCountedFile*>(cookie);
	if (file.lcd != nullptr) {
		if (const char* passed = PassedBudget(*file.lcd, size)) {
			if (!file.refused)
				LOG_L(L_ERROR, "[io] a write of %s was refused: its files took %s", file.name.c_str(), passed);
			file.refused = true;
			errno = EFBIG;
			return -1;
		}
		Charge(*file.lcd, size);
	}
	return write(file.fd, buffer, size);
}

int CountedSeek(void* cookie, off64_t* offset, int whence)
{
	const off64_t at = lseek64(static_cast<SCountedFile*>(cookie)->fd, *offset, whence);
	if (at < 0)
		return -1;
	*offset = at;
	return 0;
}

int CountedClose(void* cookie)
{
	auto* file = static_cast<SCountedFile*>(cookie);
	const int result = close(file->fd);
	delete file;
	return result;
}

/// The stream of an opened descriptor, its writes counted; closes the descriptor on failure.
FILE* OpenCounted(lua_State* L, int fd, const char* mode, const char* path)
{
	auto* cookie = new SCountedFile{fd, luaContextData::Get(L), EscapeForLog(path)};
	const cookie_io_functions_t functions = {CountedRead, CountedWrite, CountedSeek, CountedClose};
	FILE* stream = fopencookie(cookie, mode, functions);
	if (stream == nullptr) {
		close(fd);
		delete cookie;
	}
	return stream;
}

FILE* OpenForWriting(lua_State* L, const char* path, const char* mode)
{
	const std::string target = WriteTarget(L, "io.open", path);
	if (target.empty())
		return nullptr;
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
	return OpenCounted(L, fd, mode, path);
}
} // namespace

namespace LuaIO {
bool IsSimplePath(const std::string& path)
{
	return FileSystem::IsSimpleContentPath(path);
}

bool SafeWritePath(const std::string& path)
{
	return !dataDirsAccess.CheckContentPath(path, EContentAccess::Write).IsRefused();
}

std::string WriteFolder(lua_State* L)
{
	const luaContextData* lcd = luaContextData::Get(L);
	return (lcd != nullptr) ? lcd->writeFolder : std::string();
}

SContentPath CheckPath(lua_State* L, const char* caller, const std::string& path, EContentAccess access,
                       WriteScope scope)
{
	SContentPath checked;
	if (access == EContentAccess::Write && scope == WriteScope::OwnFolder && WriteFolder(L).empty())
		checked.refusal = "is no file this state may write: it writes nothing";
	else
		checked = dataDirsAccess.CheckContentPath(path, access,
		                                          (scope == WriteScope::OwnFolder) ? WriteFolder(L) : std::string());
	if (checked.IsRefused() && luaContextData::IsFirstRefusal(L, caller, path))
		LOG_L(L_WARNING, "[%s] refused \"%s\": it %s", caller, EscapeForLog(path).c_str(), checked.refusal.c_str());
	return checked;
}

bool ChargeWrittenBytes(lua_State* L, std::uint64_t bytes, const std::string& name)
{
	luaContextData* lcd = luaContextData::Get(L);
	if (lcd == nullptr)
		return true;
	if (const char* passed = PassedBudget(*lcd, bytes)) {
		if (luaContextData::IsFirstRefusal(L, "files' budget", name))
			LOG_L(L_ERROR, "[io] %s was refused: its files took %s", EscapeForLog(name).c_str(), passed);
		return false;
	}
	Charge(*lcd, bytes);
	return true;
}

bool IsWritablePath(lua_State* L, const std::string& path)
{
	return !WriteFolder(L).empty() &&
	       !dataDirsAccess.CheckContentPath(path, EContentAccess::Write, WriteFolder(L)).IsRefused();
}

std::string PrepareWriteTarget(lua_State* L, const std::string& path)
{
	const std::string target = WriteTarget(L, "PrepareWriteTarget", path);
	return (!target.empty() && CreateFolders(target)) ? target : std::string();
}

FILE* fopen(lua_State* L, const char* path, const char* mode)
{
	std::string lowerMode = Lowered(mode);
	if (lowerMode.find_first_not_of("abrtw+") != std::string::npos) {
		errno = EINVAL;
		return nullptr;
	}
	if (IsWritingMode(lowerMode))
		return OpenForWriting(L, path, mode);
	const SContentPath checked = CheckPath(L, "io.open", path, EContentAccess::Read);
	if (checked.IsRefused()) {
		errno = EPERM;
		return nullptr;
	}
	if (checked.path.empty()) {
		errno = ENOENT;
		return nullptr;
	}
	// A FIFO or device in the data directories would hold the game for ever.
	return FileSystem::OpenRegularFileStream(checked.path, mode);
}

int system(lua_State* L, const char*)
{
	luaL_error(L, "the system() call is not available");
}

int remove(lua_State* L, const char* path)
{
	const std::string target = WriteTarget(L, "os.remove", path);
	if (target.empty())
		return -1;
	return std::remove(target.c_str());
}

int rename(lua_State* L, const char* from, const char* to)
{
	// One at a time: checking the second name may touch errno, which tells why the first failed.
	const std::string source = WriteTarget(L, "os.rename", from);
	if (source.empty())
		return -1;
	const std::string target = WriteTarget(L, "os.rename", to);
	if (target.empty())
		return -1;
	if (!CreateFolders(target))
		return -1;
	return std::rename(source.c_str(), target.c_str());
}
} // namespace LuaIO
