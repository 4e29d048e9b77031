/*
 * Lays out one strip in view fractions with two bars placed relative to its corner, and turns
 * presses on them into share levels. A press first arms dragging; a hit on a bar disarms it and
 * sends both levels to the server instead. The new level is not stored here: drawing reads it back
 * from the team, so the marker moves once the team's own value has changed. Moving the strip
 * changes only its box, and the bars follow because their areas are added to its corner at each
 * use.
 */
#include "Interface/UI/ResourceBar.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/PanelDrawing.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/float4.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {
/// The strip's fixed size, which dragging keeps.
constexpr float StripWidth = 0.74f;
constexpr float StripHeight = 0.03f;

// The format must take exactly one double; text beyond 63 characters is cut off.
std::string Format(const char* format, double value)
{
	char buf[64];
	std::snprintf(buf, sizeof(buf), format, value);
	return buf;
}

// Null before the local player's data exists or while its team number is invalid, so callers check
// before use.
const CTeam* LocalTeam()
{
	if (gu == nullptr || !teamHandler.ValidTeam(gu->myTeam))
		return nullptr;
	return teamHandler.Team(gu->myTeam);
}

// The message carries both levels at once, so a caller changing one must pass the team's present
// value for the other.
void SendShareLevels(float metal, float energy)
{
	if (clientNet == nullptr || gu == nullptr)
		return;
	clientNet->Send(CBaseNetProtocol::Get().SendSetShare(static_cast<std::uint8_t>(gu->myPlayerNum),
	                                                     static_cast<std::uint8_t>(gu->myTeam), metal, energy));
}

/// The fraction of `bar`'s width at which mx lies, in 0–1.
float BarLevel(float mx, float barX1, float barX2)
{
	// With the strip at its starting place the metal bar spans 0.35 to 0.60, so a press at 0.475
	// gives 0.125 / 0.25 = 0.5. The two edges must differ.
	return std::clamp((mx - barX1) / (barX2 - barX1), 0.0f, 1.0f);
}
} // namespace

// The size without its sign picks the unit, and the sign stays in the text: -12345 becomes "-12k".
// The choice is made before rounding, so 9.96 still takes the one-decimal form and reads "10.0".
std::string FloatToSmallString(float value)
{
	const float a = std::fabs(value);
	if (value == 0.0f)
		return "0";
	if (a < 10.0f)
		return Format("%.1f", value);
	if (a < 10000.0f)
		return Format("%.0f", value);
	if (a < 10000000.0f)
		return Format("%.0fk", value / 1000.0f);
	return Format("%.0fM", value / 1000000.0f);
}

CResourceBar::CResourceBar(const SResourceBarHooks& hooks) : CInputReceiver(FRONT), hooks(hooks)
{
	// These corners must agree with StripWidth and StripHeight (1.0 - 0.26 = 0.74, 1.0 - 0.97 =
	// 0.03), or the strip would change size the first time a drag is stopped at an edge.
	box = {0.26f, 0.97f, 1.0f, 1.0f};
	const float barY2 = (box.y2 - box.y1) + 0.01f;
	metalBarBox = {0.09f, 0.01f, 0.37f - 0.03f, barY2};
	energyBarBox = {0.48f, 0.01f, (box.x2 - box.x1) - 0.03f, barY2};
}

bool CResourceBar::IsAbove(int x, int y)
{
	if (!enabled)
		return false;
	const float2 m = PanelDrawing::MouseToView(x, y);
	return InBox(m.x, m.y, box);
}

