/*
 * Answers requests to unpack an engine or to check or dump package data with a logged error and
 * false, changing nothing on disk.
 */
#include "FileSystem/FileSystem.h"

#include "Logger.h"

// TODO(#141): the package pool's checks and unpacking of downloaded engines.
bool CFileSystem::extractEngine(const std::string& filename, const std::string&, const std::string& platform)
{
	// This false makes download_engine mark the record as failed, so DownloadStart returns 2.
	LOG_ERROR("Unpacking engine archives is not available yet: %s (%s)", filename.c_str(), platform.c_str());
	return false;
}

bool CFileSystem::validatePool(bool)
{
	LOG_ERROR("The package pool cannot be checked yet");
	return false;
}

bool CFileSystem::validateQDP(const std::string& path)
{
	LOG_ERROR("Package descriptors cannot be checked yet: %s", path.c_str());
	return false;
}

bool CFileSystem::dumpQDP(const std::string& path)
{
	LOG_ERROR("Package descriptors cannot be read yet: %s", path.c_str());
	return false;
}
