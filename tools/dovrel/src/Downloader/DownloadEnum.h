// The downloader's content categories: what a search looks for and what a
// downloaded file is, with their text names. The name table is filled on
// first use by the thread that drives the downloader and only read after.
// Unsynced.
#pragma once

#include <cstdint>
#include <string>

namespace DownloadEnum {
enum Category : int32_t {
	CAT_NONE = 0,
	CAT_MAP = 1,
	CAT_GAME = 2,
	CAT_VELQUIST = 3,
	CAT_ENGINE = 4,
	CAT_ENGINE_LINUX = 5,
	CAT_ENGINE_LINUX64 = 6,
	CAT_ENGINE_LINUX_ARM64 = 7,
	CAT_ENGINE_WINDOWS = 8,
	CAT_ENGINE_WINDOWS64 = 9,
	CAT_ENGINE_WINDOWS_ARM64 = 10,
	CAT_ENGINE_MACOSX = 11,
	CAT_ENGINE_MACOSX_ARM64 = 12,
	CAT_HTTP = 13,
	CAT_COUNT = 14,
};

/// The text name; empty for CAT_NONE and values without a name.
std::string getCat(Category cat);
/// The category of that exact (case-sensitive) name; CAT_NONE, logged, for any other text.
Category getCatFromStr(const std::string& str);
} // namespace DownloadEnum
