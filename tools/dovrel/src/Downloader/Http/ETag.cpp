#include "Downloader/Http/ETag.h"

#include "FileSystem/File.h"
#include "FileSystem/FileSystem.h"
#include "FileSystem/HashMD5.h"
#include "Logger.h"

#include <cstdio>
#include <cstring>

namespace {
std::string ETagPath(const std::string& path)
{
	return path + ".etag";
}

/// The first line of the side file (at most 4095 characters); empty when it cannot be read.
std::optional<std::string> ReadFirstLine(const std::string& etagPath)
{
	FILE* f = fopen(etagPath.c_str(), "rb");
	if (f == nullptr)
		return std::nullopt;
	char buf[4096];
	const char* line = fgets(buf, sizeof(buf), f);
	const bool failed = line == nullptr && ferror(f) != 0;
	fclose(f);
	if (failed) {
		LOG_ERROR("Failed to read %s contents", etagPath.c_str());
		return std::nullopt;
	}
	return line != nullptr ? std::string(line) : std::string();
}
} // namespace

std::optional<std::string> getETag(const std::string& path)
{
	const std::string etagPath = ETagPath(path);
	if (!CFileSystem::fileExists(path) || !CFileSystem::fileExists(etagPath))
		return std::nullopt;
	const std::optional<std::string> line = ReadFirstLine(etagPath);
	if (!line)
		return std::nullopt;
	const size_t colon = line->find(':');
	if (colon == std::string::npos) {
		LOG_ERROR("ETag file %s is in wrong format", etagPath.c_str());
		return std::nullopt;
	}
	HashMD5 md5;
	if (!CFileSystem::GetInstance()->hashFile(md5, path))
		return std::nullopt;
	if (line->compare(0, colon, md5.toString()) != 0)
		return std::nullopt; // the file changed since: its tag no longer names it
	std::string tag = line->substr(colon + 1);
	// a tag is a header value: a line end in the file must not reach the request
	while (!tag.empty() && (tag.back() == '\n' || tag.back() == '\r'))
		tag.pop_back();
	if (tag.find_first_of("\r\n") != std::string::npos)
		return std::nullopt;
	return tag;
}

void setETag(const std::string& path, const std::string& etag)
{
	if (etag.empty() || etag[0] != '"')
		return;
	HashMD5 md5;
	if (!CFileSystem::GetInstance()->hashFile(md5, path))
		return;
	CFile file;
	if (!file.Open(ETagPath(path)))
		return;
	const std::string line = md5.toString() + ":" + etag;
	const bool written = file.Write(line.data(), static_cast<int>(line.size()));
	file.Close(!written);
}
