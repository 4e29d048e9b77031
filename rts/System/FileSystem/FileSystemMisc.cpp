/*
 * Lists the candidate splash images, searching the configured directory first and turning to the
 * one beside the executable only when the first search finds nothing.
 */
#include "System/FileSystem/FileSystemMisc.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"

namespace {
constexpr const char* SplashImagePattern = "*.{png,jpg}";
} // namespace

std::vector<std::string> FileSystemMisc::GetSplashScreenFiles()
{
	std::string splashDir = FileSystem::EnsurePathSepAtEnd(configHandler->GetString("SplashScreenDir"));
	// A relative setting is joined to the working directory; an empty one stays "" and so means
	// that directory itself.
	if (!FileSystem::IsAbsolutePath(splashDir))
		splashDir = FileSystem::EnsurePathSepAtEnd(FileSystem::GetCwd()) + splashDir;

	std::vector<std::string> files = dataDirsAccess.FindFiles(splashDir, SplashImagePattern, 0);
	if (!files.empty())
		return files;

	const std::string baseDir = FileSystem::EnsurePathSepAtEnd(
	    FileSystem::GetNormalizedPath(FileSystem::EnsurePathSepAtEnd(FileSystem::GetEngineExecutableDir()) + "base"));
	return dataDirsAccess.FindFiles(baseDir, SplashImagePattern, 0);
}
