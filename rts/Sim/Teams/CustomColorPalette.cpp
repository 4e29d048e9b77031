/*
 * Whitens and writes the palette's entries; Init does its fill only while the initialised mark is
 * clear, so repeating it keeps colours already set.
 */
#include "Sim/Teams/CustomColorPalette.h"

#include <algorithm>

CCustomColorPalette customColorPalette;

void CCustomColorPalette::Init()
{
	if (initialized)
		return;
	colors.fill(float4(1.0f, 1.0f, 1.0f, 1.0f));
	initialized = true;
}

void CCustomColorPalette::SetColor(std::uint16_t index, float r, float g, float b)
{
	if (index >= NumColors)
		return;
	colors[index] = float4(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f), 1.0f);
}
