// Runs arbitrary bytes through the TDF parser as start scripts arrive from the
// command line, lobbies, the network and replays: parsed by the base content's
// script, queried, printed and parsed again. Nothing may crash, leak or hang,
// and a printed tree must parse back to the same tree.
#include "LuaHosting/LuaParser.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "System/Log/ILog.h"
#include "System/TdfParser.h"
#include "System/TdfTestUtil.h"
#include "TestBaseContent.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {
void Query(const TdfParser& parser)
{
	std::string value;
	for (const char* location : {"game\\mapname", "GAME\\PLAYER0\\Password", "mapname", "", "game\\", "a\\\\b"})
		(void)parser.SGetValue(value, location);
	for (const std::string& name : parser.GetSectionList("")) {
		(void)parser.GetAllValues(name);
		(void)parser.GetSectionList(name);
		(void)parser.GetFloat3(float3(1, 2, 3), name + "\\pos");
		int number = 0;
		parser.GetDef(number, "7", name + "\\n");
	}
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits(20'000'000);
	static const CTestBaseContent content;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	TdfParser parser(reinterpret_cast<const char*>(data), size);
	Query(parser);

	std::ostringstream printed;
	parser.print(printed);
	const std::string text = printed.str();
	// A leading byte-order mark is skipped as one an editor left; a key that starts with those
	// bytes cannot come back at the head of a printed text.
	if (text.rfind("\xEF\xBB\xBF", 0) == 0)
		return 0;
	TdfParser reparsed(text.data(), text.size());
	if (SortedTdfTree(reparsed) != SortedTdfTree(parser))
		std::abort();
	return 0;
}
