// Reads arbitrary bytes, written to a file, as an archive saved game into a
// small whole world: the archive opening, the start script entry, the Lua load
// event (no handle listens here), the terrain words and the AI entries, then a
// few frames of the loaded game on its units. Saves come from strangers:
// nothing may crash, leak or hang; a file that is no archive is refused with a
// content_error, and damaged terrain words are logged and skipped. The world is
// built afresh for each input, so a finding replays alone.
#include "../SmallSaveWorld.h"

#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/FileSystem/DataDirLocater.h"
#include "Interface/Save/LuaLoadSaveHandler.h"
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
	DataDirLocater::GetInstance()->SetIsolationModeDir(workDir);
	DataDirLocater::GetInstance()->LocateDataDirs();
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
	small_save_world::Build(1);
	// the game starts anew from the archive's script: its units are the world's own
	small_save_world::Populate();
	{
		CLuaLoadSaveHandler handler;
		small_save_world::LoadAndPlay(handler, [&] { handler.LoadGameStartInfo(path); }, 3);
	}
	small_save_world::Kill();
	return 0;
}
