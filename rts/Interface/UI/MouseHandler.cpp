/*
 * Turns the platform's mouse events into camera motion, calls on input receivers and unit
 * selection, and keeps the pointer pixel and ray that these steps share. The public entry points
 * run through function pointers that the constructor installs, and these lead back to the private
 * Do methods. A press fills the button's record and then looks for a taker, which is kept in
 * CInputReceiver::activeReceiver so that later moves and the release reach it. A left release
 * without an owner goes on to LeftReleaseSelection, which combines the stored press ray with the
 * current camera and cursorDir. Update refreshes cursorDir between events, because the camera can
 * move while the mouse stands still.
 */
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/MouseEnv.h"

#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/InputReceiver.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/TooltipTexts.h"
#include "Interface/Input/MouseInput.h"
#include "LuaHosting/EventHandler.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Units/ObjectDrawSwitches.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/TraceRay.h"
#include "Sim/World/Viewer.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/InstalledHooks.h"

#include <algorithm>
#include <cmath>

CONFIG(bool, HardwareCursor)
    .defaultValue(false)
    .description("Sets hardware mouse cursor rendering. If you have a low framerate, your mouse cursor will seem "
                 "\"laggy\". Setting hardware cursor will render the mouse cursor separately from tarnel and the "
                 "mouse will behave normally. Note, not all GPU drivers support it in fullscreen mode!");
CONFIG(bool, InvertMouse).contentWritable(true).defaultValue(false);
CONFIG(bool, MouseRelativeModeWarp).defaultValue(true);
CONFIG(bool, MiniMapMouseWheel)
    .contentWritable(true)
    .defaultValue(false)
    .description("Whether MiniMap responds to MouseWheel events");
CONFIG(float, CrossSize).contentWritable(true).defaultValue(12.0f);
CONFIG(float, CrossAlpha).contentWritable(true).defaultValue(0.5f);
// A factor on the handler's built-in 0.005: the constructor stores the product, so 1.0 here gives
// a crossMoveScale of 0.005.
CONFIG(float, CrossMoveScale).contentWritable(true).defaultValue(1.0f);
CONFIG(float, DoubleClickTime)
    .contentWritable(true)
    .defaultValue(200.0f)
    .description("Double click time in milliseconds.");
// Multiplied with the wheel delta, so the sign sets the direction: at -25 a delta of 1 reaches the
// camera as -25.
CONFIG(float, ScrollWheelSpeed).contentWritable(true).defaultValue(-25.0f).minimumValue(-255.0f).maximumValue(255.0f);
// In seconds of game time: a middle press held for less than this toggles the scroll mode on
// release.
CONFIG(float, MouseDragScrollThreshold).defaultValue(0.3f);
CONFIG(int, MouseDragSelectionThreshold)
    .defaultValue(4)
    .description("Distance in pixels which the mouse must be dragged to trigger a selection box.");
CONFIG(int, MouseDragCircleCommandThreshold)
    .defaultValue(4)
    .description("Distance in pixels which the mouse must be dragged to trigger a circular area command.");
CONFIG(int, MouseDragBoxCommandThreshold)
    .defaultValue(16)
    .description("Distance in pixels which the mouse must be dragged to trigger a rectangular area command.");
CONFIG(int, MouseDragFrontCommandThreshold)
    .defaultValue(30)
    .description("Distance in pixels which the mouse must be dragged to trigger a formation front command.");

using namespace ui_env;

