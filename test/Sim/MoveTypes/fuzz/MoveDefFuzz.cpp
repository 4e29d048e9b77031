// Runs arbitrary Lua text through the definitions parser and builds a move
// definition from every entry of the "MoveDefs" list it returns, as a game load
// does: any value of any type under any key, huge and negative numbers, tables
// that contain themselves. Nothing may crash, leak or hang; a refused
// footprint comes back as a content error.
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	LuaParser parser(std::string(reinterpret_cast<const char*>(data), size), "", 0, false);
	if (!parser.Execute())
		return 0;
	const LuaTable list = parser.GetRoot().SubTable("MoveDefs");
	for (int i = 1; i <= MoveDefHandler::MaxMoveDefs; i++) {
		const LuaTable entry = list.SubTable(i);
		if (!entry.IsValid())
			break;
		try {
			const MoveDef md(entry);
			(void)md.CalcCheckSum();
			(void)md.GetDepthMod(-md.depth);
			(void)md.CalcFootPrintAxisStretchFactor();
			(void)MoveDefHandler::HashName(md.name);
		} catch (const content_error&) {
			// a footprint larger than any map: the game load ends there
		}
	}
	return 0;
}
