#include "LuaSynced/LuaHandle.h"

#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaEncoding.h"
#include "LuaHosting/LuaMathExtra.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaCallInBound.h"
#include "LuaSynced/LuaDebugTraceback.h"
#include "LuaSynced/LuaUIHooks.h"
#include "LuaSynced/SerializeLuaState.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"
#include "System/TimeProfiler.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/luasocket/src/LuaSocket.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include <algorithm>

CONFIG(float, LuaGarbageCollectionMemLoadMult)
    .defaultValue(1.33f)
    .minimumValue(1.0f)
    .maximumValue(100.0f)
    .description("How much the amount of Lua memory in use increases the rate of garbage collection.");
CONFIG(float, LuaGarbageCollectionRunTimeMult)
    .defaultValue(5.0f)
    .minimumValue(1.0f)
    .description("How many milliseconds the garbage collected can run for in each GC cycle");
CONFIG(bool, AllowLuaDevMode)
    .defaultValue(false)
    .readOnly(true)
    .description("Lets the start script's LuaDevMode, or the synced action that toggles it, switch on Lua developer "
                 "mode (precompiled chunks, raw file access, the debug library in synced code) on this machine. Off, "
                 "no game host can switch it on.");

// Read by the Lua GL layer; declared with the handles, so that every program knows it as
// read-only, the headless one too, whose handles have no GL.
CONFIG(int, LuaGLMemoryMiB)
    .defaultValue(4096)
    .minimumValue(16)
    .maximumValue(1 << 20)
    .readOnly(true)
    .description("How many MiB of textures, renderbuffers and buffers the GL functions of one Lua environment "
                 "(LuaUI, LuaMenu, the rules' unsynced half, ...) may create; past it a creation fails with a Lua "
                 "error.");

// Read by the user interface's and the menu's handles; declared with every handle, so that
// the headless program's rules cannot write it either for the windowed program to read.
CONFIG(bool, LuaSocketEnabled)
    .defaultValue(true)
    .readOnly(true)
    .description("Enable LuaSocket support, allows Lua widgets to make TCP/UDP connections");

LuaContextSet SYNCED_LUAHANDLE_CONTEXTS;
LuaContextSet UNSYNCED_LUAHANDLE_CONTEXTS;
LuaContextSet* LUAHANDLE_CONTEXTS[2] = {&UNSYNCED_LUAHANDLE_CONTEXTS, &SYNCED_LUAHANDLE_CONTEXTS};

namespace {
int TracyNoOp(lua_State*)
{
	return 0;
}

// Profiler markup in game code runs unchanged without a profiler.
void CreateTracyTable(lua_State* L)
{
	lua_newtable(L);
	for (const char* name :
	     {"ZoneBegin", "ZoneBeginN", "ZoneBeginS", "ZoneBeginNS", "ZoneEnd", "ZoneText", "ZoneName", "Message"}) {
		lua_pushstring(L, name);
		lua_pushcfunction(L, TracyNoOp);
		lua_rawset(L, -3);
	}
	lua_setglobal(L, "tracy");
}
} // namespace

const char* CLuaHandle::StatusName(int status)
{
	switch (status) {
	case LUA_ERRRUN:
		return "LUA_ERRRUN";
	case LUA_ERRSYNTAX:
		return "LUA_ERRSYNTAX";
	case LUA_ERRMEM:
		return "LUA_ERRMEM";
	case LUA_ERRERR:
		return "LUA_ERRERR";
	default:
		return "LUA_ERRNOIDEA";
	}
}

CLuaHandle::CLuaHandle(const std::string& name, int order, bool userMode, bool synced)
    : CEventClient(name, order, synced), userMode(userMode), D(name != "LuaIntro" && name != "LuaMenu", true)
{
	D.owner = this;
	D.synced = synced;
	// Its own folder's Config folder, and nothing else: not the settings, the caches, the
	// replays, nor the folders other handles (or this one) load code from.
	D.writeFolder = name + "/Config/";
	D.logBudget.SetName(synced ? name : name + " (unsynced)");
	D.gcMemLoadMult = configHandler->Get<float>("LuaGarbageCollectionMemLoadMult");
	D.gcRunTimeMult = configHandler->Get<float>("LuaGarbageCollectionRunTimeMult");
	LinkReadAccess(&D.readAllyTeam, &D.fullRead);

	L = lua_newstate(tarnel_lua_alloc, &D);
	if (L == nullptr)
		throw content_error("[LuaHandle] " + name + ": the Lua state could not be created");
	L_GC = lua_newthread(L);
	(synced ? SYNCED_LUAHANDLE_CONTEXTS : UNSYNCED_LUAHANDLE_CONTEXTS).insert(&D);
	luaL_ref(L, LUA_REGISTRYINDEX);

	PushTracebackFuncToRegistry(L);
	lua_atpanic(L, HandlePanic);
	CreateTracyTable(L);
}