namespace {
// Events count y from the top of the window, the handler from the top of the view; subtracting
// this converts one to the other. With an offset of 30, window row 130 is view row 100.
int ViewOffsetY()
{
	return (globalRendering != nullptr) ? globalRendering->viewWindowOffsetY : 0;
}
// Fetched anew at each use and possibly null, so callers test the result before calling it.
CInputReceiver* LuaBridge()
{
	return InstalledHooks<SInputReceiverHooks>().luaBridge();
}
// Without gu the viewer keeps its default values.
SViewer LocalViewer()
{
	SViewer v;
	if (gu != nullptr) {
		v.allyTeam = gu->myAllyTeam;
		v.fullView = gu->spectatingFullView;
	}
	return v;
}
bool FirstPersonMode()
{
	return gu != nullptr && gu->fpsMode;
}
/// An icon is picked where it is drawn; the unit drawer knows which units are icons.
bool DrawnAsIcon(const CUnit* unit)
{
	return UnitDrawnAsIcon(unit->id);
}
// Bits 1 to 3, the left, middle and right buttons, as pressedMask numbers them; the value is
// binary 1110. The mouse's owner is let go when none of these bits is left.
constexpr unsigned MainButtonsMask = (1u << 1) | (1u << 2) | (1u << 3);
} // namespace

void CMouseHandler::InitStatic()
{
	// Without a config handler this gives true, the same as the setting's default.
	const bool relModeWarp = (configHandler == nullptr) || configHandler->Get<bool>("MouseRelativeModeWarp");
	// Runs even when a handler already exists; just the creation of the handler is skipped on a
	// repeated call.
	mouseInput = IMouseInput::GetInstance(relModeWarp);
	if (mouse != nullptr)
		return;
	mouse = new CMouseHandler();
}

void CMouseHandler::KillStatic()
{
	CMouseHandler* handler = mouse;
	// Cleared before the delete, so that code reached from the destructor finds no handler instead
	// of one half destroyed. The mouse source goes last, after the handler that uses it.
	mouse = nullptr;
	delete handler;
	IMouseInput::FreeInstance(mouseInput);
}

CMouseHandler::CMouseHandler(const SMouseHooks& game, const SMouseMenuHooks& menu) : gameHooks(game), menuHooks(menu)
{
	// The lambdas capture nothing, so they convert to plain function pointers, and being written
	// inside a member function they may call the private Do methods. The handler comes in as an
	// argument, so one installed set serves whichever handler is called.
	SMouseEntryHooks entries;
	entries.press = [](CMouseHandler& m, int x, int y, int button) { m.DoMousePress(x, y, button); };
	entries.release = [](CMouseHandler& m, int x, int y, int button) { m.DoMouseRelease(x, y, button); };
	entries.move = [](CMouseHandler& m, int x, int y, int dx, int dy) { m.DoMouseMove(x, y, dx, dy); };
	entries.wheel = [](CMouseHandler& m, float delta) { m.DoMouseWheel(delta); };
	entries.windowLeave = [](CMouseHandler& m) { m.DoWindowLeave(); };
	entries.setButtonEmulated = [](CMouseHandler& m, int button, bool on) { m.DoSetButtonEmulated(button, on); };
	entries.hide = [](CMouseHandler& m) { m.DoHideMouse(); };
	entries.show = [](CMouseHandler& m) { m.DoShowMouse(); };
	InstallHooks(entries);

	const int2 c = GetViewMouseCenter();
	lastX = c.x;
	lastY = c.y;
	cursorDir = Hooks().camera().forward;

	if (configHandler == nullptr)
		return;
	// The cross settings and the double click time are read here and not in ConfigUpdate, so a
	// change notice does not refresh them.
	crossSize = configHandler->Get<float>("CrossSize");
	crossAlpha = configHandler->Get<float>("CrossAlpha");
	crossMoveScale = configHandler->Get<float>("CrossMoveScale") * 0.005f;
	// The setting is in milliseconds, game time in seconds: 200 becomes 0.2.
	doubleClickTime = configHandler->Get<float>("DoubleClickTime") / 1000.0f;
	ConfigUpdate();
	// The list has to match what ConfigUpdate reads: a setting added there but not here would keep
	// its old value until another listed one changes. The observer is registered under this, which
	// the destructor uses to remove it; otherwise the captured pointer would outlive the handler.
	configHandler->AddObserver(
	    [this](const std::string& key, const std::string& value) { ConfigNotify(key, value); }, this,
	    {"MiniMapMouseWheel", "MouseDragScrollThreshold", "MouseDragSelectionThreshold", "MouseDragBoxCommandThreshold",
	     "MouseDragCircleCommandThreshold", "MouseDragFrontCommandThreshold", "InvertMouse", "ScrollWheelSpeed"});
}

