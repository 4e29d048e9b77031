// Opening a Lua table as a data model: the binding of its entries, the
// proxies scripts read and write it through, and the variable definition the
// library reads it through.
#include "Interface/UIDocs/Lua/SolLuaDataModel.h"

#include "Interface/UIDocs/Lua/SolLuaDocument.h"
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Log.h"

#include <climits>
#include <cmath>
#include <map>
#include <vector>

namespace Rml::SolLua {
namespace {
	// Remembers the context twice: the observer turns null when the context ends, while the
	// address still matches its records then. The address is only compared, never followed.
	struct ModelKey {
		ObserverPtr<Context> context;
		Context* address;
		std::string name;
	};

	/// The context side's shares, until RemoveDataModel or the context's end.
	std::vector<std::pair<ModelKey, std::shared_ptr<SolLuaDataModel>>>& Live()
	{
		static std::vector<std::pair<ModelKey, std::shared_ptr<SolLuaDataModel>>> live;
		return live;
	}

	// Records that Release took out of Live, kept until FreeReleased so that pointers into them
	// stay good in the meantime.
	std::vector<std::shared_ptr<SolLuaDataModel>>& Released()
	{
		static std::vector<std::shared_ptr<SolLuaDataModel>> released;
		return released;
	}

	/// A Lua value holding a share of a model: the upvalue of every proxy function.
	struct ModelShare : bind::Holder {
		ModelShare(const bind::TypeInfo& t, std::shared_ptr<SolLuaDataModel> m) : Holder(t), model(std::move(m)) {}
		std::shared_ptr<SolLuaDataModel> model;
	};

	// Does no type check, so each function that calls it has to be pushed with the share as its
	// first upvalue.
	SolLuaDataModel& UpModel(lua_State* L)
	{
		return *static_cast<ModelShare*>(bind::ToHolder(L, lua_upvalueindex(1)))->model;
	}

