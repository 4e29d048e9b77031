// What the windowed program's Lua handles read of the game and its minimap: the
// game's side as the shell reads it, and the minimap's current size, which only
// this program's view has. The view, the load screen and the menu hand it to
// every handle they build, and to the rules' halves the game built before them.
// Main thread. Unsynced.
#pragma once

#include "Game/GameHooks.h"
#include "Interface/UI/MiniMap.h"
#include "LuaSynced/LuaHandle.h"

#include <array>

inline SLuaGameView WindowedLuaGameView()
{
	SLuaGameView view = GameHooks::LuaGameView();
	view.miniMapSize = [] {
		return (minimap != nullptr) ? std::array<int, 2>{minimap->size.x, minimap->size.y} : std::array<int, 2>{};
	};
	return view;
}
