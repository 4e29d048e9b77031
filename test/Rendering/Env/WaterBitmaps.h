// The water's base images as their generator wrote them at build time, for tests
// that mount them as base content. Test-only.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

/// Every file below the generator's folder, by its path in the VFS.
inline std::map<std::string, std::string> GeneratedWaterBitmaps()
{
	std::map<std::string, std::string> files;
	const std::filesystem::path root(WATER_BITMAPS_DIR);
	for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
		if (!entry.is_regular_file())
			continue;
		std::ifstream in(entry.path(), std::ios::binary);
		std::stringstream bytes;
		bytes << in.rdbuf();
		files[std::filesystem::relative(entry.path(), root).generic_string()] = bytes.str();
	}
	return files;
}
