/*
 * Registers C++ types with a Lua state, then makes, recognises and checks the userdata that carry
 * them. Open has to run first in each state, since NewUsertype fetches the shared collector and
 * equality functions that it stores. NewUsertype files a metatable in the registry under the
 * TypeInfo's address, where SetTypeMetatable, PushTypeTable and derived types look it up. Member
 * reads pass through IndexMember and writes through NewIndexMember, which hand over to the
 * registered getter or setter. Containers go their own way: one metatable made in Open, with the
 * entries in the userdata's environment table.
 */
#include "Interface/UIDocs/Lua/LuaBind.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Rml::SolLua::bind {
namespace {
	// Registry and metatable keys: addresses nothing else uses.
	char methodsKey;
	char settersKey;
	char gcKey;
	char eqKey;
	char typeTableKey;
	const TypeInfo ContainerType{"container"};

	// Holds no data of its own; it only marks the userdata as a container.
	struct ContainerHolder : Holder {
		using Holder::Holder;
	};

	int CollectHolder(lua_State* L)
	{
		if (Holder* h = ToHolder(L, 1)) {
			// Only the destructor runs, without delete, because the memory belongs to Lua.
			h->~Holder();
			// A resurrected value is no holder any more, and is not destroyed twice.
			std::memset(lua_touserdata(L, 1), 0, sizeof(UserdataHeader));
		}
		return 0;
	}

	// The same function object for every type: Lua compares userdata only when both
	// carry the very same __eq.
	int EqualHolders(lua_State* L)
	{
		const Holder* a = ToHolder(L, 1);
		const Holder* b = ToHolder(L, 2);
		// A holder that does not override Address returns itself, so it equals nothing but itself.
		lua_pushboolean(L, a != nullptr && b != nullptr && a->Address() == b->Address());
		return 1;
	}

	void PushShared(lua_State* L, char* key)
	{
		lua_pushlightuserdata(L, key);
		lua_rawget(L, LUA_REGISTRYINDEX);
	}

