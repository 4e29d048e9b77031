// The sound functions of the unsynced API: samples on the sound channels, with or
// without a place and speed, the music stream, item preloading and the device list.
// A synced caller's sounds play all the same, but every success answer is false to
// it: whether a sound exists may differ between machines.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaParser.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"
#include "lib/lua/include/lauxlib.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {
// Being constexpr, it can form the case labels in ChannelArgument. LowerHash must keep the same
// start value and step, or no name would match. For "ui": 5381 * 33 + 117 = 177690, then 177690 *
// 33 + 105 = 5863875.
constexpr std::uint32_t NameHash(const char* s)
{
	std::uint32_t h = 5381;
	for (; *s != '\0'; ++s)
		h = h * 33u + static_cast<unsigned char>(*s);
	return h;
}

std::uint32_t LowerHash(const char* s, std::size_t n)
{
	std::uint32_t h = 5381;
	// Each byte is lowered before it is mixed in, so "UI" and "ui" hash alike; the labels must
	// therefore be written in lower case. The cast to unsigned char is needed because tolower is
	// undefined for negative values.
	for (std::size_t i = 0; i < n; ++i)
		h = h * 33u + static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(s[i])));
	return h;
}

IAudioChannel* ChannelArgument(lua_State* L, int index)
{
	// The exact type is tested because lua_isnumber also accepts numeric strings: the number 1
	// selects Battle, but the string "1" is treated as a name and ends at General.
	if (lua_type(L, index) == LUA_TSTRING) {
		std::size_t n = 0;
		const char* s = lua_tolstring(L, index, &n);
		switch (LowerHash(s, n)) {
		case NameHash("battle"):
		case NameHash("sfx"):
			return Channels::Battle;
		case NameHash("unitreply"):
		case NameHash("voice"):
			return Channels::UnitReply;
		case NameHash("userinterface"):
		case NameHash("ui"):
			return Channels::UserInterface;
		default:
			return Channels::General;
		}
	}
	if (lua_type(L, index) == LUA_TNUMBER) {
		switch (static_cast<int>(lua_tointeger(L, index))) {
		case 1:
			return Channels::Battle;
		case 2:
			return Channels::UnitReply;
		case 3:
			return Channels::UserInterface;
		default:
			return Channels::General;
		}
	}
	// A missing argument or one of another type falls back to General and raises no error.
	return Channels::General;
}

bool AreNumbers(lua_State* L, int first)
{
	return lua_isnumber(L, first) && lua_isnumber(L, first + 1) && lua_isnumber(L, first + 2);
}

// Callers check the three arguments with AreNumbers first.
float3 FiniteFloat3(lua_State* L, int first)
{
	const float x = lua_tofloat(L, first);
	const float y = lua_tofloat(L, first + 1);
	return float3(x, y, lua_tofloat(L, first + 2));
}

// A synced caller gets false even when ok is true, so its answer cannot depend on this machine's
// sounds.
int PushSuccess(lua_State* L, bool ok)
{
	lua_pushboolean(L, ok && !luaContextData::Get(L)->synced);
	return 1;
}
} // namespace

class LuaUnsyncedSound {
public:
	// The argument count and types pick the form after name and volume: a channel, or a position,
	// then a channel or a speed, then a channel. For example, ("a", 1, "ui") plays on
	// UserInterface, ("a", 1, 10, 0, 20) plays at a place on General, and a ninth argument names
	// the channel for a sound with a speed.
	static int PlaySoundFile(lua_State* L)
	{
		const int n = lua_gettop(L);
		const int id = ISound::GetInstance()->GetSoundId(luaL_checkstring(L, 1));
		// An id of 0 ends the call before the volume is read or anything is played.
		if (id == 0) {
			lua_pushboolean(L, false);
			return 1;
		}
		const float volume = luaL_TarnelOpt<float>(L, 2, 1.0f, "PlaySoundFile");
		if (n <= 2) {
			Channels::General->PlaySample(id, volume);
		} else if (n <= 4 || !AreNumbers(L, 3)) {
			// Reached with three or four arguments, or with more when 3 to 5 are not all numbers;
			// argument 3 is then taken as the channel.
			ChannelArgument(L, 3)->PlaySample(id, volume);
		} else {
			const float3 pos = FiniteFloat3(L, 3);
			if (n == 5) {
				Channels::General->PlaySample(id, pos, volume);
			} else if (n <= 7 || !AreNumbers(L, 6)) {
				// An incomplete speed is not used: argument 6 is read as the channel, so a 1 there
				// means Battle.
				ChannelArgument(L, 6)->PlaySample(id, pos, volume);
			} else {
				const float3 speed = FiniteFloat3(L, 6);
				IAudioChannel* channel = (n == 8) ? Channels::General : ChannelArgument(L, 9);
				channel->PlaySample(id, pos, speed, volume);
			}
		}
		// True says that the sound had an id and was handed to a channel, not that it was heard.
		return PushSuccess(L, true);
	}