CMouseHandler::~CMouseHandler()
{
	// Gives the system cursor back if it is still marked hidden, since nothing else would restore
	// it once the handler is gone.
	if (systemCursorHidden)
		Hooks().showSystemCursor(true);
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
}

void CMouseHandler::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	// Any notice rereads the whole group, so neither the key nor the value is needed.
	ConfigUpdate();
}

void CMouseHandler::ConfigUpdate()
{
	if (configHandler == nullptr)
		return;
	dragScrollThreshold = configHandler->Get<float>("MouseDragScrollThreshold");
	dragSelectionThreshold = configHandler->Get<int>("MouseDragSelectionThreshold");
	dragBoxCommandThreshold = configHandler->Get<int>("MouseDragBoxCommandThreshold");
	dragCircleCommandThreshold = configHandler->Get<int>("MouseDragCircleCommandThreshold");
	dragFrontCommandThreshold = configHandler->Get<int>("MouseDragFrontCommandThreshold");
	invertMouse = configHandler->Get<bool>("InvertMouse");
	miniMapMouseWheel = configHandler->Get<bool>("MiniMapMouseWheel");
	scrollWheelSpeed = configHandler->Get<float>("ScrollWheelSpeed");
}

int2 CMouseHandler::GetViewMouseCenter() const
{
	if (globalRendering == nullptr)
		return {0, 0};
	// The x includes the view's position in the window, while y is counted from the view's own
	// top. A view of 1920 by 1080 at viewPosX 100 gives (1060, 540).
	return {globalRendering->viewPosX + globalRendering->viewSizeX / 2, globalRendering->viewSizeY / 2};
}

float3 CMouseHandler::GetCursorCameraDir(int x, int y) const
{
	// A hidden pointer has no meaningful pixel, so the view's centre axis stands in for the ray.
	if (hidden)
		return Hooks().camera().forward;
	return Hooks().pixelDir(x, y);
}

void CMouseHandler::DoMousePress(int x, int y, int button)
{
	if (button > NumButtons || button < 0)
		return;
	const SMouseHooks& h = Hooks();
	if (h.gameRunning())
		h.countClick();
	y -= ViewOffsetY();

	// Asked before anything is recorded: a press the documents take leaves pressed, pressedMask
	// and lastPressedButton as they were.
	if (h.docPress(x, y, button))
		return;

	MouseButtonState& b = buttons[button];
	lastPressedButton = button;
	// Must be read before pressed is set below, or a left or right press would count itself as the
	// other button. LeftReleaseSelection makes no selection for a chorded left press.
	b.chorded = buttons[LeftButton].pressed || buttons[RightButton].pressed;
	b.pressed = true;
	b.pressX = x;
	b.pressY = y;
	b.pressTime = GameTime();
	// The camera position is kept with the ray because the camera may move during a drag; the two
	// together still give the ground point where the drag began.
	b.pressCamPos = h.camera().pos;
	cursorDir = GetCursorCameraDir(x, y);
	b.pressDir = cursorDir;
	b.movement = 0;
	pressedMask |= (1u << button);

	CInputReceiver* lua = LuaBridge();
	// Buttons 4 and 5 go to Lua and, if it declines, to the controller. They return here, so they
	// never change who owns the mouse.
	if (button == 4 || button == 5) {
		if (lua == nullptr || !lua->MousePress(x, y, button)) {
			if (CInputReceiver* own = h.controllerReceiver(); own != nullptr)
				(void)own->MousePress(x, y, button);
		}
		return;
	}

	// A reference to the shared slot, not a copy: the tests for null below see an owner that a
	// receiver has set itself while handling the press, and do not overwrite it.
	CInputReceiver*& active = CInputReceiver::activeReceiver;
	// An owner that declines keeps its ownership; the press merely goes on to the others.
	if (active != nullptr && active->MousePress(x, y, button))
		return;
	if (h.mapDrawing()) {
		(void)h.mapDrawPress(x, y, button);
		return;
	}
	// While scrolling is locked this press belongs to the scroll mode, whose toggle happens on the
	// release.
	if (button == MiddleButton && scrollLocked)
		return;
	if (lua != nullptr && lua->MousePress(x, y, button)) {
		if (active == nullptr)
			active = lua;
		return;
	}
	if (h.gameExists() && !h.interfaceHidden()) {
		// by index: a receiver may add or remove others while it answers
		std::deque<CInputReceiver*>& list = CInputReceiver::GetReceivers();
		for (size_t i = 0; i < list.size(); ++i) {
			CInputReceiver* recv = list[i];
			if (recv == nullptr || !recv->MousePress(x, y, button))
				continue;
			if (active == nullptr)
				active = recv;
			return;
		}
	}
	// The left button is left out because an unclaimed left press needs no taker: its release
	// becomes a selection.
	if (button != LeftButton) {
		if (CInputReceiver* own = h.controllerReceiver(); own != nullptr && own->MousePress(x, y, button)) {
			active = own;
			return;
		}
	}
	// In these two cases the receiver list above was skipped, so the menu is offered the press
	// directly.
	if (!h.gameExists() || h.interfaceHidden()) {
		if (Menu().mousePress(x, y, button) && active == nullptr)
			active = Menu().menu();
	}
}

