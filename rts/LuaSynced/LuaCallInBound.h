// The bound on how long one call into a handle's Lua state may run: the
// outermost call-in arms it, the calls it makes share it. Synced code is
// bounded by a count of Lua instructions and pattern-matching steps, the same
// on every machine, so every client stops it at the same point; unsynced code
// by wall time. A stopped call fails with a Lua error naming the handle and
// the call-in, as a failing call-in does. Used on the state's thread.
#pragma once

#include <cstdint>

struct lua_State;
struct luaContextData;

namespace LuaCallInBound {
/// Far above what a real call-in runs, yet about a second of an endless loop in the shipped
/// build (a loop of a few instructions runs some 250 million steps a second).
constexpr long long SyncedSteps = 1LL << 28;
/// An unsynced call-in that runs this long has frozen the game's window already.
constexpr std::int64_t UnsyncedNanoSecs = 5'000'000'000;
/// Steps between two looks at the clock of an unsynced call-in.
constexpr long long UnsyncedClockSteps = 1LL << 20;

/// Before the outermost call into the state; the name must outlive the call.
void Arm(lua_State* L, luaContextData& lcd, const char* callInName);
/// After it: code that the engine runs outside call-ins is not stopped.
void Disarm(lua_State* L, luaContextData& lcd);
/// The name under which a closing state's finalizers run.
inline constexpr const char* ClosingCallIn = "the state's close (finalizers)";
/// Closes the state with its finalizers under the bound; logs when they were stopped.
void CloseBounded(lua_State* L, luaContextData& lcd);
} // namespace LuaCallInBound