	static int PlaySoundStream(lua_State* L)
	{
		const std::string file = luaL_checkstring(L, 1);
		const float volume = luaL_TarnelOpt<float>(L, 2, 1.0f, "PlaySoundStream");
		const bool enqueue = luaL_TarnelOpt<bool>(L, 3, false, "PlaySoundStream");
		Channels::BGMusic->StreamPlay(file, volume, enqueue);
		return PushSuccess(L, true);
	}

	static int StopSoundStream(lua_State*)
	{
		Channels::BGMusic->StreamStop();
		return 0;
	}

	static int PauseSoundStream(lua_State*)
	{
		Channels::BGMusic->StreamPause();
		return 0;
	}

	static int SetSoundStreamVolume(lua_State* L)
	{
		// Raises a Lua error for a value that is no number, before the music volume is touched.
		luaL_checknumber(L, 1);
		Channels::BGMusic->SetVolume(lua_tofloat(L, 1));
		return 0;
	}

	static int GetSoundStreamTime(lua_State* L)
	{
		// The order is part of the result: played time first, total time second.
		lua_pushnumber(L, Channels::BGMusic->StreamGetPlayTime());
		lua_pushnumber(L, Channels::BGMusic->StreamGetTime());
		return 2;
	}

	static int LoadSoundDef(lua_State* L)
	{
		// The definitions run in a parser of their own, never in the caller's state.
		LuaParser parser(luaL_checkstring(L, 1), "Mmebr", "Mmebr", false, true);
		// The parser lives only for this call, so the definitions have to be taken from it before
		// the function returns.
		return PushSuccess(L, ISound::LoadSoundDefs(&parser));
	}

	static int PreloadSoundItem(lua_State* L)
	{
		return PushSuccess(L, ISound::GetInstance()->PreloadSoundItem(luaL_checkstring(L, 1)));
	}

	static int GetSoundDevices(lua_State* L)
	{
		const std::vector<std::string> devices = ISound::GetInstance()->GetSoundDevices();
		lua_createtable(L, static_cast<int>(devices.size()), 0);
		for (std::size_t i = 0; i < devices.size(); ++i) {
			// Each device is a table of its own with a "name" field, so scripts read list[1].name
			// and not list[1].
			lua_createtable(L, 0, 1);
			LuaPushNamedString(L, "name", devices[i]);
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		return 1;
	}
};

// This and the functions below only forward to LuaUnsyncedSound, which keeps the sound code
// together while the API tables refer to the members of LuaUnsyncedCtrl and LuaUnsyncedRead.
int LuaUnsyncedCtrl::PlaySoundFile(lua_State* L)
{
	return LuaUnsyncedSound::PlaySoundFile(L);
}
int LuaUnsyncedCtrl::PlaySoundStream(lua_State* L)
{
	return LuaUnsyncedSound::PlaySoundStream(L);
}
int LuaUnsyncedCtrl::StopSoundStream(lua_State* L)
{
	return LuaUnsyncedSound::StopSoundStream(L);
}
int LuaUnsyncedCtrl::PauseSoundStream(lua_State* L)
{
	return LuaUnsyncedSound::PauseSoundStream(L);
}
int LuaUnsyncedCtrl::SetSoundStreamVolume(lua_State* L)
{
	return LuaUnsyncedSound::SetSoundStreamVolume(L);
}
int LuaUnsyncedCtrl::LoadSoundDef(lua_State* L)
{
	return LuaUnsyncedSound::LoadSoundDef(L);
}
int LuaUnsyncedCtrl::PreloadSoundItem(lua_State* L)
{
	return LuaUnsyncedSound::PreloadSoundItem(L);
}
int LuaUnsyncedRead::GetSoundStreamTime(lua_State* L)
{
	return LuaUnsyncedSound::GetSoundStreamTime(L);
}
int LuaUnsyncedRead::GetSoundDevices(lua_State* L)
{
	return LuaUnsyncedSound::GetSoundDevices(L);
}