bool CResourceBar::MousePress(int x, int y, int /*button*/)
{
	if (!enabled)
		return false;
	const float2 m = PanelDrawing::MouseToView(x, y);
	if (!InBox(m.x, m.y, box))
		return false;
	// Assumed until a bar is hit, so a spectator, who returns before the bar tests, can drag the
	// strip by its bars too.
	dragging = true;
	if (gu == nullptr || gu->spectating)
		return true;
	const CTeam* team = LocalTeam();
	if (team == nullptr)
		return true;

	if (const TRectangle<float> bar = box + metalBarBox; InBox(m.x, m.y, bar)) {
		dragging = false;
		SendShareLevels(BarLevel(m.x, bar.x1, bar.x2), team->resShare.energy);
	}
	if (const TRectangle<float> bar = box + energyBarBox; InBox(m.x, m.y, bar)) {
		dragging = false;
		SendShareLevels(team->resShare.metal, BarLevel(m.x, bar.x1, bar.x2));
	}
	return true;
}

void CResourceBar::MouseMove(int /*x*/, int /*y*/, int dx, int dy, int /*button*/)
{
	if (!enabled || !dragging || globalRendering == nullptr)
		return;
	const float mx = float(dx) * globalRendering->pixelX;
	// Mouse y grows downwards and the box's y upwards, hence the sign.
	const float my = -float(dy) * globalRendering->pixelY;
	box = {box.x1 + mx, box.y1 + my, box.x2 + mx, box.y2 + my};
	// Both edges are set anew at a border so the size survives: a drag to -0.02 and 0.72 ends at
	// 0.0 and 0.74.
	if (box.x1 < 0.0f) {
		box.x1 = 0.0f;
		box.x2 = StripWidth;
	} else if (box.x2 > 1.0f) {
		box.x2 = 1.0f;
		box.x1 = 1.0f - StripWidth;
	}
	if (box.y1 < 0.0f) {
		box.y1 = 0.0f;
		box.y2 = StripHeight;
	} else if (box.y2 > 1.0f) {
		box.y2 = 1.0f;
		box.y1 = 1.0f - StripHeight;
	}
}

std::string CResourceBar::GetTooltip(int x, int y)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	// Only x decides: the split at 0.36 falls between the metal bar's end at 0.34 and the energy
	// label near 0.4.
	const char* resource = (box.x1 + 0.36f > m.x) ? "metal" : "energy";
	return std::string("Shows your stored ") + resource +
	       " as well as\n"
	       "income(\xff\x40\xff\x40green\xff\xff\xff\xff) and expenditures (\xff\xff\x20\x20red\xff\xff\xff\xff).\n"
	       "Click in the bar to select your\n"
	       "AutoShareLevel.";
}

