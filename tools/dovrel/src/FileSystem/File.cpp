#include "FileSystem/File.h"

#include "FileSystem/FileSystem.h"
#include "Logger.h"

#include <cerrno>
#include <cstring>

CFile::~CFile()
{
	Close(true);
}

bool CFile::Open(const std::string& path)
{
	filename = path;
	// a failure shows when the open fails; another worker may have made the folder meanwhile
	CFileSystem::createSubdirs(CFileSystem::DirName(filename));
	tmpfile = filename + ".tmp";
	handle = CFileSystem::propen(tmpfile, "wb");
	return handle != nullptr;
}

bool CFile::Write(const char* data, int size)
{
	if (handle == nullptr)
		return false;
	// an empty body may arrive as one empty block
	if (size <= 0)
		return size == 0;
	clearerr(handle);
	const size_t items = fwrite(data, static_cast<size_t>(size), 1, handle);
	if (items != 1) {
		LOG_ERROR("write error %s (%d):  %s", filename.c_str(), static_cast<int>(items), strerror(errno));
		return false;
	}
	if (ferror(handle) != 0) {
		LOG_ERROR("Error in write(): %s %s", strerror(errno), filename.c_str());
		return false;
	}
	if (feof(handle) != 0) {
		LOG_ERROR("EOF in write(): %s %s", strerror(errno), filename.c_str());
		return false;
	}
	return true;
}

bool CFile::Close(bool discard)
{
	if (handle == nullptr)
		return true;
	const bool flushed = fclose(handle) == 0;
	handle = nullptr;
	if (discard || !flushed) {
		CFileSystem::removeFile(tmpfile);
		if (!flushed)
			LOG_ERROR("Error closing %s: %s", tmpfile.c_str(), strerror(errno));
		return discard;
	}
	// rename replaces the target at once: never a moment without one, never a half-written one
	return CFileSystem::GetInstance()->Rename(tmpfile, filename);
}
