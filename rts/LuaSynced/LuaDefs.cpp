/*
 * Serves Lua's reads and writes of game definitions by address arithmetic: a field record holds a
 * kind and a byte offset, and the metamethod closures carry the definition's pointer as their one
 * upvalue. The builder turns members of a sample into records, CProxyFiller makes a proxy per
 * definition, and a lookup then runs FindField, adds the offset in MemberOf and switches on the
 * kind. Keys that name no field live in the proxy's own raw storage. The records are untyped, so
 * kind and member type must agree, and a definition must stay at its address while proxies to it
 * exist.
 */
#include "LuaSynced/LuaDefs.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Objects/SolidObjectDef.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/GuiSoundSet.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

#include <cmath>
#include <string>

void CDataElementMapBuilder::Add(std::string_view name, int kind, const void* member)
{
	// The distance is measured on the sample and later added to other definitions' addresses, so
	// the member must lie inside the sample object itself, not behind a pointer. With the sample
	// at 1000 and the member at 1048, the record stores 48.
	const int offset = static_cast<int>(static_cast<const char*>(member) - sample);
	map.insert(name, DataElement{kind, offset, nullptr, false});
}

void CDataElementMapBuilder::Func(std::string_view name, DataElementFunc func, const void* member)
{
	// Offset 0 makes MemberOf return the definition's own address, which is what whole-definition
	// functions such as ModelName expect.
	const int offset = (member == nullptr) ? 0 : static_cast<int>(static_cast<const char*>(member) - sample);
	map.insert(name, DataElement{FUNCTION_TYPE, offset, func, false});
}

void CDataElementMapBuilder::Deprecated(std::string_view name, DataElementFunc func)
{
	map.insert(name, DataElement{FUNCTION_TYPE, 0, func, true});
}

namespace {
void PushClosure(lua_State* L, SLuaHashedKey key, const void* def, lua_CFunction func)
{
	lua_pushhstring(L, key.hash, key.text, key.length);
	lua_pushlightuserdata(L, const_cast<void*>(def));
	lua_pushcclosure(L, func, 1);
	lua_rawset(L, -3);
}

void PushShared(lua_State* L, SLuaHashedKey key, int index)
{
	lua_pushhstring(L, key.hash, key.text, key.length);
	// The index must be absolute: the key was just pushed, so a relative one would be off by one.
	lua_pushvalue(L, index);
	lua_rawset(L, -3);
}

// The field and the member address of the key at index 2, or null when the key names no field.
const DataElement* FindField(lua_State* L, const SDefTable& table, std::string_view& name)
{
	const int type = lua_type(L, 2);
	if (type != LUA_TSTRING && type != LUA_TNUMBER)
		return nullptr;
	// Converts a number key in place: 1 and "1" are one key for reads, writes and raw storage.
	size_t length = 0;
	const char* text = lua_tolstring(L, 2, &length);
	// The view points into Lua's own string, valid while the key stays on the stack.
	name = std::string_view(text, length);
	const auto it = table.map->find(name);
	return (it == table.map->end()) ? nullptr : &it->second;
}

char* MemberOf(lua_State* L, const DataElement& element)
{
	// Works only inside a closure made by PushClosure, or in a function it calls directly, because
	// the upvalue index refers to the running C function.
	return static_cast<char*>(lua_touserdata(L, lua_upvalueindex(1))) + element.offset;
}

int LogDeprecated(lua_State* L)
{
	LOG_L(L_WARNING, "%s - deprecated field!", lua_tostring(L, 2));
	return 1;
}
} // namespace

