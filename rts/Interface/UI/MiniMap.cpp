// The minimap's layout and state, its settings and its console command.
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseEnv.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The order is x, y, width, height. ParseGeometry compares against this exact text to fit the
// default to the map's proportions, so a new default must be changed there and in the constructor
// as well.
CONFIG(std::string, MiniMapGeometry).contentWritable(true).defaultValue("2 2 200 200");
CONFIG(bool, MiniMapFullProxy).defaultValue(true);
CONFIG(int, MiniMapButtonSize).contentWritable(true).defaultValue(16);
CONFIG(float, MiniMapUnitSize).contentWritable(true).defaultValue(2.5f).minimumValue(0.0f);
CONFIG(float, MiniMapUnitExp).contentWritable(true).defaultValue(0.25f);
CONFIG(float, MiniMapCursorScale).contentWritable(true).defaultValue(-0.5f);
CONFIG(bool, MiniMapIcons).contentWritable(true).defaultValue(true).headlessValue(false);
CONFIG(int, MiniMapDrawCommands).contentWritable(true).defaultValue(1).headlessValue(0).minimumValue(0);
CONFIG(bool, MiniMapDrawProjectiles).contentWritable(true).defaultValue(true).headlessValue(false);
CONFIG(bool, MiniMapDrawPings)
    .contentWritable(true)
    .defaultValue(true)
    .headlessValue(false)
    .description("Whether to draw pings on the minimap.");
CONFIG(bool, SimpleMiniMapColors).contentWritable(true).defaultValue(false);
CONFIG(bool, MiniMapRenderToTexture)
    .defaultValue(true)
    .safemodeValue(false)
    .description("Asynchronous render MiniMap to a texture independent of screen FPS.");
CONFIG(int, MiniMapRefreshRate)
    .defaultValue(0)
    .minimumValue(0)
    .description("The refresh rate of the async MiniMap texture. Needs MiniMapRenderToTexture to be true. Value of "
                 "\"0\" autoselects between 10-60FPS.");
CONFIG(bool, DualScreenMiniMapAspectRatio)
    .defaultValue(true)
    .description("Whether minimap preserves aspect ratio on dual screen mode.");
CONFIG(int, MiniMapCanFlip)
    .defaultValue(0)
    .minimumValue(0)
    .maximumValue(1)
    .description("Whether minimap inverts coordinates when camera Y rotation is between 90 and 270 degrees "
                 "natively (1) or hands Lua control (0).");

using namespace ui_env;

namespace {
constexpr float HalfPi = 1.5707964f;

/// The map's size in height-map squares, 1 while there is no map, so ratios stay finite.
float MiniMapInvSqrt(float x)
{
	// Halving the float's bit pattern and subtracting it from the constant gives a first estimate
	// of 1/sqrt(x), and one Newton step refines it. The argument must be positive; the result is
	// approximate.
	float half = 0.5f * x;
	uint32_t i = 0;
	std::memcpy(&i, &x, sizeof(i));
	i = 0x5f375a86u - (i >> 1);
	std::memcpy(&x, &i, sizeof(x));
	return x * (1.5f - half * x * x);
}
/// "1", "0", an empty rest toggles.
bool BoolArg(const std::string& arg, bool current)
{
	if (arg.empty())
		return !current;
	// Text that does not start with a number reads as 0, so a word such as "true" switches off.
	return std::atoi(arg.c_str()) != 0;
}
} // namespace

