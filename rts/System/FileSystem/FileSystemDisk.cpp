// Disk operations of FileSystem: status, permissions, times, creation and removal.
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace {
constexpr fs::perms DirPerms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;

// One shared bit is enough, and links are followed, so the target's mode counts.
bool HasAnyPerm(const fs::path& p, fs::perms wanted)
{
	std::error_code ec;
	const fs::file_status st = fs::status(p, ec);
	// A failed status carries perms::unknown, which has every permission bit set, so without this
	// test a missing path would pass as permitted.
	if (ec)
		return false;
	return (st.permissions() & wanted) != fs::perms::none;
}

} // namespace

namespace FileSystem {

bool FileExists(const std::string& path)
{
	// Reduced as text before the disk is asked: "a/../b.txt" is looked up as "b.txt" even when "a"
	// does not exist. The overload below takes its path as given.
	return FileExists(fs::path(GetNormalizedPath(path)));
}

bool FileExists(const fs::path& path)
{
	std::error_code ec;
	const fs::file_status st = fs::status(path, ec);
	// status() follows links, so a link that leads nowhere counts as missing.
	return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool DirExists(const std::string& path)
{
	return DirExists(fs::path(path));
}

bool DirExists(const fs::path& path)
{
	std::error_code ec;
	return fs::is_directory(path, ec);
}

bool DirIsWritable(const std::string& path)
{
	constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
	return DirExists(path) && HasAnyPerm(path, anyWrite);
}

bool IsReadableFile(const std::string& path)
{
	constexpr fs::perms anyRead = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
	std::error_code ec;
	const fs::file_status st = fs::status(path, ec);
	if (ec || !fs::exists(st) || fs::is_directory(st))
		return false;
	return (st.permissions() & anyRead) != fs::perms::none;
}

int32_t GetFileSize(const std::string& path)
{
	std::error_code ec;
	if (fs::is_directory(path, ec)) {
		LOG_L(L_WARNING, "[FSA::%s] error '%s' reading file size '%s'", __func__, "the file is directory",
		      path.c_str());
		return -1;
	}
	const uintmax_t size = fs::file_size(path, ec);
	// On error file_size returns the largest uintmax_t, so this test must come before the size
	// limit, which would otherwise report a missing file as too large.
	if (ec) {
		LOG_L(L_WARNING, "[FSA::%s] error '%s' reading file size '%s'", __func__, ec.message().c_str(), path.c_str());
		return -1;
	}
	// A size cut to 32 bits would be a plausible but wrong number.
	if (size > static_cast<uintmax_t>(std::numeric_limits<int32_t>::max())) {
		LOG_L(L_WARNING, "[FSA::%s] error '%s' reading file size '%s'", __func__, "the file is larger than 2 GiB - 1",
		      path.c_str());
		return -1;
	}
	return static_cast<int32_t>(size);
}

uint32_t GetFileModificationTime(const std::string& path)
{
	struct stat info {};
	if (stat(path.c_str(), &info) != 0) {
		LOG_L(L_WARNING, "[FSA::%s] error '%s' getting last modification time of file '%s'", __func__,
		      std::strerror(errno), path.c_str());
		return 0;
	}
	return static_cast<uint32_t>(info.st_mtime);
}

std::string GetFileModificationDate(const std::string& path)
{
	const std::time_t t = GetFileModificationTime(path);
	// 0 doubles as the failure value, so a file stamped exactly at the start of 1970 gives "" too.
	if (t == 0)
		return {};

	std::tm utc{};
	if (gmtime_r(&t, &utc) == nullptr)
		return {};

	char buf[64];
	// tm_year counts from 1900 and tm_mon from 0: 86400 seconds gives 70, 0 and 2, hence
	// "19700102000000". The fixed field widths make text order equal time order.
	std::snprintf(buf, sizeof(buf), "%d%02d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
	              utc.tm_hour, utc.tm_min, utc.tm_sec);
	return buf;
}

std::string GetCwd()
{
	// The system never reports a trailing separator, except for the root itself, which must stay "/".
	return fs::current_path().generic_string();
}

void ChDir(const std::string& path)
{
	fs::current_path(path);
}

std::string GetEngineExecutableDir()
{
	return GetDirectory(Platform::GetProcessExecutableFile());
}

bool ComparePaths(const std::string& a, const std::string& b)
{
	struct stat infoA {};
	struct stat infoB {};
	if (stat(GetNormalizedPath(a).c_str(), &infoA) != 0)
		return false;
	if (stat(GetNormalizedPath(b).c_str(), &infoB) != 0)
		return false;
	// Inode numbers are unique only within one device, so both must agree. Two hard links to one
	// file therefore compare equal.
	return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

bool MkDir(const std::string& path)
{
	if (!CheckFile(path))
		return false;
	// A directory that is already there is a success and keeps the mode it has.
	if (DirExists(path))
		return true;

	std::error_code ec;
	fs::create_directory(path, ec);
	// The mode is set in a second step because the umask trims what creation grants: under umask
	// 077 the new directory would stay 0700.
	if (!ec)
		fs::permissions(path, DirPerms, fs::perm_options::replace, ec);
	if (ec) {
		LOG_L(L_WARNING, "[FSA::%s] error '%s' creating directory '%s'", __func__, ec.message().c_str(), path.c_str());
		return false;
	}
	return true;
}

bool CreateDirectory(const std::string& path)
{
	if (!CheckFile(path))
		return false;
	if (DirExists(path))
		return true;

	std::error_code ec;
	fs::create_directories(path, ec);
	// Only the last level is given DirPerms; parents created on the way keep the mode the umask
	// left them.
	if (!ec)
		fs::permissions(path, DirPerms, fs::perm_options::replace, ec);
	if (ec) {
		LOG_L(L_WARNING, "[FS::%s] error '%s' creating directory '%s'", __func__, ec.message().c_str(), path.c_str());
		return false;
	}
	return true;
}

bool TouchFile(const std::string& path)
{
	if (!CheckFile(path))
		return false;
	// Opening a FIFO or a device would wait for a peer or touch hardware.
	std::FILE* f = OpenRegularFileStream(path, "a+b");
	if (f == nullptr)
		return false;
	std::fclose(f);

	return HasAnyPerm(path, fs::perms::owner_read);
}

bool DeleteFile(const std::string& path)
{
	std::error_code ec;
	// remove() answers false without an error when nothing was there, so deleting a missing file
	// is reported as false. A link is removed itself, not its target.
	return fs::remove(path, ec) && !ec;
}

bool Remove(const std::string& path)
{
	// Must run on the raw text: normalising first would fold "a/../b" into "b" and hide the ".."
	// that is to be refused.
	if (!CheckFile(path))
		return false;
	return DeleteFile(GetNormalizedPath(path));
}

} // namespace FileSystem