namespace LuaDefs {
CProxyFiller::CProxyFiller(lua_State* L, lua_CFunction pairs, lua_CFunction next) : L(L), outer(lua_gettop(L))
{
	lua_pushcclosure(L, pairs, 0);
	lua_pushcclosure(L, next, 0);
}

CProxyFiller::~CProxyFiller()
{
	// Drops the two shared functions and leaves the outer table on top again, as the caller had
	// it.
	lua_settop(L, outer);
}

void CProxyFiller::Push(const void* def, int id, lua_CFunction index, lua_CFunction newIndex,
                        lua_CFunction metatable) const
{
	// With the outer table at 1 and the shared functions at 2 and 3, the id lands at 4, the proxy
	// at 5 and its metatable at 6. The final rawset takes the id and proxy off again, so the stack
	// is level for the next definition.
	lua_pushnumber(L, static_cast<float>(id));
	lua_createtable(L, 0, 2);
	lua_createtable(L, 0, 3);
	PushClosure(L, "__index", def, index);
	PushClosure(L, "__newindex", def, newIndex);
	PushClosure(L, "__metatable", def, metatable);
	lua_setmetatable(L, -2);
	PushShared(L, "pairs", outer + 1);
	PushShared(L, "next", outer + 2);
	lua_rawset(L, outer);
}

int Index(lua_State* L, const SDefTable& table)
{
	// Fixes the proxy at 1 and the key at 2; the raw reads below take the key from the top, and
	// the deprecated placeholders log it from index 2.
	lua_settop(L, 2);
	std::string_view name;
	const DataElement* element = FindField(L, table, name);
	if (element == nullptr) {
		lua_rawget(L, 1);
		return 1;
	}
	const char* member = MemberOf(L, *element);
	switch (element->kind) {
	case INT_TYPE:
		lua_pushnumber(L, static_cast<float>(*reinterpret_cast<const int*>(member)));
		return 1;
	case BOOL_TYPE:
		lua_pushboolean(L, *reinterpret_cast<const bool*>(member) ? 1 : 0);
		return 1;
	case FLOAT_TYPE:
		lua_pushnumber(L, *reinterpret_cast<const float*>(member));
		return 1;
	case STRING_TYPE: {
		const std::string& text = *reinterpret_cast<const std::string*>(member);
		lua_pushlstring(L, text.data(), text.size());
		return 1;
	}
	case FUNCTION_TYPE:
		// The function's result count is passed on; when it is 0, the Lua expression that read the
		// field sees nil.
		return element->function(L, member);
	case RAW_TYPE:
		lua_rawget(L, 1);
		return 1;
	case ERROR_TYPE:
		LOG_L(L_ERROR, "[%s] ERROR_TYPE for key \"%s\" in %s __index", table.indexName, lua_tostring(L, 2),
		      table.tableName);
		lua_pushnil(L);
		return 1;
	default:
		return 0;
	}
}

int NewIndex(lua_State* L, const SDefTable& table)
{
	lua_settop(L, 3);
	std::string_view name;
	const DataElement* element = FindField(L, table, name);
	if (element == nullptr) {
		lua_rawset(L, 1);
		return 0;
	}
	// An unsynced state writing would change one machine's definitions only.
	if (!gs->editDefsEnabled || !CallerIsSynced(L)) {
		const int id = table.idOf(lua_touserdata(L, lua_upvalueindex(1)));
		// luaL_error does not return, so a refused write never reaches the switch. A refused write
		// to mass of feature 12 reads "Attempt to write FeatureDefs[12].mass".
		luaL_error(L, "Attempt to write %s[%d].%s", table.tableName, id, lua_tostring(L, 2));
	}
	char* member = MemberOf(L, *element);
	switch (element->kind) {
	case INT_TYPE:
		*reinterpret_cast<int*>(member) = lua_tointeger(L, -1);
		return 0;
	case BOOL_TYPE:
		*reinterpret_cast<bool*>(member) = lua_toboolean(L, -1) != 0;
		return 0;
	case FLOAT_TYPE:
		*reinterpret_cast<float*>(member) = lua_tofloat(L, -1);
		return 0;
	case STRING_TYPE:
		// A value without a string form raises the argument error rather than storing garbage.
		*reinterpret_cast<std::string*>(member) = luaL_checkstring(L, -1);
		return 0;
	case FUNCTION_TYPE:
	// These kinds have no member to store into. Refusing "pairs" and "next" here also keeps
	// assignments from replacing the proxy's shared functions.
	case RAW_TYPE:
		luaL_error(L, "Can not write to %s", lua_tostring(L, 2));
		return 0;
	case ERROR_TYPE:
		LOG_L(L_ERROR, "[%s] ERROR_TYPE for key \"%s\" in %s __newindex", table.newIndexName, lua_tostring(L, 2),
		      table.tableName);
		return 0;
	default:
		return 0;
	}
}

int Metatable(lua_State*)
{
	return 0;
}

int Pairs(lua_State* L, lua_CFunction next)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_pushcfunction(L, next);
	lua_pushvalue(L, 1);
	// A nil key makes the first call of the iterator start at the beginning.
	lua_pushnil(L);
	return 3;
}

int ReturnNil(lua_State* L, const void*)
{
	LogDeprecated(L);
	lua_pushnil(L);
	return 1;
}

int ReturnFalse(lua_State* L, const void*)
{
	LogDeprecated(L);
	lua_pushboolean(L, 0);
	return 1;
}

int ReturnMinusOne(lua_State* L, const void*)
{
	LogDeprecated(L);
	lua_pushnumber(L, -1.0f);
	return 1;
}

int ReturnEmptyString(lua_State* L, const void*)
{
	LogDeprecated(L);
	lua_pushlstring(L, "", 0);
	return 1;
}

int CustomParamsTable(lua_State* L, const void* member)
{
	const auto& params = *static_cast<const decltype(SolidObjectDef::customParams)*>(member);
	// Each read builds a new table, so a script that changes the result leaves the definition's
	// parameters alone, and one that reads in a loop should keep the table.
	lua_createtable(L, 0, static_cast<int>(params.size()));
	for (const auto& [key, value] : params) {
		lua_pushlstring(L, key.data(), key.size());
		lua_pushlstring(L, value.data(), value.size());
		lua_rawset(L, -3);
	}
	return 1;
}

