/*
 * Keeps at most one window, held in a file-level pointer, and draws it as a table centred in the
 * view. The constructor collects the rows once as measured text cells, so figures such as the game
 * speed stay as they were when the window opened. Each Draw first runs Layout, which refreshes the
 * cheats cell and sizes the box the mouse handlers test against. Closing by key, click or Disable
 * deletes the object, and the destructor clears the pointer so that Enable can make a new one.
 */
#include "Interface/UI/GameInfo.h"

#include "Records/Setup/GameSetup.h"
#include "Interface/UI/PanelDrawing.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/FileSystem/FileSystem.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/float4.h"

#include <algorithm>
#include <cstdio>

namespace {
CGameInfo* infoWindow = nullptr;

// The arguments are doubles, so `format` may hold up to three floating-point conversions and no
// other kind; surplus arguments are ignored. Text past 127 characters is cut off.
std::string Printf(const char* format, double a, double b = 0.0, double c = 0.0)
{
	char buf[128];
	std::snprintf(buf, sizeof(buf), format, a, b, c);
	return buf;
}

const char* PathFinderName(int type)
{
	switch (type) {
	case 0:
		return "HAPFS";
	case 1:
		return "QTPFS";
	case -1:
		return "NOPFS";
	default:
		return "UNKNOWN";
	}
}
} // namespace

CGameInfo::FontString::FontString(std::string s) : text(std::move(s))
{
	CalcDimensions();
}

CGameInfo::FontString::FontString(bool b) : FontString(std::string(b ? "True" : "False")) {}

CGameInfo::FontString::FontString(float f) : FontString(Printf("%8.3f", f)) {}

// With no font or no renderer both sizes stay 0, and the cell adds nothing to the layout beyond
// the padding.
void CGameInfo::FontString::CalcDimensions()
{
	if (font == nullptr || globalRendering == nullptr)
		return;
	width = font->GetSize() * font->GetTextWidth(text) * globalRendering->pixelX;
	height = font->GetSize() * font->GetLineHeight() * globalRendering->pixelY;
}

void CGameInfo::Enable()
{
	if (infoWindow == nullptr)
		infoWindow = new CGameInfo();
}

void CGameInfo::Disable()
{
	delete infoWindow;
	infoWindow = nullptr;
}

bool CGameInfo::IsActive()
{
	return infoWindow != nullptr;
}

CGameInfo* CGameInfo::GetInstance()
{
	return infoWindow;
}

CGameInfo::CGameInfo() : CInputReceiver(FRONT)
{
	labels.reserve(16);
	values.reserve(16);
	// Fills both vectors together: Draw uses one index for `labels` and `values`, so their lengths
	// must stay equal.
	const auto row = [this](const char* label, FontString value) {
		labels.emplace_back(label);
		values.push_back(std::move(value));
	};
	if (gameSetup != nullptr && gameSetup->hostDemo)
		row("Playback:", FontString(FileSystem::GetBasename(gameSetup->demoName)));
	row("Tarnel Version:", FontString(TarnelVersion::GetFull()));
	row("Game Speed:", FontString((gs != nullptr) ? gs->speedFactor : 0.0f));
	const float g = (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
	// The sign is flipped for display and the first figure scaled by 30 * 30: a gravity of -0.1
	// reads "90.00 (0.10 e/f^2)".
	row("Map Gravity:", FontString(Printf("%.2f (%.2f e/f^2)", -(g * 30.0f * 30.0f), -g)));
	row("Map Hardness:", FontString(Printf("%.2f", (mapInfo != nullptr) ? mapInfo->map.hardness : 0.0f)));
	row("Map Tidal:", FontString(envResHandler.GetCurrentTidalStrength()));
	const float minWind = envResHandler.GetMinWindStrength();
	const float maxWind = envResHandler.GetMaxWindStrength();
	row("Map Wind:", FontString(Printf("%.2f - %.2f (%.2f)", minWind, maxWind, (maxWind + minWind) * 0.5f)));
	char size[64];
	// Whole-number division: mapx 512 and mapy 640 read "8x10".
	std::snprintf(size, sizeof(size), "%ix%i", mapDims.mapx / 64, mapDims.mapy / 64);
	row("Map Size:", FontString(size));
	row("Map Name:", FontString((gameSetup != nullptr) ? gameSetup->mapName : std::string()));
	row("Game Name:", FontString((gameSetup != nullptr) ? gameSetup->modName : std::string()));
	row("PFS Name:", FontString(PathFinderName(pathManager->GetPathFinderType())));
	// Must stay the last row, since Layout overwrites `values.back()` with the cheat state.
	row("CHEATS:", FontString(""));
}

CGameInfo::~CGameInfo()
{
	if (infoWindow == this)
		infoWindow = nullptr;
}

bool CGameInfo::KeyPressed(int keyCode, int /*scanCode*/, bool /*isRepeat*/)
{
	if (keyCode != 27)
		return false;
	// No member may be touched after this; the destructor has also cleared `infoWindow`.
	delete this;
	return true;
}

bool CGameInfo::IsAbove(int x, int y)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	return InBox(m.x, m.y, box);
}