	void PushModelTable(lua_State* L, const SolLuaDataModel& m)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, m.table);
	}

	// After a removal the proxies go on reading and writing the Lua table, which the share keeps
	// referenced. Only the mark is dropped, because the handle belongs to a model that the library
	// no longer has.
	void MarkDirty(SolLuaDataModel& m, const std::string& name)
	{
		if (!m.removed)
			m.handle.DirtyVariable(name);
	}

	std::string StringKey(lua_State* L, int idx)
	{
		// Compares the exact type, since lua_isstring would let numbers through as well.
		if (lua_type(L, idx) != LUA_TSTRING)
			bind::ArgError(L, idx, "string");
		size_t len = 0;
		const char* s = lua_tolstring(L, idx, &len);
		return std::string(s, len);
	}

	// Stores the value at `value` raw under the key at `key` of the table at `t`: a proxy
	// (a table whose raw "__raw" is callable) stores the table behind it.
	void StoreValue(lua_State* L, int t, int key, int value)
	{
		// The key goes on the stack first because lua_rawset expects it below the value. The index
		// parameters must not be relative to the top, which moves with each push here.
		lua_pushvalue(L, key);
		bool stored = false;
		if (lua_istable(L, value)) {
			lua_pushstring(L, "__raw");
			lua_rawget(L, value);
			if (bind::IsCallable(L, -1)) {
				lua_pushvalue(L, value);
				if (lua_pcall(L, 1, 1, 0) != 0) {
					// Nothing is stored from a failed unwrapping.
					lua_error(L);
				}
				stored = true;
			} else {
				lua_pop(L, 1);
			}
		}
		if (!stored)
			lua_pushvalue(L, value);
		lua_rawset(L, t);
	}

	void PushProxy(lua_State* L, int share, int path, int depth, int target);

	/// Resolves the path's elements 0..last from the model table; pushes the value.
	void PushFromTable(lua_State* L, const SolLuaDataModel& m, int path, int last)
	{
		PushModelTable(L, m);
		// For the path {"items", 2} and last = 1 the model table is replaced by items and then by
		// items[2]. A value that is not a table ends the walk early and stays on top, so callers
		// have to test the type.
		for (int i = 1; i <= last + 1; ++i) {
			if (!lua_istable(L, -1))
				return;
			lua_rawgeti(L, path, i);
			lua_rawget(L, -2);
			lua_remove(L, -2);
		}
	}

	// The table is the one the proxy was made for, held as an upvalue; __index in contrast walks
	// the path anew on each access.
	int Length(lua_State* L)
	{
		lua_pushnumber(L, static_cast<lua_Number>(lua_objlen(L, lua_upvalueindex(1))));
		return 1;
	}

	int Raw(lua_State* L)
	{
		lua_pushvalue(L, lua_upvalueindex(1));
		return 1;
	}

	// One step of the walk that Pairs prepares. For {10, 20} the state is {proxy, 0, 1, 2}: the
	// first call moves the position to 1 and takes the key in slot 3, the third finds slot 5 empty
	// and ends.
	int NextPair(lua_State* L)
	{
		// state = {proxy, position, key1, key2, ...}; the caller may pass anything as
		// the state or change its position, which then ends the walk
		luaL_checktype(L, 1, LUA_TTABLE);
		lua_rawgeti(L, 1, 2);
		const lua_Integer last = lua_tointeger(L, -1);
		lua_pop(L, 1);
		// The upper bound keeps position + 2 below within an int.
		if (last < 0 || last > INT_MAX - 3) {
			lua_pushnil(L);
			lua_pushnil(L);
			return 2;
		}
		const int position = static_cast<int>(last) + 1;
		lua_pushnumber(L, static_cast<lua_Number>(position));
		lua_rawseti(L, 1, 2);
		lua_rawgeti(L, 1, position + 2);
		if (lua_isnil(L, -1)) {
			lua_pushnil(L);
			return 2;
		}
		// The value is read through the proxy and not from the raw table, so nested tables come
		// out as proxies whose writes mark the model dirty.
		lua_rawgeti(L, 1, 1);
		lua_pushvalue(L, -2);
		lua_gettable(L, -2);
		lua_remove(L, -2);
		return 2;
	}

	int Pairs(lua_State* L)
	{
		const bool indexed = lua_toboolean(L, lua_upvalueindex(1)) != 0;
		lua_pushstring(L, "__raw");
		lua_rawget(L, 1);
		if (lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1))
			return luaL_error(L, "the data model proxy has no table to iterate");
		const int raw = lua_gettop(L);
		// The keys are collected before the walk begins, so a script may assign to entries while
		// it iterates. An entry cleared in the meantime is still visited, with nil as its value.
		lua_newtable(L);
		const int state = lua_gettop(L);
		lua_pushvalue(L, 1);
		lua_rawseti(L, state, 1);
		lua_pushnumber(L, 0);
		lua_rawseti(L, state, 2);
		int n = 3;
		if (indexed) {
			const int length = static_cast<int>(lua_objlen(L, raw));
			for (int i = 1; i <= length; ++i) {
				lua_rawgeti(L, raw, i);
				const bool present = !lua_isnil(L, -1);
				lua_pop(L, 1);
				// An indexed walk ends at the first hole: {1, nil, 3} yields key 1 alone.
				if (!present)
					break;
				lua_pushnumber(L, static_cast<lua_Number>(i));
				lua_rawseti(L, state, n++);
			}
		} else {
			lua_pushnil(L);
			while (lua_next(L, raw) != 0) {
				lua_pop(L, 1);
				// lua_next needs the key itself left on the stack, so a copy is stored.
				lua_pushvalue(L, -1);
				lua_rawseti(L, state, n++);
			}
		}
		lua_pushcfunction(L, NextPair);
		lua_pushvalue(L, state);
		lua_pushnil(L);
		return 3;
	}

	void PushPairs(lua_State* L, bool indexed)
	{
		lua_pushboolean(L, indexed);
		lua_pushcclosure(L, Pairs, 1);
	}

	// Upvalues of nested functions: share, path table, depth.
	int NestedIndex(lua_State* L)
	{
		SolLuaDataModel& m = UpModel(L);
		const int depth = static_cast<int>(lua_tonumber(L, lua_upvalueindex(3)));
		// Each access builds its own path table. The one in the upvalue says where this proxy
		// points, and appending to it would redirect the proxy.
		lua_newtable(L);
		const int path = lua_gettop(L);
		for (int i = 1; i <= depth; ++i) {
			lua_rawgeti(L, lua_upvalueindex(2), i);
			lua_rawseti(L, path, i);
		}
		if (lua_type(L, 2) == LUA_TSTRING)
			lua_pushvalue(L, 2);
		else if (lua_type(L, 2) == LUA_TNUMBER)
			lua_pushnumber(L, static_cast<lua_Number>(bind::RoundToInt(lua_tonumber(L, 2))));
		else
			bind::ArgError(L, 2, "number");
		lua_rawseti(L, path, depth + 1);
		// Resolved from the root each time, so a proxy that a script has kept sees the table that
		// stands at its path now.
		PushFromTable(L, m, path, depth);
		if (!lua_istable(L, -1))
			return 1;
		PushProxy(L, lua_upvalueindex(1), path, depth + 1, lua_gettop(L));
		return 1;
	}

	int NestedNewIndex(lua_State* L)
	{
		SolLuaDataModel& m = UpModel(L);
		const int depth = static_cast<int>(lua_tonumber(L, lua_upvalueindex(3)));
		// A last index of depth - 1 covers the whole stored path and gives the table that the key
		// is written into. If no table is there any more, the write is dropped without an error.
		PushFromTable(L, m, lua_upvalueindex(2), depth - 1);
		const int target = lua_gettop(L);
		if (!lua_istable(L, target))
			return 0;
		lua_pushvalue(L, 2);
		lua_rawget(L, target);
		// An equal value is neither stored nor marked, and the same table assigned again counts as
		// equal.
		if (lua_equal(L, -1, 3))
			return 0;
		StoreValue(L, target, 2, 3);
		// The library knows only the names bound at the root, so a change at any depth marks the
		// path's first element: setting model.items[2].name marks items.
		lua_rawgeti(L, lua_upvalueindex(2), 1);
		MarkDirty(m, lua_tostring(L, -1));
		return 0;
	}

	/// A new proxy for the table at `target`, reached by the path table at `path`.
	void PushProxy(lua_State* L, int share, int path, int depth, int target)
	{
		// The proxy holds nothing but its helper functions. A script's keys are therefore missing
		// from it, which is what sends reads and writes to the metamethods.
		lua_newtable(L);
		const int proxy = lua_gettop(L);
		lua_newtable(L);
		const int mt = lua_gettop(L);
		for (const auto& [name, fn] : {std::pair<const char*, lua_CFunction>{"__newindex", NestedNewIndex},
		                               std::pair<const char*, lua_CFunction>{"__index", NestedIndex}}) {
			lua_pushvalue(L, share);
			lua_pushvalue(L, path);
			lua_pushnumber(L, static_cast<lua_Number>(depth));
			lua_pushcclosure(L, fn, 3);
			lua_setfield(L, mt, name);
		}
		PushPairs(L, false);
		lua_setfield(L, mt, "__pairs");
		PushPairs(L, true);
		lua_pushvalue(L, -1);
		lua_setfield(L, mt, "__ipairs");
		lua_setfield(L, proxy, "__ipairs");
		lua_pushvalue(L, target);
		lua_pushcclosure(L, Length, 1);
		lua_setfield(L, proxy, "__len");
		// Kept in the proxy itself and not in the metatable, because StoreValue and Pairs look for
		// __raw with a raw read.
		lua_pushvalue(L, target);
		lua_pushcclosure(L, Raw, 1);
		lua_setfield(L, proxy, "__raw");
		lua_setmetatable(L, proxy);
	}

	int RootIndex(lua_State* L)
	{
		SolLuaDataModel& m = UpModel(L);
		// Called only for its check. Root keys have to be strings because the first path element
		// is later passed to MarkDirty as a name.
		StringKey(L, 2);
		PushModelTable(L, m);
		lua_pushvalue(L, 2);
		lua_rawget(L, -2);
		if (!lua_istable(L, -1))
			return 1;
		const int value = lua_gettop(L);
		lua_createtable(L, 1, 0);
		lua_pushvalue(L, 2);
		lua_rawseti(L, -2, 1);
		PushProxy(L, lua_upvalueindex(1), lua_gettop(L), 1, value);
		return 1;
	}

	int RootNewIndex(lua_State* L)
	{
		SolLuaDataModel& m = UpModel(L);
		const std::string key = StringKey(L, 2);
		// The names are fixed when BindTable runs, so a key added later would have no variable in
		// the library.
		const auto it = m.bindingTypes.find(key);
		if (it == m.bindingTypes.end())
			return luaL_error(L, "Assigning a new key ('%s') to the DataModel root is not allowed.", key.c_str());
		if (it->second == SolLuaDataModel::BindingType::Function)
			return luaL_error(L,
			                  "Changing the value of a key ('%s') bound to a Function in a DataModel is not allowed.",
			                  key.c_str());
		PushModelTable(L, m);
		const int t = lua_gettop(L);
		lua_pushvalue(L, 2);
		lua_rawget(L, t);
		const int type = lua_type(L, 3);
		// A plain value equal to the old one is skipped. Tables and userdata are stored and marked
		// even when equal, since their contents may have changed in place.
		if (lua_equal(L, -1, 3) && type != LUA_TTABLE && type != LUA_TUSERDATA)
			return 0;
		StoreValue(L, t, 2, 3);
		MarkDirty(m, key);
		return 0;
	}

	int RootSetDirty(lua_State* L)
	{
		// The name is the second argument, so scripts call this with a colon.
		MarkDirty(UpModel(L), StringKey(L, 2));
		return 0;
	}

	int RootTable(lua_State* L)
	{
		PushModelTable(L, UpModel(L));
		return 1;
	}

	int RootLength(lua_State* L)
	{
		PushModelTable(L, UpModel(L));
		lua_pushnumber(L, static_cast<lua_Number>(lua_objlen(L, -1)));
		return 1;
	}

	/// The callback's function, released while the state is open.
	struct FunctionRef {
		StateView lua;
		int ref = LUA_NOREF;
		// Once the state is closed its registry is gone, and there is nothing left to release.
		~FunctionRef()
		{
			if (lua.IsAlive())
				luaL_unref(lua.L, LUA_REGISTRYINDEX, ref);
		}
	};

	void CallEvent(const std::shared_ptr<FunctionRef>& f, Event& event, const VariantList& arguments)
	{
		if (!f->lua.IsAlive() || f->ref == LUA_NOREF)
			return;
		lua_State* L = f->lua.L;
		const int top = lua_gettop(L);
		// Room for the function, the event and the arguments, with two slots to spare.
		if (!lua_checkstack(L, static_cast<int>(arguments.size()) + 4)) {
			Log::Message(Log::LT_ERROR, "[Lua] no stack for a data event's %zu arguments", arguments.size());
			return;
		}
		lua_rawgeti(L, LUA_REGISTRYINDEX, f->ref);
		const uint64_t serial = BeginEvent(event);
		PushEvent(L, event);
		for (const Variant& v : arguments)
			makeObjectFromVariant(&v, L);
		int status;
		{
			CallScope scope(L);
			// The protected call turns an error into a status, so EndEvent below runs however the
			// function ends.
			status = lua_pcall(L, static_cast<int>(arguments.size()) + 1, 0, 0);
		}
		EndEvent(serial);
		// Comes before the stack is reset, because a failed call leaves its message on top.
		ErrorHandler(L, status);
		lua_settop(L, top);
	}

	// Each function becomes an event callback and each other value a variable. t has to be an
	// absolute index, as the walk keeps a key and a value above the table.
	void BindTable(lua_State* L, SolLuaDataModel& m, int t)
	{
		lua_pushnil(L);
		while (lua_next(L, t) != 0) {
			std::string name;
			if (lua_type(L, -2) == LUA_TNUMBER) {
				const double k = lua_tonumber(L, -2);
				// The name is built from the number because lua_tostring would turn the key on the
				// stack into a string and confuse lua_next.
				name = std::to_string(static_cast<int32_t>(std::clamp(std::round(k), -2147483648.0, 2147483647.0)));
			} else if (lua_type(L, -2) == LUA_TSTRING) {
				name = lua_tostring(L, -2);
			} else {
				luaL_error(L, "bad data model key: string expected, got %s", lua_typename(L, lua_type(L, -2)));
			}
			if (lua_type(L, -1) == LUA_TFUNCTION) {
				auto f = std::make_shared<FunctionRef>();
				f->lua = m.lua;
				lua_pushvalue(L, -1);
				f->ref = luaL_ref(L, LUA_REGISTRYINDEX);
				// Copies of the callback share one FunctionRef, and the last of them to go
				// releases the registry reference.
				m.constructor.BindEventCallback(
				    name, [f](DataModelHandle, Event& event, const VariantList& args) { CallEvent(f, event, args); });
				m.bindingTypes[name] = SolLuaDataModel::BindingType::Function;
			} else {
				// An index of -1 marks a reference by name, and the empty parent marks the top
				// level: items gets the id $$$items.
				DataVariableReference& ref = m.StoreReference(name, t, name, -1, "");
				m.constructor.BindVariable(name, DataVariable(m.objectDef.get(), &ref));
				m.bindingTypes[name] = SolLuaDataModel::BindingType::Variable;
			}
			lua_pop(L, 1);
		}
	}

	/// One value converted for the library; the variant stays empty for values it has no kind for.
	void ToVariant(lua_State* L, int idx, Variant& out)
	{
		switch (lua_type(L, idx)) {
		case LUA_TBOOLEAN:
			out = Variant(lua_toboolean(L, idx) != 0);
			break;
		case LUA_TNUMBER:
			// Numbers reach the library as float, so whole numbers are exact only up to 16777216:
			// 16777217 arrives as 16777216.
			out = Variant(static_cast<float>(lua_tonumber(L, idx)));
			break;
		case LUA_TSTRING: {
			size_t len = 0;
			const char* s = lua_tolstring(L, idx, &len);
			out = Variant(std::string(s, len));
			break;
		}
		case LUA_TUSERDATA:
			ValueToVariant(L, idx, out);
			break;
		default:
			break;
		}
	}

	bool RefersTo(lua_State* L, const DataVariableReference& ref, int table)
	{
		return lua_topointer(L, table) == ref.tableAddress;
	}

	int ProtectedSize(lua_State* L)
	{
		// Arguments: the table is on the stack below this call's light userdata.
		int* out = static_cast<int*>(lua_touserdata(L, 1));
		lua_pushvalue(L, LUA_REGISTRYINDEX);
		// lua_cpcall hands over one light userdata only, so the table travels as a registry
		// reference in the second array element.
		lua_rawgeti(L, -1, out[1]);
		*out = 0;
		// lua_objlen ignores metamethods, so a __len of the script's own has to be asked for
		// first.
		if (!luaL_callmeta(L, -1, "__len")) {
			*out = static_cast<int>(lua_objlen(L, -1));
			return 0;
		}
		if (lua_type(L, -1) != LUA_TNUMBER)
			return luaL_error(L, "a data model table's __len gave a %s, not a number",
			                  lua_typename(L, lua_type(L, -1)));
		*out = bind::RoundToInt(lua_tonumber(L, -1));
		return 0;
	}
} // namespace

