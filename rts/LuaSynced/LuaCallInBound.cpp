#include "LuaSynced/LuaCallInBound.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaHandle.h"
#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"
#include "lib/lua/include/lua.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
/// Where the Lua code that called the running C function (a pattern match, say) stands:
/// the interpreter gives the position of running Lua code itself. Reads the call records only.
std::string CallerPosition(lua_State* L)
{
	lua_Debug ar;
	if (lua_getstack(L, 0, &ar) == 0 || lua_getinfo(L, "S", &ar) == 0 || std::strcmp(ar.what, "C") != 0)
		return {};
	if (lua_getstack(L, 1, &ar) == 0 || lua_getinfo(L, "Sl", &ar) == 0 || ar.currentline <= 0)
		return {};
	return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
}

const char* StopMessage(lua_State* L, luaContextData& lcd, const char* bound)
{
	++lcd.boundStops;
	// The error is raised at once, before another stop can happen on this thread.
	static thread_local char message[512];
	const char* handle = (lcd.owner != nullptr) ? lcd.owner->GetName().c_str() : "Lua";
	const char* callIn = (lcd.callInName != nullptr) ? lcd.callInName : CLuaHandle::UnknownCallIn;
	std::snprintf(message, sizeof(message), "%s%s: the call-in %s ran past its bound of %s and was stopped",
	              CallerPosition(L).c_str(), handle, callIn, bound);
	return message;
}

const char* SyncedStepsOut(lua_State* L)
{
	// Every later step raises again, so code that catches the error cannot go on for long.
	return StopMessage(L, *luaContextData::Get(L), "268435456 Lua instructions and pattern steps");
}

const char* UnsyncedStepsOut(lua_State* L)
{
	luaContextData& lcd = *luaContextData::Get(L);
	const std::int64_t now = tarnel_time::GetTime().ToNanoSecsi();
	// The clock is first read here: a call-in that ends soon never reads it.
	if (lcd.callInStartNs == 0)
		lcd.callInStartNs = now;
	if (now - lcd.callInStartNs < LuaCallInBound::UnsyncedNanoSecs) {
		lua_setstepbudget(L, LuaCallInBound::UnsyncedClockSteps, UnsyncedStepsOut);
		return nullptr;
	}
	return StopMessage(L, lcd, "5 seconds");
}
} // namespace

namespace LuaCallInBound {
static_assert(SyncedSteps == 268435456 && UnsyncedNanoSecs == 5'000'000'000, "the stop messages name the bounds");

void Arm(lua_State* L, luaContextData& lcd, const char* callInName)
{
	lcd.callInName = callInName;
	lcd.callInFileBytes = 0;
	if (lcd.synced) {
		lua_setstepbudget(L, SyncedSteps, SyncedStepsOut);
		return;
	}
	lcd.callInStartNs = 0;
	lua_setstepbudget(L, UnsyncedClockSteps, UnsyncedStepsOut);
}

void CloseBounded(lua_State* L, luaContextData& lcd)
{
	// Finalizers run at close, each after the last failed: a bound spent stops every later one
	// at its first step, so the close ends.
	Arm(L, lcd, ClosingCallIn);
	const int stopsBefore = lcd.boundStops;
	const char* handle = (lcd.owner != nullptr) ? lcd.owner->GetName().c_str() : "Lua";
	const std::string name(handle);
	lua_close(L);
	lcd.callInName = nullptr;
	if (lcd.boundStops != stopsBefore)
		LOG_L(L_ERROR, "%s: the finalizers that ran as its state closed ran past the bound and were stopped",
		      name.c_str());
}

void Disarm(lua_State* L, luaContextData& lcd)
{
	lcd.callInName = nullptr;
	lua_setstepbudget(L, 0, nullptr);
}
} // namespace LuaCallInBound
