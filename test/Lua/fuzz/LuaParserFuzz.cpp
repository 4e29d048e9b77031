// Runs arbitrary Lua text through the game-data parser and walks whatever table
// it returns with typed reads, as the engine's data loaders do. Nothing may
// crash, leak or hang: failures must come back as errors and defaults.
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {
void Walk(const LuaTable& table, int depth)
{
	if (depth > 4)
		return;
	std::vector<std::string> names;
	table.GetKeys(names);
	for (const std::string& name : names) {
		(void)table.Get(name, 0);
		(void)table.Get(name, false);
		(void)table.Get(name, std::string());
		(void)table.Get(name, float3(1, 2, 3));
		(void)table.Get(name + ".x.1", float4(0, 0, 0, 0));
		Walk(table.SubTable(name), depth + 1);
	}
	std::vector<int> indices;
	table.GetKeys(indices);
	for (const int index : indices) {
		(void)table.Get(index, 0.0f);
		(void)table.GetType(index);
		Walk(table.SubTable(index), depth + 1);
	}
	std::vector<std::pair<std::string, std::string>> pairs;
	table.GetPairs(pairs);
	(void)table.SubTableExpr("a.b[1].c").IsValid();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// no access modes: the input reads no files
	LuaParser parser(std::string(reinterpret_cast<const char*>(data), size), "", 0, false);
	if (parser.Execute())
		Walk(parser.GetRoot(), 0);
	return 0;
}