// Leaves exactly one value on the stack, whatever it finds. The reads are raw and run no script
// code, which matters because the library calls in from outside any protected call.
void DataVariableReference::PushObject(lua_State* L) const
{
	lua_rawgeti(L, LUA_REGISTRYINDEX, table);
	if (!lua_istable(L, -1))
		return;
	if (index >= 0)
		lua_rawgeti(L, -1, index);
	else {
		lua_pushlstring(L, key.data(), key.size());
		lua_rawget(L, -2);
	}
	lua_remove(L, -2);
}

SolLuaDataModel::~SolLuaDataModel()
{
	if (!lua.IsAlive())
		return;
	luaL_unref(lua.L, LUA_REGISTRYINDEX, table);
	for (auto& [id, ref] : references)
		luaL_unref(lua.L, LUA_REGISTRYINDEX, ref.table);
}

// The registry reference keeps the table alive as long as the record. An existing record is
// overwritten in place, so variables that already point at it see the new table.
DataVariableReference& SolLuaDataModel::StoreReference(const std::string& storage, int tableIdx, const std::string& key,
                                                       int index, const std::string& parentId)
{
	lua_State* L = lua.L;
	lua_pushvalue(L, tableIdx);
	const int tableRef = luaL_ref(L, LUA_REGISTRYINDEX);
	DataVariableReference& ref = references[storage];
	if (ref.table != LUA_NOREF)
		luaL_unref(L, LUA_REGISTRYINDEX, ref.table);
	// The separator tells indices from names: position 2 under $$$items becomes $$$items$#$2, and
	// its field name becomes $$$items$#$2$$$name.
	ref.id = parentId + (index >= 0 ? "$#$" : "$$$") + key;
	ref.key = key;
	ref.table = tableRef;
	ref.tableAddress = lua_topointer(L, tableIdx);
	ref.index = index;
	return ref;
}

