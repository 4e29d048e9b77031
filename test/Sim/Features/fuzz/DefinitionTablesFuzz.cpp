// Runs arbitrary Lua text through the definitions parser and builds the feature
// definitions of whatever table it returns, as a game load does, then the
// built-in types of a made-up map's feature names: any value of any type under
// any key, tables that contain themselves, wreck chains that loop or name
// nothing. Nothing may crash, leak or hang; problems come back as log lines
// and defaults.
#include "Lua/LuaMemPool.h"
#include "Lua/LuaParser.h"
#include "Lua/LuaTable.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/LuaUser.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// the plain heap, so the sanitizer sees every block of the Lua state
	LuaMemPool::InitStatic(false);
	LuaParser::SetInstructionLimit(2'000'000);
	SLuaAllocLimit::MAX_ALLOC_BYTES = uint64_t(64) << 20;
	// every unknown name of a hostile input would be an error line
	log_enable_and_disable(false);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	LuaParser parser(std::string(reinterpret_cast<const char*>(data), size), "", 0, false);
	if (!parser.Execute())
		return 0;
	try {
		gFeatureDefHandler.Init(&parser);
		// the map's feature type names, standing in for a map file's
		const LuaTable mapTypes = parser.GetRoot().SubTable("MapFeatureTypes");
		std::vector<std::string> typeNames;
		for (int i = 1; i <= std::min(mapTypes.GetLength(), 1024); ++i)
			typeNames.push_back(mapTypes.Get(i, std::string()));
		gFeatureDefHandler.LoadFeatureDefsFromMap(typeNames);
	} catch (const content_error&) {
		// no FeatureDefs table: the game load ends there
	}
	for (const FeatureDef& def : gFeatureDefHandler.GetFeatureDefsVec())
		(void)def.GetModelRadius();
	gFeatureDefHandler.Kill();
	return 0;
}
