// The strategic icons of the unsynced API: icons added and freed from Lua (the
// second atlas) and the icon records as Lua reads them, whole or short. A synced
// caller may hold the two changing functions but they do nothing for it: every
// client would change its icons once per running copy of the script.
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/IconHandler.h"
#include "Sim/Units/Unit.h"
#include "lib/lua/include/lauxlib.h"

#include <cmath>
#include <string>

namespace {
// Expects the parent table on top of the stack: the key and then the new table go above it, so the
// rawset at -3 stores into the parent and leaves the stack as it was.
void PushRect(lua_State* L, const char* key, float x0, float y0, float x1, float y1)
{
	lua_pushstring(L, key);
	lua_createtable(L, 0, 4);
	LuaPushNamedNumber(L, "x0", x0);
	LuaPushNamedNumber(L, "y0", y0);
	LuaPushNamedNumber(L, "x1", x1);
	LuaPushNamedNumber(L, "y1", y1);
	lua_rawset(L, -3);
}

// Leaves one new table on the stack for the caller to return or store.
void PushIconData(lua_State* L, const icon::IconData& d, bool full)
{
	// The sizes match the fields set below: name, atlasTexCoords and atlasIndex make 3 in the
	// short form, and five more make 8 in the full one. Adding a field means raising the count
	// with it.
	lua_createtable(L, 0, full ? 8 : 3);
	LuaPushNamedString(L, "name", d.name);
	if (full) {
		LuaPushNamedString(L, "fileName", d.fileName);
		LuaPushNamedNumber(L, "size", d.size);
		LuaPushNamedNumber(L, "distance", d.distance);
		LuaPushNamedBool(L, "radiusAdjust", d.radiusAdjust);
		PushRect(L, "srcTexCoords", d.srcTexCoords.x, d.srcTexCoords.y, d.srcTexCoords.z, d.srcTexCoords.w);
	}
	const AtlasedTexture& a = d.atlasTexCoords;
	PushRect(L, "atlasTexCoords", a.x, a.y, a.z, a.w);
	LuaPushNamedNumber(L, "atlasIndex", static_cast<float>(a.pageNum));
}

// A finite optional number: NaN or an infinity raises like every number the engine reads.
float OptFinite(lua_State* L, int index, float def)
{
	// The caller name is fixed, so an error raised from here names AddUnitIcon; another function
	// using this helper would be reported wrongly.
	const float v = luaL_TarnelOpt<float>(L, index, def, "AddUnitIcon");
	if (!std::isfinite(v))
		luaL_argerror(L, index, "number expected, got infinite or NaN");
	return v;
}

// The icon a unit shows now; null when it shows none.
const icon::IconData* CurrentIcon(const CUnit& unit)
{
	// Valid indices run from 0 to GetNumIcons() - 1, so an index equal to the count already means
	// no icon.
	if (unit.currentIconIndex >= icon::iconHandler.GetNumIcons())
		return nullptr;
	return &icon::iconHandler.GetIconData(static_cast<std::size_t>(unit.currentIconIndex));
}
} // namespace

// Stateless entry points for Lua: each returns the number of values it pushed, and 0 reads as nil
// in the script.
class LuaUnsyncedIcons {
public:
	static int AddUnitIcon(lua_State* L)
	{
		// Tested before the arguments are read, so a synced caller gets nothing back, not even an
		// error for a bad argument.
		if (luaContextData::Get(L)->synced)
			return 0;
		const std::string name = luaL_checkstring(L, 1);
		const std::string texFile = luaL_checkstring(L, 2);
		const float size = OptFinite(L, 3, 1.0f);
		const float dist = OptFinite(L, 4, 1.0f);
		const bool radAdjust = luaL_TarnelOpt<bool>(L, 5, false, "AddUnitIcon");
		const float u0 = OptFinite(L, 6, 0.0f);
		const float v0 = OptFinite(L, 7, 0.0f);
		const float u1 = OptFinite(L, 8, 1.0f);
		const float v1 = OptFinite(L, 9, 1.0f);
		// Atlas 1, counted from 0, is the second one. The arguments have all been checked by now,
		// so a bad one raises before the handler is touched.
		lua_pushboolean(L, icon::iconHandler.AddIcon(1, name, texFile, size, dist, radAdjust, u0, v0, u1, v1));
		return 1;
	}