// Reports success even when nothing could be read; the variant is then empty.
bool SolLuaObjectDef::Get(void* ptr, Variant& variant)
{
	variant.Clear();
	if (!model->lua.IsAlive())
		return true;
	lua_State* L = model->lua.L;
	if (!lua_checkstack(L, 4)) {
		Log::Message(Log::LT_ERROR, "[Lua] no stack to read a data model value");
		return true;
	}
	const int top = lua_gettop(L);
	static_cast<const DataVariableReference*>(ptr)->PushObject(L);
	ToVariant(L, -1, variant);
	lua_settop(L, top);
	return true;
}

// Writes raw into the table that holds the value, by slot for an index reference and by string key
// otherwise. It also reports success when the state is closed or the table is gone.
bool SolLuaObjectDef::Set(void* ptr, const Variant& variant)
{
	if (!model->lua.IsAlive())
		return true;
	lua_State* L = model->lua.L;
	const auto* ref = static_cast<const DataVariableReference*>(ptr);
	if (!lua_checkstack(L, 6)) {
		Log::Message(Log::LT_ERROR, "[Lua] no stack to write a data model value");
		return true;
	}
	const int top = lua_gettop(L);
	lua_rawgeti(L, LUA_REGISTRYINDEX, ref->table);
	if (lua_istable(L, -1)) {
		if (ref->index >= 0) {
			makeObjectFromVariant(&variant, L);
			lua_rawseti(L, -2, ref->index);
		} else {
			lua_pushlstring(L, ref->key.data(), ref->key.size());
			makeObjectFromVariant(&variant, L);
			lua_rawset(L, -3);
		}
	}
	lua_settop(L, top);
	return true;
}

