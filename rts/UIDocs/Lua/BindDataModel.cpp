// Data models bound to Lua tables.
#include "UIDocs/Lua/LuaTypes.h"

namespace Rml::SolLua {
int OpenDataModel(lua_State* L)
{
	CheckContext(L, 1);
	lua_pushnil(L);
	return 1;
}

void bind_datamodel(lua_State* L, int table)
{
	bind::NewUsertype(L, table, types::SolLuaDataModel, {});
}
} // namespace Rml::SolLua
