/*
 * Places a tooltip box from configured view fractions and prints the hook's text in it. The
 * constructor reads the geometry and font style once, so later config changes do not reach an
 * existing panel. Hit testing and drawing share that rectangle and the enabled flag.
 */
#include "Interface/UI/TooltipConsole.h"

#include "Interface/UI/PanelDrawing.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

#include <cstdio>

CONFIG(std::string, TooltipGeometry)
    .contentWritable(true)
    .defaultValue("0.0 0.125 0.41 0.1")
    .description("Left edge, bottom edge, width and height of the tooltip panel, as fractions of the view.");
CONFIG(bool, TooltipOutlineFont)
    .contentWritable(true)
    .defaultValue(true)
    .headlessValue(false)
    .description("Whether the tooltip panel prints outlined text without a background box.");

CTooltipConsole::CTooltipConsole(const STooltipConsoleHooks& hooks) : CInputReceiver(FRONT), hooks(hooks)
{
	const std::string geometry = (configHandler != nullptr) ? configHandler->GetString("TooltipGeometry") : "";
	// A partial parse may already have overwritten some of the four values, so anything short of
	// four resets them together.
	if (std::sscanf(geometry.c_str(), "%f %f %f %f", &x, &y, &w, &h) != 4) {
		x = 0.0f;
		y = 0.0f;
		w = 0.41f;
		h = 0.1f;
	}
	outlineFont = (configHandler != nullptr) && configHandler->Get<bool>("TooltipOutlineFont");
}

bool CTooltipConsole::IsAbove(int mouseX, int mouseY)
{
	if (!enabled)
		return false;
	const float mx = ViewFractionX(mouseX);
	const float my = ViewFractionY(mouseY);
	// The left and bottom edges are drawn in by 0.01 and the bounds are exclusive: with x 0 and w
	// 0.41, a pointer at 0.005 misses and one at 0.2 hits.
	return (x + 0.01f < mx && mx < x + w) && (y + 0.01f < my && my < y + h);
}

void CTooltipConsole::Draw()
{
	if (!enabled || globalRendering == nullptr)
		return;
	const std::string text = hooks.currentTooltip();

	glDisable(GL_TEXTURE_2D);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	if (!outlineFont) {
		PanelDrawing::AddQuad(x, y, x + w, y + h, PanelDrawing::RGBA(51, 51, 51, PanelDrawing::GuiAlphaByte(guiAlpha)));
		PanelDrawing::DrawQuads();
	}
	if (smallFont == nullptr)
		return;
	CglFont& f = *smallFont;
	const float viewY = static_cast<float>(globalRendering->viewSizeY);
	// The size follows the panel's height in pixels: h 0.1 in a view 1000 high with line height
	// 1.15 gives 100 * 0.2 = 20. The text then starts half a line, 11.5 pixels, below the top
	// edge.
	const float fontSize = h * viewY * (f.GetLineHeight() / 5.75f);
	const int options = FONT_NORM | FONT_ASCENDER | (outlineFont ? FONT_OUTLINE : 0);

	glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
	f.Begin(false);
	f.SetColors(nullptr, nullptr);
	f.glPrint(x + 0.01f, y + h - (fontSize * 0.5f * f.GetLineHeight()) / viewY, fontSize, options, text);
	f.End();
}