CLuaHandle::~CLuaHandle()
{
	// Destroying a running state would pull it from under its own call stack.
	TARNEL_ASSERT_MSG(D.callDepth == 0, "a Lua handle is destroyed from inside one of its own calls");
	// Owners close the state first; this only covers a handle whose owner failed to.
	if (L != nullptr)
		KillLua(false);
}

int CLuaHandle::HandlePanic(lua_State* L)
{
	// The bottom of the stack, not the top: that is where the error sits when no call is active.
	const char* text = luaL_TarnelOptCString(L, 1, "lua paniced", nullptr, "handlepanic");
	throw content_error(text);
}

void CLuaHandle::PushTracebackFuncToRegistry(lua_State* L)
{
	const int top = lua_gettop(L);
	// The opener sits in the registry's loaded-libraries table: saved games need its name.
	creg::RegisterCFunction("luaopen_debug", luaopen_debug);
	lua_pushcfunction(L, luaopen_debug);
	lua_pcall(L, 0, 0, 0);

	static const LuaHashString tracebackKey("traceback");
	tracebackKey.Push(L);
	LuaUtils::PushDebugTraceback(L);
	LuaUtils::KeepTracebackHandler(L);
	lua_rawset(L, LUA_REGISTRYINDEX);

	// The traceback stays reachable through the registry; whether the state
	// gets the library itself back is developer mode's decision.
	lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
	if (lua_istable(L, -1)) {
		lua_pushnil(L);
		lua_setfield(L, -2, "debug");
	}
	lua_pushnil(L);
	lua_setglobal(L, "debug");
	lua_settop(L, top);
}

luaContextData* CLuaHandle::GetLuaContextData(lua_State* L)
{
	return luaContextData::Get(L);
}

void CLuaHandle::KillLua(bool callShutdown)
{
	eventHandler.RemoveClient(this);
	if (L == nullptr)
		return;
	TARNEL_ASSERT_MSG(D.callDepth == 0, "a Lua state is closed from inside one of its own calls");
	LeaveObjectDrawPass();
	if (callShutdown)
		Shutdown();
	(D.synced ? SYNCED_LUAHANDLE_CONTEXTS : UNSYNCED_LUAHANDLE_CONTEXTS).erase(&D);
	// Documents and listeners hold references into the state: they go first.
	if (uiDocs != nullptr)
		uiDocs->releaseState(L);
	uiDocs = nullptr;
	lua_State* dying = L;
	L = nullptr;
	L_GC = nullptr;
	LuaCallInBound::CloseBounded(dying, D);
}

bool CLuaHandle::InitializeRmlUi(const SLuaUIDocs& docs)
{
	if (L == nullptr)
		return false;
	uiDocs = &docs;
	return docs.bindState(L);
}

void CLuaHandle::CheckStack()
{
	if (L == nullptr)
		return;
	const int top = lua_gettop(L);
	if (top == 0)
		return;
	LOG_L(L_WARNING, "[LuaHandle::%s] %s stack-top = %i", "CheckStack", GetName().c_str(), top);
	lua_settop(L, 0);
}

bool CLuaHandle::HasCallIn(lua_State* L, const std::string& callInName) const
{
	if (L == nullptr)
		return false;
	// The collector is engine code, so every handle takes that event.
	if (callInName == "CollectGarbage")
		return true;
	lua_pushlstring(L, callInName.data(), callInName.size());
	lua_rawget(L, LUA_GLOBALSINDEX);
	const bool isFunction = lua_isfunction(L, -1);
	lua_pop(L, 1);
	return isFunction;
}

const std::array<CLuaHandle::SWatchGate, 9>& CLuaHandle::WatchGates()
{
	// The events raised for every object of a kind; each call-in tests its bits again.
	static const std::array<SWatchGate, 9> gates = {{
	    {"ProjectileCreated", &CLuaHandle::watchProjectileDefs},
	    {"ProjectileDestroyed", &CLuaHandle::watchProjectileDefs},
	    {"Explosion", &CLuaHandle::watchExplosionDefs},
	    {"UnitUnitCollision", &CLuaHandle::watchUnitDefs},
	    {"UnitFeatureCollision", &CLuaHandle::watchUnitDefs},
	    {"UnitMoveFailed", &CLuaHandle::watchUnitDefs},
	    {"AllowWeaponTargetCheck", &CLuaHandle::watchAllowTargetDefs},
	    {"AllowWeaponTarget", &CLuaHandle::watchAllowTargetDefs},
	    {"AllowWeaponInterceptTarget", &CLuaHandle::watchAllowTargetDefs},
	}};
	return gates;
}

const std::vector<bool>* CLuaHandle::WatchGate(const std::string& eventName) const
{
	for (const SWatchGate& gate : WatchGates()) {
		if (eventName == gate.event)
			return &(this->*gate.list);
	}
	return nullptr;
}

bool CLuaHandle::WantsCallIn(lua_State* L, const std::string& callInName) const
{
	if (!HasCallIn(L, callInName))
		return false;
	const std::vector<bool>* gate = WatchGate(callInName);
	return gate == nullptr || std::find(gate->begin(), gate->end(), true) != gate->end();
}