	// Upvalue 1 is the type's member table. Light userdata in it marks a property, whose getter
	// runs at once; a method is returned for the script to call, and an unknown name gives nil.
	int IndexMember(lua_State* L)
	{
		lua_pushvalue(L, 2);
		lua_rawget(L, lua_upvalueindex(1));
		if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
			const auto getter = reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1));
			// Drops the key and the lookup result, so the getter sees the object alone.
			lua_settop(L, 1);
			return getter(L);
		}
		return 1;
	}

	// Upvalue 1 holds the setters, upvalue 2 the member table. A name found only as a getter is a
	// read-only property; methods and unknown names end in the last error.
	int NewIndexMember(lua_State* L)
	{
		lua_pushvalue(L, 2);
		lua_rawget(L, lua_upvalueindex(1));
		if (lua_type(L, -1) == LUA_TFUNCTION) {
			const lua_CFunction setter = lua_tocfunction(L, -1);
			lua_pop(L, 1);
			// With the key gone the stack is object, value, the layout setters expect.
			lua_remove(L, 2);
			return setter(L);
		}
		lua_pushvalue(L, 2);
		lua_rawget(L, lua_upvalueindex(2));
		if (lua_type(L, -1) == LUA_TLIGHTUSERDATA)
			Raise(L, ReadOnly);
		// Null for keys that are neither strings nor numbers, hence the fallback.
		const char* key = lua_tostring(L, 2);
		return luaL_error(L, "%s has no member '%s' to assign", "usertype", key != nullptr ? key : "?");
	}

	int RefuseConstruction(lua_State* L)
	{
		Raise(L, NotConstructible);
	}

	// Copies the base's table of the given key into the new one on the stack top.
	void InheritInto(lua_State* L, const TypeInfo* base, char* key)
	{
		if (base == nullptr)
			return;
		lua_pushlightuserdata(L, const_cast<TypeInfo*>(base));
		lua_rawget(L, LUA_REGISTRYINDEX);
		// A base that is not registered in this state contributes nothing, and no error is raised.
		if (!lua_istable(L, -1)) {
			lua_pop(L, 1);
			return;
		}
		lua_pushlightuserdata(L, key);
		lua_rawget(L, -2);
		lua_remove(L, -2);
		lua_pushnil(L);
		while (lua_next(L, -2) != 0) {
			// The key is doubled because rawset consumes one and lua_next needs the other. The
			// stack is then new table, base table, key, key, value, which puts the new table at
			// -5.
			lua_pushvalue(L, -2);
			lua_insert(L, -2);
			lua_rawset(L, -5);
		}
		lua_pop(L, 1);
	}

	// Numbers go straight to the entries. For other keys the methods win: an entry stored under
	// "size" is hidden by the method here, but get("size") still reaches it.
	int ContainerIndex(lua_State* L)
	{
		lua_getfenv(L, 1);
		if (lua_type(L, 2) == LUA_TNUMBER) {
			lua_rawgeti(L, -1, RoundToInt(lua_tonumber(L, 2)));
			return 1;
		}
		lua_pushvalue(L, 2);
		lua_rawget(L, lua_upvalueindex(1));
		if (!lua_isnil(L, -1))
			return 1;
		lua_pop(L, 1);
		lua_pushvalue(L, 2);
		lua_rawget(L, -2);
		return 1;
	}

	// Leaves the entry table on the stack top, where the callers expect it.
	void CheckSelfContainer(lua_State* L)
	{
		if (!PushContainerTable(L, 1))
			ArgError(L, 1, "container");
	}

	// The index t must be absolute, since the traversal pushes onto the stack.
	int CountEntries(lua_State* L, int t)
	{
		int n = 0;
		lua_pushnil(L);
		while (lua_next(L, t) != 0) {
			lua_pop(L, 1);
			++n;
		}
		return n;
	}

	// Rounds numeric keys just as ContainerIndex does, so that a value written under 2.4 is found
	// again under 2.
	void PushKey(lua_State* L, int idx)
	{
		if (lua_type(L, idx) == LUA_TNUMBER)
			lua_pushnumber(L, static_cast<lua_Number>(RoundToInt(lua_tonumber(L, idx))));
		else
			lua_pushvalue(L, idx);
	}

	// Serves both c[k] = v and c:set(k, v), whose arguments have the same layout. Assigning nil
	// removes the entry.
	int ContainerNewIndex(lua_State* L)
	{
		CheckSelfContainer(L);
		PushKey(L, 2);
		lua_pushvalue(L, 3);
		lua_rawset(L, -3);
		return 0;
	}

	// Counts every entry, keyed ones included: a container with two sequence entries and one named
	// entry has length 3, while add and insert work from the sequence length, 2.
	int ContainerLen(lua_State* L)
	{
		CheckSelfContainer(L);
		lua_pushnumber(L, static_cast<lua_Number>(CountEntries(L, lua_gettop(L))));
		return 1;
	}

	// Returns the iterator triple of next, the entry table and nil, so the loop runs over the
	// table itself and not the userdata.
	int ContainerPairs(lua_State* L)
	{
		CheckSelfContainer(L);
		lua_getglobal(L, "next");
		lua_insert(L, -2);
		lua_pushnil(L);
		return 3;
	}

	int ContainerGet(lua_State* L)
	{
		CheckSelfContainer(L);
		PushKey(L, 2);
		lua_rawget(L, -2);
		return 1;
	}

	int ContainerSize(lua_State* L)
	{
		return ContainerLen(L);
	}

	int ContainerEmpty(lua_State* L)
	{
		CheckSelfContainer(L);
		lua_pushnil(L);
		// On an empty table lua_next pushes nothing; otherwise a key and a value remain below the
		// boolean, which is harmless as only the top is returned.
		lua_pushboolean(L, lua_next(L, -2) == 0);
		return 1;
	}

	int ContainerClear(lua_State* L)
	{
		CheckSelfContainer(L);
		const int t = lua_gettop(L);
		// Each round starts at the first remaining entry and uses its key for the removal. The
		// table itself survives, so other references to it see it emptied.
		for (;;) {
			lua_pushnil(L);
			if (lua_next(L, t) == 0)
				break;
			lua_pop(L, 1);
			lua_pushnil(L);
			lua_rawset(L, t);
		}
		return 0;
	}

	int ContainerAdd(lua_State* L)
	{
		CheckSelfContainer(L);
		lua_pushvalue(L, 2);
		// The value is already pushed, so the table is at -2 both for the length and for the
		// store.
		lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
		return 0;
	}

	// Sequence insertion before a 1-based position, shifting the rest up.
	int ContainerInsert(lua_State* L)
	{
		CheckSelfContainer(L);
		const int t = lua_gettop(L);
		const int n = static_cast<int>(lua_objlen(L, t));
		const int at = CheckInt(L, 2);
		if (at < 1 || at > n + 1)
			return luaL_error(L, "container insert position %d is outside 1..%d", at, n + 1);
		// Runs from the end down so that no entry is overwritten before it has moved. Inserting x
		// at 2 into a, b, c moves c to 4 and b to 3, then stores x.
		for (int i = n; i >= at; --i) {
			lua_rawgeti(L, t, i);
			lua_rawseti(L, t, i + 1);
		}
		lua_pushvalue(L, 3);
		lua_rawseti(L, t, at);
		return 0;
	}

	// A numeric position closes the gap, and one outside the sequence does nothing; any other key
	// just loses its entry.
	int ContainerErase(lua_State* L)
	{
		CheckSelfContainer(L);
		const int t = lua_gettop(L);
		if (lua_type(L, 2) != LUA_TNUMBER) {
			lua_pushvalue(L, 2);
			lua_pushnil(L);
			lua_rawset(L, t);
			return 0;
		}
		const int n = static_cast<int>(lua_objlen(L, t));
		const int at = CheckInt(L, 2);
		if (at < 1 || at > n)
			return 0;
		// Runs upwards, each entry taking its successor's value: erasing 1 from a, b, c leaves b,
		// c, c, and the nil stored at n drops the duplicate.
		for (int i = at; i < n; ++i) {
			lua_rawgeti(L, t, i + 1);
			lua_rawseti(L, t, i);
		}
		lua_pushnil(L);
		lua_rawseti(L, t, n);
		return 0;
	}

	// The key of the first entry equal to the value (Lua equality), nil when none.
	int FindKey(lua_State* L)
	{
		CheckSelfContainer(L);
		const int t = lua_gettop(L);
		lua_pushnil(L);
		while (lua_next(L, t) != 0) {
			// May run __eq, so separate userdata with equal contents can match.
			if (lua_equal(L, -1, 2)) {
				lua_pop(L, 1);
				return 1;
			}
			lua_pop(L, 1);
		}
		lua_pushnil(L);
		return 1;
	}

	int ContainerFind(lua_State* L)
	{
		FindKey(L);
		if (lua_isnil(L, -1))
			return 1;
		// Returns the caller's argument, not the stored entry; the two can be different objects
		// that compare equal.
		lua_pushvalue(L, 2);
		return 1;
	}

	int ContainerIndexOf(lua_State* L)
	{
		return FindKey(L);
	}

	// Turns the stack from callable, a, b into function, a, b and calls with two arguments.
	// Afterwards the stack holds just the results, so its height is their count.
	int CallDroppingSelf(lua_State* L)
	{
		lua_remove(L, 1);
		lua_pushvalue(L, lua_upvalueindex(1));
		lua_insert(L, 1);
		lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
		return lua_gettop(L);
	}

	int RefuseEnumWrite(lua_State* L)
	{
		Raise(L, EnumReadOnly);
	}

	// The script's table is empty, so iteration has to run over the values behind __index.
	int EnumPairs(lua_State* L)
	{
		lua_getglobal(L, "next");
		lua_getmetatable(L, 1);
		lua_getfield(L, -1, "__index");
		lua_remove(L, -2);
		lua_pushnil(L);
		return 3;
	}

	const char* TypeNameOf(lua_State* L, int idx)
	{
		if (const Holder* h = ToHolder(L, idx))
			return h->type->name;
		return lua_typename(L, lua_type(L, idx));
	}
} // namespace

