// Simple platform queries, the start-up working directory, the user's home,
// free disk space and the operating-system and hardware texts.
#include "System/Platform/Misc.h"
#include "System/FileSystem/FileSystem.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Empty means not yet recorded; SetOrigCWD fills it once and GetOrigCWD hands out a reference to
// it.
std::string origCWD;

std::string HomeFromUserDatabase()
{
	long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
	// sysconf gives -1 when the system names no limit, so a fixed size takes over.
	if (bufSize <= 0)
		bufSize = 16384;

	std::vector<char> buf(static_cast<size_t>(bufSize));
	passwd entry{};
	passwd* found = nullptr;
	// A return of 0 with found still null means the user has no entry. On success pw_dir points
	// into buf, so the last return copies it into a string before buf goes away.
	if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr)
		return {};
	if (found->pw_dir == nullptr)
		return {};
	return found->pw_dir;
}

// Returns the first processor's name followed by "; ", ready for FormatHardwareStr to append the
// memory part: "model name : Foo 8" gives "Foo 8; ". A file that cannot be opened or has no such
// line gives "" without the separator.
std::string FirstModelName(const std::string& cpuInfoPath)
{
	std::FILE* f = std::fopen(cpuInfoPath.c_str(), "r");
	if (f == nullptr)
		return {};

	std::string result;
	char line[1024];
	while (std::fgets(line, sizeof(line), f) != nullptr) {
		if (std::strstr(line, "model name") == nullptr)
			continue;
		if (const char* value = std::strstr(line, ": "); value != nullptr) {
			result = value + 2;
			while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
				result.pop_back();
		}
		result += "; ";
		break;
	}
	std::fclose(f);
	return result;
}
} // namespace

namespace Platform {

std::string GetOSFamilyStr()
{
	return "Linux";
}
// ComputeSysInfoHash mixes this text in, so changing it changes every machine's hash.
std::string GetWordSizeStr()
{
	return "64-bit (native)";
}
std::string GetArchitectureStr()
{
	return "x86_64";
}
int NativeWordSize()
{
	return static_cast<int>(sizeof(void*));
}
int SystemWordSize()
{
	return 8;
}
bool Is64Bit()
{
	return true;
}
bool Is32BitEmulation()
{
	return false;
}
// ExecuteProcess passes args[0] through here; the path comes back unchanged.
std::string GetShortFileName(const std::string& path)
{
	return path;
}
std::array<uint8_t, 6> GetRawMacAddr()
{
	return {};
}
uint64_t TotalPageFile()
{
	return 0;
}

std::string GetHexMacAddr()
{
	const std::array<uint8_t, 6> mac = GetRawMacAddr();
	// Six pairs of hex digits, five colons and the closing NUL make exactly 18 bytes.
	char buf[18];
	std::snprintf(buf, sizeof(buf), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
	return buf;
}

uint64_t TotalRAM()
{
	const long pages = sysconf(_SC_PHYS_PAGES);
	const long pageSize = sysconf(_SC_PAGE_SIZE);
	if (pages <= 0 || pageSize <= 0)
		return 0;
	return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

void MsgBox(const std::string& message, const std::string& caption, unsigned int flags)
{
	(void)message;
	(void)caption;
	(void)flags;
}

std::string GetLastErrorAsString()
{
	// Another library call may change errno, so this has to be called right after the failure.
	return GetLastErrorAsString(static_cast<uint32_t>(errno));
}

std::string GetLastErrorAsString(uint32_t errorCode)
{
	char buf[256];
	// The GNU strerror_r may return a static text instead of filling the buffer.
	return strerror_r(static_cast<int>(errorCode), buf, sizeof(buf));
}

int SetEnvironment(const char* name, const char* value, int overwrite)
{
	// With overwrite 0 an existing variable keeps its value and setenv still returns 0.
	return setenv(name, value, overwrite);
}

std::string GetEnvironment(const char* name)
{
	const char* value = std::getenv(name);
	return (value == nullptr) ? std::string() : std::string(value);
}

const std::string& SetOrigCWD()
{
	if (origCWD.empty())
		origCWD = FileSystem::EnsurePathSepAtEnd(FileSystem::GetCwd());
	return origCWD;
}

const std::string& GetOrigCWD()
{
	return origCWD;
}

std::string GetUserDir()
{
	if (const std::string home = GetEnvironment("HOME"); !home.empty())
		return home;
	return HomeFromUserDatabase();
}

uint64_t FreeDiskSpace(const std::string& path)
{
	struct statvfs info {};
	if (statvfs(path.c_str(), &info) != 0)
		return ~uint64_t(0);

	// f_bavail counts units of f_frsize; f_bsize steps in when that is 0. For example, 2621440
	// units of 4096 bytes are 10 GiB, and the shift by 20 gives 10240.
	const uint64_t unit = (info.f_frsize != 0) ? info.f_frsize : info.f_bsize;
	return (static_cast<uint64_t>(info.f_bavail) * unit) >> 20;
}

std::string GetOSNameStr()
{
	utsname info{};
	if (uname(&info) != 0)
		return {};
	return std::string(info.sysname) + " " + info.release;
}

std::string GetOSVersionStr()
{
	utsname info{};
	if (uname(&info) != 0)
		return {};
	return std::string(info.version) + " (" + info.machine + ")";
}

// The kernel's release and version are part of this text, so a kernel update also changes
// GetSysInfoHash.
std::string GetOSDisplayStr()
{
	return GetOSNameStr() + " " + GetOSVersionStr();
}

std::string GetPlatformStr()
{
	return GetOSFamilyStr() + " " + GetWordSizeStr();
}

std::string GetHardwareStr()
{
	return FormatHardwareStr("/proc/cpuinfo", TotalRAM());
}

std::string FormatHardwareStr(const std::string& cpuInfoPath, uint64_t totalRamBytes)
{
	// The shift rounds down to whole MiB: 16777216000 bytes print as "16000MB RAM".
	return FirstModelName(cpuInfoPath) + std::to_string(totalRamBytes >> 20) + "MB RAM";
}

} // namespace Platform
