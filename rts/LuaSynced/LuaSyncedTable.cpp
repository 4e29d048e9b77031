#include "LuaSynced/LuaSyncedTable.h"

#include "LuaSynced/LuaHandleSynced.h"
#include "LuaHosting/LuaUtils.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaTable.h"

#include <cstring>
#include <unordered_map>

namespace {
// As deep as the copies between states go; deeper tables arrive as nil.
constexpr int MaxCopyDepth = 17;

// Copies synced values onto the unsynced stack by reading the interpreter's
// objects directly: a lua_next walk would push onto the synced stack and could
// grow it, and pushing a key would intern a string there, and either would
// make the synced state depend on what unsynced code reads.
class CSnapshotCopier {
public:
	explicit CSnapshotCopier(lua_State* dst) : dst(dst) {}
	~CSnapshotCopier()
	{
		for (const auto& entry : copies)
			luaL_unref(dst, LUA_REGISTRYINDEX, entry.second);
	}
	CSnapshotCopier(const CSnapshotCopier&) = delete;
	CSnapshotCopier& operator=(const CSnapshotCopier&) = delete;

	/// Pushes one value; false (nil pushed) when the value has no copy.
	bool Push(const TValue* value, int depth)
	{
		switch (ttype(value)) {
		case LUA_TBOOLEAN:
			lua_pushboolean(dst, bvalue(value));
			return true;
		case LUA_TNUMBER:
			lua_pushnumber(dst, nvalue(value));
			return true;
		case LUA_TSTRING: {
			const TString* text = rawtsvalue(value);
			// The synced string's hash is the one the copy needs: no rehashing.
			lua_pushhstring(dst, text->tsv.hash, getstr(text), text->tsv.len);
			return true;
		}
		case LUA_TTABLE:
			return PushTable(hvalue(value), depth);
		default:
			lua_pushnil(dst);
			return false;
		}
	}

private:
	bool PushTable(Table* table, int depth)
	{
		const auto known = copies.find(table);
		if (known != copies.end()) {
			lua_rawgeti(dst, LUA_REGISTRYINDEX, known->second);
			return true;
		}
		if (depth >= MaxCopyDepth) {
			LOG_L(L_NOTICE, "CopyTable: reached max table depth '%i'", MaxCopyDepth + 1);
			lua_pushnil(dst);
			return false;
		}
		luaL_checkstack(dst, 4, "SYNCED");
		lua_createtable(dst, table->sizearray, sizenode(table));
		lua_pushvalue(dst, -1);
		copies.emplace(table, luaL_ref(dst, LUA_REGISTRYINDEX));

		for (int i = 0; i < table->sizearray; ++i) {
			const TValue* value = &table->array[i];
			if (ttisnil(value))
				continue;
			if (Push(value, depth + 1))
				lua_rawseti(dst, -2, i + 1);
			else
				lua_pop(dst, 1);
		}
		for (int i = 0; i < sizenode(table); ++i) {
			const Node* node = gnode(table, i);
			if (ttisnil(gval(node)))
				continue;
			// A key without a copy would make the raw set fail; the entry is left out.
			if (!Push(key2tval(node), depth + 1)) {
				lua_pop(dst, 1);
				continue;
			}
			Push(gval(node), depth + 1);
			lua_rawset(dst, -3);
		}
		return true;
	}

	lua_State* dst;
	/// Synced table -> registry reference of its copy, so a table reached twice is copied once.
	std::unordered_map<const Table*, int> copies;
};

// The synced global of a string key, found by comparing the key's bytes along
// the hash chain, since the same text is a different string object in the other state.
const TValue* FindStringGlobal(Table* globals, const char* text, size_t length)
{
	const unsigned int hash = lua_calchash(text, length);
	const Node* node = gnode(globals, lmod(hash, sizenode(globals)));
	for (; node != nullptr; node = gnext(node)) {
		if (!ttisstring(gkey(node)))
			continue;
		const TString* key = rawtsvalue(gkey(node));
		if (key->tsv.hash == hash && key->tsv.len == length && std::memcmp(getstr(key), text, length) == 0)
			return gval(node);
	}
	return nullptr;
}

const TValue* FindGlobal(lua_State* L, lua_State* syncedL, int keyIndex)
{
	Table* globals = hvalue(gt(syncedL));
	switch (lua_type(L, keyIndex)) {
	case LUA_TSTRING: {
		size_t length = 0;
		const char* text = lua_tolstring(L, keyIndex, &length);
		return FindStringGlobal(globals, text, length);
	}
	case LUA_TNUMBER: {
		TValue key;
		setnvalue(&key, lua_tonumber(L, keyIndex));
		return luaH_get(globals, &key);
	}
	case LUA_TBOOLEAN: {
		TValue key;
		setbvalue(&key, lua_toboolean(L, keyIndex));
		return luaH_get(globals, &key);
	}
	default:
		// No other key made in this state can be a key of the synced globals.
		return nullptr;
	}
}

int SyncTableNewIndex(lua_State* L)
{
	return luaL_error(L, "Attempt to write to SYNCED table");
}

int SyncTableMetatable(lua_State* L)
{
	return luaL_error(L, "Attempt to access SYNCED metatable");
}

void PushReadOnlyMetatable(lua_State* L)
{
	lua_createtable(L, 0, 2);
	LuaPushNamedCFunc(L, "__newindex", SyncTableNewIndex);
	LuaPushNamedCFunc(L, "__metatable", SyncTableMetatable);
}

lua_State* SyncedStateOf(lua_State* L)
{
	// The proxy lives only in unsynced halves of split handles.
	const auto* owner = static_cast<const CUnsyncedLuaHandle*>(CLuaHandle::GetHandle(L));
	if (owner == nullptr || owner->GetBase() == nullptr)
		return nullptr;
	return owner->GetBase()->GetSyncedHandle().GetLuaState();
}

int SyncTableIndex(lua_State* L)
{
	if (lua_gettop(L) < 2 || lua_isnil(L, 2))
		return 0;
	lua_State* syncedL = SyncedStateOf(L);
	if (syncedL == nullptr)
		return 0;
	LuaSyncedTable::PushSyncedGlobal(L, syncedL, 2);
	if (lua_istable(L, -1)) {
		PushReadOnlyMetatable(L);
		lua_setmetatable(L, -2);
	}
	return 1;
}
} // namespace

namespace LuaSyncedTable {
void PushSyncedGlobal(lua_State* L, lua_State* syncedL, int keyIndex)
{
	const TValue* value = FindGlobal(L, syncedL, keyIndex);
	if (value == nullptr || ttisnil(value)) {
		lua_pushnil(L);
		return;
	}
	CSnapshotCopier copier(L);
	copier.Push(value, 0);
}

bool PushEntries(lua_State* L)
{
	lua_pushliteral(L, "SYNCED");
	lua_newtable(L);
	lua_createtable(L, 0, 3);
	LuaPushNamedCFunc(L, "__index", SyncTableIndex);
	LuaPushNamedCFunc(L, "__newindex", SyncTableNewIndex);
	LuaPushNamedCFunc(L, "__metatable", SyncTableMetatable);
	lua_setmetatable(L, -2);
	lua_rawset(L, -3);
	return true;
}
} // namespace LuaSyncedTable
