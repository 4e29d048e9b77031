// The protected-call protocol every call-in runs through, calls across
// states, and the time-boxed garbage collector.
#include "LuaSynced/LuaHandle.h"

#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaCallInBound.h"
#include "LuaSynced/LuaDebugTraceback.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "System/Log/LogBudget.h"
#include "System/TarnelAssert.h"
#include "System/TarnelMath.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaTable.h"

#include <algorithm>

namespace {
CTickTimer callInTimerSynced("Lua::Callins::Synced");
CTickTimer callInTimerUnsynced("Lua::Callins::Unsynced");
constexpr std::uint32_t GcTimerSynced = TimerNameHash("Lua::CollectGarbage::Synced");
constexpr std::uint32_t GcTimerUnsynced = TimerNameHash("Lua::CollectGarbage::Unsynced");

// Before the outermost call into a state; a pass's bound stays armed, under the running call's name.
void ArmBound(lua_State* L, luaContextData& lcd, const char* callInName)
{
	if (lcd.boundByPass) [[likely]]
		lcd.callInName = callInName;
	else
		LuaCallInBound::Arm(L, lcd, callInName);
}

// The values a call left where its function and arguments were, checked against what it should have left.
void CheckFixStack(lua_State* L, int status, int before, int inArgs, int outArgs, const char* callInName)
{
	const int after = lua_gettop(L);
	const int returned = after - before + 1 + inArgs;
	if (status == 0) {
		if (outArgs == LUA_MULTRET) {
			if (returned < 0) {
				LOG_L(L_ERROR, "[SLC::%s] %d ret-vals (top={%d,%d} args=%d) for callin %s, corrupt stack",
				      "CheckFixStack", returned, after, before, inArgs, callInName);
			}
		} else if (returned != outArgs) {
			LOG_L(L_ERROR, "[SLC::%s] %d ret-vals but %d expected for callin %s", "CheckFixStack", returned, outArgs,
			      callInName);
			if (returned > outArgs)
				lua_pop(L, returned - outArgs);
		}
		return;
	}
	if (returned > 1) {
		LOG_L(L_ERROR, "[SLC::%s] %i excess values on stack for callin %s", "CheckFixStack", returned - 1, callInName);
		lua_pop(L, returned - 1);
	} else if (returned < 1) {
		LOG_L(L_ERROR, "[SLC::%s] %d ret-vals (top={%d,%d} args=%d) for callin %s, corrupt stack", "CheckFixStack",
		      returned, after, before, inArgs, callInName);
		// one value must stand for the error
		lua_pushnil(L);
	}
}
} // namespace

CTickTimer& CLuaHandle::CallInTimer(bool synced)
{
	return synced ? callInTimerSynced : callInTimerUnsynced;
}

void CLuaHandle::JoinObjectDrawPass(const char* callInName)
{
	// The synced bound counts instructions per call-in on every machine alike: only
	// unsynced halves draw objects.
	TARNEL_ASSERT(!D.synced && D.callDepth == 0 && !D.boundByPass);
	LuaCallInBound::Arm(L, D, callInName);
	D.boundByPass = true;
	if (objectDrawPassHandles++ == 0)
		objectDrawPassTimer.emplace(CallInTimer(false));
	eventHandler.JoinObjectDrawPass(this);
}

void CLuaHandle::ObjectDrawPassEnded()
{
	if (!D.boundByPass)
		return;
	D.boundByPass = false;
	LuaCallInBound::Disarm(L, D);
	if (--objectDrawPassHandles == 0)
		objectDrawPassTimer.reset();
}

void CLuaHandle::LeaveObjectDrawPass()
{
	if (!D.boundByPass)
		return;
	eventHandler.LeaveObjectDrawPass(this);
	ObjectDrawPassEnded();
}

void CLuaHandle::CheckStackRoom(lua_State* L, int room, const char* name)
{
	// No protected call is active here: the error reaches the panic function.
	if (!lua_checkstack(L, room))
		luaL_error(L, "stack overflow (%s)", name);
}

CLuaHandle::CallInScope::CallInScope(const CLuaHandle& handle, lua_State* L, const LuaHashString& name, int room,
                                     bool traceback)
{
	// The frame keeps the room an earlier call-in reserved: then lua_checkstack
	// would neither fail nor change anything.
	if (L->ci->top - L->top < room) [[unlikely]]
		CheckStackRoom(L, room, name.GetString().c_str());
	const std::string& text = name.GetString();
	const TValue* function = luaH_gethstr(hvalue(gt(L)), name.GetHash(), text.data(), text.size());
	if (!ttisfunction(function))
		return;
	timer.emplace(CallInTimer(handle.D.synced));
	found = true;
	if (!traceback) {
		setobj2s(L, L->top, function);
		++L->top;
		return;
	}
	traceBack.emplace(L, function);
	if (traceBack->RanNoCode())
		return;
	// A metamethod ran while the handler was found and may have changed the function.
	lua_pop(L, 1);
	found = name.GetGlobalFunc(L);
}

