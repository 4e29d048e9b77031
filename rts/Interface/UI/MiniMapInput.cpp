// The minimap's input: which pixels it claims, the pixel to map mapping under
// each rotation, presses, drags and releases on the map and its buttons, the
// orders handed to the command menu as if made on the world, and the tooltip.
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseEnv.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/TooltipTexts.h"
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

#include <algorithm>
#include <cmath>

using namespace ui_env;

namespace {
// No global state, or full view as a spectator, means that every unit counts as seen; otherwise
// the local ally team needs sight or radar contact.
bool SeenByLocal(const CUnit* u)
{
	if (gu == nullptr)
		return true;
	if (gu->spectatingFullView)
		return true;
	if (gu->myAllyTeam < 0 || static_cast<size_t>(gu->myAllyTeam) >= u->losStatus.size())
		return false;
	return (u->losStatus[gu->myAllyTeam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) != 0;
}
/// The closest unit to the point within the radius on the ground plane; only units of the
/// ally team when it is 0 or more.
const CUnit* ClosestUnit(const float3& p, float radius, int allyTeam)
{
	if (unitHandler == nullptr)
		return nullptr;
	const CUnit* best = nullptr;
	// Starting at the squared radius makes the cut-off and the running best one variable. With
	// radius 100, a unit at dx 60 and dz 80 gives 10000 and still counts; of equally near units
	// the last one wins.
	float bestSq = radius * radius;
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		if (allyTeam >= 0 && u->allyteam != allyTeam)
			continue;
		const float dx = u->pos.x - p.x;
		const float dz = u->pos.z - p.z;
		const float sq = dx * dx + dz * dz;
		if (sq <= bestSq) {
			bestSq = sq;
			best = u;
		}
	}
	return best;
}
} // namespace

// Left and top edges are inclusive, right and bottom exclusive: with vx 0 and buttonSize 16,
// pixels 1 to 16 count on each axis.
bool CMiniMap::InRestoreSquare(int x, int y) const
{
	const int vx = (globalRendering != nullptr) ? globalRendering->viewPosX : 0;
	return x >= vx + 1 && x < vx + buttonSize + 1 && y >= 1 && y < buttonSize + 1;
}

bool CMiniMap::IsAbove(int x, int y)
{
	if (minimized)
		return InRestoreSquare(x, y);
	return mapBox.Inside(x, y) || (showButtons && buttonBox.Inside(x, y));
}

bool CMiniMap::IsInside(int x, int y) const
{
	return !minimized && mapBox.Inside(x, y);
}

// Turns the pixel into fractions of the minimap, rotates those and scales them to world units.
// Pixels outside are clamped to the nearest edge. The y returned is the map's maximum height, not
// the ground under the point.
float3 CMiniMap::GetMapPosition(int x, int y) const
{
	const float w = float(std::max(size.x, 1));
	const float h = float(std::max(size.y, 1));
	const int viewPosY = (globalRendering != nullptr) ? globalRendering->viewPosY : 0;
	float sx = std::clamp(float(x - curPos.x) / w, 0.0f, 1.0f);
	// curPos.y counts up from the bottom of the view, y counts down from the top. With view height
	// 1000, viewPosY 0, curPos.y 700 and size.y 200, the upper edge is at 100, and y 150 gives 50
	// / 200 = 0.25.
	float sy = std::clamp(float(y - viewPosY + curPos.y + size.y - ViewSizeY()) / h, 0.0f, 1.0f);
	switch (rotation) {
	case ROTATION_0:
		break;
	case ROTATION_90:
		// make_pair copies both old values before tie assigns, so sx is not overwritten before it
		// is read. Fractions (0.25, 0.1) become (0.9, 0.25).
		std::tie(sx, sy) = std::make_pair(1.0f - sy, sx);
		break;
	case ROTATION_180:
		std::tie(sx, sy) = std::make_pair(1.0f - sx, 1.0f - sy);
		break;
	case ROTATION_270:
		std::tie(sx, sy) = std::make_pair(sy, 1.0f - sx);
		break;
	}
	return {sx * (float3::maxxpos + 1.0f), CurrMaxHeight(), sy * (float3::maxzpos + 1.0f)};
}

const CUnit* CMiniMap::GetSelectUnit(const float3& p) const
{
	const CUnit* u = ClosestUnit(p, unitSelectRadius, -1);
	return (u != nullptr && SeenByLocal(u)) ? u : nullptr;
}

