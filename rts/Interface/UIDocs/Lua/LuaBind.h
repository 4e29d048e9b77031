// The small binding layer under the documents' Lua table: user types with a
// base chain, members and properties looked up through one metatable per type
// and state, argument checks with fixed messages, callable objects,
// read-only enumeration tables and container values. Every value a script
// holds is a userdata with a Holder inside, destroyed by the collector.
// Main thread only; unsynced.
#pragma once

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace Rml::SolLua::bind {
inline constexpr const char* NotConstructible = "sol: cannot call this constructor (tagged as non-constructible)";
inline constexpr const char* ReadOnly = "sol: cannot write to a readonly property";
inline constexpr const char* NoMatch =
    "sol: no matching function call takes this number of arguments and the specified types";
inline constexpr const char* EnumReadOnly = "sol: cannot modify the elements of an enumeration table";
inline constexpr const char* NotValidUserdata = "value is not a valid userdata";
inline constexpr const char* NotUserdata = "value is not a userdata";
inline constexpr const char* Unrecognized = "unrecognized userdata (not pushed by sol?)";

/// One Lua type; `base` gives its members to this one and lets its values stand in for it.
struct TypeInfo {
	const char* name;
	const TypeInfo* base = nullptr;
	bool IsA(const TypeInfo& other) const
	{
		for (const TypeInfo* t = this; t != nullptr; t = t->base)
			if (t == &other)
				return true;
		return false;
	}
};

/// The C++ side of every userdata the layer makes; the collector runs the destructor.
struct Holder {
	explicit Holder(const TypeInfo& t) : type(&t) {}
	virtual ~Holder() = default;
	/// What `==` compares: the held object (the holder itself for values).
	virtual const void* Address() const;
	Holder(const Holder&) = delete;
	Holder& operator=(const Holder&) = delete;
	const TypeInfo* type;
};

struct Method {
	const char* name;
	lua_CFunction fn;
};
/// `set` null: a read-only property.
struct Property {
	const char* name;
	lua_CFunction get;
	lua_CFunction set = nullptr;
};

struct UsertypeSpec {
	std::initializer_list<Method> methods = {};
	std::initializer_list<Property> properties = {};
	/// Metamethods ("__add", ...); "__eq" defaults to comparing the held objects' addresses.
	std::initializer_list<Method> metamethods = {};
	/// The type table's "new"; null: not constructible.
	lua_CFunction constructor = nullptr;
};

/// Makes the type's metatable in this state and stores its type table in the table at `into`.
/// The base must be registered in the state first.
void NewUsertype(lua_State* L, int into, const TypeInfo& type, const UsertypeSpec& spec);
/// Pushes the type table that NewUsertype stored (nil when none).
void PushTypeTable(lua_State* L, const TypeInfo& type);

/// Gives the userdata on the stack top the metatable of the type.
void SetTypeMetatable(lua_State* L, const TypeInfo& type);

/// What a userdata of this layer starts with: a check of its identity that reads no
/// memory beyond the userdata, whatever userdata it is given.
struct UserdataHeader {
	uint64_t magic;
	Holder* holder;
};
inline constexpr uint64_t HolderMagic = 0x6c5a5b0d9e3f2a71ull;

/// A new userdata holding a T built from the arguments, with the metatable of T's type.
template <typename T, typename... Args> T* PushNew(lua_State* L, const TypeInfo& type, Args&&... args)
{
	static_assert(alignof(T) <= alignof(UserdataHeader));
	char* memory = static_cast<char*>(lua_newuserdata(L, sizeof(UserdataHeader) + sizeof(T)));
	T* holder = new (memory + sizeof(UserdataHeader)) T(type, std::forward<Args>(args)...);
	const UserdataHeader header{HolderMagic, holder};
	std::memcpy(memory, &header, sizeof header);
	SetTypeMetatable(L, type);
	return holder;
}

/// The holder of a userdata this layer made, or null for any other value.
Holder* ToHolder(lua_State* L, int idx);
/// The holder when its type is `type` or derives from it; otherwise a Lua argument error.
Holder* CheckHolder(lua_State* L, int idx, const TypeInfo& type);
/// As CheckHolder, with the userdata messages ("value is not a userdata", ...) for wrong values.
Holder* CheckUserdata(lua_State* L, int idx, const TypeInfo& type);

/// The argument checks: a string only from a string, a boolean only from a boolean,
/// an integer from a number rounded to the nearest.
std::string CheckString(lua_State* L, int idx);
bool CheckBool(lua_State* L, int idx);
float CheckNumber(lua_State* L, int idx);
int CheckInt(lua_State* L, int idx);
int RoundToInt(float value);
bool IsCallable(lua_State* L, int idx);
[[noreturn]] void ArgError(lua_State* L, int idx, const char* expected);
[[noreturn]] void Raise(lua_State* L, const char* message);

/// A userdata that runs `fn` (with `nup` upvalues popped from the stack) when called;
/// the function sees its own arguments from index 1 (the userdata itself is dropped).
void PushCallable(lua_State* L, lua_CFunction fn, int nup = 0);
/// A read-only table of names to numbers.
void PushEnumTable(lua_State* L, std::initializer_list<std::pair<const char*, int>> entries);
/// Wraps the table on the stack top (popped) into a container value: 1-based or keyed
/// indexing, #, pairs, and the container methods.
void PushContainer(lua_State* L);
/// The table inside a container value, pushed; false (nothing pushed) for other values.
bool PushContainerTable(lua_State* L, int idx);

/// As PushContainerTable, with the userdata messages for other values.
void CheckContainer(lua_State* L, int idx);

/// Registers the layer's shared metatables in the state; RegisterLua calls it first.
void Open(lua_State* L);
} // namespace Rml::SolLua::bind
