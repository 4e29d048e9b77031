// The one way the toolkit's simple widgets print: the global large font in a
// batch of its own, white text with a black outline at the widget's opacity,
// size 1 in view units with a shadow. Main thread, GL context current. Unsynced.
#pragma once

#include "Rendering/Fonts/glFont.h"

#include <string>

namespace agui {

/// Nothing when there is no font (a program or test without one).
void PrintWidgetText(float opacity, float x, float y, int alignment, const std::string& text);

} // namespace agui
