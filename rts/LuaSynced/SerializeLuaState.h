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
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

class CSplitLuaHandle;

/// The save-game record of one synced Lua environment: its state with the
/// collector thread, the watch lists and the delayed calls by frame.
struct CLuaStateCollector {
	CR_DECLARE_STRUCT(CLuaStateCollector)
	void Serialize(creg::ISerializer* s);

	// Read and Write are defined with the saved game (GameStateCollector.cpp),
	// which sits above the split handles.

	/// Copies the handle's synced half in, with a full collection of its state
	/// first; a null handle or one without a synced state leaves `valid` false.
	void Read(CSplitLuaHandle* handle);
	/// Gives the loaded state to the handle's synced half (which closes its own)
	/// with the lists; nothing unless both the collector and the handle have a state.
	void Write(CSplitLuaHandle* handle);

	bool valid = false;
	lua_State* L = nullptr;
	lua_State* L_GC = nullptr;
	std::vector<bool> watchUnitDefs;
	std::vector<bool> watchFeatureDefs;
	std::vector<bool> watchProjectileDefs;
	std::vector<bool> watchExplosionDefs;
	std::vector<bool> watchAllowTargetDefs;
	/// Per frame: the function reference and the argument references of each call.
	std::map<int, std::vector<std::pair<int, std::vector<int>>>> delayedCallsByFrame;
};

namespace creg {
/// Reads one collector package. A state in it allocates like `context`; without a
/// context (a handle that is gone) a state is read into a scratch context and
/// closed, so that the stream still moves past the package. Every index, size and
/// link is checked: a damaged or hostile package throws content_error and leaves
/// nothing behind. The caller owns the collector and, when `valid`, its state.
std::unique_ptr<CLuaStateCollector> LoadLuaStateCollector(std::istream* in, lua_State* context);
} // namespace creg