CMiniMap::CMiniMap(const SMiniMapDrawHooks& draw, const SMouseMenuHooks& menu)
    : CInputReceiver(BACK), drawHooks(draw), menuHooks(menu)
{
	if (configHandler != nullptr) {
		// On a dual screen the stored geometry is not needed, since UpdateGeometry takes position
		// and size from the second view.
		if (!DualScreen())
			ParseGeometry(configHandler->GetString("MiniMapGeometry"));
		fullProxy = configHandler->Get<bool>("MiniMapFullProxy");
		unitBaseSize = configHandler->Get<float>("MiniMapUnitSize");
		unitExponent = configHandler->Get<float>("MiniMapUnitExp");
		simpleColors = configHandler->Get<bool>("SimpleMiniMapColors");
		refreshRate = float(configHandler->Get<int>("MiniMapRefreshRate"));
		renderToTexture = configHandler->Get<bool>("MiniMapRenderToTexture");
		ConfigUpdate();
		// The listed keys are exactly those ConfigUpdate reads; the settings read directly above
		// are taken once, at construction. The callback holds this object's pointer, so the
		// registration must not outlive the object.
		configHandler->AddObserver(
		    [this](const std::string& key, const std::string& value) { ConfigNotify(key, value); }, this,
		    {"DualScreenMiniMapAspectRatio", "MiniMapCanFlip", "MiniMapDrawProjectiles", "MiniMapDrawPings",
		     "MiniMapCursorScale", "MiniMapIcons", "MiniMapDrawCommands", "MiniMapButtonSize"});
	} else {
		ParseGeometry("2 2 200 200");
	}
	UpdateGeometry();
}

void CMiniMap::ParseGeometry(const std::string& text)
{
	// Values missing from the text keep these defaults: x and the size stay as they are, while y
	// becomes 0. Callers must run UpdateGeometry afterwards, as only pos and size are set here.
	int x = pos.x;
	int y = 0;
	int w = size.x;
	int h = size.y;
	const int read = std::sscanf(text.c_str(), "%i %i %i %i", &x, &y, &w, &h);
	if ((read == 4 && text == "2 2 200 200") || (w <= 0 && h <= 0)) {
		// The area stays close to 200 by 200 while the shape follows the map. For a map twice as
		// wide as high, r is 1.414 and the size becomes 282 by 141.
		const float r = std::sqrt(MapX() / MapY());
		w = int(200.0f * r);
		h = int(200.0f / r);
	} else if (w <= 0) {
		// A single missing side follows from the other one: "0 0 0 300" on a map twice as wide as
		// high gives a width of 600.
		w = int(MapX() / MapY() * float(h));
	} else if (h <= 0) {
		h = int(MapY() / MapX() * float(w));
	}
	size = {w, h};
	// The text measures y from the top of the view, pos.y from the bottom. With a view height of
	// 1080, y 2 and height 200 give pos.y 878.
	pos = {x, ViewSizeY() - h - y};
}

void CMiniMap::SetGeometry(int px, int py, int sx, int sy)
{
	pos = {px, py};
	size = {sx, sy};
	UpdateGeometry();
}

