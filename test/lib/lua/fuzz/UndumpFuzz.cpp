// Feeds arbitrary bytes to the binary-chunk reader through the privileged loader.
#include "FuzzCommon.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz::SCappedHeap heap;
	lua_State* L = lua_newstate(fuzz::CappedAlloc, &heap);
	if (L == nullptr)
		return 0;
	// every input is read as a binary chunk, whatever its first byte
	std::string bytes = std::string(LUA_SIGNATURE) + std::string(reinterpret_cast<const char*>(data), size);
	fuzz::SBytes in{bytes.data(), bytes.size()};
	lua_load_privileged(L, fuzz::ReadAll, &in, "=fuzz");
	lua_close(L);
	return 0;
}
