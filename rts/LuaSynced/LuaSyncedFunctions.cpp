/*
 * Replaces or adds Lua functions for synced code: table iteration, random numbers, messages to the
 * unsynced half, calls under another team's rights, fallback actions and watch lists. The handle
 * found from the calling state holds the fallbacks and watch lists, while random draws share one
 * global generator. The watch getters and setters are thin wrappers over two helpers, and the
 * weapon variants combine three of those wrappers. Several steps are ordered so that the synced
 * outcome does not depend on the local unsynced side.
 */
#include "LuaSynced/LuaSyncedFunctions.h"

#include "LuaSynced/LuaDebugTraceback.h"
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

namespace {
// CopyData walks nested tables on its source's stack, two slots per level,
// 17 levels deep. The synced sender reserves them before the unsynced half may
// copy, so whether and how much it copies never changes the synced stack.
constexpr int CopyStackRoom = 2 * 17 + 8;
// An integer below 2^24 fits a float's significand exactly, and scaling by a power of two adds no
// rounding. The largest draw, 16777215, becomes 1 - 2^-24, so the result stays below 1.
constexpr std::uint32_t RandomBound = 1u << 24;
constexpr float RandomScale = 1.0f / static_cast<float>(RandomBound);

CSyncedLuaHandle* SyncedHandle(lua_State* L)
{
	// These functions are only installed in synced halves of split handles.
	return static_cast<CSyncedLuaHandle*>(CLuaHandle::GetHandle(L));
}

// Leaves the stack as it found it, which SyncedNext needs because its results are on top at that
// moment. If no traceback can be made, the plain message is logged.
void WarnKeyType(lua_State* L, int keyType)
{
	const std::string message =
	    std::string("Iterating a table with keys of type \"") + lua_typename(L, keyType) + "\" in synced context!";
	const int top = lua_gettop(L);
	const int traceback = LuaUtils::PushDebugTraceback(L);
	std::string text = message;
	if (traceback != 0) {
		lua_pushlstring(L, message.data(), message.size());
		// Copied into a std::string here, since the Lua string may be collected once lua_settop
		// drops it.
		if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1))
			text = lua_tostring(L, -1);
	}
	lua_settop(L, top);
	LOG_L(L_WARNING, "%s", text.c_str());
}

// A watch list index: the argument as an unsigned 32-bit number, with -1 as
// the last entry where the list has one more entry than definitions.
std::uint32_t WatchIndex(lua_State* L, std::vector<bool>& list, bool minusOneIsLast)
{
	// Negative ids wrap to large unsigned values, so the callers need just one upper bound check.
	// With five entries and minusOneIsLast set, -1 becomes 4294967295 and then index 4; without
	// the flag it stays out of range.
	const auto index = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	if (minusOneIsLast && index == UINT32_MAX && !list.empty())
		return static_cast<std::uint32_t>(list.size() - 1);
	return index;
}

int GetWatch(lua_State* L, std::vector<bool>& list, bool minusOneIsLast)
{
	const std::uint32_t index = WatchIndex(L, list, minusOneIsLast);
	// No result, rather than false, marks an id outside the list. GetWatchWeapon relies on the
	// difference.
	if (index >= list.size())
		return 0;
	lua_pushboolean(L, list[index]);
	return 1;
}

int SetWatch(lua_State* L, std::vector<bool>& list, bool minusOneIsLast)
{
	const std::uint32_t index = WatchIndex(L, list, minusOneIsLast);
	// The range is tested before the second argument's type, so an id outside the list is ignored
	// even when the value is no boolean.
	if (index >= list.size())
		return 0;
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	list[index] = lua_toboolean(L, 2) != 0;
	SyncedHandle(L)->UpdateWatchedCallIns();
	return 0;
}

// The action word of a command text: "/" and the text up to its first blank or tab.
std::string ActionWord(lua_State* L)
{
	std::string full(1, '/');
	full.append(luaL_checksstring(L, 1));
	// "give all 5" yields "/give". Without a blank the search returns npos and the whole text is
	// kept; a text that starts with a blank yields just "/".
	return full.substr(0, full.find_first_of(" \t"));
}

