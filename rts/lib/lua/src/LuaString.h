// Interned strings (one object per distinct byte sequence, found through the
// state's string table) and full userdata. Thread of the state only;
// lua_calchash is pure and callable anywhere.
#pragma once

#include "lib/lua/src/LuaGC.h"

#include <cstring>

#define sizestring(s) (sizeof(TString) + ((s)->len + 1) * sizeof(char))
#define sizeudata(u) (sizeof(Udata) + (u)->len)

#define luaS_new(L, s) (luaS_newlstr(L, s, strlen(s)))
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))
#define luaS_fix(s) l_setbit((s)->tsv.marked, FIXEDBIT)

void luaS_resize(lua_State* L, int newsize);
Udata* luaS_newudata(lua_State* L, size_t s, Table* e);
TString* luaS_newlstr(lua_State* L, const char* str, size_t l);
/// Interns with a hash the caller computed; it must equal lua_calchash(str, l).
TString* luaS_newhstr(lua_State* L, unsigned int h, const char* str, size_t l);
/// Room for the text of a new string of l bytes, written by the caller before it calls
/// luaS_internopened and nothing else of the state's in between (the object is in no list:
/// an error or a collection meanwhile would lose it).
char* luaS_openstring(lua_State* L, size_t l);
/// The interned string of a text filled in after luaS_openstring: the one already there
/// (the room given back) or the new object itself.
TString* luaS_internopened(lua_State* L, char* text);
