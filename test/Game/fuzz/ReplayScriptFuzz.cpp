// Runs arbitrary text as a replay's recorded start script through the rewrite
// that makes it servable by this process and the start-script reader that then
// reads it, as hosting a replay does. Only content_error may leave them.
#include "Game/PreGame.h"
#include "Records/Setup/GameSetup.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "System/Exceptions.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "TestBaseContent.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits(20'000'000);
	static const CTestBaseContent content;
	log_filter_section_setMinLevel(LOG_LEVEL_FATAL, LOG_SECTION_DEFAULT);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string recorded(reinterpret_cast<const char*>(data), size);
	try {
		const std::string served = CPreGame::RewriteDemoScript(recorded, "Some Map 1", "Some Game 1", "demos/x.qdfz");
		CGameSetup setup;
		setup.Init(served);
	} catch (const content_error&) {
	}
	return 0;
}