void CMouseHandler::DoMouseMove(int x, int y, int dx, int dy)
{
	const SMouseHooks& h = Hooks();
	lastX = x;
	lastY = y - ViewOffsetY();
	cursorDir = GetCursorCameraDir(lastX, lastY);

	// Drops one motion but still takes over its position, so that the jump to the centre on
	// entering the scroll mode does not swing the camera.
	if (ignoreNextMove) {
		dx = 0;
		dy = 0;
	}
	ignoreNextMove = false;

	if (hidden) {
		scrollAccum.x += float(dx);
		scrollAccum.y += float(dy);
	}
	// All motion goes to the camera here: receivers are not told, and the buttons' movement does
	// not grow.
	if (scrollLocked) {
		// The third component is no distance; its sign carries the invert setting.
		h.cameraMove(float3(float(dx), float(dy), invertMouse ? -1.0f : 1.0f));
		return;
	}

	// Rounded down for each event: (3, 4) adds 5 and (1, 1) adds 1. The sum is the length of the
	// path, not the distance from the press, so 3 pixels out and 3 back count as 6 and pass a
	// threshold of 4.
	const int dist = static_cast<int>(std::sqrt(float(dx * dx + dy * dy)));
	buttons[LeftButton].movement += dist;
	buttons[RightButton].movement += dist;
	if (h.gameRunning())
		h.countPixels(dist);

	// With a button down the documents are not even asked, so a drag that began outside them is
	// not taken away while it crosses them.
	if (!ButtonPressed() && h.docMove(x, lastY, dx, dy, lastPressedButton))
		return;

	if (CInputReceiver* active = CInputReceiver::activeReceiver; active != nullptr)
		active->MouseMove(x, lastY, dx, dy, lastPressedButton);
	if (h.mapDrawing())
		h.mapDrawMove(x, lastY, dx, dy, lastPressedButton);

	// The slot is read again, because the receiver called above may have given up the mouse.
	if (buttons[MiddleButton].pressed && CInputReceiver::activeReceiver == nullptr) {
		h.cameraMove(float3(float(dx), float(dy), invertMouse ? -1.0f : 1.0f));
		if (!h.rotateHeld())
			h.stopTracking();
	}
}

