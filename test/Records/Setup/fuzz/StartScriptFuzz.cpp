// Runs arbitrary bytes as a start script through the game setup's reader, the
// start-number assignment without a map and the client setup, as scripts arrive
// from lobbies, the command line, the network and replays. Only content_error may
// leave them; nothing may crash, leak, hang or read outside a list.
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "System/Exceptions.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "TestBaseContent.h"

#include <cstdint>
#include <cstdlib>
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
	const std::string script(reinterpret_cast<const char*>(data), size);
	try {
		CGameSetup setup;
		if (setup.Init(script)) {
			// Every renumbered reference names an existing record.
			for (const TeamBase& team : setup.teamStartingData) {
				if (team.leader < 0 || size_t(team.leader) >= setup.playerStartingData.size() ||
				    team.teamAllyteam < 0 || size_t(team.teamAllyteam) >= setup.allyStartingData.size())
					std::abort();
			}
			setup.LoadStartPositions(true, 1);
		}
	} catch (const content_error&) {
	}
	try {
		ClientSetup client;
		client.LoadFromStartScript(script);
		client.SanityCheck();
	} catch (const content_error&) {
	}
	return 0;
}
