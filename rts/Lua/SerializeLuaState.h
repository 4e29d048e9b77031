// Saving and loading whole Lua states through the class registry: every object
// of the interpreter has a registered mirror record with its layout, so the
// package serializer writes the object graph as it is and the loader rebuilds
// it with the allocator of the state it will belong to. C functions travel by
// name (the name table below), light user data inside C closures as
// references into the definition arrays. Main thread only: the load context,
// the closure flag and the name table are plain process-wide state.
#pragma once

#include "System/creg/Creg.h"

#include <iosfwd>
#include <string>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace creg {
class ISerializer;

/// Writing: the main block of *L, the thread and the global state with
/// everything they reach. Reading: a new main block from the copied context's
/// allocator, stored in *L. A C function without a registered name makes
/// writing fail with content_error; a name without a function makes reading
/// fail the same way.
void SerializeLuaState(ISerializer* s, lua_State** L);
/// One thread of the state as an object reference.
void SerializeLuaThread(ISerializer* s, lua_State** L);
/// Takes the allocator, its argument and the panic function of L for the next load.
void CopyLuaContext(lua_State* L);

/// Each function is saved under its shortest registered name; every name finds its function.
void RegisterCFunction(const char* name, lua_CFunction f);
void UnregisterAllCFunctions();
/// Registers every C function reachable from L's globals and registry, with
/// dotted path names below `prefix`.
void AutoRegisterCFunctions(const std::string& prefix, lua_State* L);
void RecursiveAutoRegisterTable(const std::string& prefix, lua_State* L, int depth);
void RecursiveAutoRegisterFunction(const std::string& name, lua_State* L, int depth);
/// The registered name of f, or null.
const std::string* GetCFunctionName(lua_CFunction f);

/// One package holding the state L and one of its threads (usually the
/// handle's collector thread; may be null). Throws content_error when the
/// state cannot be written, e.g. for a C function without a name.
void SaveLuaState(std::ostream* out, lua_State* L, lua_State* thread);
/// Reads a package of SaveLuaState into a new state that allocates like
/// `context` (a state of the same kind of handle) and returns it, with its
/// saved thread in *thread. Every index, size and link is checked first: a
/// damaged or hostile package throws content_error and leaves nothing behind.
lua_State* LoadLuaState(std::istream* in, lua_State* context, lua_State** thread);
} // namespace creg

/// The interpreter's shared node array of tables without a hash part.
void* GetDummyNode();
/// A light user data value inside a C closure: a definition reference.
void SerializeLightUserData(creg::ISerializer* s, void** p);

/// The save-game collector of one Lua environment: its state and one thread.
struct CLuaStateCollector {
	CR_DECLARE_STRUCT(CLuaStateCollector)
	void Serialize(creg::ISerializer* s);

	lua_State* L = nullptr;
	lua_State* thread = nullptr;
};