int SolLuaObjectDef::Size(void* ptr)
{
	if (!model->lua.IsAlive())
		return 0;
	lua_State* L = model->lua.L;
	if (!lua_checkstack(L, 4))
		return 0;
	const int top = lua_gettop(L);
	static_cast<const DataVariableReference*>(ptr)->PushObject(L);
	if (!lua_istable(L, -1)) {
		lua_settop(L, top);
		return 0;
	}
	// The first element receives the size and the second carries the table's reference, which
	// luaL_ref took off the stack.
	int result[2] = {0, luaL_ref(L, LUA_REGISTRYINDEX)};
	// A script's __len may raise or run out of memory: the library is not in a Lua call.
	const int status = lua_cpcall(L, ProtectedSize, result);
	// Released before the status is looked at, so that a failing __len does not leak the
	// reference.
	luaL_unref(L, LUA_REGISTRYINDEX, result[1]);
	if (status != 0) {
		ErrorHandler(L, status);
		result[0] = 0;
	}
	lua_settop(L, top);
	return std::max(result[0], 0);
}

DataVariable SolLuaObjectDef::Child(void* ptr, const DataAddressEntry& address)
{
	if (!model->lua.IsAlive())
		return {};
	lua_State* L = model->lua.L;
	if (!lua_checkstack(L, 6))
		return {};
	const auto* parent = static_cast<const DataVariableReference*>(ptr);
	const int top = lua_gettop(L);
	parent->PushObject(L);
	const int value = lua_gettop(L);
	// The parent's own variable is the default answer, given for a value that is not a table and
	// for a name that is not in it.
	DataVariable result(this, ptr);
	if (!lua_istable(L, value)) {
		lua_settop(L, top);
		return result;
	}
	if (address.index < 0) {
		lua_pushlstring(L, address.name.data(), address.name.size());
		lua_rawget(L, value);
		if (!lua_isnil(L, -1)) {
			const auto cached = parent->nameChildren.find(address.name);
			// A cached child counts only while the parent is still the same table. The address is
			// a sound test because the child's record keeps its table alive, so no other table can
			// take that address.
			if (cached != parent->nameChildren.end() && RefersTo(L, *cached->second, value)) {
				result = DataVariable(this, cached->second);
			} else {
				const std::string id = parent->id + "$$$" + address.name;
				DataVariableReference& ref = model->StoreReference(id, value, address.name, -1, parent->id);
				parent->nameChildren[address.name] = &ref;
				result = DataVariable(this, &ref);
			}
		}
		lua_settop(L, top);
		return result;
	}
	// The library counts from 0 and Lua from 1, so index 0 reads slot 1.
	const int position = address.index + 1;
	lua_rawgeti(L, value, position);
	bool found = !lua_isnil(L, -1);
	if (!found) {
		// Counting the entries in traversal order: a position among them reads nil.
		int count = 0;
		// For {x = 1, y = 2} index 1 becomes position 2: slot 2 is nil, but the second entry
		// counted matches, so the child exists and reads nil.
		lua_pushnil(L);
		while (lua_next(L, value) != 0) {
			lua_pop(L, 1);
			if (++count == position) {
				lua_pop(L, 1);
				found = true;
				break;
			}
		}
	}
	if (found) {
		const auto cached = parent->indexChildren.find(position);
		if (cached != parent->indexChildren.end() && RefersTo(L, *cached->second, value)) {
			result = DataVariable(this, cached->second);
		} else {
			const std::string key = std::to_string(position);
			DataVariableReference& ref =
			    model->StoreReference(parent->id + "$#$" + key, value, key, position, parent->id);
			parent->indexChildren[position] = &ref;
			result = DataVariable(this, &ref);
		}
	} else {
		// A position past the last entry gives an empty variable, unlike an unknown name.
		result = DataVariable();
	}
	lua_settop(L, top);
	return result;
}