int CLuaHandle::RunProtected(lua_State* L, const char* callInName, int inArgs, int outArgs, int errFuncIndex)
{
	// The handle's own state has the handle's context; the split halves and XCall pass others.
	luaContextData* lcd = (L == this->L) ? &D : GetLuaContextData(L);
	if (lcd->drawingEnabled) [[unlikely]]
		return RunProtectedDrawing(L, *lcd, callInName, inArgs, outArgs, errFuncIndex);

	// The calls the call-in makes into the state, other call-ins among them, share its bound.
	const bool outermost = lcd->callDepth == 0;
	if (outermost)
		ArmBound(L, *lcd, callInName);
	++lcd->callDepth;
	const int before = static_cast<int>(L->top - L->base);
	const CLogBudgetScope logScope(&lcd->logBudget);
	const int status = lua_pcall(L, inArgs, outArgs, errFuncIndex);
	// Collection only happens in CollectGarbage, in a time budget.
	G(L)->GCthreshold = MAX_LUMEM;
	--lcd->callDepth;
	if (outermost && !lcd->boundByPass)
		LuaCallInBound::Disarm(L, *lcd);

	const int returned = static_cast<int>(L->top - L->base) - before + 1 + inArgs;
	if (status != 0 || (outArgs == LUA_MULTRET ? returned < 0 : returned != outArgs)) [[unlikely]]
		CheckFixStack(L, status, before, inArgs, outArgs, callInName);
	return status;
}

int CLuaHandle::RunProtectedDrawing(lua_State* L, luaContextData& lcd, const char* callInName, int inArgs, int outArgs,
                                    int errFuncIndex)
{
	const bool outermost = lcd.callDepth == 0;
	if (outermost)
		ArmBound(L, lcd, callInName);
	++lcd.callDepth;
	// Per-object draw call-ins come thousands of times a frame, nearly always with a clean
	// record: only a call nested in one that left matrices pushed has a record to keep.
	const bool keepTracker = !lcd.glMatrixTracker.IsClean();
	GLMatrixStateTracker savedTracker;
	if (keepTracker) [[unlikely]]
		std::swap(savedTracker, lcd.glMatrixTracker);

	const int before = static_cast<int>(L->top - L->base);
	const CLogBudgetScope logScope(&lcd.logBudget);
	const int status = lua_pcall(L, inArgs, outArgs, errFuncIndex);
	// Collection only happens in CollectGarbage, in a time budget.
	G(L)->GCthreshold = MAX_LUMEM;
	if (outermost && !lcd.boundByPass)
		LuaCallInBound::Disarm(L, lcd);

	if (!lcd.glMatrixTracker.IsClean()) [[unlikely]]
		lcd.glMatrixTracker.HandleMatrixStateError(status, callInName);
	if (keepTracker) [[unlikely]]
		lcd.glMatrixTracker = savedTracker;
	--lcd.callDepth;

	const int returned = static_cast<int>(L->top - L->base) - before + 1 + inArgs;
	if (status != 0 || (outArgs == LUA_MULTRET ? returned < 0 : returned != outArgs)) [[unlikely]]
		CheckFixStack(L, status, before, inArgs, outArgs, callInName);
	return status;
}

void CLuaHandle::TakeCallInError(lua_State* L, int status, std::string* traceStr)
{
	traceStr->append("[Internal Lua error: Call failure] ");
	traceStr->append(luaL_TarnelOptCString(L, -1, "[No traceback returned]", nullptr, "CheckFixStack"));
	lua_pop(L, 1);
	if (status == LUA_ERRRUN)
		++callinErrors;
}

int CLuaHandle::RunCallInTraceback(lua_State* L, const LuaHashString* name, std::string* traceStr, int inArgs,
                                   int outArgs, int errFuncIndex, bool popErrFunc)
{
	const char* callInName = (name != nullptr) ? name->GetString().c_str() : UnknownCallIn;
	const int status = RunProtected(L, callInName, inArgs, outArgs, errFuncIndex);
	if (status != 0)
		TakeCallInError(L, status, traceStr);
	if (popErrFunc)
		lua_remove(L, errFuncIndex);
	return status;
}

bool CLuaHandle::RunCallInTraceback(lua_State* L, const LuaHashString& name, int inArgs, int outArgs, int errFuncIndex,
                                    bool popErrFunc)
{
	const int status = RunProtected(L, name.GetString().c_str(), inArgs, outArgs, errFuncIndex);
	if (status == 0) [[likely]] {
		if (popErrFunc)
			lua_remove(L, errFuncIndex);
		return true;
	}
	ReportCallInError(L, name, status, errFuncIndex, popErrFunc);
	return false;
}

