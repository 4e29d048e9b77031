// Reads arbitrary bytes as an archive cache file, normally and passively, and
// writes back whatever was merged. A cache is outside input (any program may
// rewrite it): nothing may crash, leak or hang.
#include "LuaHosting/LuaParser.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/Log/ILog.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {
std::string workDir;

void WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
	std::FILE* f = std::fopen(path.c_str(), "wb");
	if (f == nullptr)
		return;
	std::fwrite(data, 1, size, f);
	std::fclose(f);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits();
	char dirTemplate[] = "/tmp/archive_cache_fuzz_XXXXXX";
	if (mkdtemp(dirTemplate) != nullptr)
		workDir = std::string(dirTemplate) + "/";
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (workDir.empty())
		return 0;
	const std::string input = workDir + "ArchiveCache22.lua";
	WriteInput(input, data, size);

	for (const bool passive : {false, true}) {
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		if (!scanner.ReadCacheData(input, passive))
			continue;
		(void)scanner.GetAllArchives();
		(void)scanner.GetMaps();
		scanner.ScanDirs({});
		scanner.WriteCacheData(workDir + "written.lua");
	}
	return 0;
}
