// Buffered input streams fed by a reader function, and growable byte buffers,
// used by the lexer and the binary-chunk reader. Owned by the loader that
// creates them; used on the thread of their state only.
#pragma once

#include "lib/lua/src/LuaConf.h"

#define EOZ (-1)

struct Zio {
	size_t n;
	const char* p;
	lua_Reader reader;
	void* data;
	lua_State* L;
	int eoz;
};
typedef Zio ZIO;

struct Mbuffer {
	char* buffer;
	size_t n;
	size_t buffsize;
};

int luaZ_fill(ZIO* z);

inline int zgetc(ZIO* z)
{
	if (z->n > 0) {
		z->n--;
		return static_cast<unsigned char>(*z->p++);
	}
	return luaZ_fill(z);
}

#define luaZ_initbuffer(L, buff) ((buff)->buffer = nullptr, (buff)->n = 0, (buff)->buffsize = 0)
#define luaZ_buffer(buff) ((buff)->buffer)
#define luaZ_sizebuffer(buff) ((buff)->buffsize)
#define luaZ_bufflen(buff) ((buff)->n)
#define luaZ_resetbuffer(buff) ((buff)->n = 0)
#define luaZ_resizebuffer(L, buff, size)                                                                               \
	(luaM_reallocvector(L, (buff)->buffer, (buff)->buffsize, size, char), (buff)->buffsize = size)
#define luaZ_freebuffer(L, buff) luaZ_resizebuffer(L, buff, 0)

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n);
void luaZ_init(lua_State* L, ZIO* z, lua_Reader reader, void* data);
size_t luaZ_read(ZIO* z, void* b, size_t n);
int luaZ_lookahead(ZIO* z);