void CMiniMap::UpdateGeometry()
{
	// Matrices, icon sizes and button boxes are all derived here from pos and size, so this has to
	// run after either changes. Dual-screen and maximized modes replace pos and size first.
	const int vsx = ViewSizeX();
	const int vsy = ViewSizeY();
	if (DualScreen()) {
		if (aspectRatio) {
			float w = float(globalRendering->dualViewSizeX);
			float h = float(globalRendering->dualViewSizeY);
			float x = float(globalRendering->dualViewPosX);
			float y = float(globalRendering->dualViewPosY);
			// The map is pushed towards the main view: when that lies to the right of the second
			// view, the map is aligned to the right edge.
			const MINIMAP_POSITION p = (globalRendering->viewPosX > globalRendering->dualViewPosX)
			                               ? MINIMAP_POSITION_RIGHT
			                               : MINIMAP_POSITION_LEFT;
			SetAspectRatioGeometry(w, h, x, y, p);
		} else {
			pos = {globalRendering->dualViewPosX, globalRendering->dualViewPosY};
			size = {globalRendering->dualViewSizeX, globalRendering->dualViewSizeY};
		}
	} else if (maximized) {
		SetMaximizedGeometry();
	} else {
		// Size is limited before position because the position limits use it. The lower limit m
		// leaves room for the buttons below the map, but the upper limit wins: a map as high as
		// the view gets pos.y 0, not 16.
		size.x = std::min(std::max(size.x, 1), vsx);
		size.y = std::min(std::max(size.y, 1), vsy);
		const int m = slaveDrawMode ? 0 : buttonSize;
		pos.y = std::min(std::max(pos.y, m), vsy - size.y);
		pos.x = std::min(std::max(pos.x, 0), vsx - size.x);
	}

	const float mx = MapX();
	const float my = MapY();
	const float w = float(std::max(size.x, 1));
	const float h = float(std::max(size.y, 1));
	// Each matrix brings another unit to the range 0 to 1: the first takes world positions, at 8
	// units per map square, the second map squares and the third minimap pixels. The first two
	// flip the vertical axis, so that row 0 of the map lies at the top. The first also lays the
	// ground plane into the picture and nearly flattens heights.
	viewMats[0] = CMatrix44f();
	viewMats[0].Translate(0.0f, 1.0f, 0.0f);
	viewMats[0].Scale(float3(1.0f / (8.0f * mx), -1.0f / (8.0f * my), 1.0f));
	viewMats[0].RotateX(-HalfPi);
	viewMats[0].Scale(float3(1.0f, 0.0001f, 1.0f));
	viewMats[1] = CMatrix44f();
	viewMats[1].Translate(0.0f, 1.0f, 0.0f);
	viewMats[1].Scale(float3(1.0f / mx, -1.0f / my, 1.0f));
	viewMats[2] = CMatrix44f();
	viewMats[2].Scale(float3(1.0f / w, 1.0f / h, 1.0f));
	projMats[0] = CMatrix44f::ClipOrthoProj01();
	// With clip space control, depth is squeezed from -1..1 to 0..1 by 0.5 + 0.5 * z. Without it,
	// c is 0 and both steps leave depth unchanged.
	const float c = (globalRendering != nullptr && globalRendering->supportClipSpaceControl) ? 1.0f : 0.0f;
	CMatrix44f ortho;
	ortho.Translate(0.0f, 0.0f, c * 0.5f);
	ortho.Scale(float3(1.0f, 1.0f, 1.0f - c * 0.5f));
	ortho = ortho * CMatrix44f::OrthoProj(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f);
	projMats[1] = ortho;
	projMats[2] = ortho;

	// A minimap of 40000 pixels draws units at exactly the base size, and the exponent sets how
	// they grow with its area. At 400 by 400 with base 2.5 and exponent 0.25, the factor is 1.414
	// and s about 3.54. The next two lines turn those pixels into world units.
	const float s = unitBaseSize * std::pow(w * h, unitExponent) / std::pow(40000.0f, unitExponent);
	unitSizeX = s * 8.0f * mx / w;
	unitSizeY = s * 8.0f * my / h;
	const float prod = unitSizeX * unitSizeY;
	// A number times its inverse square root is its square root, so the radius is the geometric
	// mean of both icon sizes.
	unitSelectRadius = (prod > 0.0f) ? prod * MiniMapInvSqrt(prod) : 0.0f;

	// The boxes include their last pixel and count y from the top of the screen. With a view
	// height of 1080, pos.y 100 and height 200, the map covers rows 780 to 979.
	mapBox.xmin = pos.x;
	mapBox.xmax = pos.x + size.x - 1;
	if (DualScreen()) {
		mapBox.ymin = std::max(globalRendering->viewWindowOffsetY, globalRendering->dualWindowOffsetY) +
		              globalRendering->winSizeY - (pos.y + size.y);
	} else {
		mapBox.ymin = vsy - (pos.y + size.y);
	}
	mapBox.ymax = mapBox.ymin + size.y - 1;

	const int b = buttonSize;
	if (maximized && !maxspect) {
		// A maximum below the minimum makes a box empty, so this mode offers no moving or
		// resizing. The two remaining buttons sit inside the map's top left corner, as there may
		// be no room below it.
		moveBox.xmin = resizeBox.xmin = 0;
		moveBox.xmax = resizeBox.xmax = -1;
		moveBox.ymin = resizeBox.ymin = 0;
		moveBox.ymax = resizeBox.ymax = -1;
		minimizeBox.xmin = pos.x;
		minimizeBox.xmax = pos.x + b - 1;
		minimizeBox.ymin = mapBox.ymin;
		minimizeBox.ymax = mapBox.ymin + b - 1;
		maximizeBox.xmin = minimizeBox.xmax + 1;
		maximizeBox.xmax = minimizeBox.xmax + b;
		maximizeBox.ymin = minimizeBox.ymin;
		maximizeBox.ymax = minimizeBox.ymax;
		buttonBox.xmin = pos.x;
		buttonBox.xmax = pos.x + 2 * b - 1;
		buttonBox.ymin = mapBox.ymin - 3;
		buttonBox.ymax = mapBox.ymin + b - 1;
	} else {
		// The buttons are laid out from the map's right edge to the left, two pixels below it.
		// With size 16 and right edge 201, resize covers 186 to 201 and move 170 to 185. Size 0,
		// as set by slave mode, leaves them all empty.
		IntBox* row[4] = {&resizeBox, &moveBox, &maximizeBox, &minimizeBox};
		int right = mapBox.xmax;
		for (IntBox* box : row) {
			box->ymin = mapBox.ymax + 3;
			box->ymax = mapBox.ymax + 2 + b;
			box->xmax = right;
			box->xmin = right - b + 1;
			right -= b;
		}
		buttonBox.xmin = minimizeBox.xmin;
		buttonBox.xmax = mapBox.xmax;
		buttonBox.ymin = mapBox.ymax;
		buttonBox.ymax = mapBox.ymax + 2 + b;
	}
}

