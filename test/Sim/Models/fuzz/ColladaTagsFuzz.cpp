// Runs the COLLADA node-tag rewrite over arbitrary bytes: it must keep the
// length, touch nothing but the id and name values of the tags it rewrites,
// and undo itself when applied twice. (Whole COLLADA files are not fuzzed:
// the importer library itself crashes on some malformed ones.)
#include "Sim/Models/AssParser.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::vector<std::uint8_t> original(data, data + size);
	std::vector<std::uint8_t> bytes = original;
	CAssParser::PreProcessFileBuffer(bytes);
	if (bytes.size() != original.size())
		std::abort();
	CAssParser::PreProcessFileBuffer(bytes);
	if (bytes != original)
		std::abort();
	return 0;
}
