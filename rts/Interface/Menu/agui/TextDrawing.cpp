/*
 * Prints one white text with a black outline, both at the caller's opacity, in its own Begin and
 * End pair; without a font nothing is drawn.
 */
#include "Interface/Menu/agui/TextDrawing.h"

#include "System/float4.h"

namespace agui {

void PrintWidgetText(float opacity, float x, float y, int alignment, const std::string& text)
{
	if (font == nullptr)
		return;
	const float4 textColor(1.0f, 1.0f, 1.0f, opacity);
	const float4 outlineColor(0.0f, 0.0f, 0.0f, opacity);
	font->Begin(false);
	font->SetTextColor(&textColor);
	font->SetOutlineColor(&outlineColor);
	font->glPrint(x, y, 1.0f, FONT_SCALE | FONT_NORM | FONT_SHADOW | alignment, text);
	font->End();
}

} // namespace agui
