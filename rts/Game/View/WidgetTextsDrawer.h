// Prints the game's screen widgets (the clock, the draw rate and the game speed)
// with the small font, right-aligned near the screen's top right corner at the
// heights the game gives each text. Main thread, inside the screen pass. Unsynced.
#pragma once

#include "Game/Game.h"

#include <vector>

class CglFont;

namespace WidgetTextsDrawer {
/// One batch of the font; its colours are none again afterwards.
void Draw(CglFont& font, const std::vector<CGame::SWidgetText>& texts, bool outline);
} // namespace WidgetTextsDrawer