int OpenDataModel(lua_State* L)
{
	Context* context = CheckContext(L, 1);
	const std::string name = bind::CheckString(L, 2);
	if (!lua_istable(L, 3)) {
		lua_pushnil(L);
		return 1;
	}
	DataModelConstructor constructor = context->CreateDataModel(name);
	// A name that is already in use binds into the existing model instead of failing.
	if (!constructor)
		constructor = context->GetDataModel(name);
	if (!constructor) {
		lua_pushnil(L);
		return 1;
	}
	SolLuaPlugin* plugin = PluginOf(L);
	StateView view = plugin != nullptr ? plugin->GetLua() : StateView{L, std::make_shared<bool>(true)};
	auto model = std::make_shared<SolLuaDataModel>(view);
	model->constructor = constructor;
	model->handle = constructor.GetModelHandle();
	model->objectDef = std::make_unique<SolLuaObjectDef>(model.get());
	lua_pushvalue(L, 3);
	model->table = luaL_ref(L, LUA_REGISTRYINDEX);
	// The context shares the record from here on, so that the library's pointers into
	// it stay good even if the binding stops half way. A reopened name keeps the earlier
	// record too: the library's model still points into it for the names bound then.
	Live().push_back({{context->GetObserverPtr(), context, name}, model});
	BindTable(L, *model, 3);

	lua_newtable(L);
	const int proxy = lua_gettop(L);
	// The userdata holds its own share, and the closures below hold the userdata, so the record
	// lives as long as a script can reach the proxy.
	bind::PushNew<ModelShare>(L, types::SolLuaDataModel, model);
	const int share = lua_gettop(L);
	lua_newtable(L);
	const int mt = lua_gettop(L);
	for (const auto& [field, fn] : {std::pair<const char*, lua_CFunction>{"__newindex", RootNewIndex},
	                                std::pair<const char*, lua_CFunction>{"__index", RootIndex}}) {
		lua_pushvalue(L, share);
		lua_pushcclosure(L, fn, 1);
		lua_setfield(L, mt, field);
	}
	PushPairs(L, false);
	lua_setfield(L, mt, "__pairs");
	PushPairs(L, true);
	lua_pushvalue(L, -1);
	lua_setfield(L, mt, "__ipairs");
	lua_setfield(L, proxy, "__ipairs");
	for (const auto& [field, fn] : {std::pair<const char*, lua_CFunction>{"__len", RootLength},
	                                std::pair<const char*, lua_CFunction>{"__SetDirty", RootSetDirty},
	                                std::pair<const char*, lua_CFunction>{"__GetTable", RootTable},
	                                std::pair<const char*, lua_CFunction>{"__raw", RootTable}}) {
		lua_pushvalue(L, share);
		lua_pushcclosure(L, fn, 1);
		lua_setfield(L, proxy, field);
	}
	lua_setmetatable(L, proxy);
	// Drops the share and whatever else lies above the proxy, which leaves the proxy on top as the
	// result.
	lua_settop(L, proxy);
	return 1;
}

