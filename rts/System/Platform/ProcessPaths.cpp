// Paths of the running executable and of loaded shared objects, and the
// debugger check.
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// realpath may write up to PATH_MAX bytes (4096 on Linux) and is never told the buffer's size, so
// this must not drop below that.
constexpr size_t RealPathBufferSize = 65536;
constexpr size_t ExePathBufferSize = 1024;

/// The file name of an already loaded module, without loading anything; "" when not loaded.
std::string LoadedModuleFile(const std::string& name)
{
	// RTLD_NOLOAD finds a library only if it is already in the process, yet a hit still adds a
	// reference, which the dlclose below gives back. The name is copied before that, as map
	// belongs to the loader.
	void* handle = dlopen(name.c_str(), RTLD_NOLOAD | RTLD_LAZY);
	if (handle == nullptr)
		return {};

	std::string file;
	link_map* map = nullptr;
	if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
		file = map->l_name;
	dlclose(handle);
	return file;
}

std::string LastLoaderError()
{
	const char* err = dlerror();
	return (err == nullptr) ? std::string("Unknown") : std::string(err);
}
} // namespace

namespace Platform {

// Keeps the given text when realpath fails, for instance because the file does not exist. A
// successful result is absolute, so only a failed bare name reaches the last line: with the
// executable in /opt/game, "foo.so" becomes "/opt/game/foo.so". GetProcessExecutableFile calls
// back into this function, but with an absolute link target, so the recursion stops there.
std::string GetRealPath(const std::string& path)
{
	std::vector<char> buf(RealPathBufferSize, '\0');
	if (realpath(path.c_str(), buf.data()) == nullptr) {
		// A failed realpath may leave a partial path behind, so the buffer is wiped; copying at
		// most size - 1 characters keeps a closing NUL.
		std::fill(buf.begin(), buf.end(), '\0');
		path.copy(buf.data(), std::min(path.size(), buf.size() - 1));
	}

	const std::string text(buf.data());
	if (!FileSystem::GetDirectory(text).empty())
		return text;
	return FileSystem::GetDirectory(GetProcessExecutableFile()) + text;
}

std::string GetProcessExecutableFile()
{
	char buf[ExePathBufferSize];
	const ssize_t len = readlink("/proc/self/exe", buf, sizeof(buf));
	// A result that fills the buffer may have been cut short.
	if (len <= 0 || static_cast<size_t>(len) >= sizeof(buf)) {
		const std::string reason = (len < 0) ? GetLastErrorAsString() : std::string("path longer than the buffer");
		LOG_L(L_WARNING, "[%s] could not get process executable file path, reason: %s", __func__, reason.c_str());
		return {};
	}
	return GetRealPath(std::string(buf, static_cast<size_t>(len)));
}

std::string GetProcessExecutablePath()
{
	return FileSystem::GetDirectory(GetProcessExecutableFile());
}

std::string GetModuleFile(std::string moduleName)
{
	std::string moduleFile;
	std::string reason;

	if (moduleName.empty()) {
		Dl_info info{};
		if (dladdr(reinterpret_cast<void*>(&GetModuleFile), &info) != 0 && info.dli_fname != nullptr)
			moduleFile = info.dli_fname;
		else
			reason = LastLoaderError();
	} else {
		// "foo" is tried as "foo.so" and then as "libfoo.so"; a versioned name such as
		// "libfoo.so.1" already contains ".so" and is kept.
		if (moduleName.find(".so") == std::string::npos)
			moduleName += ".so";

		moduleFile = LoadedModuleFile(moduleName);
		if (moduleFile.empty())
			moduleFile = LoadedModuleFile("lib" + moduleName);
		if (moduleFile.empty())
			reason = "Not loaded";
	}

	// An empty name skips GetRealPath, whose fallback could turn "not found" into the executable's
	// directory.
	std::string result = moduleFile.empty() ? std::string() : GetRealPath(moduleFile);
	if (result.empty()) {
		LOG_L(L_WARNING, "Failed to get file path of the module \"%s\", reason: %s",
		      moduleName.empty() ? "<current>" : moduleName.c_str(), reason.c_str());
	}
	if (result.size() >= 2 && result.front() == '"' && result.back() == '"')
		result = result.substr(1, result.size() - 2);
	return result;
}

std::string GetModulePath(const std::string& moduleName)
{
	return FileSystem::GetDirectory(GetModuleFile(moduleName));
}

bool IsRunningInDebugger()
{
	char procFile[64];
	std::snprintf(procFile, sizeof(procFile), "/proc/%d/cmdline", static_cast<int>(getppid()));

	std::FILE* f = std::fopen(procFile, "rb");
	if (f == nullptr)
		return false;

	// The spare zero byte ends the text even after a full read. Entries in cmdline are separated
	// by NUL, so strstr looks at the parent's program name and not at its arguments.
	char buf[1025] = {};
	std::fread(buf, 1, 1024, f);
	std::fclose(f);
	return std::strstr(buf, "gdb") != nullptr;
}

} // namespace Platform