void CMiniMap::SetMaximizedGeometry()
{
	const int vsx = ViewSizeX();
	const int vsy = ViewSizeY();
	// Without maxspect the map fills a centred square as high as the view, whatever the map's
	// proportions.
	if (!maxspect) {
		size = {vsy, vsy};
		pos = {(vsx - vsy) / 2, 0};
		return;
	}
	const float r = MapX() / MapY();
	// The side that runs out first decides. In a 1920 by 1080 view, a map twice as wide as high
	// becomes 1920 by 960 with pos.y 60, and a square one 1080 by 1080 with pos.x 420.
	if (vsy > 0 && r > float(vsx) / float(vsy)) {
		size = {vsx, int(float(vsx) / r)};
		pos = {0, int(float(vsy - size.y) * 0.5f)};
	} else {
		size = {int(float(vsy) * r), vsy};
		pos = {int(float(vsx - size.x) * 0.5f), 0};
	}
}

void CMiniMap::SetAspectRatioGeometry(float& w, float& h, float& x, float& y, MINIMAP_POSITION position)
{
	const float r = MapX() / MapY();
	// A map wider than the area takes the full width and is centred vertically, so the position
	// argument matters only when width is left over.
	if (h > 0.0f && r > w / h) {
		pos.x = int(x);
		size = {int(w), int(w / r)};
		pos.y = int((h - float(size.y)) * 0.5f + y);
		return;
	}
	pos.y = int(y);
	size = {int(r * h), int(h)};
	switch (position) {
	case MINIMAP_POSITION_LEFT:
		pos.x = int(x);
		break;
	case MINIMAP_POSITION_RIGHT:
		// In an area 1920 wide and 1080 high starting at x 0, a square map is 1080 wide and begins
		// at 840.
		pos.x = int(x + (w - float(size.x)));
		break;
	case MINIMAP_POSITION_CENTER:
		pos.x = int(x + (w - float(size.x)) * 0.5f);
		break;
	}
}

void CMiniMap::ToggleMaximized(bool keepAspect)
{
	maximized = !maximized;
	if (maximized) {
		maxspect = keepAspect;
		// The normal geometry must be saved before UpdateGeometry overwrites pos and size with the
		// maximized one; it is what the next toggle restores.
		oldPos = pos;
		oldSize = size;
	} else {
		pos = oldPos;
		size = oldSize;
	}
	eventHandler.MiniMapStateChanged(minimized, maximized, slaveDrawMode);
	UpdateGeometry();
}

void CMiniMap::SetMinimized(bool value)
{
	if (value == minimized)
		return;
	minimized = value;
	eventHandler.MiniMapStateChanged(minimized, maximized, slaveDrawMode);
}

