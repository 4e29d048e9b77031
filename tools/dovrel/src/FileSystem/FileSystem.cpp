/*
 * Puts POSIX, stdio and std::filesystem calls behind functions that report failure through their
 * return value. The shared state is the singleton pointer and its write path, neither of them
 * locked, so both must be set up before workers start. Pool and engine paths are built on
 * getTarnelDir. A CFile goes through createSubdirs and propen to open its temporary file, then
 * through Rename or removeFile to keep or drop it.
 */
#include "FileSystem/FileSystem.h"

#include "FileSystem/IHash.h"
#include "Hooks.h"
#include "Logger.h"
#include "Util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {
CFileSystem* singleton = nullptr;
}

CFileSystem* CFileSystem::GetInstance()
{
	if (singleton == nullptr)
		singleton = new CFileSystem();
	return singleton;
}

// Pointers handed out earlier dangle after this. A later GetInstance starts afresh with an empty
// write path.
void CFileSystem::Shutdown()
{
	delete singleton;
	singleton = nullptr;
}

bool CFileSystem::setWritePath(const std::string& path)
{
	if (!path.empty()) {
		writePath = path;
		if (writePath.back() == '/')
			writePath.pop_back();
	} else if (const auto home = getEnvVar("HOME")) {
		writePath = *home + "/.tarnel";
	} else {
		LOG_INFO("HOME isn't set, using CWD./tarnel");
		writePath = ".tarnel";
	}
	LOG_INFO("Using filesystem-writepath: %s", writePath.c_str());
	return createSubdirs(writePath);
}

std::string CFileSystem::getTarnelDir()
{
	// Empty means not set yet, so the first call may write the member and create directories,
	// while later calls only read.
	if (writePath.empty())
		setWritePath("");
	return writePath;
}

std::string CFileSystem::getPoolFilename(const std::string& md5)
{
	// substr(2) throws on a text shorter than two characters, so such a name gets no subfolder.
	if (md5.size() < 2)
		return getTarnelDir() + "/pool/" + md5 + ".gz";
	return getTarnelDir() + "/pool/" + md5.substr(0, 2) + "/" + md5.substr(2) + ".gz";
}

bool CreateDir(const std::string& path)
{
	if (mkdir(path.c_str(), 0755) != 0) {
		LOG_ERROR("Error creating directory %s: %s", path.c_str(), strerror(errno));
		return false;
	}
	return true;
}

bool CFileSystem::createSubdirs(const std::string& path)
{
	if (path.empty())
		return CreateDir(path);
	if (directoryExists(path))
		return true;
	// Index 0 and 1 never end a prefix: a leading "/" or a one-letter first component.
	for (size_t i = 2; i < path.size(); ++i) {
		if (path[i] != '/')
			continue;
		const std::string prefix = path.substr(0, i);
		if (!directoryExists(prefix) && !CreateDir(prefix))
			return false;
	}
	// The loop has already made a path that ends in "/": for "/ab/cd/" it creates "/ab" and
	// "/ab/cd", and another mkdir would fail because the directory exists.
	if (directoryExists(path))
		return true;
	return CreateDir(path);
}

FILE* CFileSystem::propen(const std::string& filename, const std::string& mode)
{
	FILE* f = fopen(filename.c_str(), mode.c_str());
	if (f == nullptr)
		LOG_ERROR("Couldn't open %s: %s", filename.c_str(), strerror(errno));
	return f;
}

bool CFileSystem::hashFile(IHash& hash, const std::string& path) const
{
	FILE* f = propen(path, "rb");
	if (f == nullptr)
		return false;
	hash.Init();
	char buf[4096];
	size_t read = 0;
	do {
		// A short count means end of file or a read error, and either ends the loop. A file of
		// 8192 bytes takes three reads, of 4096, 4096 and 0 bytes; ferror below tells the two
		// endings apart.
		read = fread(buf, 1, sizeof(buf), f);
		hash.Update(buf, static_cast<int>(read));
	} while (read == sizeof(buf));
	const bool failed = ferror(f) != 0;
	if (failed)
		LOG_ERROR("Failed to read from %s", path.c_str());
	hash.Final();
	fclose(f);
	return !failed;
}

int CFileSystem::dupFileFD(FILE* f)
{
	// The copy shares the file offset with f but not its stdio buffer, and closing one leaves the
	// other open.
	const int fd = dup(fileno(f));
	if (fd < 0)
		LOG_ERROR("Couldn't duplicate file descriptor: %s", strerror(errno));
	return fd;
}

