/*
 * Ties a Lua state to its context record through the allocator's user data, and manages the
 * record's pool and its memory of logged refusals.
 */
#include "LuaHosting/LuaContextData.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/LuaMemPool.h"
#include "lib/lua/include/lua.h"

luaContextData::luaContextData(bool sharedPool, bool countPool)
    : memPool(LuaMemPool::AcquirePtr(sharedPool, countPool)), acquiredPool(true)
{
}

luaContextData::~luaContextData()
{
	// A pool set by the creator is not this record's to give back.
	if (!acquiredPool)
		return;
	// The statistics come first, since the pool must not be used once released.
	if (owner != nullptr)
		memPool->LogStats(owner->GetName().c_str(), synced ? "synced" : "unsynced");
	LuaMemPool::ReleasePtr(memPool, owner);
}

luaContextData* luaContextData::Get(lua_State* L)
{
	void* ud = nullptr;
	lua_getallocf(L, &ud);
	return static_cast<luaContextData*>(ud);
}

std::string luaContextData::OwnerName(lua_State* L)
{
	const luaContextData* context = Get(L);
	return (context != nullptr && context->owner != nullptr) ? context->owner->GetName() : std::string("content");
}

bool luaContextData::IsFirstRefusal(lua_State* L, std::string_view kind, std::string_view name)
{
	luaContextData* context = Get(L);
	if (context == nullptr)
		return true;
	std::string key(kind);
	key += '\n';
	// Names alike in their first 256 characters count as one, which bounds the size of each stored
	// key.
	key.append(name.substr(0, 256));
	if (context->loggedRefusals.contains(key) || context->loggedRefusals.size() >= MaxLoggedRefusals)
		return false;
	context->loggedRefusals.insert(std::move(key));
	return true;
}
