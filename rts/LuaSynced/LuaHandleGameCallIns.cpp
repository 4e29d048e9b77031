// The call-ins about the game, its teams and players, saving and loading, and
// the ones other subsystems call directly: Lua messages, skirmish AI messages,
// chat-style actions and the bridge from COB unit scripts. Main thread only.
#include "LuaSynced/LuaHandle.h"

#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "LuaSynced/LuaZip.h"
#include "Sim/Units/Scripts/CobDeferredCallin.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "System/Log/ILog.h"
#include "System/Rectangle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Calls of the COB bridge in progress, over all handles together: a COB call
// that runs Lua that runs a COB script that calls Lua again nests.
int cob2LuaDepth = 0;
// Counted apart from cob2LuaDepth: a batch call made from inside a chain of Cob2Lua calls begins
// at its own count, and the two limits are reached independently.
int cob2LuaBatchDepth = 0;
// Both bridges compare before their guard counts the new call, so depths 0 to 15 may enter:
// sixteen calls can be nested and the seventeenth is refused.
constexpr int MaxCobDepth = 16;

// Counts a bridge call in progress for exactly as long as it runs, whatever
// leaves the call (a Lua error, a foreign exception out of an engine function).
class CDepthGuard {
public:
	// Holds a reference, not a copy, so the destructor lowers the same file-level counter. The
	// limit check must come before construction, or the call being tested would count itself.
	explicit CDepthGuard(int& depth) : depth(depth) { ++depth; }
	~CDepthGuard() { --depth; }
	CDepthGuard(const CDepthGuard&) = delete;
	CDepthGuard& operator=(const CDepthGuard&) = delete;

private:
	int& depth;
};

// Puts the stack top back on every way out of a bridge call.
class CStackTopGuard {
public:
	// Must be built before the function or any argument is pushed, since the top recorded here is
	// both what gets restored and the base from which results are counted.
	explicit CStackTopGuard(lua_State* L) : L(L), top(lua_gettop(L)) {}
	~CStackTopGuard() { lua_settop(L, top); }
	CStackTopGuard(const CStackTopGuard&) = delete;
	CStackTopGuard& operator=(const CStackTopGuard&) = delete;
	// The results of a LUA_MULTRET call start one above this index, because the call removes the
	// function and its arguments first.
	int Top() const { return top; }

private:
	lua_State* L;
	int top;
};

void PushNumber(lua_State* L, int value)
{
	lua_pushnumber(L, static_cast<lua_Number>(value));
}

// One result of a Lua function called from COB as the integer the script reads.
int CobValue(lua_State* L, int index)
{
	// The index has to be absolute: the table case pushes a field and then uses the index again,
	// which would point elsewhere if it were relative to the top. The switch goes by the actual
	// type, so a string result gives 0 even when it spells a number.
	switch (lua_type(L, index)) {
	case LUA_TNUMBER:
		return static_cast<int>(lua_tointeger(L, index));
	case LUA_TBOOLEAN:
		return lua_toboolean(L, index) ? 1 : 0;
	case LUA_TTABLE: {
		lua_rawgeti(L, index, 1);
		lua_rawgeti(L, index, 2);
		int packed = 0;
		// Both fields must be numbers or strings convertible to one. A table with a missing or
		// unsuitable field gives 0, not a half-filled value.
		if (lua_isnumber(L, -2) && lua_isnumber(L, -1)) {
			// Unsigned: a negative or large first field must not overflow a signed shift.
			const auto high = static_cast<unsigned>(lua_tointeger(L, -2));
			const auto low = static_cast<unsigned>(lua_tointeger(L, -1));
			// The first field fills the upper 16 bits and the second is cut to the lower 16. {3,
			// 5} gives 3 * 65536 + 5 = 196613, and {2, -1} gives 0x0002ffff = 196607: the mask
			// keeps the sign bits of a negative second field out of the upper half.
			packed = static_cast<int>((high << 16) + (low & 0xffffu));
		}
		// The two fields go again, so the stack is as high as before and the caller's next result
		// index still fits.
		lua_pop(L, 2);
		return packed;
	}
	default:
		return 0;
	}
}
} // namespace

void CLuaHandle::GamePreload()
{
	static const LuaHashString cmdStr("GamePreload");
	// The function passed in pushes the arguments and returns how many it pushed; with nothing to
	// push it returns 0.
	RunCallIn(cmdStr, 23, true, [] { return 0; });
}

void CLuaHandle::GameStart()
{
	static const LuaHashString cmdStr("GameStart");
	RunCallIn(cmdStr, 23, true, [] { return 0; });
}