bool CFileSystem::fileExists(const std::string& path)
{
	struct stat info {};
	return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool CFileSystem::directoryExists(const std::string& path)
{
	struct stat info {};
	return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CFileSystem::isOlder(const std::string& path, int seconds)
{
	struct stat info {};
	if (seconds <= 0 || stat(path.c_str(), &info) != 0)
		return true;
	time_t modified = info.st_mtime;
	tm local{};
	localtime_r(&modified, &local);
	modified = mktime(&local);
	// The comparison is strict: with 60 seconds, an age of exactly 60 is not older, nor is a
	// modification time in the future.
	return difftime(time(nullptr), modified) > static_cast<double>(seconds);
}

bool CFileSystem::removeDir(const std::string& path)
{
	if (rmdir(path.c_str()) != 0) {
		LOG_ERROR("Couldn't delete dir %s: %s", path.c_str(), strerror(errno));
		return false;
	}
	return true;
}

bool CFileSystem::removeFile(const std::string& path)
{
	if (unlink(path.c_str()) != 0) {
		LOG_ERROR("Couldn't delete file %s: %s", path.c_str(), strerror(errno));
		return false;
	}
	return true;
}

bool CFileSystem::Rename(const std::string& source, const std::string& destination)
{
	std::error_code error;
	// Within one file system the target is replaced in one step, which CFile relies on; its
	// temporary file lies beside the target. A move across file systems fails instead of copying.
	std::filesystem::rename(u8ToPath(source), u8ToPath(destination), error);
	if (error) {
		LOG_ERROR("Failed to rename %s to %s: %s", source.c_str(), destination.c_str(), error.message().c_str());
		return false;
	}
	return true;
}

uint64_t CFileSystem::getMBsFree(const std::string& path)
{
	std::error_code error;
	const uint64_t bytes = DownloaderHooks::FreeSpace(path, error);
	if (error) {
		LOG_ERROR("Error getting free disk space on %s: %s", path.c_str(), error.message().c_str());
		return 0;
	}
	// Dividing by 1048576 rounds down: 5000000 bytes give 4, and less than one MiB gives 0, as a
	// failure does.
	return bytes >> 20;
}

int64_t CFileSystem::getFileSize(const std::string& path)
{
	std::error_code error;
	const uintmax_t size = std::filesystem::file_size(u8ToPath(path), error);
	if (error) {
		LOG_ERROR("Failed to get size of %s: %s", path.c_str(), error.message().c_str());
		return -1;
	}
	if (size > static_cast<uintmax_t>(INT64_MAX)) {
		LOG_ERROR("File size of %s doesn't fit in int64_t", path.c_str());
		return -1;
	}
	return static_cast<int64_t>(size);
}

int64_t CFileSystem::getFileTimestamp(const std::string& path)
{
	struct stat info {};
	if (stat(path.c_str(), &info) != 0) {
		LOG_ERROR("Couldn't get timestamp of file %s: %s", path.c_str(), strerror(errno));
		return -1;
	}
	return static_cast<int64_t>(info.st_mtime);
}

std::string CFileSystem::DirName(const std::string& path)
{
	const size_t pos = path.rfind('/');
	if (pos == std::string::npos)
		return path;
	return path.substr(0, pos);
}

std::string CFileSystem::EscapeFilename(const std::string& name)
{
	// Dots stay, so ".." passes unchanged; extractEngine refuses it beforehand. "a/b:c" becomes
	// "a_b_c".
	static const std::string illegalChars = "\\/:?\"<>|";
	std::string escaped = name;
	for (char& c : escaped) {
		if (illegalChars.find(c) != std::string::npos)
			c = '_';
	}
	return escaped;
}

std::string getMD5fromFilename(const std::string& path)
{
	const size_t slash = path.rfind('/');
	const size_t start = slash == std::string::npos ? 0 : slash + 1;
	// Searching from start ignores dots in folder names: "/d/.tarnel/pool/ab/cd12.gz" gives
	// "cd12".
	const size_t dot = path.find('.', start);
	return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

std::string pathToU8(const std::filesystem::path& path)
{
	return path.string();
}

std::filesystem::path u8ToPath(const std::string& path)
{
	return std::filesystem::path(path);
}
