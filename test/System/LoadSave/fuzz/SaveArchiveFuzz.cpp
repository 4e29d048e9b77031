// Reads arbitrary bytes, written to a file, as an archive saved game: the archive
// opening, the start script entry, the Lua load event (no handle listens here)
// and the AI entries. Saves come from strangers: nothing may crash, leak or hang;
// a file that is no archive is refused with a content_error.
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/LoadSave/LuaLoadSaveHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {
std::string workDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	char dirTemplate[] = "/tmp/save_archive_fuzz_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 0;
	workDir = std::string(dirTemplate) + "/";
	ConfigHandler::InstantiateWithLocations({workDir + "settings.cfg"}, false);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (workDir.empty())
		return 0;
	const std::string path = workDir + "input.qlsf";
	{
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
		if (!out)
			return 0;
	}
	CLuaLoadSaveHandler handler;
	try {
		handler.LoadGameStartInfo(path);
		handler.LoadGame();
		handler.LoadAIData();
	} catch (const content_error&) {
		// A file that is no archive is refused.
	}
	return 0;
}