const void* Holder::Address() const
{
	return this;
}

void Open(lua_State* L)
{
	lua_pushlightuserdata(L, &gcKey);
	lua_pushcfunction(L, CollectHolder);
	lua_rawset(L, LUA_REGISTRYINDEX);
	lua_pushlightuserdata(L, &eqKey);
	lua_pushcfunction(L, EqualHolders);
	lua_rawset(L, LUA_REGISTRYINDEX);

	lua_newtable(L);
	const int mt = lua_gettop(L);
	lua_newtable(L);
	const Method methods[] = {{"at", ContainerGet},           {"get", ContainerGet},     {"set", ContainerNewIndex},
	                          {"size", ContainerSize},        {"empty", ContainerEmpty}, {"clear", ContainerClear},
	                          {"insert", ContainerInsert},    {"add", ContainerAdd},     {"find", ContainerFind},
	                          {"index_of", ContainerIndexOf}, {"erase", ContainerErase}};
	for (const Method& m : methods) {
		lua_pushcfunction(L, m.fn);
		lua_setfield(L, -2, m.name);
	}
	// The method table becomes upvalue 1 of ContainerIndex.
	lua_pushcclosure(L, ContainerIndex, 1);
	lua_setfield(L, mt, "__index");
	lua_pushcfunction(L, ContainerNewIndex);
	lua_setfield(L, mt, "__newindex");
	lua_pushcfunction(L, ContainerLen);
	lua_setfield(L, mt, "__len");
	lua_pushcfunction(L, ContainerPairs);
	lua_setfield(L, mt, "__pairs");
	// Works only because the collector function was stored in the registry above.
	PushShared(L, &gcKey);
	lua_setfield(L, mt, "__gc");
	lua_pushlightuserdata(L, const_cast<TypeInfo*>(&ContainerType));
	lua_insert(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

void NewUsertype(lua_State* L, int into, const TypeInfo& type, const UsertypeSpec& spec)
{
	// A relative index would shift with the pushes below, so it is made absolute: -1 with five
	// values on the stack becomes 5. Pseudo-indices stay as they are.
	if (into < 0 && into > LUA_REGISTRYINDEX)
		into = lua_gettop(L) + into + 1;
	lua_newtable(L);
	const int mt = lua_gettop(L);

	std::vector<std::pair<const char*, lua_CFunction>> methods;
	for (const Method& m : spec.methods)
		methods.emplace_back(m.name, m.fn);
	std::vector<std::pair<const char*, lua_CFunction>> getters;
	std::vector<std::pair<const char*, lua_CFunction>> setters;
	for (const Property& p : spec.properties) {
		getters.emplace_back(p.name, p.get);
		setters.emplace_back(p.name, p.set);
	}
	// One table answers every read: methods as functions, properties as their getters
	// in light userdata, so that a lookup is one raw get.
	const auto store = [&](char* key, const std::vector<std::pair<const char*, lua_CFunction>>& entries,
	                       const std::vector<std::pair<const char*, lua_CFunction>>& lightEntries) {
		lua_newtable(L);
		// Inherited entries come first, so the type's own entries of the same name replace them.
		InheritInto(L, type.base, key);
		for (const auto& [name, fn] : entries) {
			if (fn == nullptr)
				continue;
			lua_pushcfunction(L, fn);
			lua_setfield(L, -2, name);
		}
		for (const auto& [name, fn] : lightEntries) {
			lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
			lua_setfield(L, -2, name);
		}
		// Files the table in the metatable, where derived types will look for it, and leaves it on
		// the stack; the two calls below therefore fill mt+1 and mt+2.
		lua_pushlightuserdata(L, key);
		lua_pushvalue(L, -2);
		lua_rawset(L, mt);
	};
	store(&methodsKey, methods, getters); // mt+1
	store(&settersKey, setters, {});      // mt+2
	lua_pushvalue(L, mt + 1);
	lua_pushcclosure(L, IndexMember, 1);
	lua_setfield(L, mt, "__index");
	lua_pushvalue(L, mt + 2);
	lua_pushvalue(L, mt + 1);
	lua_pushcclosure(L, NewIndexMember, 2);
	lua_setfield(L, mt, "__newindex");
	lua_settop(L, mt);
	PushShared(L, &gcKey);
	lua_setfield(L, mt, "__gc");
	PushShared(L, &eqKey);
	lua_setfield(L, mt, "__eq");
	// Stored last, so a type's own "__eq" replaces the shared one.
	for (const Method& m : spec.metamethods) {
		lua_pushcfunction(L, m.fn);
		lua_setfield(L, mt, m.name);
	}

	// The type table: "new" and a call of the table construct, or refuse to.
	lua_newtable(L);
	const int tt = lua_gettop(L);
	lua_pushcfunction(L, spec.constructor != nullptr ? spec.constructor : RefuseConstruction);
	lua_setfield(L, tt, "new");
	// Calling the type table itself raises NotConstructible even when a constructor is set;
	// scripts construct through "new".
	lua_newtable(L);
	lua_pushcfunction(L, RefuseConstruction);
	lua_setfield(L, -2, "__call");
	lua_setmetatable(L, tt);
	lua_pushlightuserdata(L, &typeTableKey);
	lua_pushvalue(L, tt);
	lua_rawset(L, mt);
	lua_setfield(L, into, type.name);

	lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
	lua_pushvalue(L, mt);
	lua_rawset(L, LUA_REGISTRYINDEX);
	lua_pop(L, 1);
}

void PushTypeTable(lua_State* L, const TypeInfo& type)
{
	lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
	lua_rawget(L, LUA_REGISTRYINDEX);
	// The nil from the failed lookup stays on the stack as the result.
	if (!lua_istable(L, -1))
		return;
	lua_pushlightuserdata(L, &typeTableKey);
	lua_rawget(L, -2);
	lua_remove(L, -2);
}

// The type must already be registered in this state. Otherwise the lookup gives nil, the userdata
// ends up without a metatable, and its destructor is never run by the collector.
void SetTypeMetatable(lua_State* L, const TypeInfo& type)
{
	lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
	lua_rawget(L, LUA_REGISTRYINDEX);
	lua_setmetatable(L, -2);
}

Holder* ToHolder(lua_State* L, int idx)
{
	// The size test comes before the header is read, since a foreign userdata may be shorter, such
	// as the one-byte one from PushCallable.
	if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) < sizeof(UserdataHeader))
		return nullptr;
	char* memory = static_cast<char*>(lua_touserdata(L, idx));
	UserdataHeader header;
	std::memcpy(&header, memory, sizeof header);
	// The stored pointer must also point right behind this very header. That requires Holder to be
	// at the start of each type passed to PushNew.
	const bool ours = header.magic == HolderMagic && header.holder == reinterpret_cast<Holder*>(memory + sizeof header);
	return ours ? header.holder : nullptr;
}

