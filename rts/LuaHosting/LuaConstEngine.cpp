#include "LuaHosting/LuaConstEngine.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaUtils.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Platform/Misc.h"

#include <string>

#ifndef TARNEL_MAROVINE
#include "System/FontHandler.h"
#endif

namespace {
bool OldColorIndicatorsDisabled()
{
#ifdef TARNEL_MAROVINE
	// the lobby library draws no text: the codes of the font system's default
	return false;
#else
	return fontHandler.disableOldColorIndicators;
#endif
}

bool IsSyncedState(lua_State* L)
{
	const luaContextData* context = luaContextData::Get(L);
	return context != nullptr && context->synced;
}

void PushFeatureSupport(lua_State* L)
{
	lua_pushliteral(L, "FeatureSupport");
	lua_createtable(L, 0, 14);
	LuaPushNamedBool(L, "NegativeGetUnitCurrentCommand", true);
	LuaPushNamedBool(L, "hasExitOnlyYardmaps", true);
	LuaPushNamedNumber(L, "rmlUiApiVersion", 1);
	LuaPushNamedBool(L, "noAutoShowMetal", false);
	LuaPushNamedNumber(L, "maxPiecesPerModel", 65534);
	LuaPushNamedBool(L, "transformsInGL4", true);
	LuaPushNamedNumber(L, "gunshipCruiseAltitudeMultiplier", 1.5f);
	LuaPushNamedBool(L, "noRefundForConstructionDecay", false);
	LuaPushNamedBool(L, "noRefundForFactoryCancel", false);
	LuaPushNamedBool(L, "noOffsetForFeatureID", false);
	LuaPushNamedBool(L, "noHandicapForReclaim", true);
	LuaPushNamedBool(L, "groupAddDoesntSelect", true);
	LuaPushNamedBool(L, "deadTeamsKeepUnitLimit", false);
	LuaPushNamedBool(L, "reliableLuaMapShaders", true);
	lua_rawset(L, -3);
}

// Synced states see the codes of the default font settings: the local setting
// must not make one machine's synced code differ from another's.
bool UseDisabledColorCodes(lua_State* L)
{
	return !IsSyncedState(L) && OldColorIndicatorsDisabled();
}

void PushCode(lua_State* L, const char* name, char code)
{
	lua_pushstring(L, name);
	lua_pushlstring(L, &code, 1);
	lua_rawset(L, -3);
}
} // namespace

namespace LuaConstEngine {
void PushTextColorCodes(lua_State* L)
{
	const bool disabled = UseDisabledColorCodes(L);
	lua_createtable(L, 0, 3);
	PushCode(L, "Color", static_cast<char>(disabled ? 17 : 255));
	PushCode(L, "ColorAndOutline", static_cast<char>(disabled ? 18 : 254));
	PushCode(L, "Reset", 8);
}

bool PushEntries(lua_State* L)
{
	LuaPushNamedString(L, "version", TarnelVersion::GetSync());
	// the full text and the build flags name the local build, which synced code must not see
	const bool synced = IsSyncedState(L);
	LuaPushNamedString(L, "versionFull", synced ? TarnelVersion::GetSync() : TarnelVersion::GetFull());
	LuaPushNamedString(L, "versionMajor", TarnelVersion::GetMajor());
	LuaPushNamedString(L, "versionMinor", TarnelVersion::GetMinor());
	LuaPushNamedString(L, "versionPatchSet", TarnelVersion::GetPatchSet());
	LuaPushNamedString(L, "commitsNumber", TarnelVersion::GetCommits());
	LuaPushNamedString(L, "buildFlags", synced ? std::string() : TarnelVersion::GetAdditional());
	// the word size differs between machines, which synced code must not see
	LuaPushNamedNumber(L, "wordSize", synced ? 0.0f : static_cast<float>(Platform::NativeWordSize() * 8));
	LuaPushNamedNumber(L, "gameSpeed", 30);
	LuaPushNamedNumber(L, "maxCustomPaletteID", 1791);
	PushFeatureSupport(L);
	lua_pushliteral(L, "textColorCodes");
	PushTextColorCodes(L);
	lua_rawset(L, -3);
	return true;
}
} // namespace LuaConstEngine
