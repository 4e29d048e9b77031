// Seed maker for the undump fuzz program: compiles a Lua source file and writes
// its binary chunk without the signature, which the fuzz program adds itself.
// Usage: lua_dump_seed in.lua out.bin
#include "FuzzCommon.h"

#include "lib/lua/include/lauxlib.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: %s in.lua out.bin\n", argv[0]);
		return 2;
	}
	fuzz::SCappedHeap heap;
	lua_State* L = lua_newstate(fuzz::CappedAlloc, &heap);
	if (L == nullptr || luaL_loadfile(L, argv[1]) != 0) {
		fprintf(stderr, "%s: %s\n", argv[1], L != nullptr ? lua_tostring(L, -1) : "no memory");
		return 1;
	}
	std::string dump;
	lua_dump(L, fuzz::AppendWriter, &dump);
	lua_close(L);
	const size_t skip = sizeof(LUA_SIGNATURE) - 1;
	FILE* out = fopen(argv[2], "wb");
	const bool ok = out != nullptr && dump.size() >= skip &&
	                fwrite(dump.data() + skip, 1, dump.size() - skip, out) == dump.size() - skip;
	if (out != nullptr && fclose(out) != 0)
		return 1;
	return ok ? 0 : 1;
}
