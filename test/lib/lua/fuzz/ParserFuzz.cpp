// Compiles arbitrary text; what compiles must dump and load back unchanged.
#include "FuzzCommon.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz::SCappedHeap heap;
	lua_State* L = lua_newstate(fuzz::CappedAlloc, &heap);
	if (L == nullptr)
		return 0;
	fuzz::SBytes in{reinterpret_cast<const char*>(data), size};
	if (lua_load(L, fuzz::ReadAll, &in, "=fuzz") == 0) {
		std::string dump;
		lua_dump(L, fuzz::AppendWriter, &dump);
		fuzz::SBytes again{dump.data(), dump.size()};
		if (lua_load_privileged(L, fuzz::ReadAll, &again, "=fuzz") != 0)
			abort(); // the verifier refused code the compiler produced
		std::string second;
		lua_dump(L, fuzz::AppendWriter, &second);
		if (second != dump)
			abort();
	}
	lua_close(L);
	return 0;
}
