/*
 * Keeps a hover and a press flag from the mouse events it is offered, and chooses the highlight
 * from them when drawn. Only a release that completes a click is consumed.
 */
#include "Interface/Menu/agui/Button.h"

#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/TextDrawing.h"
#include "Rendering/GL/myGL.h"
#include "System/Color.h"
#include "System/Log/ILog.h"

namespace agui {

Button::Button(const std::string& label_, GuiElement* parent) : GuiElement(parent), label(label_) {}

void Button::Label(const std::string& label_)
{
	label = label_;
	hovered = false;
	clicked = false;
}

bool Button::IsFrontmostAt(int x, int y) const
{
	// The toolkit lists top-level elements only, so it is asked about the root of this button's
	// tree.
	return gui != nullptr && gui->MouseOverElement(GetRoot(), x, y);
}

bool Button::HandleEventSelf(const SDL_Event& event)
{
	const auto [x, y] = EventMousePos(event);
	switch (event.type) {
	case SDL_MOUSEMOTION:
		if (MouseOver(x, y) && IsFrontmostAt(x, y)) {
			hovered = true;
		} else {
			hovered = false;
			clicked = false;
		}
		return false;
	case SDL_MOUSEBUTTONDOWN:
		// A press is never consumed: the window under it may start a drag.
		if (event.button.button == SDL_BUTTON_LEFT && MouseOver(x, y) && IsFrontmostAt(x, y))
			clicked = true;
		return false;
	case SDL_MOUSEBUTTONUP:
		if (event.button.button != SDL_BUTTON_LEFT || !MouseOver(x, y) || !clicked)
			return false;
		if (Clicked)
			Clicked();
		else
			LOG_L(L_WARNING, "Button %s clicked without callback", label.c_str());
		// Written after the callback, which may close the window holding this button: the toolkit
		// only queues deletions, so the button still exists here.
		clicked = false;
		return true;
	default:
		return false;
	}
}

void Button::DrawSelf()
{
	const float opacity = Opacity();
	const std::uint8_t a = AlphaByte(opacity);
	const std::uint8_t h = AlphaByte(opacity, 0.5f);
	DrawBox(GL_QUADS, MakeColor(0xCC, 0xCC, 0xCC, a));

	if (clicked || hovered) {
		// Adds to the grey below: at full opacity 0xCC + 0x33 lifts red or blue to 0xFF.
		glBlendFunc(GL_ONE, GL_ONE);
		DrawBox(GL_QUADS, clicked ? MakeColor(0x33, 0, 0, a) : MakeColor(0, 0, 0x33, a));
		// Gui::Draw sets no blend function, so elements drawn later depend on this one being put
		// back.
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		glLineWidth(1.49f);
		DrawBox(GL_LINE_LOOP, clicked ? MakeColor(0xFF, 0, 0, h) : MakeColor(0xFF, 0xFF, 0xFF, h));
		glLineWidth(1.0f);
	}

	PrintWidgetText(opacity, pos[0] + size[0] * 0.5f, pos[1] + size[1] * 0.5f, FONT_CENTER | FONT_VCENTER, label);
}

} // namespace agui