void CResourceBar::Draw()
{
	const CTeam* team = LocalTeam();
	if (!enabled || team == nullptr || globalRendering == nullptr)
		return;
	const float x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
	const float metalLabelX = x1 + 0.01f;
	const float metalBarX1 = x1 + 0.01f + 0.08f;
	const float metalBarX2 = x1 + (x2 - x1) * 0.5f - 0.03f;
	const float energyLabelX = x1 + 0.4f;
	const float energyBarX1 = x1 + 0.4f + 0.08f;
	const float energyBarX2 = x2 - 0.03f;
	// The drawn bars are thinner than the areas that take presses, but share their left and right
	// edges. Change both together, or the marker will not land where the user pressed.
	const float barY1 = y1 + 0.004f + 0.014f;
	const float barY2 = y1 + 0.004f + 0.02f;

	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	using PanelDrawing::RGBA;
	PanelDrawing::AddQuad(x1, y1, x2, y2, RGBA(51, 51, 51, PanelDrawing::GuiAlphaByte(guiAlpha)));
	const auto addBar = [&](float bx1, float bx2, int r, SColor background, SColor fill) {
		const float w = bx2 - bx1;
		// A team without storage gets an empty bar rather than a division by zero.
		const float fraction = (team->resStorage[r] != 0.0f) ? team->res[r] / team->resStorage[r] : 0.0f;
		// The inverse of BarLevel: a level of 0.5 on the metal bar at its starting place gives
		// 0.35 + 0.25 * 0.5 = 0.475.
		const float marker = bx1 + w * team->resShare[r];
		PanelDrawing::AddQuad(bx1, barY1, bx2, barY2, background);
		PanelDrawing::AddQuad(bx1, barY1, bx1 + w * fraction, barY2, fill);
		PanelDrawing::AddQuad(marker - 0.003f, barY1 - 0.003f, marker + 0.003f, barY2 + 0.003f, RGBA(229, 51, 51, 178));
	};
	addBar(metalBarX1, metalBarX2, 0, RGBA(204, 204, 204, 51), RGBA(255, 255, 255, 255));
	addBar(energyBarX1, energyBarX2, 1, RGBA(204, 204, 51, 51), RGBA(255, 255, 51, 255));
	PanelDrawing::DrawQuads();

	if (smallFont == nullptr)
		return;
	CglFont& f = *smallFont;
	const float viewY = float(globalRendering->viewSizeY);
	// Text sizes are in pixels and follow the strip's height: 0.03 * 0.7 is 21 pixels in a view
	// 1000 high.
	const float labelSize = (y2 - y1) * 0.7f * viewY;
	const float numberSize = (y2 - y1) * 0.5f * viewY;
	// Asked anew at each draw, so a changed setting shows at once. The hook must hold a callable,
	// as its default does.
	const int options = FONT_BUFFERED | FONT_NORM | (hooks.outlineFont() ? FONT_OUTLINE : 0);
	const auto print = [&](float x, float y, float size, int anchor, const float4& color, const std::string& text) {
		f.SetTextColor(&color);
		f.glPrint(x, y, size, options | anchor, text);
	};
	const float4 metalLabel(0.8f, 0.8f, 1.0f, 0.8f);
	const float4 energyLabel(1.0f, 1.0f, 0.4f, 0.8f);
	const float4 red(1.0f, 0.3f, 0.3f, 1.0f);
	const float4 green(0.4f, 1.0f, 0.4f, 0.95f);
	const float4 white(1.0f, 1.0f, 1.0f, 0.8f);
	// The minus signs are written here and the values stripped of theirs, so either sign in the
	// team's records reads alike: 12.34 and 3 give "-12.3(-3.0)".
	const auto demand = [&](int r) {
		return "-" + FloatToSmallString(std::fabs(team->resPrevPull[r])) + "(-" +
		       FloatToSmallString(std::fabs(team->resSent[r])) + ")";
	};
	const float numbersY = y1 + 0.004f - 0.005f;
	print(metalLabelX - 0.004f, (y1 + y2) * 0.5f, labelSize, FONT_VCENTER, metalLabel, "Metal");
	print(energyLabelX - 0.018f, (y1 + y2) * 0.5f, labelSize, FONT_VCENTER, energyLabel, "Energy");
	print(metalLabelX + 0.044f, y1, numberSize, FONT_DESCENDER, red, demand(0));
	print(energyLabelX + 0.044f, y1, numberSize, FONT_DESCENDER, red, demand(1));
	const float incomeY = y2 - 2.0f * globalRendering->pixelY;
	print(metalLabelX + 0.044f, incomeY, numberSize, FONT_ASCENDER, green,
	      "+" + FloatToSmallString(team->resPrevIncome.metal));
	print(energyLabelX + 0.044f, incomeY, numberSize, FONT_ASCENDER, green,
	      "+" + FloatToSmallString(team->resPrevIncome.energy));
	print(energyBarX2 - 0.01f, numbersY, numberSize, 0, white, FloatToSmallString(team->resStorage.energy));
	print((energyBarX1 + energyBarX2) * 0.5f, numbersY, numberSize, 0, white, FloatToSmallString(team->res.energy));
	print(metalBarX2 - 0.01f, numbersY, numberSize, 0, white, FloatToSmallString(team->resStorage.metal));
	print((metalBarX1 + metalBarX2) * 0.5f, numbersY, numberSize, 0, white, FloatToSmallString(team->res.metal));

	const float4 plainWhite(1.0f, 1.0f, 1.0f, 1.0f);
	f.SetTextColor(&plainWhite);
	// The prints above were only buffered; this call puts them on the screen, over the quads
	// already drawn.
	f.DrawBuffered(false);
}
