// The reverb functions of the unsynced API: the environmental reverb and its
// low-pass filter set from a preset name or a table of named parameters, and read
// back in the same shape. Without the effects extension they do nothing.
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "Sound/EFX.h"
#include "System/Sound/EFXPresets.h"
#include "Sound/Sound.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

namespace {
// Folds case, so "Decay" and "DECAY" are both looked up as "decay". Callers first check that the
// key is a real string, because lua_tostring would turn a number key into a string in place and
// confuse lua_next.
std::string LowerKey(lua_State* L, int index)
{
	std::string key = lua_tostring(L, index);
	// tolower is undefined for negative values, so the bytes pass through unsigned char.
	std::transform(key.begin(), key.end(), key.begin(),
	               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return key;
}

// The table index must be absolute, since lua_next pushes a key and a value and would shift a
// relative one. Parameters the table doesn't name keep their present value.
void ReadFilter(lua_State* L, int table, EAXSfxProps& props)
{
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		// lua_isnumber also accepts a numeric string such as "0.5".
		if (lua_type(L, -2) != LUA_TSTRING || !lua_isnumber(L, -1))
			continue;
		if (const uint32_t* param = nameToALFilterParam.try_get(LowerKey(L, -2)))
			props.filter_props_f[*param] = lua_tofloat(L, -1);
	}
}

// Walks the table as ReadFilter does, but stores a value only if its Lua type fits the parameter's
// declared type. A boolean given for a float parameter is skipped without an error.
void ReadReverb(lua_State* L, int table, EAXSfxProps& props)
{
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		const uint32_t* param = nameToALParam.try_get(LowerKey(L, -2));
		// Two lookups, name to number and number to type; a miss in either skips the entry.
		const int* type = (param != nullptr) ? alParamType.try_get(*param) : nullptr;
		if (type == nullptr)
			continue;
		if (lua_istable(L, -1) && *type == EFXParamTypeVector) {
			float v[3] = {0.0f, 0.0f, 0.0f};
			// Anything but a result of 3 leaves the earlier vector in place.
			if (LuaUtils::ParseFloatArray(L, -1, v, 3) == 3)
				props.reverb_props_v[*param] = float3(v[0], v[1], v[2]);
		} else if (lua_isnumber(L, -1) && *type == EFXParamTypeFloat) {
			props.reverb_props_f[*param] = lua_tofloat(L, -1);
		} else if (lua_isboolean(L, -1) && *type == EFXParamTypeBool) {
			props.reverb_props_i[*param] = lua_toboolean(L, -1) ? 1 : 0;
		}
	}
}

// The name a parameter number has in one of the two name tables; null for none.
const std::string* NameOf(const emilib::HashMap<std::string, uint32_t>& names, uint32_t param)
{
	// The tables are keyed by name, so the reverse lookup is a linear walk. The result points into
	// the table itself.
	for (const auto& [name, number] : names) {
		if (number == param)
			return &name;
	}
	return nullptr;
}

class LuaUnsyncedSoundEffects {
public:
	static int SetSoundEffectParams(lua_State* L)
	{
		// Tested ahead of the arguments, so without the extension even wrong arguments raise no
		// error.
		if (!efx.supported)
			return 0;
		if (lua_type(L, 1) == LUA_TSTRING) {
			efx.SetPreset(lua_tostring(L, 1), false, true);
			return 0;
		}
		if (!lua_istable(L, 1))
			luaL_error(L, "Incorrect arguments to SetSoundEffectParams()");

		const std::scoped_lock lock(soundMutex);
		// The preset goes first, so that passfilter and reverb entries are written after it.
		// CommitEffects then runs once, when both tables have been read.
		lua_getfield(L, 1, "preset");
		if (lua_type(L, -1) == LUA_TSTRING)
			efx.SetPreset(lua_tostring(L, -1), false, false);
		lua_pop(L, 1);
		lua_getfield(L, 1, "passfilter");
		if (lua_istable(L, -1))
			ReadFilter(L, lua_gettop(L), efx.sfxProperties);
		lua_pop(L, 1);
		lua_getfield(L, 1, "reverb");
		if (lua_istable(L, -1))
			ReadReverb(L, lua_gettop(L), efx.sfxProperties);
		lua_pop(L, 1);
		efx.CommitEffects();
		return 0;
	}

	static int GetSoundEffectParams(lua_State* L)
	{
		if (!efx.supported)
			return 0;
		const std::scoped_lock lock(soundMutex);
		const EAXSfxProps& props = efx.sfxProperties;
		lua_createtable(L, 0, 2);

		lua_newtable(L);
		// A number without a name in the table is left out of the result.
		for (const auto& [param, value] : props.filter_props_f) {
			if (const std::string* name = NameOf(nameToALFilterParam, param)) {
				lua_pushnumber(L, value);
				lua_setfield(L, -2, name->c_str());
			}
		}
		lua_setfield(L, -2, "passfilter");

		lua_newtable(L);
		for (const auto& [param, value] : props.reverb_props_f) {
			if (const std::string* name = NameOf(nameToALParam, param)) {
				lua_pushnumber(L, value);
				lua_setfield(L, -2, name->c_str());
			}
		}
		for (const auto& [param, value] : props.reverb_props_v) {
			if (const std::string* name = NameOf(nameToALParam, param)) {
				lua_createtable(L, 3, 0);
				const float xyz[3] = {value.x, value.y, value.z};
				for (int i = 0; i < 3; ++i) {
					lua_pushnumber(L, xyz[i]);
					lua_rawseti(L, -2, i + 1);
				}
				lua_setfield(L, -2, name->c_str());
			}
		}
		for (const auto& [param, value] : props.reverb_props_i) {
			if (const std::string* name = NameOf(nameToALParam, param)) {
				// Integer parameters go out as booleans, matching the 1 or 0 that ReadReverb
				// stores.
				lua_pushboolean(L, value != 0);
				lua_setfield(L, -2, name->c_str());
			}
		}
		lua_setfield(L, -2, "reverb");
		return 1;
	}
};

std::span<const SLuaApiEntry> SoundEffectsEntries()
{
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Static, because the returned span refers to this array after the function has ended.
	static constexpr SLuaApiEntry entries[] = {
	    {"SetSoundEffectParams", Section::Sound, LuaUnsyncedSoundEffects::SetSoundEffectParams, Policy::Acts,
	     Table::UnsyncedCtrl, 6},
	    {"GetSoundEffectParams", Section::Sound, LuaUnsyncedSoundEffects::GetSoundEffectParams, Policy::Absent,
	     Table::UnsyncedRead, 2},
	};
	return entries;
}

// The variable exists so that its initialiser registers the entries during static initialisation.
const bool soundEffectsRegistered = LuaApiRegistry::Add(SoundEffectsEntries());
} // namespace
