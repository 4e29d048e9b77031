/*
 * Asks the roster for its table as text each frame and prints it with the small font, leaving
 * early when the font, the global rendering state or the text is missing.
 */
#include "Game/View/PlayerRosterDrawer.h"

#include "Game/Players/PlayerRoster.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/PanelDrawing.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GlobalRendering.h"
#include "System/Misc/TarnelTime.h"

void CPlayerRosterDrawer::Draw()
{
	if (smallFont == nullptr || globalRendering == nullptr)
		return;
	text = playerRoster.MakeText(tarnel_time::GetTime().ToNanoSecsi() / 1000000000);
	if (text.empty())
		return;
	// Lives until the function returns, so the print below happens inside its scope.
	const PanelDrawing::ScopedUnitSquare unitSquare;
	// The command menu's outline choice, which the resource bar follows too.
	const bool outline = guihandler != nullptr && guihandler->outlineFonts;
	smallFont->SetColors(nullptr, nullptr);
	// The anchor lies five pixels in from the right and bottom edges: with pixelX at 0.001, x is 1
	// - 0.005 = 0.995.
	smallFont->glPrintTable(1.0f - 5.0f * globalRendering->pixelX, 5.0f * globalRendering->pixelY, 1.0f,
	                        FONT_RIGHT | FONT_BOTTOM | FONT_NORM | FONT_SCALE | (outline ? FONT_OUTLINE : 0), text);
}