void CMiniMap::SetSlaveMode(bool value)
{
	if (value) {
		// Entering slave mode drops the maximized and minimized states and ends any running
		// selection, move, resize or look.
		proxyMode = selecting = maxspect = maximized = minimized = false;
		mouseLook = mouseMove = mouseResize = false;
		// The button size is saved only on the first switch. A repeated call would otherwise store
		// the 0 set below, and leaving the mode could not bring the buttons back.
		if (!slaveDrawMode) {
			oldButtonSize = buttonSize;
			buttonSize = 0;
		}
		slaveDrawMode = true;
		eventHandler.MiniMapStateChanged(false, false, true);
	} else {
		if (slaveDrawMode)
			buttonSize = oldButtonSize;
		slaveDrawMode = false;
		eventHandler.MiniMapStateChanged(minimized, maximized, false);
	}
	UpdateGeometry();
}

void CMiniMap::SetRotation(RotationOptions r)
{
	// Update calls this at every refresh while flipping is on, so the event must not go out when
	// nothing changed.
	if (r == rotation)
		return;
	const RotationOptions old = rotation;
	rotation = r;
	// The enum value counts quarter turns, and the event gets new and old angle in radians.
	eventHandler.MiniMapRotationChanged(float(r) * HalfPi, float(old) * HalfPi);
}

void CMiniMap::Update()
{
	curPos = pos;
	if (minimized || size.x == 0 || size.y == 0 || !renderToTexture)
		return;

	const tarnel_time now = tarnel_time::GetTime();
	// The first call sets the due time to now, so the first refresh happens at once.
	if (!nextDrawScreenSet) {
		nextDrawScreen = now;
		nextDrawScreenSet = true;
	}
	if (now < nextDrawScreen)
		return;

	if (canFlip != 0) {
		constexpr float TwoPi = 6.2831855f;
		float a = DrawHooks().cameraRotY();
		// The angle is brought into 0 to 2 pi first, since the camera may report negative or
		// larger ones. For example, -3.0 becomes about 3.28, which lies between 1.57 and 4.71 and
		// gives the turned map.
		a -= std::floor(a / TwoPi) * TwoPi;
		const RotationOptions r = (a > HalfPi && a <= 3.0f * HalfPi) ? ROTATION_180 : ROTATION_0;
		SetRotation(r);
	}

	float f = refreshRate;
	if (f == 0.0f) {
		// The larger the share of the view, the higher the rate: 200 by 200 in 1920 by 1080 is
		// about 2 percent and gets 15 per second, while half the view gets 60.
		const float area = float(size.x) * float(size.y) / float(std::max(ViewSizeX() * ViewSizeY(), 1));
		f = (area >= 0.45f) ? 60.0f : ((area > 0.15f) ? 25.0f : 15.0f);
	}
	// The interval is computed in nanoseconds: 60 per second gives about 16.7 million.
	nextDrawScreen = now + tarnel_time(int64_t(1000.0f / f * 1000000.0f));

	// Without framebuffer functions there is no texture to draw into, but the geometry event below
	// is still sent.
	if (GL::fn.GenFramebuffers != nullptr) {
		if (minimapTexSize != size)
			ResizeTextureCache();
		if (renderToTexture)
			UpdateTextureCache();
	}

	// Compared only when a refresh is due, so several moves in between reach the handlers as one
	// event with the first and last geometry.
	if (pos != lastPos || size != lastSize) {
		eventHandler.MiniMapGeometryChanged(pos, size, lastPos, lastSize);
		lastPos = pos;
		lastSize = size;
	}
}

void CMiniMap::AddNotification(const float3& p, const float3& color, float alpha)
{
	if (!drawPings)
		return;
	const float t = (gu != nullptr) ? gu->gameTime : 0.0f;
	notes.push_back({t, p, float4(color.x, color.y, color.z, alpha)});
}

