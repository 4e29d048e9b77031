/*
 * Keeps the text unwrapped and lays it out again on each draw, against the box's size at that
 * moment.
 */
#include "Interface/Menu/agui/TextElement.h"

#include "Interface/Menu/agui/TextDrawing.h"

namespace agui {

TextElement::TextElement(const std::string& text_, GuiElement* parent) : GuiElement(parent), text(text_) {}

void TextElement::SetText(const std::string& text_)
{
	text = text_;
}

void TextElement::DrawSelf()
{
	if (font == nullptr)
		return;
	// WrapInPlace edits its argument, so a copy is wrapped.
	std::string wrapped = text;
	font->WrapInPlace(wrapped, float(font->GetSize()), GlToPixelX(size[0]), GlToPixelY(size[1]));
	PrintWidgetText(Opacity(), pos[0] + size[0] * 0.5f, pos[1] + size[1] * 0.5f, FONT_CENTER | FONT_VCENTER, wrapped);
}

} // namespace agui