void CMouseHandler::DoMouseRelease(int x, int y, int button)
{
	// by id, so that a new unit in a dead one's place cannot make a double click
	const int prevClicked = lastClickedUnit;
	// Cleared before any return, so a release of another button or a box selection between two
	// clicks leaves no unit to match. A single left click sets it again.
	lastClickedUnit = -1;
	if (button > NumButtons || button < 0)
		return;

	const SMouseHooks& h = Hooks();
	y -= ViewOffsetY();
	cursorDir = GetCursorCameraDir(x, y);
	// Cleared before anyone is told, so that a receiver asking for the button's state finds it up.
	buttons[button].pressed = false;
	pressedMask &= ~(1u << button);

	if (h.mapDrawing()) {
		h.mapDrawRelease(x, y, button);
		return;
	}
	if (h.docRelease(x, y, button))
		return;

	// Unlike the press, the release goes to both, whichever of them took the press.
	if (button == 4 || button == 5) {
		if (CInputReceiver* lua = LuaBridge(); lua != nullptr)
			lua->MouseRelease(x, y, button);
		if (CInputReceiver* own = h.controllerReceiver(); own != nullptr)
			own->MouseRelease(x, y, button);
		return;
	}

	if (CInputReceiver* active = CInputReceiver::activeReceiver; active != nullptr) {
		// the receiver may delete itself while it handles the release: only the saved
		// pointer's value is compared, before the call, and the slot is re-read after it
		if (active == Menu().menu()) {
			Menu().mouseRelease(x, y, button, h.camera().pos, cursorDir);
		} else {
			active->MouseRelease(x, y, button);
		}
		// The owner keeps the mouse until left, middle and right are all up: releasing right with
		// left still down leaves it in place. Buttons 4 to 10 do not hold it.
		if ((pressedMask & MainButtonsMask) == 0)
			CInputReceiver::activeReceiver = nullptr;
		return;
	}

	if (button != LeftButton) {
		if (h.controllerRelease(x, y, button))
			return;
		// Tells a click from a drag by time. With 0.3, a press at 10.0 released at 10.2 toggles,
		// since 10.0 is above 9.9; released at 10.5 it does not.
		if (button == MiddleButton && buttons[MiddleButton].pressTime > GameTime() - dragScrollThreshold)
			ToggleMiddleClickScroll();
		return;
	}
	LeftReleaseSelection(prevClicked);
}

void CMouseHandler::LeftReleaseSelection(int prevClicked)
{
	MouseButtonState& left = buttons[LeftButton];
	// These returns also leave lastRelease untouched, so such a release does not count as the
	// first half of a double click.
	if (FirstPersonMode() || Menu().menu() == nullptr || left.chorded)
		return;

	const bool keep = KeyInput::GetKeyModState(KeyInput::ShiftMask) || KeyInput::GetKeyModState(KeyInput::CtrlMask);
	const bool byEngine = selectedUnitsHandler.boxSelectionByEngine;
	// Shift or Ctrl keeps the present selection for the handlers below to work on.
	if (!keep && byEngine)
		selectedUnitsHandler.ClearSelected();

	const SMouseCamera cam = Hooks().camera();
	// Movement equal to the threshold is still a click: with 4, a box needs 5 pixels.
	if (byEngine && left.movement > dragSelectionThreshold) {
		float2 topRight;
		float2 bottomLeft;
		GetSelectionBoxCoeff(left.pressCamPos, left.pressDir, cam.pos, cursorDir, topRight, bottomLeft);

		const float3& F = cam.forward;
		const float3& R = cam.right;
		const float3& U = cam.up;
		// Builds the normal of a plane through the eye that points out of the box. For a top edge
		// at c = 0.5 it is 2U - F: the direction F + 0.6U gives 0.2, outside, and F + 0.4U gives
		// -0.2, inside. An edge at 0 lies in the view axis, where the axis alone is the normal and
		// the division would fail.
		const auto side = [&](float c, float sign, const float3& axis, bool towardsPositive) {
			// towardsPositive: the top and right planes lean one way, bottom and left the other
			if (c == 0.0f)
				return axis * sign;
			// The sign of the forward part depends on which side of the view axis the edge lies,
			// because the axis part is divided by the size of c without its sign. For a top edge
			// at -0.5 the normal is F + 2U, which is zero at F - 0.5U as it should be.
			const float f = towardsPositive ? ((c < 0.0f) ? 1.0f : -1.0f) : ((c > 0.0f) ? 1.0f : -1.0f);
			return F * f + axis * (sign / std::fabs(c));
		};
		// The fourth component makes the plane pass through the eye. The normals are not of unit
		// length, so the values tell the side, not a distance.
		const auto plane = [&](const float3& n) { return float4(n.x, n.y, n.z, -n.dot(cam.pos)); };
		const float4 top = plane(side(topRight.y, 1.0f, U, true));
		const float4 bottom = plane(side(bottomLeft.y, -1.0f, U, false));
		const float4 right = plane(side(topRight.x, 1.0f, R, true));
		const float4 leftPlane = plane(side(bottomLeft.x, -1.0f, R, false));
		selectedUnitsHandler.HandleUnitBoxSelection(top, bottom, right, leftPlane);
	} else {
		const CUnit* unit = nullptr;
		const CFeature* feature = nullptr;
		TraceRay::GuiTraceRay(LocalViewer(), cam.pos, cursorDir, cam.farDist * 1.4f, nullptr, unit, feature, false,
		                      false, true, &DrawnAsIcon);
		lastClickedUnit = (unit != nullptr) ? unit->id : -1;
		// Compared before lastRelease is renewed below. With 0.2 seconds, a click at 5.0 and one
		// at 5.15 pair up if they hit the same id. Two quick clicks that hit no unit also match,
		// as both ids are -1, and the flag is then passed with a null unit.
		const bool doubleClick = left.lastRelease >= GameTime() - doubleClickTime && lastClickedUnit == prevClicked;
		selectedUnitsHandler.HandleSingleUnitClickSelection(const_cast<CUnit*>(unit), true, doubleClick);
	}
	left.lastRelease = GameTime();
}

