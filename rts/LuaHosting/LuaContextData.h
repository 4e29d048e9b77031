// The context record of one Lua state, handed to the engine's Lua allocator as
// its user data, so code holding any lua_State of the state reaches it: the
// owning handle or parser, the memory pool, the synced and drawing flags, the
// call depth, the access rights and the allocation counters. Owned by whoever
// creates the state and outlives it; used on the state's thread, except the
// allocation counters, which are atomic.
#pragma once

#include "LuaHosting/GLMatrixStateTracker.h"
#include "System/Log/LogBudget.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

struct lua_State;
class CEventClient;
class LuaMemPool;
class LuaParser;

/// The GL objects a state's Lua code created (lists, textures, queries, ...), kept by the
/// Lua GL layer above drawing; destroyed with the context, after the state was closed,
/// which frees what is still alive.
class ILuaGLStores {
public:
	virtual ~ILuaGLStores() = default;
};

struct luaContextData {
	/// No pool: the creator sets memPool itself and keeps the pool alive.
	luaContextData() = default;
	/// Takes a pool with LuaMemPool::AcquirePtr (shared pool or a private one; count
	/// adds the state to the pool user count) and gives it back on destruction.
	luaContextData(bool sharedPool, bool countPool);
	/// Logs the pool statistics when a handle owns the state, then gives the pool back.
	~luaContextData();
	luaContextData(const luaContextData&) = delete;
	luaContextData& operator=(const luaContextData&) = delete;

	/// The context of the state's allocator; null for states made without one.
	static luaContextData* Get(lua_State* L);
	/// True the first time the state's code is refused that kind of thing under that name
	/// (a key, a path, a size), so each refusal is logged once and a script asking again
	/// and again floods nothing. Past MaxLoggedRefusals names nothing more is logged.
	/// A null context (a state made without one) logs every time.
	static bool IsFirstRefusal(lua_State* L, std::string_view kind, std::string_view name);
	static constexpr std::size_t MaxLoggedRefusals = 1024;
	/// The name of the handle owning the state ("LuaUI", ...), under which its budgets that
	/// outlive the state (its settings) are kept; "content" for a state no handle owns.
	static std::string OwnerName(lua_State* L);

	/// The owning handle as the hosting core knows it, its event-client base (its name
	/// is what the pool statistics and the allocator's reports give); CLuaHandle::GetHandle
	/// gives the handle. Null for states that no handle owns (the game-data parser).
	CEventClient* owner = nullptr;
	LuaMemPool* memPool = nullptr;
	/// The owning parser of a parser state, else null.
	LuaParser* parser = nullptr;
	bool synced = false;
	/// Raised while OpenGL calls are allowed.
	bool drawingEnabled = false;
	/// Protected calls and collections in progress; a running state is never destroyed.
	int callDepth = 0;
	/// The one folder of the writable data directory where the state's Lua code may write
	/// files (LuaIO), ending in "/"; empty: it writes nothing. The owning handle sets it.
	std::string writeFolder;
	/// The outermost call-in running, and when an unsynced one was first seen running
	/// long (0: not yet); kept for the bound on its run (LuaCallInBound).
	const char* callInName = nullptr;
	std::int64_t callInStartNs = 0;
	/// How often the bound stopped code of the state; the closing state's finalizers are
	/// stopped without a call-in to report them.
	int boundStops = 0;
	/// Bytes the state's code wrote to files (LuaIO) in all, and in the running call-in:
	/// each has its budget, so a script cannot fill the disk the replay is written to.
	std::uint64_t fileBytesWritten = 0;
	std::uint64_t callInFileBytes = 0;
	/// The bound is armed for a whole pass of per-object draw call-ins
	/// (CLuaHandle::ObjectDrawPass): the calls in it leave it armed.
	bool boundByPass = false;

	bool fullCtrl = false;
	bool fullRead = false;
	/// -1 no team, -2 every team.
	int ctrlTeam = -1;
	int readTeam = 0;
	int readAllyTeam = 0;
	int selectTeam = -1;

	/// Bytes the state holds now, and allocations served; kept by the engine allocator.
	std::atomic<uint64_t> allocBytes{0};
	/// What the state may hold at most (0: only the allocator's global bound); an allocation
	/// past it fails as running out of memory does.
	uint64_t allocLimitBytes = 0;
	std::atomic<uint64_t> allocCount{0};

	// Garbage-collection control of the handle's collector, changed at run time
	// by GarbageCollectCtrl; the multipliers come from the settings.
	/// Largest number of collector steps of one collection that is not forced.
	int gcMaxSteps = 2147483647;
	/// Data argument of each collector step; re-tuned after every collection within the bounds.
	int gcStepSize = 10;
	int gcMinStepSize = 1;
	int gcMaxStepSize = 10000;
	float gcMinTimeMs = 0.0f;
	float gcMaxTimeMs = 100.0f;
	float gcRunTimeMult = 0.0f;
	float gcMemLoadMult = 0.0f;

	/// Matrix mode and stack depths the state's GL calls left, checked after drawing call-ins.
	GLMatrixStateTracker glMatrixTracker;
	/// Set while a display list's Lua function runs.
	bool glListCompiling = false;
	/// Made by the Lua GL layer on the state's first use of a GL store.
	std::unique_ptr<ILuaGLStores> glStores;

	/// What the state's code may log (its own lines and the engine's lines about it) before
	/// its lines are dropped; the owning handle names it.
	CLogBudget logBudget;

private:
	/// "kind\nname" of every refusal already logged.
	std::set<std::string, std::less<>> loggedRefusals;
	bool acquiredPool = false;
};
