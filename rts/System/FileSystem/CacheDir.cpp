/*
 * Tags a directory by writing a signature file into it, and recognises the tag by reading that
 * signature back. SetCacheDir compares the present state with the wanted one and touches the disk
 * only when they differ or a rewrite is forced. Both directions build the same tag path, and each
 * open file belongs to a smart pointer, so an early return closes it too.
 */
#include "System/FileSystem/CacheDir.h"

#include "System/FileSystem/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
struct FileCloser {
	// unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches
	// fclose.
	void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

const std::string CacheDir::defaultAdditionalText = "# This file is a cache directory tag created by Tarnel.\n"
                                                    "# For information about cache directory tags, see:\n"
                                                    "# https://bford.info/cachedir/";

std::string CacheDir::GetCacheTagFilePath(const std::string& dir)
{
	return FileSystem::EnsurePathSepAtEnd(dir) + tagFile_name;
}

bool CacheDir::IsCacheDir(const std::string& dir)
{
	return FileContentStartsWith(GetCacheTagFilePath(dir), tagFile_content, tagFile_content_size);
}

bool CacheDir::SetCacheDir(const std::string& dir, bool wanted, const std::string& additionalText, bool forceRewrite)
{
	const bool isCacheDir = IsCacheDir(dir);
	const std::string tagFile = GetCacheTagFilePath(dir);
	if (isCacheDir == wanted) {
		if (isCacheDir && forceRewrite)
			return WriteCacheTagFile(tagFile, additionalText);
		return true;
	}
	if (wanted)
		return WriteCacheTagFile(tagFile, additionalText);
	// Reached only when the signature matched, so a file of the same name with other contents is
	// left in place.
	return FileSystem::DeleteFile(tagFile);
}

bool CacheDir::WriteCacheTagFile(const std::string& path, const std::string& additionalText)
{
	const FilePtr file(FileSystem::OpenRegularFileStream(path, "wb"));
	if (file == nullptr)
		return false;
	// The 43 bytes are "Signature: " (11) plus 32 hex digits, without the terminating zero.
	bool ok = std::fwrite(tagFile_content, 1, tagFile_content_size, file.get()) == tagFile_content_size;
	if (!additionalText.empty()) {
		ok = ok && std::fputc('\n', file.get()) != EOF;
		ok = ok && std::fwrite(additionalText.data(), 1, additionalText.size(), file.get()) == additionalText.size();
	}
	return ok;
}

bool CacheDir::FileContentStartsWith(const std::string& path, const std::string& expected, size_t maxLength)
{
	const FilePtr file(FileSystem::OpenRegularFileStream(path, "rb"));
	if (file == nullptr)
		return false;
	const size_t length = std::min(maxLength, expected.size());
	for (size_t i = 0; i < length; ++i) {
		const int c = std::fgetc(file.get());
		if (c == EOF)
			return true;
		// fgetc gives a byte as 0 to 255; without the cast, a negative char could never equal it.
		if (static_cast<unsigned char>(expected[i]) != c)
			return false;
	}
	return true;
}
