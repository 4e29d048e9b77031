/*
 * Builds an ordered list of settings files by probing two families of file names in each
 * directory, the writable directory before the data directories. The helpers append to the one
 * vector the caller passes, and its being empty marks the first probe: that candidate is listed
 * and created, not merely tested. Later candidates join only when readable and not yet listed.
 */
#include "System/Config/ConfigLocater.h"

#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileSystem.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ILog.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {
bool IsReadable(const std::string& path)
{
	return access(path.c_str(), R_OK) == 0;
}

void AddLocation(const std::string& path, std::vector<std::string>& locations)
{
	const bool listed = std::any_of(locations.begin(), locations.end(),
	                                [&](const std::string& known) { return FileSystem::ComparePaths(known, path); });
	if (!listed)
		locations.push_back(path);
}

// On an empty list with both files readable the order becomes plain, versioned; otherwise it is
// versioned, plain. The plain file must enter first there, because the handler writes to the first
// entry.
void AddPair(const std::string& plain, const std::string& versioned, std::vector<std::string>& locations)
{
	if (locations.empty()) {
		locations.push_back(plain);
		FileSystem::TouchFile(plain);
		if (access(plain.c_str(), R_OK | W_OK) != 0)
			LOG_L(L_WARNING, "default config-file \"%s\" not both readable and writeable", plain.c_str());
	}
	if (IsReadable(versioned))
		AddLocation(versioned, locations);
	// For the first pair, AddLocation finds the entry pushed above and does not list it twice.
	if (IsReadable(plain))
		AddLocation(plain, locations);
}

void SearchFolder(const std::string& dir, std::vector<std::string>& locations)
{
	const std::string& version = TarnelVersion::Get();
	AddPair(dir + "tarnelsettings.cfg", dir + "tarnelsettings-" + version + ".cfg", locations);
	AddPair(dir + "tarnelrc", dir + "tarnelrc" + "-" + version, locations);
}
} // namespace

namespace ConfigLocater {
std::string ResolveCommandLinePath(const std::string& path)
{
	if (path.empty() || path.front() == '/')
		return path;
	std::error_code error;
	const std::filesystem::path cwd = std::filesystem::current_path(error);
	// Without a working directory there is nothing better to resolve against.
	if (error)
		return path;
	// Works on the text alone, so the file need not exist: "../a.cfg" under /home/u becomes
	// /home/a.cfg.
	return (cwd / path).lexically_normal().string();
}

void GetLocations(const std::string& writeDir, const std::vector<std::string>& dataDirs,
                  std::vector<std::string>& locations)
{
	SearchFolder(writeDir, locations);
	for (const std::string& dir : dataDirs)
		SearchFolder(dir, locations);
}

void GetDefaultLocations(std::vector<std::string>& locations)
{
	const DataDirLocater* locater = DataDirLocater::GetInstance();
	GetLocations(locater->GetWriteDirPath(), locater->GetDataDirPaths(), locations);
}
} // namespace ConfigLocater
