// Conversions between Lua values and commands, and the facing and palette
// arguments of the Lua APIs.
#include "Lua/LuaUtils.h"

#include "Sim/Units/CommandAI/Command.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {
// Each constant is one distinct bit, so an option byte can hold several at once: alt with shift is
// 128 + 32 = 160.
constexpr uint8_t MetaKey = 4;
constexpr uint8_t InternalOrder = 8;
constexpr uint8_t RightMouseKey = 16;
constexpr uint8_t ShiftKey = 32;
constexpr uint8_t ControlKey = 64;
constexpr uint8_t AltKey = 128;

/// The bit an option word names; 0 for any other word ("internal" included: that bit is
/// only ever set through the number form).
uint8_t OptionBit(std::string_view word)
{
	if (word == "alt")
		return AltKey;
	if (word == "ctrl")
		return ControlKey;
	if (word == "shift")
		return ShiftKey;
	if (word == "right")
		return RightMouseKey;
	if (word == "meta")
		return MetaKey;
	return 0;
}

// Turns a negative stack index into an absolute one so that it still names the same value after
// more pushes. With five values on the stack, -1 becomes 5; pseudo-indices at or below
// LUA_REGISTRYINDEX stay as they are.
int AbsIndex(lua_State* L, int index)
{
	return (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1;
}

/// ORs the option words of a table into options; nil adds nothing.
void ParseCommandOptions(lua_State* L, uint8_t& options, const char* caller, int index)
{
	if (lua_isnoneornil(L, index))
		return;
	if (!lua_istable(L, index))
		luaL_error(L, "%s(): bad options-argument type", caller);
	const int table = AbsIndex(L, index);
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		// Two table forms are read: {alt = true} by key and {"alt"} by value. The key's type is
		// tested first because lua_tostring would turn a number key into a string in place and
		// confuse lua_next.
		if (lua_type(L, -2) == LUA_TSTRING) {
			if (lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1) != 0)
				options |= OptionBit(lua_tostring(L, -2));
		} else if (lua_type(L, -2) == LUA_TNUMBER && lua_isstring(L, -1) != 0) {
			options |= OptionBit(lua_tostring(L, -1));
		}
	}
}

uint8_t ParseOptions(lua_State* L, const char* caller, int index)
{
	uint8_t options = 0;
	// lua_isnumber also accepts a numeric string, so "32" takes this path just like 32.
	if (lua_isnumber(L, index) != 0) {
		const int value = lua_tointeger(L, index);
		// Only the low byte is kept, so 300 becomes 44; zero and negative numbers give no options.
		return (value > 0) ? static_cast<uint8_t>(value & 0xff) : 0;
	}
	ParseCommandOptions(L, options, caller, index);
	return options;
}

/// The parameters at index; badEntry is the error for a number key whose value is no number
/// (formatted with the caller and the key).
std::vector<float> ParseParams(lua_State* L, const char* caller, int index, const char* badEntry)
{
	std::vector<float> params;
	if (lua_isnumber(L, index) != 0) {
		params.push_back(lua_tofloat(L, index));
		return params;
	}
	if (lua_isnoneornil(L, index))
		return params;
	if (!lua_istable(L, index))
		luaL_error(L, "%s(): bad param (expected table, number or nil)", caller);
	const int table = AbsIndex(L, index);
	// The keys only select entries and do not place them: values are appended in the order
	// lua_next visits them, so {[1] = 5, [3] = 7} yields two parameters with no gap.
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TNUMBER)
			continue;
		// A format that uses only the caller's name ignores the extra key argument.
		if (lua_isnumber(L, -1) == 0)
			luaL_error(L, badEntry, caller, static_cast<int>(lua_tointeger(L, -2)));
		params.push_back(lua_tofloat(L, -1));
	}
	return params;
}

/// The four command parts at the stack positions first .. first + 3.
Command ReadCommand(lua_State* L, const char* caller, int first, const char* badParamEntry)
{
	if (lua_isnumber(L, first) == 0)
		luaL_error(L, "%s(): bad command ID", caller);
	const int id = lua_tointeger(L, first);
	std::vector<float> params = ParseParams(L, caller, first + 1, badParamEntry);
	const uint8_t options = ParseOptions(L, caller, first + 2);
	Command cmd(id, options, std::move(params));
	// The time-out is optional: anything but a number leaves the value the Command was constructed
	// with.
	if (lua_isnumber(L, first + 3) != 0)
		cmd.SetTimeOut(lua_tointeger(L, first + 3));
	return cmd;
}

void PushTableField(lua_State* L, const char* key, bool asField)
{
	if (asField)
		lua_pushstring(L, key);
}