Holder* CheckHolder(lua_State* L, int idx, const TypeInfo& type)
{
	Holder* h = ToHolder(L, idx);
	if (h == nullptr || !h->type->IsA(type))
		ArgError(L, idx, type.name);
	return h;
}

Holder* CheckUserdata(lua_State* L, int idx, const TypeInfo& type)
{
	switch (lua_type(L, idx)) {
	case LUA_TUSERDATA:
		break;
	case LUA_TTABLE:
		// The comma expression only supplies a return value of the right type; luaL_error does not
		// return.
		return luaL_error(L, "bad argument #%d: %s", idx, NotValidUserdata), nullptr;
	default:
		return luaL_error(L, "bad argument #%d: %s", idx, NotUserdata), nullptr;
	}
	Holder* h = ToHolder(L, idx);
	if (h == nullptr)
		luaL_error(L, "bad argument #%d: %s", idx, Unrecognized);
	if (!h->type->IsA(type))
		luaL_error(L, "bad argument #%d: %s", idx, NotValidUserdata);
	return h;
}

void ArgError(lua_State* L, int idx, const char* expected)
{
	luaL_error(L, "bad argument #%d: expected %s, received %s", idx, expected, TypeNameOf(L, idx));
	__builtin_unreachable();
}

// Raises the bare message, whereas luaL_error would put the script position in front of it.
void Raise(lua_State* L, const char* message)
{
	lua_pushstring(L, message);
	lua_error(L);
	__builtin_unreachable();
}

