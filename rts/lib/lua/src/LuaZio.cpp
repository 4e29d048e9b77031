// Input streams over reader functions, and growable buffers.
#include "lib/lua/src/LuaZio.h"

#include "lib/lua/src/LuaMem.h"
#include "lib/lua/src/LuaState.h"

#include <cstring>

int luaZ_fill(ZIO* z)
{
	if (z->eoz)
		return EOZ;
	size_t size = 0;
	lua_State* L = z->L;
	LuaMutexUnlock(L);
	const char* buff = z->reader(L, z->data, &size);
	LuaMutexLock(L);
	if (buff == nullptr || size == 0) {
		// a reader that reported the end is never asked again for this stream
		z->eoz = 1;
		return EOZ;
	}
	z->n = size - 1;
	z->p = buff;
	return static_cast<unsigned char>(*(z->p++));
}

int luaZ_lookahead(ZIO* z)
{
	if (z->n == 0) {
		if (luaZ_fill(z) == EOZ)
			return EOZ;
		z->n++; // luaZ_fill consumed the first byte; put it back
		z->p--;
	}
	return static_cast<unsigned char>(*z->p);
}

void luaZ_init(lua_State* L, ZIO* z, lua_Reader reader, void* data)
{
	z->L = L;
	z->reader = reader;
	z->data = data;
	z->n = 0;
	z->p = nullptr;
	z->eoz = 0;
}

size_t luaZ_read(ZIO* z, void* b, size_t n)
{
	while (n) {
		if (luaZ_lookahead(z) == EOZ)
			return n;
		const size_t m = (n <= z->n) ? n : z->n;
		memcpy(b, z->p, m);
		z->n -= m;
		z->p += m;
		b = static_cast<char*>(b) + m;
		n -= m;
	}
	return 0;
}

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n)
{
	if (n > buff->buffsize) {
		if (n < LUA_MINBUFFER)
			n = LUA_MINBUFFER;
		luaZ_resizebuffer(L, buff, n);
	}
	return buff->buffer;
}
