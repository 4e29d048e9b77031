/*
 * Ties the Gaia scripts to the shared split-handle code: LuaSplitHandleOwner creates and frees the
 * handle behind `luaGaia` under one mutex, and this class supplies the load condition and the
 * constructor.
 */
#include "LuaSynced/LuaGaia.h"

#include "LuaSynced/LuaSplitHandleOwner.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/FileSystem/FileHandler.h"

#include <mutex>

CLuaGaia* luaGaia = nullptr;

namespace {
std::mutex m_singleton;
} // namespace

CLuaGaia::CLuaGaia(bool dryRun, UnsyncedHalfMaker makeHalf, const SLuaGameView& gameView)
    : CSplitLuaHandle("LuaGaia", 300, makeHalf, gameView)
{
	// Scripts start only when both halves have a valid state.
	if (syncedLuaHandle.IsValid() && unsyncedLuaHandle && unsyncedLuaHandle->IsValid())
		Init(dryRun);
}

CLuaGaia::~CLuaGaia()
{
	// A handle that is not the published one leaves the pointer alone.
	if (luaGaia == this)
		luaGaia = nullptr;
}

bool CLuaGaia::CanLoadHandler()
{
	if (!gs->useLuaGaia)
		return false;
	// Either script is enough.
	return CFileHandler::FileExists("LuaGaia/main.lua", "m") || CFileHandler::FileExists("LuaGaia/draw.lua", "m");
}

bool CLuaGaia::LoadHandler(bool dryRun, UnsyncedHalfMaker makeHalf, const SLuaGameView& gameView)
{
	return LuaSplitHandleOwner::Load(luaGaia, m_singleton, &CLuaGaia::CanLoadHandler, [dryRun, makeHalf, &gameView] {
		return new CLuaGaia(dryRun, makeHalf, gameView);
	});
}

bool CLuaGaia::FreeHandler()
{
	return LuaSplitHandleOwner::Free(luaGaia, m_singleton);
}

bool CLuaGaia::FreeHandlerIfKilled()
{
	return LuaSplitHandleOwner::FreeIfKilled(luaGaia, m_singleton);
}

int CLuaGaia::GetInitSelectTeam() const
{
	return teamHandler.GaiaTeamID();
}