bool CMiniMap::MousePress(int x, int y, int button)
{
	if (!mouseEvents)
		return false;
	if (minimized) {
		if (InRestoreSquare(x, y)) {
			minimized = false;
			eventHandler.MiniMapStateChanged(false, maximized, slaveDrawMode);
			return true;
		}
		return false;
	}

	// Move and resize start a drag on the press, whereas minimise and maximise are merely claimed
	// here and act in MouseRelease.
	const auto buttonTest = [&]() {
		if (moveBox.Inside(x, y)) {
			mouseMove = true;
			return true;
		}
		if (resizeBox.Inside(x, y)) {
			mouseResize = true;
			return true;
		}
		return minimizeBox.Inside(x, y) || maximizeBox.Inside(x, y);
	};
	const auto cameraMove = [&]() {
		MoveView(GetMapPosition(x, y));
		if (maximized) {
			ToggleMaximized(false);
			return true;
		}
		mouseLook = true;
		return true;
	};

	if (mapBox.Inside(x, y)) {
		if (button == CMouseHandler::LeftButton) {
			// An armed command comes before buttons and selection, so an order can be aimed at a
			// map pixel that lies under a button.
			if (Menu().armedCommand() >= 0) {
				proxyMode = true;
				ProxyMousePress(x, y, 1);
				return true;
			}
			if (showButtons && buttonBox.Inside(x, y) && buttonTest())
				return true;
			if (mouse != nullptr && mouse->buttons[CMouseHandler::LeftButton].chorded)
				return false;
			selecting = true;
			return true;
		}
		if (fullProxy) {
			if (button == CMouseHandler::MiddleButton)
				return cameraMove();
			if (button == CMouseHandler::RightButton) {
				proxyMode = true;
				ProxyMousePress(x, y, 3);
				return true;
			}
			return false;
		}
		if (button == CMouseHandler::RightButton)
			return cameraMove();
		return false;
	}
	if (buttonBox.Inside(x, y) && button == CMouseHandler::LeftButton && showButtons)
		return buttonTest();
	return false;
}

void CMiniMap::MouseMove(int x, int y, int dx, int dy, int /*button*/)
{
	const int vsx = ViewSizeX();
	const int vsy = ViewSizeY();
	if (mouseMove) {
		pos.x = std::min(std::max(pos.x + dx, 0), (DualScreen() ? 2 * vsx : vsx) - size.x);
		pos.y = std::max(std::min(pos.y - dy, vsy - size.y), 5);
		UpdateGeometry();
		return;
	}
	if (mouseResize) {
		// Lowering pos.y by what size.y gains keeps pos.y + size.y, the upper edge, in place while
		// the lower right corner follows the mouse.
		pos.y -= dy;
		size.x += dx;
		size.y += dy;
		size.y = std::min(size.y, vsy);
		size.x = std::min(size.x, DualScreen() ? 2 * vsx : vsx);
		// The width follows the height. For a map of 512 by 256 and a height of 200 it becomes 400
		// unturned, and 100 at 90 or 270 degrees, where the map's sides are swapped.
		if (ShiftHeld()) {
			const int mx = std::max(mapDims.mapx, 1);
			const int my = std::max(mapDims.mapy, 1);
			if (rotation == ROTATION_0 || rotation == ROTATION_180)
				size.x = size.y * mx / my;
			else
				size.x = size.y * my / mx;
		}
		size.x = std::max(size.x, 5);
		size.y = std::max(size.y, 5);
		pos.y = std::min(pos.y, vsy - size.y);
		UpdateGeometry();
		return;
	}
	if (mouseLook && mapBox.Inside(x, y))
		MoveView(GetMapPosition(x, y));
}

void CMiniMap::MouseRelease(int x, int y, int button)
{
	// A drag swallows its release whichever button it was, so that letting go over a button
	// doesn't also trigger it.
	if (mouseMove || mouseResize || mouseLook) {
		mouseMove = mouseResize = mouseLook = proxyMode = false;
		return;
	}
	if (proxyMode) {
		ProxyMouseRelease(x, y, button);
		proxyMode = false;
		return;
	}
	if (selecting) {
		SelectUnits(x, y);
		selecting = false;
		return;
	}
	if (button != CMouseHandler::LeftButton || !showButtons)
		return;
	if (maximizeBox.Inside(x, y)) {
		ToggleMaximized(ShiftHeld());
	} else if (minimizeBox.Inside(x, y) && !minimized) {
		minimized = true;
		eventHandler.MiniMapStateChanged(true, maximized, slaveDrawMode);
	}
}

namespace {
/// The point an order through the minimap aims at: the nearest unit's seen middle, or the map point.
float3 ProxyPoint(const CMiniMap& m, int x, int y)
{
	float3 p = m.GetMapPosition(x, y);
	const CUnit* u = ClosestUnit(p, m.unitSelectRadius, -1);
	if (u == nullptr)
		return p;
	// A spectator with full view aims at the true middle; others get it shifted by their ally
	// team's error vector. If the nearest unit is unseen, the plain map point stays.
	if (gu != nullptr && gu->spectatingFullView)
		return u->midPos;
	if (SeenByLocal(u)) {
		const int allyTeam = (gu != nullptr) ? gu->myAllyTeam : 0;
		p = float3(u->midPos) + u->GetErrorVector(allyTeam);
		p.y = CurrMaxHeight();
	}
	return p;
}
} // namespace

void CMiniMap::ProxyMousePress(int x, int y, int button)
{
	const float3 p = ProxyPoint(*this, x, y);
	// Stored as a ray straight down from the aimed point, so that code reading the press finds it
	// made on the world at that spot.
	if (mouse != nullptr && button >= 1 && button <= CMouseHandler::NumButtons) {
		mouse->buttons[button].pressCamPos = p;
		mouse->buttons[button].pressDir = float3(-0.0f, -1.0f, -0.0f);
	}
	(void)Menu().mousePress(x, y, -button);
}