// The six access fields of a context, put back when the guard ends, on every
// way out of the call it guards.
class CRightsGuard {
public:
	explicit CRightsGuard(luaContextData* context)
	    : context(context), fullCtrl(context->fullCtrl), fullRead(context->fullRead), ctrlTeam(context->ctrlTeam),
	      readTeam(context->readTeam), readAllyTeam(context->readAllyTeam), selectTeam(context->selectTeam)
	{
	}
	// Errors raised in the guarded block reach this destructor only if Lua raises them as C++
	// exceptions; a longjmp would skip it.
	~CRightsGuard()
	{
		context->fullCtrl = fullCtrl;
		context->fullRead = fullRead;
		context->ctrlTeam = ctrlTeam;
		context->readTeam = readTeam;
		context->readAllyTeam = readAllyTeam;
		context->selectTeam = selectTeam;
	}
	// A copy would write the saved rights back a second time, possibly over newer ones.
	CRightsGuard(const CRightsGuard&) = delete;
	CRightsGuard& operator=(const CRightsGuard&) = delete;

private:
	luaContextData* context;
	bool fullCtrl;
	bool fullRead;
	int ctrlTeam;
	int readTeam;
	int readAllyTeam;
	int selectTeam;
};

// Accepts AllAccessTeam up to the last team. luaL_error does not return, so a caller can use the
// result unchecked.
int CheckedTeam(lua_State* L, int team)
{
	if (team < CEventClient::AllAccessTeam || team >= teamHandler.TeamCount())
		luaL_error(L, "[%s] bad teamID %d", "CallAsTeam", team);
	return team;
}

int AllyTeamOfReader(int team)
{
	// A negative value belongs to no team that could be looked up, so it stands for the ally team
	// as well.
	return team < 0 ? team : teamHandler.AllyTeamOf(team);
}

void SetRightsFromTable(lua_State* L, luaContextData* context)
{
	for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
		// The strict type test also protects the loop: lua_tostring on a number key would turn it
		// into a string in place and confuse lua_next.
		if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TNUMBER)
			continue;
		// Checked before the key is compared, so a bad team raises an error even under an unknown
		// key. Rights the table does not name stay as they are: {read = 3} changes the three read
		// fields and leaves control and selection alone.
		const int team = CheckedTeam(L, lua_tointeger(L, -1));
		const std::string key = lua_tostring(L, -2);
		if (key == "ctrl") {
			context->ctrlTeam = team;
			context->fullCtrl = (team == CEventClient::AllAccessTeam);
		} else if (key == "read") {
			context->readTeam = team;
			context->readAllyTeam = AllyTeamOfReader(team);
			context->fullRead = (team == CEventClient::AllAccessTeam);
		} else if (key == "select") {
			context->selectTeam = team;
		}
	}
}
} // namespace

// Returns the usual iterator triple, with SyncedNext as the step function so that each key's type
// is examined.
int SyncedLuaFunctions::SyncedPairs(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_pushcfunction(L, SyncedNext);
	lua_pushvalue(L, 1);
	lua_pushnil(L);
	return 3;
}

int SyncedLuaFunctions::SyncedNext(lua_State* L)
{
	const int args = lua_gettop(L);
	lua_rawgeti(L, LUA_REGISTRYINDEX, SyncedHandle(L)->origNextRef);
	lua_pushvalue(L, 1);
	if (args >= 2)
		lua_pushvalue(L, 2);
	else
		lua_pushnil(L);
	lua_call(L, 2, LUA_MULTRET);
	// The call consumed the function and its copied arguments, so whatever lies above the original
	// ones is the result. With two arguments and a found pair the top is 4, giving 2 results with
	// the key at 3; at the end next returns a lone nil and no check is made.
	const int results = lua_gettop(L) - args;
	if (results > 1) {
		// The order of these keys follows addresses, which differ between machines.
		const int keyType = lua_type(L, args + 1);
		const bool ordered = keyType == LUA_TNIL || keyType == LUA_TBOOLEAN || keyType == LUA_TNUMBER ||
		                     keyType == LUA_TSTRING || keyType == LUA_TTHREAD;
		if (!ordered)
			WarnKeyType(L, keyType);
	}
	return results;
}

// Argument errors are raised before the generator is touched, so a rejected call does not advance
// the shared sequence.
int SyncedLuaFunctions::SyncedRandom(lua_State* L)
{
	switch (lua_gettop(L)) {
	case 0:
		lua_pushnumber(L, static_cast<float>(gsRNG.NextInt(RandomBound)) * RandomScale);
		return 1;
	case 1: {
		if (!lua_isnumber(L, 1))
			luaL_error(L, "Incorrect arguments to math.random() {synced}");
		const int upper = lua_tointeger(L, 1);
		if (upper < 1)
			luaL_error(L, "error: too small upper limit (%d) given to math.random(), should be >= 1 {synced}", upper);
		lua_pushnumber(L, static_cast<float>(gsRNG.NextInt(static_cast<std::uint32_t>(upper)) + 1u));
		return 1;
	}
	case 2: {
		if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2))
			luaL_error(L, "Incorrect arguments to math.random() {synced}");
		const std::int64_t lower = lua_tointeger(L, 1);
		const std::int64_t upper = lua_tointeger(L, 2);
		if (lower > upper)
			luaL_error(L, "Empty interval in math.random() {synced}");
		// In 64 bits: the span of two ints overflows an int.
		const float span = static_cast<float>(upper - lower) + 1.0f;
		const float draw = static_cast<float>(gsRNG.NextInt(RandomBound)) * RandomScale;
		// For 3 and 5 the span is 3, so a draw of 0.5 gives 1.5, cut to 1, and the result 4. The
		// clamp holds the result inside the interval when float rounding distorts a large span.
		const std::int64_t value = std::clamp(lower + static_cast<std::int64_t>(draw * span), lower, upper);
		lua_pushnumber(L, static_cast<float>(value));
		return 1;
	}
	default:
		return luaL_error(L, "Incorrect arguments to math.random() {synced}");
	}
}