bool CGameInfo::MousePress(int x, int y, int /*button*/)
{
	return IsAbove(x, y);
}

void CGameInfo::MouseRelease(int x, int y, int /*button*/)
{
	// The pointer must still be over the window on release, so dragging off it before letting go
	// keeps it open.
	if (activeReceiver == this && IsAbove(x, y))
		delete this;
}

void CGameInfo::Layout()
{
	values.back() = FontString((gs != nullptr && gs->cheatEnabled) ? "ENABLED" : "DISABLED");
	const float p = (globalRendering != nullptr) ? globalRendering->pixelX : 0.0f;
	const float q = (globalRendering != nullptr) ? globalRendering->pixelY : 0.0f;
	float wL = 0.0f, hL = 0.0f, wV = 0.0f, hV = 0.0f;
	for (const FontString& l : labels) {
		wL = std::max(wL, l.width);
		hL = std::max(hL, l.height);
	}
	for (const FontString& v : values) {
		wV = std::max(wV, v.width);
		hV = std::max(hV, v.height);
	}
	// Ten pixels between the columns and five at either edge. With p = 0.001, wL = 0.1 and wV =
	// 0.2, w is 0.32 and the box runs from x 0.34 to 0.66.
	const float w = wL + wV + 10.0f * p + 2.0f * (5.0f * p);
	const float rowH = std::max(hL, hV) + 2.0f * (5.0f * q);
	const float h = rowH * float(labels.size());
	box = {0.5f - w * 0.5f, 0.5f - h * 0.5f, 0.5f + w * 0.5f, 0.5f + h * 0.5f};
}

void CGameInfo::Draw()
{
	Layout();
	const float p = (globalRendering != nullptr) ? globalRendering->pixelX : 0.0f;
	const float q = (globalRendering != nullptr) ? globalRendering->pixelY : 0.0f;
	const float rowH = (box.y2 - box.y1) / float(labels.size());

	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	const SColor tints[3] = {PanelDrawing::RGBA(153, 76, 76, 204), PanelDrawing::RGBA(76, 153, 76, 204),
	                         PanelDrawing::RGBA(76, 76, 153, 204)};
	// Row 0 lies against the top edge (y2) and later rows step down, with the three tints
	// repeating. The backgrounds are drawn before the text so that they don't cover it.
	for (std::size_t j = 0; j < labels.size(); ++j)
		PanelDrawing::AddQuad(box.x1, box.y2 - float(j + 1) * rowH, box.x2, box.y2 - float(j) * rowH, tints[j % 3]);
	PanelDrawing::DrawQuads();

	if (font == nullptr)
		return;
	CglFont& f = *font;
	const float4 white(1.0f, 1.0f, 1.0f, 1.0f);
	f.SetTextColor(&white);
	const int options = FONT_BUFFERED | FONT_SCALE | FONT_NORM;
	for (std::size_t j = 0; j < labels.size(); ++j) {
		const float y = box.y2 - float(j + 1) * rowH + 5.0f * q;
		f.glPrint(box.x1 + 5.0f * p, y, 1.0f, options, labels[j].text);
		f.glPrint(box.x2 - 5.0f * p, y, 1.0f, options | FONT_RIGHT, values[j].text);
	}
	f.DrawBuffered(false);
}