void CMouseHandler::GetSelectionBoxCoeff(const float3& pos1, const float3& dir1, const float3& pos2, const float3& dir2,
                                         float2& topRight, float2& bottomLeft) const
{
	// Both rays are followed to the ground and the hits are seen from the present camera, so the
	// drag's first corner stays on its spot of ground while the camera moves.
	const SMouseCamera cam = Hooks().camera();
	const float L = 1.4f * cam.farDist;
	const auto groundPoint = [&](const float3& pos, const float3& dir) {
		// no ground before a map is loaded
		float d = (readMap != nullptr) ? ViewGround::LineGroundCol(pos, pos + dir * L) : -1.0f;
		// A ray that misses the ground, towards the sky for instance, ends at its full length.
		if (d < 0.0f)
			d = L;
		float3 g = pos + dir * d - cam.pos;
		// A point at the eye itself has no direction and is left as it is, which avoids dividing
		// by zero.
		if (g.SqLength() > 1e-12f)
			g /= std::sqrt(g.SqLength());
		return g;
	};
	const auto coeff = [&](const float3& g) {
		float f = g.dot(cam.forward);
		// Keeps the divisor away from zero for a point beside the camera, without changing its
		// sign.
		if (std::fabs(f) < 0.001f)
			f = std::signbit(f) ? -0.001f : 0.001f;
		return float2(g.dot(cam.right) / f, g.dot(cam.up) / f);
	};
	topRight = coeff(groundPoint(pos1, dir1));
	bottomLeft = coeff(groundPoint(pos2, dir2));
	// The names hold from here on: each component is ordered by itself, whichever way the drag
	// went. (-0.2, 0.3) and (0.4, -0.1) become top right (0.4, 0.3) and bottom left (-0.2, -0.1).
	if (topRight.x < bottomLeft.x)
		std::swap(topRight.x, bottomLeft.x);
	if (topRight.y < bottomLeft.y)
		std::swap(topRight.y, bottomLeft.y);
}