std::string CheckString(lua_State* L, int idx)
{
	// Tested by type because lua_tolstring would also accept a number and convert it in place on
	// the stack.
	if (lua_type(L, idx) != LUA_TSTRING)
		ArgError(L, idx, "string");
	size_t len = 0;
	const char* s = lua_tolstring(L, idx, &len);
	// Built with the length, so embedded zero bytes survive.
	return std::string(s, len);
}

bool CheckBool(lua_State* L, int idx)
{
	if (lua_type(L, idx) != LUA_TBOOLEAN)
		ArgError(L, idx, "boolean");
	return lua_toboolean(L, idx) != 0;
}

float CheckNumber(lua_State* L, int idx)
{
	if (lua_type(L, idx) != LUA_TNUMBER)
		ArgError(L, idx, "number");
	return lua_tonumber(L, idx);
}

int RoundToInt(float value)
{
	if (std::isnan(value))
		return 0;
	// This is the largest float below 2147483648; from here on the result is INT_MAX, which keeps
	// lround's result within int.
	if (value >= 2147483520.0f)
		return INT_MAX;
	if (value <= -2147483648.0f)
		return INT_MIN;
	return static_cast<int>(std::lround(value));
}

int CheckInt(lua_State* L, int idx)
{
	return RoundToInt(CheckNumber(L, idx));
}

