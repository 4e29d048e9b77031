// Marks a directory as a cache directory with the standard "CACHEDIR.TAG"
// file, and detects such a mark, so that backup tools skip the engine's
// caches. Stateless; any thread may call it. Unsynced.
#pragma once

#include <string>

class CacheDir {
public:
	static constexpr const char* tagFile_name = "CACHEDIR.TAG";
	static constexpr const char* tagFile_content = "Signature: 8a477f597d28d172789f06886806bc55";
	static constexpr size_t tagFile_content_size = 43;
	static const std::string defaultAdditionalText;

	/// The directory with a trailing separator, then "CACHEDIR.TAG".
	static std::string GetCacheTagFilePath(const std::string& dir);
	static bool IsCacheDir(const std::string& dir);
	/// Writes or removes the tag so that the directory's state is `wanted`;
	/// an existing tag is rewritten only with `forceRewrite`. False on failure.
	static bool SetCacheDir(const std::string& dir, bool wanted, const std::string& additionalText, bool forceRewrite);
	/// The signature, then a line feed and the additional text when there is one.
	static bool WriteCacheTagFile(const std::string& path, const std::string& additionalText);
	/// Whether the file's first bytes, up to its end or `maxLength`, match the
	/// expected text; a shorter or empty file matches. False when it cannot be read.
	static bool FileContentStartsWith(const std::string& path, const std::string& expected, size_t maxLength);
};
