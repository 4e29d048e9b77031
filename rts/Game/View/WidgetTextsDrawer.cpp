/*
 * Prints the widget texts inside one Begin/End pair of the font, each in its own colour.
 */
#include "Game/View/WidgetTextsDrawer.h"

#include "Rendering/Fonts/glFont.h"

void WidgetTextsDrawer::Draw(CglFont& font, const std::vector<CGame::SWidgetText>& texts, bool outline)
{
	if (texts.empty())
		return;
	const int options = FONT_RIGHT | FONT_NORM | FONT_SCALE | (outline ? FONT_OUTLINE : 0);
	font.Begin();
	for (const CGame::SWidgetText& t : texts) {
		const float4 color(t.color[0], t.color[1], t.color[2], t.color[3]);
		font.SetColors(&color, nullptr);
		// With FONT_RIGHT, 0.99 is where a text ends, so longer ones grow leftwards.
		font.glPrint(0.99f, t.y, 1.0f, options, t.text);
	}
	font.End();
	font.SetColors(nullptr, nullptr);
}