void CLuaHandle::UpdateWatchedCallIns()
{
	for (const SWatchGate& gate : WatchGates())
		UpdateCallIn(L, gate.event);
}

bool CLuaHandle::UpdateCallIn(lua_State* L, const std::string& callInName)
{
	if (WantsCallIn(L, callInName))
		eventHandler.InsertEvent(this, callInName);
	else
		eventHandler.RemoveEvent(this, callInName);
	return true;
}

void CLuaHandle::SetDevMode(bool value)
{
	if (value == devMode)
		return;
	if (value && !configHandler->Get<bool>("AllowLuaDevMode")) {
		LOG_L(L_WARNING, "[LuaHandle::%s] Lua dev-mode was requested but the setting AllowLuaDevMode is off",
		      "SetDevMode");
		return;
	}
	devMode = value;
	for (const LuaContextSet* contexts : {&UNSYNCED_LUAHANDLE_CONTEXTS, &SYNCED_LUAHANDLE_CONTEXTS}) {
		for (const luaContextData* context : *contexts) {
			if (context->owner != nullptr)
				static_cast<CLuaHandle*>(context->owner)->EnactDevMode();
		}
	}
}

int CLuaHandle::KillActiveHandle(lua_State* L)
{
	CLuaHandle* handle = GetHandle(L);
	if (handle == nullptr)
		return 0;
	if (lua_gettop(L) >= 1 && (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER))
		handle->killMsg = lua_tostring(L, 1);
	handle->killMe = true;
	eventHandler.RemoveClient(handle);
	return 0;
}

bool CLuaHandle::LoadCode(lua_State* L, std::string code, const std::string& chunkName)
{
	lua_settop(L, 0);
	const LuaUtils::ScopedDebugTraceBack traceBack(L);

	LuaUtils::TracyRemoveAlsoExtras(code.data());
	const int status = luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str());
	if (status != 0) {
		LOG_L(L_ERROR, "[%s::%s] error=%i (%s) debug=%s msg=%s", GetName().c_str(), "LoadCode", status,
		      StatusName(status), chunkName.c_str(), lua_tostring(L, -1));
		lua_pop(L, 1);
		return false;
	}
	static const LuaHashString loadCodeName("LoadCode");
	return RunCallInTraceback(L, loadCodeName, 0, 0, traceBack.GetErrFuncIdx(), false);
}

void CLuaHandle::SwapEnableModule(lua_State* L, bool enable, const char* globalName, lua_CFunction opener) const
{
	lua_getglobal(L, globalName);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setglobal(L, globalName);
	}
	if (enable) {
		// The opener fills the existing global table, so Lua code holding it sees the entries.
		lua_pushcfunction(L, opener);
		lua_pcall(L, 0, 0, 0);
	} else {
		// Clearing existing fields during a traversal is allowed.
		const int table = lua_gettop(L);
		lua_pushnil(L);
		while (lua_next(L, table) != 0) {
			lua_pop(L, 1);
			lua_pushvalue(L, -1);
			lua_pushnil(L);
			lua_rawset(L, table);
		}
	}
	lua_pop(L, 1);
}

bool CLuaHandle::AddEntriesToTable(lua_State* L, const char* name, bool (*fillEntries)(lua_State*))
{
	const int top = lua_gettop(L);
	lua_pushstring(L, name);
	lua_rawget(L, -2);
	bool result;
	if (lua_istable(L, -1)) {
		result = fillEntries(L);
	} else {
		lua_pop(L, 1);
		lua_pushstring(L, name);
		lua_newtable(L);
		result = fillEntries(L);
		if (result)
			lua_rawset(L, -3);
	}
	lua_settop(L, top);
	return result;
}

void CLuaHandle::InitLuaSocket(lua_State* L)
{
	// Only the engine's own script may wrap the socket core: it comes from the base content.
	const std::string fileName = "LuaSocket/socket.lua";
	CFileHandler file(fileName, "b");
	if (!file.FileExists()) {
		LOG_L(L_ERROR, "Error loading %s (file does not exist)", fileName.c_str());
		return;
	}
	// The core's functions check every address against the access rules.
	if (luaSocketRestrictions == nullptr) {
		LOG_L(L_ERROR, "Error loading %s (no socket access rules)", fileName.c_str());
		return;
	}
	lua_pushcfunction(L, luaopen_socket_core);
	if (lua_pcall(L, 0, 0, 0) != 0) {
		LOG_L(L_ERROR, "Error loading %s (%s)", fileName.c_str(), lua_tostring(L, -1));
		lua_pop(L, 1);
		return;
	}
	std::string code;
	if (!file.LoadStringData(code)) {
		LOG_L(L_ERROR, "Error loading %s", fileName.c_str());
		return;
	}
	LoadCode(L, std::move(code), fileName);
}

bool CLuaHandle::AddCommonModules(lua_State* L)
{
	if (!AddEntriesToTable(L, "Encoding", LuaEncoding::PushEntries))
		return false;
	return AddEntriesToTable(L, "math", LuaMathExtra::PushEntries);
}
