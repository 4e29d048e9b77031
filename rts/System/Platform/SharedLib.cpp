#include "System/Platform/SharedLib.h"

#include "System/Log/ILog.h"
#include "System/Platform/Linux/SoLib.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {
std::mutex openLibrariesMutex;
/// The path of every open library, as the loader reports it for addresses inside it.
std::vector<std::string> openLibraries;
} // namespace

void SharedLib::NoteOpened(const std::string& loaderPath)
{
	const std::scoped_lock lock(openLibrariesMutex);
	openLibraries.push_back(loaderPath);
}

void SharedLib::NoteClosed(const std::string& loaderPath)
{
	const std::scoped_lock lock(openLibrariesMutex);
	const auto it = std::find(openLibraries.begin(), openLibraries.end(), loaderPath);
	if (it != openLibraries.end())
		openLibraries.erase(it);
}

std::string SharedLib::OpenLibraryHolding(const void* address)
{
	Dl_info info{};
	if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr)
		return {};
	// the faulting thread may hold the lock: a report without the name beats a hung report
	std::unique_lock lock(openLibrariesMutex, std::try_to_lock);
	if (!lock.owns_lock())
		return {};
	const auto it = std::find(openLibraries.begin(), openLibraries.end(), info.dli_fname);
	return (it != openLibraries.end()) ? *it : std::string();
}

SharedLib* SharedLib::Instantiate(const char* path)
{
	SharedLib* lib = new SoLib(path);
	if (lib->LoadFailed()) {
		delete lib;
		return nullptr;
	}
	return lib;
}

SharedLib* SharedLib::Instantiate(const std::string& path)
{
	return Instantiate(path.c_str());
}

const char* SharedLib::GetLibExtension()
{
	return "so";
}

void SharedLib::reportError(const char* message, const char* file, int line, const char* function)
{
	LOG_L(L_ERROR, "%s:%d: %s: %s", file, line, function, message);
}