void StoreTableField(lua_State* L, bool asField)
{
	// The stack now holds the outer table at -3, the key at -2 and the finished value at -1. The
	// flag must match the one given to PushTableField, or the key is missing here or left behind.
	if (asField)
		lua_rawset(L, -3);
}
} // namespace

namespace LuaUtils {
Command ParseCommand(lua_State* L, const char* caller, int idIndex)
{
	// ReadCommand counts upwards from the id, which only works with an absolute index.
	return ReadCommand(L, caller, AbsIndex(L, idIndex), "%s(): expected <number idx=%d, number value> in params-table");
}

Command ParseCommandTable(lua_State* L, const char* caller, int tableIndex)
{
	// Both positions are taken before the pushes below move the top of the stack.
	const int table = AbsIndex(L, tableIndex);
	const int top = lua_gettop(L);
	luaL_checkstack(L, 4, caller);
	// Absent elements arrive as nil, so {id} alone is a command without parameters or options,
	// while a missing id raises an error.
	for (int element = 1; element <= 4; ++element)
		lua_rawgeti(L, table, element);
	Command cmd = ReadCommand(L, caller, top + 1, "%s(): bad param table entry");
	lua_settop(L, top);
	return cmd;
}

void ParseCommandArray(lua_State* L, const char* caller, int tableIndex, std::vector<Command>& commands)
{
	if (!lua_istable(L, tableIndex))
		luaL_error(L, "%s(): error parsing command array", caller);
	const int table = AbsIndex(L, tableIndex);
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		// Entries that are not tables are skipped, and commands already in the vector are kept.
		// ParseCommandTable restores the stack top, so the key lua_next needs is back in place for
		// the next step.
		if (lua_istable(L, -1))
			commands.push_back(ParseCommandTable(L, caller, -1));
	}
}

void PushCommandParamsTable(lua_State* L, const Command& cmd, bool asField)
{
	PushTableField(L, "params", asField);
	lua_createtable(L, static_cast<int>(cmd.GetNumParams()), 0);
	for (uint32_t i = 0; i < cmd.GetNumParams(); ++i) {
		lua_pushnumber(L, cmd.GetParam(i));
		// Parameters count from 0 and Lua arrays from 1.
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	StoreTableField(L, asField);
}

void PushCommandOptionsTable(lua_State* L, const Command& cmd, bool asField)
{
	const uint8_t options = cmd.GetOpts();
	PushTableField(L, "options", asField);
	lua_createtable(L, 0, 7);
	// The whole byte goes out as a number; given back to ParseOptions in that form it keeps the
	// internal bit, which no option word can set.
	LuaPushNamedNumber(L, "coded", options);
	LuaPushNamedBool(L, "alt", (options & AltKey) != 0);
	LuaPushNamedBool(L, "ctrl", (options & ControlKey) != 0);
	LuaPushNamedBool(L, "shift", (options & ShiftKey) != 0);
	LuaPushNamedBool(L, "right", (options & RightMouseKey) != 0);
	LuaPushNamedBool(L, "meta", (options & MetaKey) != 0);
	LuaPushNamedBool(L, "internal", (options & InternalOrder) != 0);
	StoreTableField(L, asField);
}

int ParseFacing(lua_State* L, const char* caller, int index)
{
	// The strict type test sends a numeric string such as "2" to the letter branch, where it is
	// refused. Real numbers are clamped: -1 gives 0 and 7 gives 3.
	if (lua_type(L, index) == LUA_TNUMBER)
		return std::clamp(static_cast<int>(lua_tointeger(L, index)), 0, 3);
	if (lua_type(L, index) != LUA_TSTRING)
		luaL_error(L, "%s(): bad facing parameter", caller);
	const char* dir = lua_tostring(L, index);
	// Only the first letter counts, so "south" and "S" both give 0.
	switch (dir[0]) {
	case 'S':
	case 's':
		return 0;
	case 'E':
	case 'e':
		return 1;
	case 'N':
	case 'n':
		return 2;
	case 'W':
	case 'w':
		return 3;
	default:
		luaL_error(L, "%s(): bad facing string \"%s\"", caller, dir);
	}
	return 0;
}

int ParsePalette(lua_State* L, int index)
{
	constexpr int PaletteSize = 1792;
	const uint16_t id = static_cast<uint16_t>(luaL_checkinteger(L, index));
	if (id >= PaletteSize)
		luaL_error(L, "[%s] paletteID has to be [0; %d)\n", "ParsePalette", PaletteSize);
	return id;
}
} // namespace LuaUtils
