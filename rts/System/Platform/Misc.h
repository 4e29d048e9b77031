// Questions about the operating system, the hardware, the running process and
// its files, and starting other programs: the engine asks these functions
// instead of calling the system itself. Free functions without owned objects;
// any thread may call them, except SetOrigCWD (single-threaded start-up) and
// ExecuteProcess (main thread), whose process-wide buffers are unguarded. Unsynced.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Platform {

/// Argument list of ExecuteProcess: the program, then its arguments, ending at the first empty entry.
using ProcessArgs = std::array<std::string, 32>;

std::string GetOSFamilyStr();
std::string GetWordSizeStr();
std::string GetArchitectureStr();
/// Bytes in a machine word of this build.
int NativeWordSize();
int SystemWordSize();
bool Is64Bit();
bool Is32BitEmulation();
std::string GetShortFileName(const std::string& path);

/// Always six zero bytes: no real hardware address reaches game code.
std::array<uint8_t, 6> GetRawMacAddr();
std::string GetHexMacAddr();
uint64_t TotalPageFile();
/// Physical memory in bytes.
uint64_t TotalRAM();
/// Shows nothing; the fatal-error path logs instead.
void MsgBox(const std::string& message, const std::string& caption, unsigned int flags);

std::string GetLastErrorAsString();
std::string GetLastErrorAsString(uint32_t errorCode);
int SetEnvironment(const char* name, const char* value, int overwrite);
/// The variable's value, or "" when unset.
std::string GetEnvironment(const char* name);

/// Records the working directory (with a trailing "/") on the first call only; returns the record.
const std::string& SetOrigCWD();
/// The working directory recorded by SetOrigCWD; empty before it ran.
const std::string& GetOrigCWD();
/// $HOME when set and not empty, else the user database's home of the real user; "" when neither exists.
std::string GetUserDir();
/// MiB available to unprivileged users on the volume holding the path; all bits set on failure.
uint64_t FreeDiskSpace(const std::string& path);

std::string GetOSNameStr();
std::string GetOSVersionStr();
std::string GetOSDisplayStr();
std::string GetPlatformStr();
std::string GetHardwareStr();
/// GetHardwareStr over the given cpuinfo file and memory size; a missing file gives only the memory part.
std::string FormatHardwareStr(const std::string& cpuInfoPath, uint64_t totalRamBytes);

/// CRC-32 of GetRawMacAddr as decimal text.
std::string GetMacAddrHash();
/// SHA-512 (128 hex digits) of the OS display text, hardware text and word size.
std::string GetSysInfoHash();
/// GetSysInfoHash over given texts.
std::string ComputeSysInfoHash(const std::string& osDisplay, const std::string& hardware);

/// Starts the program args[0] with the following arguments, never through a shell. With
/// `asSubprocess` the program runs beside this process; without it, it replaces this process and
/// the call returns only on failure. Returns the process-wide error text: "" after a successful
/// start, else the system's reason (for example "No such file or directory").
const char* ExecuteProcess(ProcessArgs& args, bool asSubprocess);

/// realpath of the path, or the path itself; a bare name is placed in the executable's directory.
std::string GetRealPath(const std::string& path);
/// Absolute path of the running executable; "" (with a warning) when it cannot be found.
std::string GetProcessExecutableFile();
/// Directory of the running executable, ending in "/".
std::string GetProcessExecutablePath();
/// Path of a loaded shared object by name ("" = the module holding this code); "" with a warning if none.
std::string GetModuleFile(std::string moduleName);
std::string GetModulePath(const std::string& moduleName);
/// Whether the parent process is a debugger (its program name contains "gdb").
bool IsRunningInDebugger();

} // namespace Platform

extern "C" {
/// Writes the running executable's path, NUL-terminated, into `output` (at most `size` bytes).
void get_executable_name(char* output, int size);
}
