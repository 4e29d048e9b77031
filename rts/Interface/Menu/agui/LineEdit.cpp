/*
 * Edits one line of text at a byte cursor and draws it with its frame and cursor block. A mouse
 * press decides the focus; with it, text events insert at the cursor and KeyDown moves the cursor
 * or erases. Return is the one event the field takes, so the others travel on through the element
 * tree.
 */
#include "Interface/Menu/agui/LineEdit.h"

#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "System/Color.h"
#include "System/FastMath.h"
#include "System/Misc/TarnelTime.h"

#include <algorithm>
#include <cstring>

namespace agui {

void LineEdit::SetContent(const std::string& text, bool moveCursor)
{
	content = text;
	if (moveCursor)
		cursorPos = unsigned(content.size());
	// A shorter text could leave a kept cursor past the end, where the next insert would throw:
	// cursor 8 with a text of 3 bytes becomes 3.
	cursorPos = std::min(cursorPos, unsigned(content.size()));
}

std::string LineEdit::ShownText() const
{
	return crypt ? std::string(content.size(), '*') : content;
}

bool LineEdit::HandleEventSelf(const SDL_Event& event)
{
	switch (event.type) {
	case SDL_TEXTINPUT: {
		if (!hasFocus)
			return false;
		// SDL hands the text over in a fixed-size array, so the scan is bounded by its size.
		const std::size_t length = strnlen(event.text.text, sizeof(event.text.text));
		content.insert(cursorPos, event.text.text, length);
		cursorPos += unsigned(length);
		return false;
	}
	case SDL_MOUSEBUTTONDOWN:
		// Each press sets or clears the focus, and returning false lets other fields see the same
		// press and drop theirs.
		hasFocus = MouseOver(event.button.x, event.button.y);
		return false;
	case SDL_KEYDOWN:
		return hasFocus && KeyDown(event.key.keysym.sym);
	default:
		return false;
	}
}

bool LineEdit::KeyDown(SDL_Keycode key)
{
	const auto length = unsigned(content.size());
	switch (key) {
	case SDLK_BACKSPACE:
		if (cursorPos > 0)
			content.erase(--cursorPos, 1);
		return false;
	case SDLK_RETURN:
		if (DefaultAction)
			DefaultAction();
		return true;
	case SDLK_ESCAPE:
		hasFocus = false;
		return false;
	case SDLK_DELETE:
		if (cursorPos < length)
			content.erase(cursorPos, 1);
		return false;
	case SDLK_HOME:
		cursorPos = 0;
		return false;
	case SDLK_END:
		cursorPos = length;
		return false;
	case SDLK_RIGHT:
		if (cursorPos < length)
			++cursorPos;
		return false;
	case SDLK_LEFT:
		if (cursorPos > 0)
			--cursorPos;
		return false;
	default:
		return false;
	}
}

void LineEdit::DrawCursor(float yc, float opacity) const
{
	const std::string shown = ShownText();
	const float fontSize = float(font->GetSize());
	const std::size_t before = std::min<std::size_t>(shown.size(), cursorPos);
	// At the end of the text a space stands in, which gives the block a width there.
	const char under = cursorPos < shown.size() ? shown[cursorPos] : ' ';
	// Font size times text width is in pixels; dividing by the view's width turns it into view
	// units.
	const float x1 = pos[0] + 0.01f + fontSize * font->GetTextWidth(shown.substr(0, before)) / float(screensize[0]);
	const float width =
	    fontSize * font->GetCharacterWidth(char32_t(static_cast<unsigned char>(under))) / float(screensize[0]);
	const float halfHeight = fontSize * font->GetLineHeight() / float(screensize[1]) * 0.5f;
	// Shifts the sine from -1..1 to 0..1; at 0.015 radians per millisecond one pulse lasts about
	// 419 ms.
	const float grey = (fastmath::sin(0.015f * float(tarnel_time::GetTime().ToMilliSecsi())) + 1.0f) * 0.5f;
	glColor4f(grey, grey, grey, opacity);
	glRectf(x1, yc - halfHeight, x1 + width, yc + halfHeight);
	glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
}

void LineEdit::DrawSelf()
{
	const float opacity = Opacity();
	const std::uint8_t a = AlphaByte(opacity);
	const float yc = pos[1] + size[1] * 0.5f;
	DrawBox(GL_QUADS, MakeColor(255, 255, 255, a));
	glLineWidth(1.49f);
	DrawBox(GL_LINE_LOOP, hasFocus ? MakeColor(0, 0, 0, a) : MakeColor(127, 127, 127, a));

	if (font == nullptr)
		return;
	if (hasFocus)
		DrawCursor(yc, opacity);
	font->SetTextColor();
	font->glPrint(pos[0] + 0.01f, yc, 1.0f, FONT_SCALE | FONT_NORM | FONT_VCENTER, ShownText());
}

} // namespace agui
