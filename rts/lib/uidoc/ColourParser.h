// Colour text of style sheets and attributes: "#rgb", "#rgba", "#rrggbb",
// "#rrggbbaa", rgb(), rgba() and a few names. Pure functions; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

namespace Rml {
/// Parses a colour; false (and `out` untouched) when the text is not one. In rgba() an
/// alpha written with a decimal point or a percent sign is a fraction of one, a whole
/// number a byte (0 to 255).
bool ParseColour(const String& text, Colourb& out);
/// The text form "#rrggbbaa".
String ColourToString(Colourb colour);
} // namespace Rml