void CMiniMap::ConfigUpdate()
{
	if (configHandler == nullptr)
		return;
	aspectRatio = configHandler->Get<bool>("DualScreenMiniMapAspectRatio");
	buttonSize = configHandler->Get<int>("MiniMapButtonSize");
	drawProjectiles = configHandler->Get<bool>("MiniMapDrawProjectiles");
	drawPings = configHandler->Get<bool>("MiniMapDrawPings");
	drawCommands = configHandler->Get<int>("MiniMapDrawCommands");
	cursorScale = configHandler->Get<float>("MiniMapCursorScale");
	useIcons = configHandler->Get<bool>("MiniMapIcons");
	canFlip = configHandler->Get<int>("MiniMapCanFlip");
}

void CMiniMap::ConfigNotify(const std::string& key, const std::string& /*value*/)
{
	// A change of one observed key reads all of them again, so values set meanwhile by
	// ConfigCommand, which does not write to the configuration, fall back to the configured ones.
	ConfigUpdate();
	if (key == "DualScreenMiniMapAspectRatio")
		UpdateGeometry();
}

void CMiniMap::ConfigCommand(const std::string& text)
{
	// The first word selects the setting regardless of case, and the rest stays one argument: "geo
	// 10 10 300 0" gives "geo" and "10 10 300 0". Unknown words are ignored.
	const size_t start = text.find_first_not_of(" \t");
	if (start == std::string::npos)
		return;
	const size_t wordEnd = text.find_first_of(" \t", start);
	const std::string word = StringToLower(text.substr(start, wordEnd - start));
	std::string arg;
	if (wordEnd != std::string::npos) {
		const size_t argStart = text.find_first_not_of(" \t", wordEnd);
		if (argStart != std::string::npos)
			arg = text.substr(argStart);
	}
	const bool given = !arg.empty();
	const auto finiteFloat = [&](float current) {
		// a value that is not finite would spread into every icon size
		const float v = std::strtof(arg.c_str(), nullptr);
		// An overflowing number such as "1e99" becomes infinite and leaves the current value in
		// place.
		return std::isfinite(v) ? v : current;
	};

	if (word == "fullproxy") {
		fullProxy = BoolArg(arg, fullProxy);
	} else if (word == "drawcommands") {
		// This is a level, not a switch: a given number is kept and negative ones become 0.
		// Without a number, a level of 2 goes to 0 and then back to 1.
		drawCommands = given ? std::max(0, std::atoi(arg.c_str())) : ((drawCommands <= 0) ? 1 : 0);
	} else if (word == "drawprojectiles") {
		drawProjectiles = BoolArg(arg, drawProjectiles);
	} else if (word == "drawpings") {
		drawPings = BoolArg(arg, drawPings);
		// Stored pings are dropped, so old ones do not reappear when drawing is switched on again.
		if (!drawPings)
			notes.clear();
	} else if (word == "mouseevents") {
		mouseEvents = BoolArg(arg, mouseEvents);
	} else if (word == "icons") {
		useIcons = BoolArg(arg, useIcons);
	} else if (word == "unitexp") {
		if (given)
			unitExponent = finiteFloat(unitExponent);
		UpdateGeometry();
	} else if (word == "unitsize") {
		// The lower bound of 0 matches the one declared for the MiniMapUnitSize setting.
		unitBaseSize = std::max(0.0f, given ? finiteFloat(unitBaseSize) : unitBaseSize);
		UpdateGeometry();
	} else if (word == "simplecolors") {
		simpleColors = BoolArg(arg, simpleColors);
	} else if (word == "geometry" || word == "geo") {
		// On a dual screen UpdateGeometry dictates position and size, so this command and the two
		// state commands below do nothing there.
		if (DualScreen() || !given)
			return;
		ParseGeometry(arg);
		UpdateGeometry();
	} else if (word == "minimize" || word == "min") {
		if (DualScreen())
			return;
		const bool state = given ? (std::atoi(arg.c_str()) != 0) : !minimized;
		SetMinimized(state);
	} else if (word == "maximize" || word == "max" || word == "maxspect") {
		if (DualScreen())
			return;
		// ToggleMaximized can only flip the state, so a request for the state already in force has
		// to stop here; otherwise "max 1" on a maximized map would restore it.
		if (given && (std::atoi(arg.c_str()) != 0) == maximized)
			return;
		ToggleMaximized(word != "maxspect");
	}
}
