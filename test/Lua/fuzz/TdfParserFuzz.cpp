// Runs arbitrary bytes through the TDF parser as start scripts arrive from the
// command line, lobbies, the network and replays: parsed by the base content's
// script, queried, printed and parsed again. Nothing may crash, leak or hang,
// and a printed tree must parse back to the same tree.
#include "Lua/LuaMemPool.h"
#include "Lua/LuaParser.h"
#include "System/Log/ILog.h"
#include "System/TdfParser.h"
#include "TestBaseContent.h"
#include "lib/lua/include/LuaUser.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {
void DumpSorted(const TdfParser::TdfSection& section, const std::string& path, std::string& out)
{
	const std::map<std::string, std::string> values(section.values.begin(), section.values.end());
	for (const auto& [key, value] : values)
		out += path + key + "=" + value + "\n";
	std::map<std::string, const TdfParser::TdfSection*> sections;
	for (const auto& [name, sub] : section.sections)
		sections[name] = sub.get();
	for (const auto& [name, sub] : sections) {
		out += path + "[" + name + "]\n";
		DumpSorted(*sub, path + name + "\\", out);
	}
}

std::string Sorted(const TdfParser& parser)
{
	std::string out;
	DumpSorted(*parser.GetRootSection(), "", out);
	return out;
}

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
	// the plain heap, so the sanitizer sees every block of the Lua state
	LuaMemPool::InitStatic(false);
	LuaParser::SetInstructionLimit(20'000'000);
	SLuaAllocLimit::MAX_ALLOC_BYTES = uint64_t(64) << 20;
	// the parse warnings of malformed inputs would flood the output
	log_enable_and_disable(false);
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
	if (Sorted(reparsed) != Sorted(parser))
		std::abort();
	return 0;
}