namespace {
	SolLuaDataModel& SelfModel(lua_State* L)
	{
		return *static_cast<ModelShare*>(bind::CheckHolder(L, 1, types::SolLuaDataModel))->model;
	}

	int DataModelGet(lua_State* L)
	{
		SolLuaDataModel& m = SelfModel(L);
		if (lua_type(L, 2) == LUA_TSTRING && std::string(lua_tostring(L, 2)) == "__SetDirty") {
			// The function has no upvalue and takes the model from its own first argument, so it
			// too is called with a colon.
			lua_pushcfunction(L, [](lua_State* S) {
				MarkDirty(SelfModel(S), StringKey(S, 2));
				return 0;
			});
			return 1;
		}
		PushModelTable(L, m);
		lua_pushvalue(L, 2);
		lua_gettable(L, -2);
		return 1;
	}

	int DataModelSet(lua_State* L)
	{
		SolLuaDataModel& m = SelfModel(L);
		PushModelTable(L, m);
		lua_pushvalue(L, 2);
		lua_pushvalue(L, 3);
		lua_settable(L, -3);
		// Only string keys can name a variable, so a write under another key marks nothing.
		if (lua_type(L, 2) == LUA_TSTRING)
			MarkDirty(m, lua_tostring(L, 2));
		return 0;
	}
} // namespace