	static int FreeUnitIcon(lua_State* L)
	{
		if (luaContextData::Get(L)->synced)
			return 0;
		lua_pushboolean(L, icon::iconHandler.FreeIcon(luaL_checkstring(L, 1)));
		return 1;
	}

	static int GetIconData(lua_State* L)
	{
		const std::string name = luaL_checkstring(L, 1);
		const bool full = luaL_TarnelOpt<bool>(L, 2, false, "GetIconData");
		// The lookup gives an iterator, which may be read through only once IsIconDefined has
		// accepted it; an unknown name returns nothing instead of raising.
		const auto it = icon::iconHandler.FindIconIdx(name);
		if (!icon::iconHandler.IsIconDefined(it))
			return 0;
		PushIconData(L, icon::iconHandler.GetIconData(it->second), full);
		return 1;
	}

	static int GetAllIconDataArray(lua_State* L)
	{
		const bool full = luaL_TarnelOpt<bool>(L, 1, false, "GetAllIconDataArray");
		// The number of slots is an upper bound for the array, since emptied slots are counted
		// too.
		lua_createtable(L, static_cast<int>(icon::iconHandler.GetNumIcons()), 0);
		// Counted apart from the slot index so that the Lua array has no holes: with slots A,
		// emptied, C, the script sees A at 1 and C at 2. A position in this array is therefore not
		// an icon index.
		int n = 0;
		for (std::size_t i = 0; i < icon::iconHandler.GetNumIcons(); ++i) {
			const icon::IconData& d = icon::iconHandler.GetIconData(i);
			// A freed icon's slot stays, emptied.
			if (d.name.empty())
				continue;
			PushIconData(L, d, full);
			lua_rawseti(L, -2, ++n);
		}
		return 1;
	}

	static int GetUnitIconData(lua_State* L)
	{
		const CUnit* unit = LuaUnsyncedRead::ParseUnit(L, "GetUnitIconData", 1);
		if (unit == nullptr)
			return 0;
		const icon::IconData* d = CurrentIcon(*unit);
		if (d == nullptr)
			return 0;
		PushIconData(L, *d, luaL_TarnelOpt<bool>(L, 2, false, "GetUnitIconData"));
		return 1;
	}

	static int GetUnitIcon(lua_State* L)
	{
		const CUnit* unit = LuaUnsyncedRead::ParseUnit(L, "GetUnitIcon", 1);
		if (unit == nullptr)
			return 0;
		const icon::IconData* d = CurrentIcon(*unit);
		// A unit without an icon gives an empty string here, while GetUnitIconData gives nothing
		// for it. Lua copies the bytes on push, so the local string may end with the function.
		const std::string name = (d != nullptr) ? d->name : std::string();
		lua_pushlstring(L, name.data(), name.size());
		return 1;
	}
};

namespace {
std::span<const SLuaApiEntry> IconsEntries()
{
	using I = LuaUnsyncedIcons;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Static because the returned span points into it after this function has returned. The two
	// functions marked Refuses make their own synced test; the four marked Absent have none.
	static constexpr SLuaApiEntry entries[] = {
	    {"AddUnitIcon", Section::Icons, I::AddUnitIcon, Policy::Refuses, Table::UnsyncedCtrl, 4},
	    {"FreeUnitIcon", Section::Icons, I::FreeUnitIcon, Policy::Refuses, Table::UnsyncedCtrl, 5},
	    {"GetUnitIconData", Section::Icons, I::GetUnitIconData, Policy::Absent, Table::UnsyncedRead, 5},
	    {"GetUnitIcon", Section::Icons, I::GetUnitIcon, Policy::Absent, Table::UnsyncedRead, 6},
	    {"GetIconData", Section::Icons, I::GetIconData, Policy::Absent, Table::UnsyncedRead, 7},
	    {"GetAllIconDataArray", Section::Icons, I::GetAllIconDataArray, Policy::Absent, Table::UnsyncedRead, 8},
	};
	return entries;
}

// The initialiser does the work: the entries are registered while the program's static objects are
// built.
const bool iconsRegistered = LuaApiRegistry::Add(IconsEntries());
} // namespace
