// What the mouse handler and the minimap read of the program around them: the
// game time, the view's size, the held modifiers, the map's size. Each answers
// sensibly while its source does not exist (tests, headless clients). Main
// thread only. Unsynced.
#pragma once

#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/GlobalRendering.h"

#include <algorithm>

namespace ui_env {
inline float GameTime()
{
	return (gu != nullptr) ? gu->gameTime : 0.0f;
}
inline int ViewSizeX()
{
	return (globalRendering != nullptr) ? globalRendering->viewSizeX : 0;
}
inline int ViewSizeY()
{
	return (globalRendering != nullptr) ? globalRendering->viewSizeY : 0;
}
inline bool DualScreen()
{
	return globalRendering != nullptr && globalRendering->dualScreenMode;
}
inline float PixelX()
{
	return (globalRendering != nullptr) ? globalRendering->pixelX : 1.0f;
}
inline float PixelY()
{
	return (globalRendering != nullptr) ? globalRendering->pixelY : 1.0f;
}
/// The map's size in height-map squares, 1 while there is no map, so ratios stay finite.
inline float MapX()
{
	return float(std::max(mapDims.mapx, 1));
}
inline float MapY()
{
	return float(std::max(mapDims.mapy, 1));
}
inline bool ShiftHeld()
{
	return KeyInput::GetKeyModState(KeyInput::ShiftMask);
}
inline bool CtrlHeld()
{
	return KeyInput::GetKeyModState(KeyInput::CtrlMask);
}
inline float CurrMaxHeight()
{
	return (readMap != nullptr) ? readMap->GetCurrMaxHeight() : 0.0f;
}
} // namespace ui_env