bool IsCallable(lua_State* L, int idx)
{
	if (lua_type(L, idx) == LUA_TFUNCTION)
		return true;
	// Pushes nothing when the field is missing, so there is nothing to pop on that path.
	if (!luaL_getmetafield(L, idx, "__call"))
		return false;
	lua_pop(L, 1);
	return true;
}

void PushCallable(lua_State* L, lua_CFunction fn, int nup)
{
	lua_pushcclosure(L, fn, nup);
	lua_newuserdata(L, 1);
	lua_newtable(L);
	// The stack is closure, userdata, metatable here, so -3 is the closure, which becomes the
	// upvalue of CallDroppingSelf.
	lua_pushvalue(L, -3);
	lua_pushcclosure(L, CallDroppingSelf, 1);
	lua_setfield(L, -2, "__call");
	lua_setmetatable(L, -2);
	lua_remove(L, -2);
}

void PushEnumTable(lua_State* L, std::initializer_list<std::pair<const char*, int>> entries)
{
	// This outer table stays empty: __newindex fires only for absent keys, so each ordinary
	// assignment reaches RefuseEnumWrite.
	lua_newtable(L);
	lua_newtable(L);
	lua_createtable(L, 0, static_cast<int>(entries.size()));
	for (const auto& [name, value] : entries) {
		lua_pushnumber(L, static_cast<lua_Number>(value));
		lua_setfield(L, -2, name);
	}
	lua_setfield(L, -2, "__index");
	lua_pushcfunction(L, RefuseEnumWrite);
	lua_setfield(L, -2, "__newindex");
	lua_pushcfunction(L, EnumPairs);
	lua_setfield(L, -2, "__pairs");
	lua_setmetatable(L, -2);
}

void PushContainer(lua_State* L)
{
	PushNew<ContainerHolder>(L, ContainerType);
	lua_insert(L, -2);
	// The table becomes the userdata's environment without being copied; it lives as long as the
	// userdata, and other references to it share its entries.
	lua_setfenv(L, -2);
}

bool PushContainerTable(lua_State* L, int idx)
{
	const Holder* h = ToHolder(L, idx);
	if (h == nullptr || h->type != &ContainerType)
		return false;
	lua_getfenv(L, idx);
	return true;
}
} // namespace Rml::SolLua::bind

namespace Rml::SolLua::bind {
void CheckContainer(lua_State* L, int idx)
{
	if (PushContainerTable(L, idx))
		return;
	// Raises with a message that depends on what the wrong value is. Only a type derived from the
	// container type could pass it, and the next line refuses that too.
	CheckUserdata(L, idx, ContainerType);
	luaL_error(L, "bad argument #%d: %s", idx, NotValidUserdata);
}
} // namespace Rml::SolLua::bind