bool CMouseHandler::GetSelectionBoxVertices(float3& bl, float3& br, float3& tl, float3& tr) const
{
	const SMouseHooks& h = Hooks();
	const MouseButtonState& left = buttons[LeftButton];
	if (CInputReceiver::activeReceiver != nullptr || h.docInteracting() || FirstPersonMode() || h.mapDrawing())
		return false;
	// The same strict comparison as in LeftReleaseSelection, so the box shows from the pixel at
	// which a release would select by box. On false the four outputs are not written.
	if (!left.pressed || left.chorded || left.movement <= dragSelectionThreshold)
		return false;

	const SMouseCamera cam = h.camera();
	float2 topRight;
	float2 bottomLeft;
	GetSelectionBoxCoeff(left.pressCamPos, left.pressDir, cam.pos, cursorDir, topRight, bottomLeft);
	// Twice the near distance along the forward axis, so the corners lie just beyond the near
	// plane and are not clipped.
	const float D = 2.0f * cam.nearDist;
	const auto corner = [&](float x, float y) { return cam.pos + (cam.forward + cam.right * x + cam.up * y) * D; };
	bl = corner(bottomLeft.x, bottomLeft.y);
	br = corner(topRight.x, bottomLeft.y);
	tl = corner(bottomLeft.x, topRight.y);
	tr = corner(topRight.x, topRight.y);
	return true;
}

void CMouseHandler::DoMouseWheel(float delta)
{
	const SMouseHooks& h = Hooks();
	if (h.docWheel(delta))
		return;
	if (eventHandler.MouseWheel(delta > 0.0f, delta))
		return;
	if (miniMapMouseWheel && minimap != nullptr && minimap->IsInside(lastX, lastY)) {
		minimap->MouseWheel(delta > 0.0f, delta);
		return;
	}
	h.cameraWheel(delta * scrollWheelSpeed);
}

void CMouseHandler::DoWindowLeave()
{
	// GetCurrentTooltip skips the receivers while this is set. The pointer moves to the centre, so
	// that nothing goes on reacting at the edge where it left.
	outsideWindow = true;
	const int2 c = GetViewMouseCenter();
	lastX = c.x;
	lastY = c.y;
}

float3 CMouseHandler::GetWorldMapPos() const
{
	const SMouseCamera cam = Hooks().camera();
	const float L = cam.farDist * 1.4f;
	// Follows cursorDir and not the pointer pixel, so the answer is as fresh as the last move,
	// press, release or Update.
	const float d = (readMap != nullptr) ? ViewGround::LineGroundCol(cam.pos, cam.pos + cursorDir * L) : -1.0f;
	if (d < 0.0f)
		return {-1.0f, -1.0f, -1.0f};
	float3 p = cam.pos + cursorDir * d;
	p.ClampInBounds();
	return p;
}

std::string CMouseHandler::GetCurrentTooltip() const
{
	if (!outsideWindow) {
		CInputReceiver* lua = LuaBridge();
		if (lua != nullptr && lua->IsAbove(lastX, lastY)) {
			std::string s = lua->GetTooltip(lastX, lastY);
			// An empty text does not end the search: the next source, down to the ground, gets its
			// turn.
			if (!s.empty())
				return s;
		}
		std::deque<CInputReceiver*>& list = CInputReceiver::GetReceivers();
		for (size_t i = 0; i < list.size(); ++i) {
			CInputReceiver* recv = list[i];
			if (recv == nullptr || !recv->IsAbove(lastX, lastY))
				continue;
			std::string s = recv->GetTooltip(lastX, lastY);
			if (!s.empty())
				return s;
		}
	}
	// Without a command menu there are no tooltips for the world either.
	if (Menu().menu() == nullptr)
		return "";
	if (std::string s = Menu().buildTooltip(); !s.empty())
		return s;

	const SMouseCamera cam = Hooks().camera();
	const float L = cam.farDist * 1.4f;
	const CUnit* unit = nullptr;
	const CFeature* feature = nullptr;
	const float dist = TraceRay::GuiTraceRay(LocalViewer(), cam.pos, cursorDir, L, nullptr, unit, feature, true, false,
	                                         true, &DrawnAsIcon);
	if (unit != nullptr)
		return TooltipTexts::MakeUnitString(unit);
	if (feature != nullptr)
		return TooltipTexts::MakeFeatureString(feature);
	// The selection's text comes before the ground's, so ground is described when the selection
	// has nothing to say.
	if (std::string s = selectedUnitsHandler.GetTooltip(); !s.empty())
		return s;
	if (dist >= 0.0f && dist <= L)
		return TooltipTexts::MakeGroundString(cam.pos + cursorDir * dist);
	return "";
}

