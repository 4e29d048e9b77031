// Reads arbitrary bytes as the inflated stream of a binary saved game: the start
// information, then the restore stages that follow it (the entity snapshot, the
// two Lua packages, whose handles are absent here, the game package and the AI
// blocks). Saves come from strangers: nothing may crash, leak, hang or allocate
// what the stream does not hold; every refusal is a content_error.
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "Interface/Save/CregLoadSaveHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	char dirTemplate[] = "/tmp/save_binary_fuzz_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 0;
	ConfigHandler::InstantiateWithLocations({std::string(dirTemplate) + "/settings.cfg"}, false);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CCregLoadSaveHandler handler;
	try {
		handler.ReadStartInfo(std::string(reinterpret_cast<const char*>(data), size), "fuzz.qsf");
		handler.LoadGame();
		handler.LoadAIData();
	} catch (const content_error&) {
		// Refusing a damaged save is the expected answer.
	}
	return 0;
}