void CLuaHandle::ReportCallInError(lua_State* L, const LuaHashString& name, int status, int errFuncIndex,
                                   bool popErrFunc)
{
	std::string traceStr;
	TakeCallInError(L, status, &traceStr);
	if (popErrFunc)
		lua_remove(L, errFuncIndex);
	// A call-in that fails for every unit of a battle must not flood the log either.
	const CLogBudgetScope logScope(&((L == this->L) ? D : *GetLuaContextData(L)).logBudget);

	LOG_L(L_ERROR, "[%s::%s] error=%i (%s) callin=%s trace=%s", GetName().c_str(), "RunCallInTraceback", status,
	      StatusName(status), name.GetString().c_str(), traceStr.c_str());
	if (status == LUA_ERRMEM) {
		// Free what can be freed; the owner destroys the handle once the call has returned.
		CollectGarbage(true);
		KillActiveHandle(L);
	}
}

int CLuaHandle::XCall(lua_State* srcState, const char* funcName)
{
	if (L == nullptr)
		return 0;
	const int before = lua_gettop(L);
	const LuaHashString name(funcName);
	if (!name.GetGlobalFunc(L))
		return 0;

	if (srcState == L) {
		lua_insert(L, 1);
		if (!RunCallInTraceback(L, name, before, LUA_MULTRET, 0, false))
			return 0;
		return lua_gettop(L);
	}

	const int argCount = LuaUtils::CopyData(L, srcState, lua_gettop(srcState));
	// The callee may draw exactly when its caller may.
	const bool ownDrawing = D.drawingEnabled;
	D.drawingEnabled = GetLuaContextData(srcState)->drawingEnabled;
	const bool ok = RunCallInTraceback(L, name, argCount, LUA_MULTRET, 0, false);
	D.drawingEnabled = ownDrawing;
	if (!ok)
		return 0;

	const int results = lua_gettop(L) - before;
	lua_settop(srcState, 0);
	if (results > 0)
		LuaUtils::CopyData(srcState, L, results);
	lua_settop(L, before);
	return results;
}

void CLuaHandle::CollectGarbage(bool forced)
{
	if (L_GC == nullptr)
		return;
	// Called every frame: a drop of the log that the code's quiet has ended is reported here.
	D.logBudget.Settle(CLogBudget::Now());
	if (!forced && tarnel_lua_alloc_skip_gc(D.gcMemLoadMult))
		return;

	const tarnel_time startTime = tarnel_time::GetTime();
	const ScopedTimer timer(D.synced ? GcTimerSynced : GcTimerUnsynced, false, true);
	LuaMutexLock(L_GC);
	++D.callDepth;

	int memKB = lua_gc(L_GC, LUA_GCCOUNT, 0);
	const int memMB = memKB / 1024;
	const bool running = (gs->frameNum != -1 && !gs->paused);
	const float speed = std::clamp(running ? gs->speedFactor : 0.0f, 1.0f, 50.0f);
	// More memory in use buys a longer budget; a faster game leaves less time per frame.
	const float budgetMs = std::clamp(D.gcRunTimeMult * smoothstep(10.0f, 100.0f, static_cast<float>(memMB)) / speed,
	                                  D.gcMinTimeMs, D.gcMaxTimeMs);
	const tarnel_time deadline = startTime + tarnel_time::FromNanoSecs(static_cast<std::int64_t>(budgetMs * 1e6f));

	int steps = 0;
	while (forced || (steps < D.gcMaxSteps && tarnel_time::GetTime() < deadline)) {
		const bool cycleDone = lua_gc(L_GC, LUA_GCSTEP, D.gcStepSize) != 0;
		++steps;
		if (!cycleDone)
			continue;
		const int nowKB = lua_gc(L_GC, LUA_GCCOUNT, 0);
		if (nowKB == memKB)
			break;
		memKB = nowKB;
	}

	lua_gc(L_GC, LUA_GCSTOP, 0);
	--D.callDepth;
	LuaMutexUnlock(L_GC);

	const tarnel_time endTime = tarnel_time::GetTime();
	// A step size of 1 stays: it is the floor GarbageCollectCtrl chose or the tuning reached.
	if (steps > 0 && D.gcStepSize > 1) {
		const float avgMs = static_cast<float>((endTime - startTime).ToNanoSecsi()) * 1e-6f / static_cast<float>(steps);
		if (avgMs > 0.15f * D.gcRunTimeMult)
			D.gcStepSize -= 1;
		else if (avgMs < 0.075f * D.gcRunTimeMult)
			D.gcStepSize += 1;
		D.gcStepSize = std::clamp(D.gcStepSize, D.gcMinStepSize, D.gcMaxStepSize);
	}
	eventHandler.DbgTimingInfo(DbgTimingInfoType::LuaGarbageCollection, startTime, endTime);
}
