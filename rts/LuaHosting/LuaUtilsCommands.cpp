// Conversions between Lua values and commands, and the facing and palette
// arguments of the Lua APIs.
#include "LuaHosting/LuaUtils.h"

#include "Records/Command.h"
#include "lib/lua/src/LuaApi.h"
#include "lib/lua/src/LuaTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {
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

/// lua_isnumber's answer, with lua_tointeger's value in outValue when true; a plain number
/// is read in place.
bool IntegerAt(lua_State* L, int index, int& outValue)
{
	const TValue* o = Index2Adr(L, index);
	if (ttisnumber(o)) {
		outValue = lua_number2int(nvalue(o));
		return true;
	}
	if (!ttisstring(o) || lua_isnumber(L, index) == 0)
		return false;
	outValue = lua_tointeger(L, index);
	return true;
}

int AbsCommandIndex(lua_State* L, int index)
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
	// Read in place, as a lua_next walk would meet the entries; a word ends at its first NUL
	// as lua_tostring's text does. A number value's text is never an option word.
	const auto word = [](const TValue* text) { return OptionBit(getstr(rawtsvalue(text))); };
	const Table* table = hvalue(Index2Adr(L, index));
	for (int i = 0; i < table->sizearray; ++i) {
		if (ttisstring(&table->array[i]))
			options |= word(&table->array[i]);
	}
	for (int i = 0; i < sizenode(table); ++i) {
		const TValue* key = key2tval(gnode(table, i));
		const TValue* value = gval(gnode(table, i));
		if (ttisstring(key) && ttisboolean(value) && bvalue(value) != 0)
			options |= word(key);
		else if (ttisnumber(key) && ttisstring(value))
			options |= word(value);
	}
}

uint8_t ParseOptions(lua_State* L, const char* caller, int index)
{
	uint8_t options = 0;
	if (int value = 0; IntegerAt(L, index, value))
		return (value > 0) ? static_cast<uint8_t>(value & 0xff) : 0;
	ParseCommandOptions(L, options, caller, index);
	return options;
}

/// The number-keyed values of the table at index in the order a lua_next walk meets them,
/// read in place; false when one is not a finite number (params then holds a part).
bool ReadFiniteParams(lua_State* L, int index, std::vector<float>& params)
{
	const auto finite = [](const TValue* value) { return ttisnumber(value) && std::isfinite(nvalue(value)); };
	const Table* table = hvalue(Index2Adr(L, index));
	for (int i = 0; i < table->sizearray; ++i) {
		const TValue* value = &table->array[i];
		if (ttisnil(value))
			continue;
		if (!finite(value))
			return false;
		params.push_back(nvalue(value));
	}
	for (int i = 0; i < sizenode(table); ++i) {
		const TValue* value = gval(gnode(table, i));
		if (ttisnil(value) || !ttisnumber(key2tval(gnode(table, i))))
			continue;
		if (!finite(value))
			return false;
		params.push_back(nvalue(value));
	}
	return true;
}

/// The parameters at index into params (emptied first); badEntry is the error for a number
/// key whose value is no number (formatted with the caller and the key).
void ParseParams(lua_State* L, const char* caller, int index, const char* badEntry, std::vector<float>& params)
{
	params.clear();
	if (!lua_istable(L, index)) {
		if (lua_isnumber(L, index) != 0)
			params.push_back(lua_tofloat(L, index));
		else if (!lua_isnoneornil(L, index))
			luaL_error(L, "%s(): bad param (expected table, number or nil)", caller);
		return;
	}
	const int table = AbsCommandIndex(L, index);
	// Finite numbers, by far the common case, are read in place; anything else walks the
	// table again through the stack, where strings convert and the texts are raised.
	if (ReadFiniteParams(L, table, params))
		return;
	params.clear();
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TNUMBER)
			continue;
		if (lua_isnumber(L, -1) == 0)
			luaL_error(L, badEntry, caller, static_cast<int>(lua_tointeger(L, -2)));
		params.push_back(lua_tofloat(L, -1));
	}
}

/// The four command parts at the stack positions first .. first + 3.
Command ReadCommand(lua_State* L, const char* caller, int first, const char* badParamEntry)
{
	int id = 0;
	if (!IntegerAt(L, first, id))
		luaL_error(L, "%s(): bad command ID", caller);
	// Reused: nothing read here calls back into Lua, and the command copies the values.
	thread_local std::vector<float> params;
	ParseParams(L, caller, first + 1, badParamEntry, params);
	const uint8_t options = ParseOptions(L, caller, first + 2);
	Command cmd(id, options, params);
	if (int timeOut = 0; IntegerAt(L, first + 3, timeOut))
		cmd.SetTimeOut(timeOut);
	return cmd;
}

void PushTableField(lua_State* L, const char* key, bool asField)
{
	if (asField)
		lua_pushstring(L, key);
}

void StoreTableField(lua_State* L, bool asField)
{
	if (asField)
		lua_rawset(L, -3);
}
} // namespace

namespace LuaUtils {
Command ParseCommand(lua_State* L, const char* caller, int idIndex)
{
	return ReadCommand(L, caller, AbsCommandIndex(L, idIndex), "%s(): expected <number idx=%d, number value> in params-table");
}

Command ParseCommandTable(lua_State* L, const char* caller, int tableIndex)
{
	const int table = AbsCommandIndex(L, tableIndex);
	const int top = lua_gettop(L);
	luaL_checkstack(L, 4, caller);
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
	const int table = AbsCommandIndex(L, tableIndex);
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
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
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	StoreTableField(L, asField);
}

void PushCommandOptionsTable(lua_State* L, const Command& cmd, bool asField)
{
	const uint8_t options = cmd.GetOpts();
	PushTableField(L, "options", asField);
	lua_createtable(L, 0, 7);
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
	if (lua_type(L, index) == LUA_TNUMBER)
		return std::clamp(static_cast<int>(lua_tointeger(L, index)), 0, 3);
	if (lua_type(L, index) != LUA_TSTRING)
		luaL_error(L, "%s(): bad facing parameter", caller);
	const char* dir = lua_tostring(L, index);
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