namespace {
bool IsExistingNonDir(const std::string& path)
{
	return FileSystem::FileExists(std::filesystem::path(path));
}

/// The command name of process `pid` as the process table lists it; "" when it cannot be asked.
std::string CommandFromProcessTable(int pid)
{
	char command[64];
	std::snprintf(command, sizeof(command), "ps -p %d", pid);
	std::FILE* pipe = popen(command, "r");
	if (pipe == nullptr)
		return {};

	char header[1024] = {};
	char line[1024] = {};
	std::string result;
	if (std::fgets(header, sizeof(header), pipe) != nullptr && std::fgets(line, sizeof(line), pipe) != nullptr) {
		const std::string head(header);
		// The command column starts after the header's last blank. In "    PID TTY          TIME
		// CMD" that blank is at 25, and a row with a blank there too gives start 26, where the
		// name begins.
		const size_t found = head.find_last_of(" \t");
		const size_t pos = (found == std::string::npos) ? 0 : found;
		std::string text(line);
		while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
			text.pop_back();
		const size_t start = pos + ((pos < text.size() && text[pos] == '-') ? 2 : 1);
		if (start < text.size())
			result = text.substr(start);
	}
	pclose(pipe);
	return result;
}

std::string ResolveCommand(const std::string& command)
{
	if (command.find('/') == std::string::npos) {
		const std::string pathVar = Platform::GetEnvironment("PATH");
		size_t begin = 0;
		// The last entry has no colon, so end becomes the size and begin moves past it:
		// "/usr/bin:/bin" has 13 characters, is searched from 0 and from 9, and the loop stops at
		// 14.
		while (begin <= pathVar.size()) {
			const size_t end = std::min(pathVar.find(':', begin), pathVar.size());
			const std::string candidate = pathVar.substr(begin, end - begin) + "/" + command;
			if (IsExistingNonDir(candidate))
				return candidate;
			begin = end + 1;
		}
		return command;
	}
	// A name without a slash, the empty one included, has returned above, so front() has a
	// character to read.
	if (command.front() != '/') {
		const std::string candidate = FileSystem::GetCwd() + "/" + command;
		if (IsExistingNonDir(candidate))
			return candidate;
	}
	return command;
}
} // namespace

extern "C" void get_executable_name(char* output, int size)
{
	if (output == nullptr || size <= 0)
		return;

	char procExe[64];
	std::snprintf(procExe, sizeof(procExe), "/proc/%d/exe", static_cast<int>(getpid()));

	char target[1024] = {};
	std::string answer;
	if (const ssize_t len = readlink(procExe, target, sizeof(target) - 1); len > 0) {
		answer.assign(target, static_cast<size_t>(len));
	} else {
		const std::string command = CommandFromProcessTable(static_cast<int>(getpid()));
		answer = command.empty() ? command : ResolveCommand(command);
	}

	// strncpy writes no NUL when the answer fills the buffer, hence the last byte is set by hand:
	// "/opt/x" with size 4 comes out as "/op".
	std::strncpy(output, answer.c_str(), static_cast<size_t>(size));
	output[size - 1] = '\0';
}
