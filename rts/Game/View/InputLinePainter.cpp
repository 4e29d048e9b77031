/*
 * Draws the input line's caret block and text in 0 to 1 screen coordinates and passes its
 * measurements on from the font. Each drawing call sets up its own matrices and restores them on
 * return, so the calls do not depend on each other's matrix state.
 */
#include "Game/View/InputLinePainter.h"

#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"

namespace {
/// The screen pass's coordinates, 0 to 1 across the view with y up, for one call.
class ScopedNormalisedScreen {
public:
	ScopedNormalisedScreen()
	{
		glMatrixMode(GL_PROJECTION);
		glPushMatrix();
		glLoadIdentity();
		glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
		glMatrixMode(GL_MODELVIEW);
		glPushMatrix();
		glLoadIdentity();
	}
	~ScopedNormalisedScreen()
	{
		// Popped in reverse order; modelview must still be the current mode here.
		glPopMatrix();
		glMatrixMode(GL_PROJECTION);
		glPopMatrix();
		glMatrixMode(GL_MODELVIEW);
	}
	// A copy would pop both matrix stacks a second time.
	ScopedNormalisedScreen(const ScopedNormalisedScreen&) = delete;
	ScopedNormalisedScreen& operator=(const ScopedNormalisedScreen&) = delete;
};
} // namespace

int CInputLinePainter::GetSize() const
{
	return font.GetSize();
}

float CInputLinePainter::GetTextWidth(const std::string& text) const
{
	return font.GetTextWidth(text);
}

float CInputLinePainter::GetCharacterWidth(char32_t c) const
{
	return font.GetCharacterWidth(c);
}

float CInputLinePainter::GetLineHeight() const
{
	return font.GetLineHeight();
}

void CInputLinePainter::FillBlock(const GameControllerTextInput::SCaret& block, const float4& color)
{
	const ScopedNormalisedScreen screen;
	// With texturing on, the block's colour would be mixed with whatever texture is bound. It is
	// switched on again below, whatever it was before.
	glDisable(GL_TEXTURE_2D);
	glColor4f(color.x, color.y, color.z, color.w);
	glBegin(GL_QUADS);
	glVertex2f(block.x1, block.y1);
	glVertex2f(block.x2, block.y1);
	glVertex2f(block.x2, block.y2);
	glVertex2f(block.x1, block.y2);
	glEnd();
	glEnable(GL_TEXTURE_2D);
}

void CInputLinePainter::PrintText(const std::string& text, float x, float y, float size, const float4& color)
{
	const ScopedNormalisedScreen screen;
	font.Begin();
	font.SetTextColor(&color);
	font.glPrint(x, y, size, FONT_DESCENDER | FONT_NORM, text);
	font.End();
	// Clears the text colour once the batch has ended, so that it does not carry over to later
	// text.
	font.SetColors(nullptr, nullptr);
}