void CLuaHandle::GameOver(const std::vector<unsigned char>& winningAllyTeams)
{
	static const LuaHashString cmdStr("GameOver");
	RunCallIn(cmdStr, 22, true, [&] {
		lua_createtable(L, static_cast<int>(winningAllyTeams.size()), 0);
		// Lua arrays start at 1, so the ally team at position 0 of the vector lands at key 1. An
		// empty vector still passes a table, an empty one.
		for (std::size_t i = 0; i < winningAllyTeams.size(); ++i) {
			PushNumber(L, winningAllyTeams[i]);
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		return 1;
	});
}

void CLuaHandle::GamePaused(int playerID, bool paused)
{
	static const LuaHashString cmdStr("GamePaused");
	RunCallIn(cmdStr, 25, true, [&] {
		PushNumber(L, playerID);
		lua_pushboolean(L, paused);
		return 2;
	});
}

void CLuaHandle::GameFramePost(int frameNum)
{
	static const LuaHashString cmdStr("GameFramePost");
	RunCallIn(cmdStr, 24, true, [&] {
		PushNumber(L, frameNum);
		return 1;
	});
}

void CLuaHandle::GameProgress(int serverFrameNum)
{
	static const LuaHashString cmdStr("GameProgress");
	RunCallIn(cmdStr, 23, false, [&] {
		PushNumber(L, serverFrameNum);
		return 1;
	});
}

void CLuaHandle::GameID(const unsigned char* gameID, unsigned int numBytes)
{
	constexpr unsigned int IdBytes = 16;
	// The identifier is 16 bytes; a shorter buffer is not read past its end.
	if (gameID == nullptr || numBytes < IdBytes)
		return;
	static const LuaHashString cmdStr("GameID");
	RunCallIn(cmdStr, 24, true, [&] {
		// Two digits per byte and one terminator make 33 characters. Each snprintf writes its pair
		// and a terminator, which the next pair overwrites; byte 0x0a at position 1 puts "0a" in
		// hex[2] and hex[3].
		char hex[IdBytes * 2 + 1] = {};
		for (unsigned int i = 0; i < IdBytes; ++i)
			std::snprintf(hex + 2 * i, 3, "%02x", gameID[i]);
		lua_pushlstring(L, hex, IdBytes * 2);
		return 1;
	});
}

// ready goes both ways: Lua receives its current value, and it is replaced only if the first
// result is true and the second is a boolean. In every other case the caller's value stays.
bool CLuaHandle::GameSetup(const std::string& state, bool& ready,
                           const std::vector<std::pair<int, std::string>>& playerStates)
{
	static const LuaHashString cmdStr("GameSetup");
	const CallInScope scope(*this, L, cmdStr, 25, false);
	if (!scope.Found())
		return false;
	lua_pushlstring(L, state.data(), state.size());
	lua_pushboolean(L, ready);
	lua_createtable(L, static_cast<int>(playerStates.size()), 0);
	// The key is the player number itself, not a running index, so the table may have gaps or an
	// entry at 0. If a number occurs twice, the later text replaces the earlier.
	for (const auto& [playerNum, text] : playerStates) {
		lua_pushlstring(L, text.data(), text.size());
		lua_rawseti(L, -2, playerNum);
	}
	// A failed call leaves nothing to pop, as RunCallInTraceback has already taken the error value
	// off. After a successful one, two results are there, nil standing in for any that Lua left
	// out.
	if (!RunCallInTraceback(L, cmdStr, 3, 2, 0, false))
		return false;
	const bool handled = lua_isboolean(L, -2) && lua_toboolean(L, -2);
	if (handled && lua_isboolean(L, -1))
		ready = lua_toboolean(L, -1);
	lua_pop(L, 2);
	return handled;
}

void CLuaHandle::Save(void* archive)
{
	// User-mode code has no business writing into the save.
	if (userMode)
		return;
	static const LuaHashString cmdStr("Save");
	const CallInScope scope(*this, L, cmdStr, 23, false);
	if (!scope.Found())
		return;
	// Nothing else is pushed between finding the function and a call that takes one argument, so
	// this object supplies that argument. It has to be built after the scope, which puts the
	// function beneath it, and it stays alive until the call has returned.
	const CLuaZipHookObject writer(L, archive);
	RunCallInTraceback(L, cmdStr, 1, 0, 0, false);
}

void CLuaHandle::Load(IArchive* archive)
{
	static const LuaHashString cmdStr("Load");
	// Unlike Save, this asks for a traceback handler, so the call below must pass the scope's
	// handler index in place of 0.
	const CallInScope scope(*this, L, cmdStr, 24, true);
	if (!scope.Found())
		return;
	const CLuaZipHookObject reader(L, archive);
	RunCallInTraceback(L, cmdStr, 1, 0, scope.GetErrFuncIdx(), false);
}

void CLuaHandle::UnsyncedHeightMapUpdate(const SRectangle& rect)
{
	static const LuaHashString cmdStr("UnsyncedHeightMapUpdate");
	RunCallIn(cmdStr, 26, false, [&] {
		PushNumber(L, rect.x1);
		PushNumber(L, rect.y1);
		PushNumber(L, rect.x2);
		PushNumber(L, rect.y2);
		return 4;
	});
}

void CLuaHandle::Pong(unsigned char pingTag, tarnel_time sendTime, tarnel_time recvTime)
{
	static const LuaHashString cmdStr("Pong");
	RunCallIn(cmdStr, 25, false, [&] {
		PushNumber(L, pingTag);
		lua_pushnumber(L, sendTime.ToMilliSecsf());
		lua_pushnumber(L, recvTime.ToMilliSecsf());
		return 3;
	});
}

// The method name is also turned into the string looked up in Lua, so renaming a method here
// renames the Lua function with it. Each expansion has its own static name.
#define TARNEL_NUMBER_CALLIN(name)                                                                                     \
	void CLuaHandle::name(int value)                                                                                   \
	{                                                                                                                  \
		static const LuaHashString cmdStr(#name);                                                                      \
		RunCallIn(cmdStr, 24, true, [&] {                                                                              \
			PushNumber(L, value);                                                                                      \
			return 1;                                                                                                  \
		});                                                                                                            \
	}
TARNEL_NUMBER_CALLIN(TeamDied)
TARNEL_NUMBER_CALLIN(TeamChanged)
TARNEL_NUMBER_CALLIN(PlayerChanged)
TARNEL_NUMBER_CALLIN(PlayerAdded)
#undef TARNEL_NUMBER_CALLIN

void CLuaHandle::PlayerRemoved(int playerID, int reason)
{
	static const LuaHashString cmdStr("PlayerRemoved");
	RunCallIn(cmdStr, 25, true, [&] {
		PushNumber(L, playerID);
		PushNumber(L, reason);
		return 2;
	});
}

bool CLuaHandle::RecvLuaMsg(const std::string& msg, int playerID)
{
	static const LuaHashString cmdStr("RecvLuaMsg");
	return RunAnswerCallIn(
	    cmdStr, 28, false, 1, false, false,
	    [&] {
		    // Pushed with its length, so a message containing zero bytes arrives whole.
		    lua_pushlstring(L, msg.data(), msg.size());
		    PushNumber(L, playerID);
		    return 2;
	    },
	    [&] { return luaL_TarnelOpt(L, -1, false, "RecvLuaMsg"); });
}

// The returned text belongs to the handle and stays valid until the next reply overwrites aiReply.
// Null means there was no function, the call failed, or the answer was neither string nor number;
// outSize is then left unwritten.
const char* CLuaHandle::RecvSkirmishAIMessage(int aiTeam, const char* data, int size, std::size_t* outSize)
{
	static const LuaHashString cmdStr("RecvSkirmishAIMessage");
	const CallInScope scope(*this, L, cmdStr, 24, false);
	if (!scope.Found())
		return nullptr;
	PushNumber(L, aiTeam);
	int args = 1;
	if (data != nullptr) {
		// A negative size means the data ends with a zero byte. A size of 0 still passes an empty
		// string as second argument, whereas null data leaves that argument out.
		const std::size_t length = (size < 0) ? std::strlen(data) : static_cast<std::size_t>(size);
		lua_pushlstring(L, data, length);
		args = 2;
	}
	if (!RunCallInTraceback(L, cmdStr, args, 1, 0, false))
		return nullptr;
	const bool isText = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER;
	if (!isText) {
		lua_pop(L, 1);
		return nullptr;
	}
	// A copy the handle owns: the state may collect its own string at its next use.
	std::size_t length = 0;
	const char* text = lua_tolstring(L, -1, &length);
	aiReply.assign(text, length);
	lua_pop(L, 1);
	if (outSize != nullptr)
		*outSize = aiReply.size();
	return aiReply.c_str();
}

// args carries the script's arguments in and the answer out: args[0] becomes 1 after a successful
// call and 0 after a failed one, with the results from args[1] on. argsCount is only read.
void CLuaHandle::Cob2Lua(const LuaHashString& name, const CUnit* unit, int& argsCount, int args[10])
{
	if (cob2LuaDepth >= MaxCobDepth) {
		LOG_L(L_WARNING, "[%s::%s] call overflow: %s", GetName().c_str(), "Cob2Lua", name.GetString().c_str());
		args[0] = 0;
		return;
	}
	if (!D.synced && !LuaUtils::IsUnitInLos(L, unit))
		return;

	const ScopedTickTimer timer(CallInTimer(D.synced));
	const CStackTopGuard top(L);
	// args has ten places, so a count from the script outside 0 to 10 must not steer the reads
	// below.
	const int count = std::clamp(argsCount, 0, 10);
	// One slot for the function, three for the unit's id, definition and team, and one per
	// argument: ten arguments need 14.
	const bool room = lua_checkstack(L, count + 4) != 0;
	if (!room || !name.GetGlobalFunc(L)) {
		// Only synced code must have the function; unsynced code may leave it out.
		if (D.synced) {
			LOG_L(L_WARNING, room ? "[%s::%s] missing function: %s" : "[%s::%s] lua_checkstack() error: %s",
			      GetName().c_str(), "Cob2Lua", name.GetString().c_str());
		}
		args[0] = 0;
		return;
	}
	PushNumber(L, unit->id);
	PushNumber(L, unit->unitDef != nullptr ? unit->unitDef->id : -1);
	PushNumber(L, unit->team);
	for (int i = 0; i < count; ++i)
		PushNumber(L, args[i]);

	bool ok;
	{
		// The depth covers just the Lua call; it is lowered again before the results are
		// converted.
		const CDepthGuard depth(cob2LuaDepth);
		ok = RunCallInTraceback(L, name, count + 3, LUA_MULTRET, 0, false);
	}
	if (!ok) {
		args[0] = 0;
		return;
	}
	// args[0] holds the success flag, which leaves nine places. Of twelve results the first nine
	// are copied, and the stack guard drops them all on return. Places beyond the last result keep
	// what they held.
	const int results = std::min(lua_gettop(L) - top.Top(), 9);
	for (int i = 0; i < results; ++i)
		args[i + 1] = CobValue(L, top.Top() + 1 + i);
	args[0] = 1;
}

// Hands all the deferred calls of one function to Lua in a single call, as an array with one row
// of arguments per call. Results are not read; the stack guard discards them.
void CLuaHandle::Cob2LuaBatch(const LuaHashString& name, const std::vector<CCobDeferredCallin>& callins)
{
	if (cob2LuaBatchDepth >= MaxCobDepth) {
		LOG_L(L_WARNING, "[%s::%s] call overflow: %s", GetName().c_str(), "Cob2LuaBatch", name.GetString().c_str());
		return;
	}
	const ScopedTickTimer timer(CallInTimer(D.synced));
	const CStackTopGuard top(L);
	// At the deepest point the stack holds the function, the outer table, one row and one number.
	if (!lua_checkstack(L, 4)) {
		LOG_L(L_WARNING, "[%s::%s] lua_checkstack() error: %s", GetName().c_str(), "Cob2LuaBatch",
		      name.GetString().c_str());
		return;
	}
	if (!name.GetGlobalFunc(L)) {
		LOG_L(L_WARNING, "[%s::%s] missing function: %s", GetName().c_str(), "Cob2LuaBatch", name.GetString().c_str());
		return;
	}
	lua_createtable(L, static_cast<int>(callins.size()), 0);
	int row = 0;
	for (const CCobDeferredCallin& callin : callins) {
		// A skipped call does not use up a row number, because row only grows when a row is
		// stored. With the second of three units out of sight, Lua gets rows 1 and 2 without a
		// hole.
		if (!D.synced && !LuaUtils::IsUnitInLos(L, callin.unit))
			continue;
		const int count = std::clamp(callin.argCount, 0, CCobDeferredCallin::MaxArgs);
		lua_createtable(L, count + 1, 0);
		for (int i = 0; i < count; ++i) {
			PushNumber(L, callin.args[static_cast<std::size_t>(i)]);
			lua_rawseti(L, -2, i + 1);
		}
		lua_rawseti(L, -2, ++row);
	}
	const CDepthGuard depth(cob2LuaBatchDepth);
	RunCallInTraceback(L, name, 1, LUA_MULTRET, 0, false);
}

bool CLuaHandle::GotChatMsg(const std::string& msg, int playerID)
{
	static const LuaHashString cmdStr("GotChatMsg");
	const bool taken = RunAnswerCallIn(
	    cmdStr, 24, false, 1, false, false,
	    [&] {
		    lua_pushlstring(L, msg.data(), msg.size());
		    PushNumber(L, playerID);
		    return 2;
	    },
	    [&] { return luaL_TarnelOpt(L, -1, false, "GotChatMsg"); });
	return taken;
}
