// Object classes of the socket library: each class is a metatable in the
// registry named by its class name, with its methods in the __index table and
// a `class` field; a group is a key marked true in the metatables of its
// member classes. Used on the thread of the Lua state given.
#pragma once

struct lua_State;
struct luaL_Reg;

/// Methods whose names start with "_" go into the metatable itself.
void auxiliar_newclass(lua_State* L, const char* classname, const luaL_Reg* func);
void auxiliar_add2group(lua_State* L, const char* classname, const char* groupname);
/// Gives the object at objidx the class's metatable.
void auxiliar_setclass(lua_State* L, const char* classname, int objidx);
/// The object, or the type error "<class> expected, got <type>".
void* auxiliar_checkclass(lua_State* L, const char* classname, int objidx);
/// The object, or the argument error "<group> expected".
void* auxiliar_checkgroup(lua_State* L, const char* groupname, int objidx);
/// The object when it is of the class or in the group, else null.
void* auxiliar_getclassudata(lua_State* L, const char* classname, int objidx);
void* auxiliar_getgroupudata(lua_State* L, const char* groupname, int objidx);
/// The boolean, or the type error naming "boolean".
bool auxiliar_checkboolean(lua_State* L, int objidx);
/// The __tostring of every socket object: "<class>: <address>".
int auxiliar_tostring(lua_State* L);