int SyncedLuaFunctions::SyncedRandomSeed(lua_State* L)
{
	const int top = lua_gettop(L);
	// The last argument is the seed. With no arguments, index 1 is checked instead, which raises
	// the normal argument error.
	const int seed = luaL_checkinteger(L, std::max(top, 1));
	gsRNG.SetSeed(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)), false);
	return 0;
}

int SyncedLuaFunctions::SendToUnsynced(lua_State* L)
{
	const int args = lua_gettop(L);
	if (args <= 0)
		luaL_error(L, "Incorrect arguments to SendToUnsynced()");
	// Arguments are checked before the receiver is looked up, so a bad type raises the same error
	// whether or not an unsynced half exists. Only the top level is examined here, not the
	// contents of tables.
	for (int i = 1; i <= args; ++i) {
		const int type = lua_type(L, i);
		const bool sendable = type == LUA_TNIL || type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING ||
		                      type == LUA_TTABLE;
		if (!sendable)
			luaL_error(L, "Incorrect data type for SendToUnsynced(), arg %d", i);
	}
	lua_checkstack(L, CopyStackRoom);
	CUnsyncedLuaHandle* receiver = SyncedHandle(L)->base->GetUnsyncedHandle();
	if (receiver == nullptr)
		return 0;
	// Whatever goes wrong on the unsynced side stays there: an exception passing
	// through here would fail the synced call on this machine only.
	try {
		receiver->RecvFromSynced(L, args);
	} catch (const std::exception& e) {
		LOG_L(L_ERROR, "[%s] %s: %s", "SendToUnsynced", receiver->GetName().c_str(), e.what());
	}
	return 0;
}

int SyncedLuaFunctions::CallAsTeam(lua_State* L)
{
	const int args = lua_gettop(L);
	if (args < 2 || !lua_isfunction(L, 2))
		luaL_error(L, "[%s] incorrect arguments", "CallAsTeam");

	luaContextData* context = CLuaHandle::GetLuaContextData(L);
	int status = 0;
	{
		// The block ends before the status is examined, so the caller's rights are back in place
		// when an error is logged and raised again.
		const CRightsGuard guard(context);
		if (lua_type(L, 1) == LUA_TNUMBER) {
			const int team = CheckedTeam(L, lua_tointeger(L, 1));
			const bool all = (team == CEventClient::AllAccessTeam);
			context->ctrlTeam = team;
			context->fullCtrl = all;
			context->readTeam = team;
			context->readAllyTeam = AllyTeamOfReader(team);
			context->fullRead = all;
			context->selectTeam = team;
		} else if (lua_istable(L, 1)) {
			SetRightsFromTable(L, context);
		} else {
			luaL_error(L, "Incorrect arguments to CallAsTeam()");
		}
		// Copies are pushed and the originals stay below them, so the results can be counted from
		// args. CallAsTeam(2, f, 7, 8) has 4 arguments; if f returns three values the top is 7,
		// and 3 are passed on.
		lua_pushvalue(L, 2);
		for (int i = 3; i <= args; ++i)
			lua_pushvalue(L, i);
		status = lua_pcall(L, args - 2, LUA_MULTRET, 0);
	}
	if (status != 0) {
		LOG_L(L_ERROR, "[%s] error %i (%s)", "CallAsTeam", status, lua_tostring(L, -1));
		return lua_error(L);
	}
	return lua_gettop(L) - args;
}

int SyncedLuaFunctions::AddActionFallback(lua_State* L)
{
	// C++17 evaluates the right side of an assignment first, so a bad second argument raises its
	// error before operator[] can create an empty entry. An existing fallback for the same word is
	// replaced.
	SyncedHandle(L)->textCommands[ActionWord(L)] = luaL_checksstring(L, 2);
	lua_pushboolean(L, 1);
	return 1;
}

