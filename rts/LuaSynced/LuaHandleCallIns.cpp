// The call-ins every handle shares: shutting down, and the frame with the
// delayed calls registered through Script.DelayByFrames.
#include "LuaSynced/LuaHandle.h"

#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaDebugTraceback.h"
#include "LuaHosting/LuaUtils.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

#include <utility>

void CLuaHandle::Shutdown()
{
	static const LuaHashString cmdStr("Shutdown");
	const CallInScope scope(*this, L, cmdStr, 23, true);
	if (!scope.Found())
		return;
	RunCallInTraceback(L, cmdStr, 0, 0, scope.GetErrFuncIdx(), false);
}

void CLuaHandle::GameFrame(int frameNum)
{
	if (killMe) {
		LOG_L(L_NOTICE, "[%s] disabled %s%s%s", "GameFrame", GetName().c_str(), killMsg.empty() ? "" : ": ",
		      killMsg.c_str());
		// Out of service until the owner destroys the handle, which it does once
		// the dispatch has returned, never from inside it.
		eventHandler.RemoveClient(this);
		return;
	}
	if (!delayedCallsByFrame.empty())
		RunDelayedFunctions(frameNum);

	static const LuaHashString cmdStr("GameFrame");
	const CallInScope scope(*this, L, cmdStr, 24, true);
	if (!scope.Found())
		return;
	lua_pushnumber(L, static_cast<lua_Number>(frameNum));
	RunCallInTraceback(L, cmdStr, 1, 0, scope.GetErrFuncIdx(), false);
}

void CLuaHandle::RunDelayedFunctions(int frameNum)
{
	const auto it = delayedCallsByFrame.find(frameNum);
	if (it == delayedCallsByFrame.end())
		return;
	// Taken out first: the calls may register further delayed calls.
	const std::vector<SDelayedCall> calls = std::move(it->second);
	delayedCallsByFrame.erase(it);

	static const LuaHashString cmdStr("RunDelayedFunctions");
	for (const SDelayedCall& call : calls) {
		CheckStackRoom(L, static_cast<int>(call.argRefs.size()) + 23, "RunDelayedFunctions");
		const ScopedTickTimer timer(CallInTimer(D.synced));
		const LuaUtils::ScopedDebugTraceBack traceBack(L);
		lua_rawgeti(L, LUA_REGISTRYINDEX, call.funcRef);
		luaL_unref(L, LUA_REGISTRYINDEX, call.funcRef);
		for (const int argRef : call.argRefs) {
			lua_rawgeti(L, LUA_REGISTRYINDEX, argRef);
			luaL_unref(L, LUA_REGISTRYINDEX, argRef);
		}
		// A failed call is reported and does not stop the ones after it.
		RunCallInTraceback(L, cmdStr, static_cast<int>(call.argRefs.size()), 0, traceBack.GetErrFuncIdx(), false);
	}
}