void CMiniMap::ProxyMouseRelease(int x, int y, int button)
{
	const float3 p = ProxyPoint(*this, x, y);
	Menu().mouseRelease(x, y, -button, p, float3(-0.0f, -1.0f, -0.0f));
}

// A point lies within the box when, for all four planes, normal times position plus the last
// number is 0 or less. For corners at x 100 and 300, x 50 gives 50 on the first plane and is
// outside. Min and max make the drag direction irrelevant.
std::array<float4, 4> CMiniMap::GetBoxSelectionPlanes(int x1, int y1, int x2, int y2) const
{
	const float3 p1 = GetMapPosition(x1, y1);
	const float3 p2 = GetMapPosition(x2, y2);
	return {
	    float4(-1.0f, 0.0f, 0.0f, std::min(p1.x, p2.x)),
	    float4(1.0f, 0.0f, 0.0f, -std::max(p1.x, p2.x)),
	    float4(0.0f, 0.0f, 1.0f, -std::max(p1.z, p2.z)),
	    float4(0.0f, 0.0f, -1.0f, std::min(p1.z, p2.z)),
	};
}

void CMiniMap::SelectUnits(int x, int y)
{
	// by id, so that a new unit in a dead one's place is not the one clicked before
	const int prev = lastClicked;
	// Cleared first, so a box selection leaves no unit behind for a later double click.
	lastClicked = -1;
	if (!ShiftHeld() && !CtrlHeld())
		selectedUnitsHandler.ClearSelected();

	MouseButtonState* left = (mouse != nullptr) ? &mouse->buttons[CMouseHandler::LeftButton] : nullptr;
	if (fullProxy && left != nullptr && left->movement > mouse->dragSelectionThreshold) {
		const std::array<float4, 4> planes = GetBoxSelectionPlanes(x, y, left->pressX, left->pressY);
		selectedUnitsHandler.HandleUnitBoxSelection(planes[0], planes[1], planes[2], planes[3]);
	} else {
		const float3 p = GetMapPosition(x, y);
		const CUnit* u = nullptr;
		if (gu != nullptr && gu->spectatingFullSelect)
			u = ClosestUnit(p, unitSelectRadius, -1);
		else
			u = ClosestUnit(p, unitSelectRadius, (gu != nullptr) ? gu->myAllyTeam : 0);
		lastClicked = (u != nullptr) ? u->id : -1;
		const float dct = (mouse != nullptr) ? mouse->doubleClickTime : 0.2f;
		// Has to be worked out before lastRelease is renewed below. With 0.2 s, a release at 10.0
		// followed by one at 10.15 on the same unit is a double click.
		const bool doubleClick = left != nullptr && left->lastRelease >= GameTime() - dct && lastClicked == prev;
		selectedUnitsHandler.HandleSingleUnitClickSelection(const_cast<CUnit*>(u), false, doubleClick);
	}
	if (left != nullptr)
		left->lastRelease = GameTime();
}

void CMiniMap::MoveView(const float3& p)
{
	DrawHooks().moveView(float3(p.x, 0.0f, p.z));
}

void CMiniMap::MouseWheel(bool /*up*/, float delta)
{
	if (mouse == nullptr)
		return;
	float3 p = GetMapPosition(mouse->lastX, mouse->lastY);
	p.y = ViewGround::GetHeightAboveWater(p.x, p.z);
	// A place out of view is first brought into view; the wheel step itself is then used up and
	// doesn't reach the camera.
	if (!DrawHooks().inView(p)) {
		MoveView(p);
		return;
	}
	float3 d = p - DrawHooks().cameraPos();
	// Skips normalising when the camera sits on the point, which would divide by zero.
	if (d.SqLength() > 1e-24f)
		d /= std::sqrt(d.SqLength());
	DrawHooks().cameraWheel(delta * mouse->scrollWheelSpeed, d);
}

std::string CMiniMap::GetTooltip(int x, int y)
{
	if (minimized)
		return "Unminimize map";
	if (buttonBox.Inside(x, y)) {
		if (resizeBox.Inside(x, y))
			return "Resize map\n(SHIFT to maintain aspect ratio)";
		if (moveBox.Inside(x, y))
			return "Move map";
		if (maximizeBox.Inside(x, y))
			return maximized ? "Unmaximize map" : "Maximize map\n(SHIFT to maintain aspect ratio)";
		if (minimizeBox.Inside(x, y))
			return "Minimize map";
	}
	// From here the first non-empty answer wins: the menu, the unit under the mouse, the
	// selection, then the ground.
	if (std::string s = Menu().buildTooltip(); !s.empty())
		return s;
	const float3 p = GetMapPosition(x, y);
	if (const CUnit* u = GetSelectUnit(p); u != nullptr)
		return TooltipTexts::MakeUnitString(u);
	if (std::string s = selectedUnitsHandler.GetTooltip(); !s.empty())
		return s;
	return TooltipTexts::MakeGroundString(float3(p.x, ViewGround::GetHeightReal(p.x, p.z), p.z));
}