int SyncedLuaFunctions::RemoveActionFallback(lua_State* L)
{
	// Only the action word counts, so "give 5" removes a fallback added as "give all". The result
	// is false if there was none.
	const bool removed = SyncedHandle(L)->textCommands.erase(ActionWord(L)) > 0;
	lua_pushboolean(L, removed);
	return 1;
}

int SyncedLuaFunctions::GetWatchUnit(lua_State* L)
{
	return GetWatch(L, SyncedHandle(L)->watchUnitDefs, false);
}
int SyncedLuaFunctions::SetWatchUnit(lua_State* L)
{
	return SetWatch(L, SyncedHandle(L)->watchUnitDefs, false);
}
int SyncedLuaFunctions::GetWatchFeature(lua_State* L)
{
	return GetWatch(L, SyncedHandle(L)->watchFeatureDefs, false);
}
int SyncedLuaFunctions::SetWatchFeature(lua_State* L)
{
	return SetWatch(L, SyncedHandle(L)->watchFeatureDefs, false);
}
int SyncedLuaFunctions::GetWatchExplosion(lua_State* L)
{
	return GetWatch(L, SyncedHandle(L)->watchExplosionDefs, false);
}
int SyncedLuaFunctions::SetWatchExplosion(lua_State* L)
{
	return SetWatch(L, SyncedHandle(L)->watchExplosionDefs, false);
}
int SyncedLuaFunctions::GetWatchProjectile(lua_State* L)
{
	// This list has the extra last entry, so an id of -1 is accepted here and in the setter,
	// unlike in the other watch functions.
	return GetWatch(L, SyncedHandle(L)->watchProjectileDefs, true);
}
int SyncedLuaFunctions::SetWatchProjectile(lua_State* L)
{
	return SetWatch(L, SyncedHandle(L)->watchProjectileDefs, true);
}
int SyncedLuaFunctions::GetWatchAllowTarget(lua_State* L)
{
	return GetWatch(L, SyncedHandle(L)->watchAllowTargetDefs, false);
}
int SyncedLuaFunctions::SetWatchAllowTarget(lua_State* L)
{
	return SetWatch(L, SyncedHandle(L)->watchAllowTargetDefs, false);
}

int SyncedLuaFunctions::GetWatchWeapon(lua_State* L)
{
	bool watched = false;
	for (lua_CFunction getter : {GetWatchExplosion, GetWatchProjectile, GetWatchAllowTarget}) {
		const int top = lua_gettop(L);
		// Called as a plain C++ function, the getter reads the same id at index 1 and pushes its
		// answer onto this stack. All three run even after one says true, so the id must lie in
		// every list. The lua_settop below clears the answer for the next round.
		getter(L);
		// A getter that answered nothing left the id outside its list.
		luaL_checktype(L, top + 1, LUA_TBOOLEAN);
		watched = watched || lua_toboolean(L, top + 1) != 0;
		lua_settop(L, top);
	}
	lua_pushboolean(L, watched);
	return 1;
}

int SyncedLuaFunctions::SetWatchWeapon(lua_State* L)
{
	// Each setter reads the same two arguments and applies its own range check, so an id that fits
	// only some of the lists changes just those.
	SetWatchExplosion(L);
	SetWatchProjectile(L);
	SetWatchAllowTarget(L);
	return 0;
}

// Enters the action fallbacks and watch functions only; the iteration, random, SendToUnsynced and
// CallAsTeam functions are not part of this set.
void SyncedLuaFunctions::PushScriptEntries(lua_State* L)
{
	LuaPushNamedCFunc(L, "AddActionFallback", AddActionFallback);
	LuaPushNamedCFunc(L, "RemoveActionFallback", RemoveActionFallback);
	LuaPushNamedCFunc(L, "GetWatchUnit", GetWatchUnit);
	LuaPushNamedCFunc(L, "SetWatchUnit", SetWatchUnit);
	LuaPushNamedCFunc(L, "GetWatchFeature", GetWatchFeature);
	LuaPushNamedCFunc(L, "SetWatchFeature", SetWatchFeature);
	LuaPushNamedCFunc(L, "GetWatchExplosion", GetWatchExplosion);
	LuaPushNamedCFunc(L, "SetWatchExplosion", SetWatchExplosion);
	LuaPushNamedCFunc(L, "GetWatchProjectile", GetWatchProjectile);
	LuaPushNamedCFunc(L, "SetWatchProjectile", SetWatchProjectile);
	LuaPushNamedCFunc(L, "GetWatchAllowTarget", GetWatchAllowTarget);
	LuaPushNamedCFunc(L, "SetWatchAllowTarget", SetWatchAllowTarget);
	LuaPushNamedCFunc(L, "GetWatchWeapon", GetWatchWeapon);
	LuaPushNamedCFunc(L, "SetWatchWeapon", SetWatchWeapon);
}