int UnitDefToID(lua_State* L, const void* member)
{
	// The member is itself a pointer, so its address is a pointer to a pointer. A null definition
	// pushes nothing and the field reads as nil.
	const UnitDef* def = *static_cast<const UnitDef* const*>(member);
	if (def == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(def->id));
	return 1;
}

int WeaponDefToID(lua_State* L, const void* member)
{
	const WeaponDef* def = *static_cast<const WeaponDef* const*>(member);
	if (def == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(def->id));
	return 1;
}

int WeaponDefToName(lua_State* L, const void* member)
{
	const WeaponDef* def = *static_cast<const WeaponDef* const*>(member);
	if (def == nullptr)
		return 0;
	lua_pushlstring(L, def->name.data(), def->name.size());
	return 1;
}

int ModelName(lua_State* L, const void* def)
{
	// The address arrives as void, so this cast holds only if SolidObjectDef sits at the very
	// start of the definition; a base placed before it would shift the address.
	return LuaUtils::PushModelName(L, static_cast<const SolidObjectDef*>(def));
}

int ModelPath(lua_State* L, const void* def)
{
	return LuaUtils::PushModelPath(L, static_cast<const SolidObjectDef*>(def));
}

int ModelType(lua_State* L, const void* def)
{
	return LuaUtils::PushModelType(L, static_cast<const SolidObjectDef*>(def));
}

int ModelTable(lua_State* L, const void* def)
{
	return LuaUtils::PushModelTable(L, static_cast<const SolidObjectDef*>(def));
}

int ColVolTable(lua_State* L, const void* member)
{
	LuaUtils::PushColVolTable(L, static_cast<const CollisionVolume*>(member));
	return 1;
}

void PushGuiSoundSet(lua_State* L, const GuiSoundSet& set)
{
	// A synced state reads the same in every program, so it never sees the sound system:
	// its entries have no "id" at all.
	const bool synced = CallerIsSynced(L);
	const auto ofEntry = synced ? nullptr : InstalledHooks<SDefinitionSoundIds>().ofEntry;
	const uint64_t count = set.NumSounds();
	lua_createtable(L, static_cast<int>(count), 0);
	for (uint64_t i = 0; i < count; ++i) {
		// Sets are ranges in one common list. A set with firstIndex 7 and two sounds reads entries
		// 7 and 8 and stores them at Lua indices 1 and 2.
		const size_t index = static_cast<size_t>(set.firstIndex + i);
		const GuiSoundSetData& data = CommonDefHandler::GetSoundSetData(index);
		lua_createtable(L, 0, synced ? 2 : 3);
		LuaPushNamedString(L, "name", data.name);
		LuaPushNamedNumber(L, "volume", data.volume);
		if (!synced)
			LuaPushNamedNumber(L, "id", static_cast<float>((ofEntry != nullptr) ? ofEntry(index) : -1));
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
}

int GuiSoundSetTable(lua_State* L, const void* member)
{
	PushGuiSoundSet(L, *static_cast<const GuiSoundSet*>(member));
	return 1;
}

bool CallerIsSynced(lua_State* L)
{
	const luaContextData* context = luaContextData::Get(L);
	return context != nullptr && context->synced;
}
} // namespace LuaDefs

namespace LuaUtils {
int Next(const DataElementMap& map, lua_State* L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_settop(L, 2);
	auto it = map.end();
	bool inFields = false;
	if (lua_isnil(L, 2)) {
		it = map.begin();
		inFields = true;
	} else if (lua_type(L, 2) == LUA_TSTRING) {
		// A previous key that names a field resumes just after it in the map. Raw names and keys
		// scripts added are not handled as fields, so they go straight to lua_next, which
		// continues the raw part.
		size_t length = 0;
		const char* text = lua_tolstring(L, 2, &length);
		it = map.find(std::string_view(text, length));
		inFields = (it != map.end() && it->second.kind != RAW_TYPE);
		if (inFields)
			++it;
	}
	if (inFields) {
		for (; it != map.end(); ++it) {
			if (it->second.kind == RAW_TYPE || it->second.deprecated)
				continue;
			lua_pushlstring(L, it->first.data(), it->first.size());
			lua_pushvalue(L, -1);
			// A normal table read, so the proxy's __index produces the value. It may be nil; a
			// generic for loop still goes on, because only a nil key ends it.
			lua_gettable(L, 1);
			return 2;
		}
		// The fields are done: the raw entries follow from their start.
		lua_pushnil(L);
		lua_replace(L, 2);
	}
	// Needs a key that is nil or present in the raw table, which is why a finished field pass
	// first replaces the field name with nil.
	if (lua_next(L, 1) != 0)
		return 2;
	lua_pushnil(L);
	return 1;
}
} // namespace LuaUtils