void CMouseHandler::ToggleMiddleClickScroll()
{
	if (!scrollModeOn) {
		if (!hidden)
			HideMouse();
		scrollLocked = true;
	} else {
		if (hidden) {
			hidden = false;
			Hooks().setRelativeMode(false);
			ToggleHwCursor(useHardwareCursor);
		}
		scrollLocked = false;
	}
	scrollModeOn = !scrollModeOn;
	// Set on entering alone: hiding moves the pointer to the centre, and that jump may arrive as
	// motion.
	ignoreNextMove = scrollModeOn;
}

void CMouseHandler::DoHideMouse()
{
	// The handler starts out hidden, so a first call before any show does nothing.
	if (hidden)
		return;
	hidden = true;
	systemCursorHidden = true;
	Hooks().showSystemCursor(false);
	Hooks().setRelativeMode(true);
	const int2 c = GetViewMouseCenter();
	lastX = c.x;
	lastY = c.y;
	// Starts the reticle's arrows from rest instead of from the motion of an earlier scroll.
	scrollAccum = {0.0f, 0.0f};
	if (mouseInput != nullptr) {
		mouseInput->SetWMMouseCursor(nullptr);
		mouseInput->SetPos(c);
	}
}

void CMouseHandler::DoShowMouse()
{
	if (!hidden)
		return;
	hidden = false;
	Hooks().setRelativeMode(false);
	ToggleHwCursor(useHardwareCursor);
}

void CMouseHandler::WarpMouse(int x, int y)
{
	if (scrollLocked)
		return;
	// The caller's x is relative to the view, while lastX includes the view's position, as in
	// GetViewMouseCenter.
	lastX = x + ((globalRendering != nullptr) ? globalRendering->viewPosX : 0);
	lastY = y;
	if (mouseInput != nullptr && mouseInput->SetPos({lastX, lastY}))
		mouseInput->WarpPos({lastX, lastY});
}

void CMouseHandler::DoSetButtonEmulated(int button, bool set)
{
	if (button < 1 || button > NumButtons)
		return;
	MouseButtonState& b = buttons[button];
	// While the real button is held the flag alone changes; an emulated press or release would
	// disturb the one in progress.
	if (Hooks().buttonHeld(button)) {
		b.emulated = set;
		return;
	}
	// Events are sent on a change alone, so setting the flag twice gives one press. The flag is
	// stored before the event, so a receiver that asks sees the new state.
	const bool was = b.emulated;
	b.emulated = set;
	if (set && !was)
		MousePress(lastX, lastY, button);
	else if (!set && was)
		MouseRelease(lastX, lastY, button);
}

void CMouseHandler::Update()
{
	const SMouseHooks& h = Hooks();
	// The documents' wish overwrites requestedCursor, which then stays until someone requests
	// another.
	if (h.docInteracting()) {
		if (std::string c = h.docCursor(); !c.empty())
			requestedCursor = c;
	}
	SetCursor(requestedCursor, false);

	if (hidden) {
		const int2 c = GetViewMouseCenter();
		lastX = c.x;
		lastY = c.y;
		// Fades by a tenth per call, 10 to 9 to 8.1, so the arrows shrink once the motion stops,
		// at a pace set by how often Update runs.
		scrollAccum.x *= 0.9f;
		scrollAccum.y *= 0.9f;
		cursorDir = h.camera().forward;
		// Held at the centre just while the window has the focus, so the pointer is not pulled
		// away from other windows.
		if (h.windowActive() && mouseInput != nullptr)
			mouseInput->SetPos(c);
		return;
	}
	cursorDir = h.pixelDir(lastX, lastY);
}