namespace datamodel {
	std::shared_ptr<SolLuaDataModel> Find(Context* context, const std::string& name)
	{
		std::shared_ptr<SolLuaDataModel> found;
		// The newest record wins when a name was opened more than once. The observer is tested
		// beside the address because a new context may be given the address of one that has ended.
		for (const auto& [key, model] : Live())
			if (key.address == context && key.name == name && key.context.get() == context)
				found = model;
		return found;
	}

	namespace {
		template <typename Match> void Release(const Match& match, bool removeFromContext)
		{
			auto& live = Live();
			for (auto it = live.begin(); it != live.end();) {
				if (match(it->first)) {
					// Set before the library drops the model, so that a write through a proxy no
					// longer reaches the handle.
					it->second->removed = true;
					if (Context* c = it->first.context.get(); c != nullptr && removeFromContext)
						c->RemoveDataModel(it->first.name);
					// The share is moved out before erase destroys the entry, which delays the
					// record's end until FreeReleased.
					Released().push_back(std::move(it->second));
					it = live.erase(it);
				} else {
					++it;
				}
			}
		}
	} // namespace

	bool Remove(Context* context, const std::string& name)
	{
		// The library lets go of its model first, while the record its variables point into is
		// still there. Release is then told not to remove it a second time.
		const bool removed = context->RemoveDataModel(name);
		Release([&](const ModelKey& k) { return k.address == context && k.name == name; }, false);
		return removed;
	}

	void Forget(Context* context)
	{
		// Null means every context, and the models are then taken out of those that still exist.
		// For a single context only the records are retired.
		Release([&](const ModelKey& k) { return context == nullptr || k.address == context; }, context == nullptr);
	}

	void FreeReleased()
	{
		std::vector<std::shared_ptr<SolLuaDataModel>> list;
		// The swap empties the shared list before any destructor runs, so a record released
		// meanwhile waits for the next call.
		list.swap(Released());
	}
} // namespace datamodel

void bind_datamodel(lua_State* L, int table)
{
	// These metamethods serve the userdata that holds a share; the proxy tables carry metatables
	// of their own.
	bind::NewUsertype(L, table, types::SolLuaDataModel,
	                  {.metamethods = {{"__index", DataModelGet}, {"__newindex", DataModelSet}}});
}
} // namespace Rml::SolLua
