/*
 * Builds the proxy objects and resolves them to a script handle at call time. A proxy is a
 * userdata holding one target number; indexing it makes a closure over proxy and function name,
 * and running that closure looks up the handle and forwards the call through XCall. The handle
 * itself is never stored, so proxies may outlive it.
 */
#include "LuaSynced/LuaInterCall.h"

#include "LuaSynced/LuaGaia.h"
#include "LuaSynced/LuaRules.h"
#include "LuaSynced/LuaUIHooks.h"
#include "LuaHosting/LuaUtils.h"
#include "lib/lua/include/lauxlib.h"

#include <cstring>

namespace {
enum Target : int { TargetLuaUI = 0, TargetLuaRules = 1, TargetLuaGaia = 2 };

// The calling state's synced flag picks the half; a null result means there is no target.
CLuaHandle* HalfFor(lua_State* L, CSplitLuaHandle* handle)
{
	if (handle == nullptr)
		return nullptr;
	// Synced code reaches synced code only, unsynced code unsynced code only.
	if (CLuaHandle::GetLuaContextData(L)->synced)
		return &handle->GetSyncedHandle();
	return handle->GetUnsyncedHandle();
}

// The handle the running closure's proxy names, read when the call happens:
// a handle freed since the function was fetched is simply gone.
CLuaHandle* GetLuaHandle(lua_State* L)
{
	const int* proxy = static_cast<const int*>(lua_touserdata(L, lua_upvalueindex(1)));
	// The type test also rejects light userdata, for which lua_touserdata returns a pointer too.
	if (proxy == nullptr || lua_type(L, lua_upvalueindex(1)) != LUA_TUSERDATA)
		luaL_error(L, "[LuaInterCall::%s] nil XCall target", "GetLuaHandle");
	switch (*proxy) {
	case TargetLuaUI:
		return InstalledHooks<SLuaUIHooks>().handle();
	case TargetLuaRules:
		return HalfFor(L, luaRules);
	case TargetLuaGaia:
		return HalfFor(L, luaGaia);
	default:
		luaL_error(L, "[LuaInterCall::%s] bad XCall target %d", "GetLuaHandle", *proxy);
		return nullptr;
	}
}

int HandleXCall(lua_State* L)
{
	CLuaHandle* target = GetLuaHandle(L);
	// With no usable target the call returns no values and raises no error.
	if (target == nullptr || !target->IsValid())
		return 0;
	const char* funcName = lua_tostring(L, lua_upvalueindex(2));
	return target->XCall(L, funcName);
}

int IndexHook(lua_State* L)
{
	// Numbers are refused as well, since lua_type does not convert. Whether the function exists is
	// not checked here.
	if (lua_type(L, -1) != LUA_TSTRING)
		luaL_error(L, "Script.XYZ: only strings allowed got %s", luaL_typename(L, -1));
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_pushvalue(L, -2);
	lua_pushcclosure(L, HandleXCall, 2);
	return 1;
}

int CallHook(lua_State* L)
{
	CLuaHandle* target = GetLuaHandle(L);
	if (target == nullptr || !target->IsValid())
		return 0;
	// __call passes the proxy itself as argument 1, so a name would be argument 2. Without one,
	// the answer true just says the target exists.
	if (lua_gettop(L) < 2) {
		lua_pushboolean(L, 1);
		return 1;
	}
	const std::string name = luaL_checkstring(L, 2);
	lua_pushboolean(L, target->HasCallIn(target->GetLuaState(), name));
	return 1;
}

void PushCallHandler(lua_State* L, int target, const char* name)
{
	lua_pushstring(L, name);
	int* proxy = static_cast<int*>(lua_newuserdata(L, sizeof(int)));
	*proxy = target;
	lua_createtable(L, 0, 3);
	lua_pushliteral(L, "__index");
	// Index -3 is the userdata, below the metatable and the key; the closure keeps it as its
	// upvalue.
	lua_pushvalue(L, -3);
	lua_pushcclosure(L, IndexHook, 1);
	lua_rawset(L, -3);
	lua_pushliteral(L, "__call");
	lua_pushvalue(L, -3);
	lua_pushcclosure(L, CallHook, 1);
	lua_rawset(L, -3);
	// With this field set, Lua's getmetatable returns the string and setmetatable raises an error.
	lua_pushliteral(L, "__metatable");
	lua_pushliteral(L, "can't touch this");
	lua_rawset(L, -3);
	lua_setmetatable(L, -2);
	lua_rawset(L, -3);
}
} // namespace

namespace LuaInterCall {
bool PushEntriesSynced(lua_State* L)
{
	PushCallHandler(L, TargetLuaGaia, "LuaGaia");
	PushCallHandler(L, TargetLuaRules, "LuaRules");
	return true;
}

bool PushEntriesUnsynced(lua_State* L)
{
	PushCallHandler(L, TargetLuaGaia, "LuaGaia");
	PushCallHandler(L, TargetLuaRules, "LuaRules");
	PushCallHandler(L, TargetLuaUI, "LuaUI");
	return true;
}

bool PushEntriesLuaUI(lua_State* L)
{
	PushCallHandler(L, TargetLuaUI, "LuaUI");
	return true;
}
} // namespace LuaInterCall
