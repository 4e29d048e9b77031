/*
 * Connects the mouse handler and the minimap to the rest of the windowed game through two tables
 * of callbacks. The callbacks capture nothing and look up the game, camera, player and drawers at
 * each call, so the tables hold no pointers to those objects and stay usable when one is replaced
 * or missing. Each falls back to a neutral answer where its object may be null.
 */
#include "Game/View/MouseGameHooks.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraController.h"
#include "Game/CameraHandler.h"
#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Game/InMapDraw.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Game/UnitTracker.h"
#include "Game/View/WorldDrawerPeers.h"
#include "Rendering/DebugVisibilityDrawer.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Sim/World/TraceRay.h"
#include "Sim/World/Viewer.h"
#include "Interface/UIDocs/Backend.h"

#include <SDL2/SDL.h>

namespace {
// Null before the local player's number is valid, so the click and pixel counters then count
// nothing.
CPlayer* LocalPlayer()
{
	if (gu == nullptr || !playerHandler.IsValidPlayer(gu->myPlayerNum))
		return nullptr;
	return playerHandler.Player(gu->myPlayerNum);
}
// Fetched anew each time, because the current controller changes with the camera mode.
CCameraController* Controller()
{
	return (camHandler != nullptr) ? &camHandler->GetCurrentController() : nullptr;
}
} // namespace

SMouseHooks MouseGameHooks::Mouse()
{
	SMouseHooks h;
	// False once the game is over, while gameExists stays true until the object is gone.
	h.gameRunning = [] { return game != nullptr && !game->IsGameOver(); };
	h.gameExists = [] { return game != nullptr; };
	// While the drawing key is held the mouse draws on the map.
	h.mapDrawing = [] { return inMapDrawer != nullptr && inMapDrawer->drawingActive; };
	// True means that the drawer was given the press, whatever it did with it.
	h.mapDrawPress = [](int x, int y, int button) {
		if (inMapDrawer == nullptr)
			return false;
		inMapDrawer->MousePress(x, y, button);
		return true;
	};
	h.mapDrawMove = [](int x, int y, int dx, int dy, int button) {
		if (inMapDrawer != nullptr)
			inMapDrawer->MouseMove(x, y, dx, dy, button);
	};
	h.mapDrawRelease = [](int x, int y, int button) {
		if (inMapDrawer != nullptr)
			inMapDrawer->MouseRelease(x, y, button);
	};
	h.interfaceHidden = [] { return game != nullptr && game->hideInterface; };
	h.countClick = [] {
		if (CPlayer* p = LocalPlayer(); p != nullptr)
			++p->currentStats.mouseClicks;
	};
	h.countPixels = [](int pixels) {
		if (CPlayer* p = LocalPlayer(); p != nullptr)
			p->currentStats.mousePixels += pixels;
	};
	h.camera = [] {
		SMouseCamera c;
		const CCamera* cam = CCamera::GetActive();
		if (cam == nullptr)
			return c;
		// Set only when there is an active camera; without one the other fields keep their
		// defaults.
		c.valid = true;
		c.pos = cam->GetPos();
		c.forward = cam->GetForward();
		c.right = cam->GetRight();
		c.up = cam->GetUp();
		c.nearDist = cam->frustum.scales.z;
		c.farDist = cam->frustum.scales.w;
		return c;
	};
	h.pixelDir = [](int x, int y) {
		const CCamera* cam = CCamera::GetActive();
		// The fallback is the same direction that the handler's cursorDir starts with.
		return (cam == nullptr) ? float3(0.0f, 0.0f, 1.0f) : cam->CalcPixelDir(x, y);
	};
	h.cameraMove = [](const float3& move) {
		if (CCameraController* c = Controller(); c != nullptr)
			c->MouseMove(move);
	};
	h.cameraWheel = [](float move) {
		if (CCameraController* c = Controller(); c != nullptr)
			c->MouseWheelMove(move);
	};
	h.rotateHeld = [] {
		const CCamera* cam = CCamera::GetActive();
		return cam != nullptr && cam->GetMovState(CCamera::MoveRotate);
	};
	// Moving the view by hand has to end tracking, or the tracker would pull the camera back on
	// its next update.
	h.stopTracking = [] { unitTracker.Disable(); };
	h.controllerRelease = [](int x, int y, int button) {
		// With no active controller the release counts as not handled.
		return activeController != nullptr && activeController->MouseRelease(x, y, button);
	};
	h.docPress = [](int x, int y, int button) { return RmlGui::ProcessMousePress(x, y, button); };
	h.docRelease = [](int x, int y, int button) { return RmlGui::ProcessMouseRelease(x, y, button); };
	h.docMove = [](int x, int y, int dx, int dy, int button) { return RmlGui::ProcessMouseMove(x, y, dx, dy, button); };
	h.docWheel = [](float delta) { return RmlGui::ProcessMouseWheel(delta); };
	h.docInteracting = [] { return RmlGui::IsMouseInteractingWith(); };
	h.docCursor = [] { return RmlGui::GetMouseCursor(); };
	h.showSystemCursor = [](bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); };
	h.setRelativeMode = [](bool on) { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); };
	// Without rendering globals the window counts as active.
	h.windowActive = [] { return globalRendering == nullptr || globalRendering->active; };
	// Asks SDL for the button state instead of using the handler's own records. SDL numbers
	// buttons from 1, so button 3 tests the mask 4.
	h.buttonHeld = [](int button) { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(button)) != 0; };
	return h;
}

SMiniMapDrawHooks MouseGameHooks::MiniMap()
{
	SMiniMapDrawHooks m;
	m.drawUnitIcons = &DrawUnitMiniMapIcons;
	m.drawProjectiles = [] {
		if (projectileDrawer != nullptr)
			projectileDrawer->DrawProjectilesMiniMap();
	};
	m.drawDebugOverlays = [] { DebugVisibilityDrawer::DrawMinimap(); };
	// Takes the player's camera slot, not the active camera, which may be a different one during a
	// draw pass. When it returns false the outputs are left untouched.
	m.playerCamera = [](float3& pos, float3& forward, float& farDist, float3 sides[4]) {
		const CCamera* cam = CCameraHandler::GetCamera(CameraSlot::Player);
		if (cam == nullptr)
			return false;
		pos = cam->GetPos();
		forward = cam->GetForward();
		farDist = cam->frustum.scales.w;
		// The four far corners of the frustum, in the order of its vertex array.
		for (int i = 0; i < 4; ++i)
			sides[i] = cam->frustum.verts[4 + i];
		return true;
	};
	m.cameraRotY = [] {
		const CCameraController* c = Controller();
		// An angle of 0 stands for no controller.
		return (c == nullptr) ? 0.0f : c->GetRot().y;
	};
	m.moveView = [](const float3& pos) {
		if (camHandler == nullptr)
			return;
		// A transition of zero length comes first, then the new position. Tracking is switched off
		// as well, since it would otherwise move the view back to its unit.
		camHandler->CameraTransition(0.0f);
		camHandler->GetCurrentController().SetPos(pos);
		unitTracker.Disable();
	};
	m.inView = [](const float3& pos) {
		const CCamera* cam = CCamera::GetActive();
		// Without a camera every position counts as in view.
		return cam == nullptr || cam->InView(pos, 0.0f);
	};
	m.cameraWheel = [](float move, const float3& dir) {
		// This wheel move carries a direction, unlike the mouse handler's hook of the same name.
		if (CCameraController* c = Controller(); c != nullptr)
			c->MouseWheelMove(move, dir);
	};
	m.cameraPos = [] {
		const CCamera* cam = CCamera::GetActive();
		return (cam == nullptr) ? float3() : cam->GetPos();
	};
	m.groundDistance = [](const float3& pos, const float3& dir, float length) {
		// The trace needs somewhere to report the unit or feature it hits; both are dropped here,
		// as only the distance is returned.
		const CUnit* unit = nullptr;
		const CFeature* feature = nullptr;
		SViewer viewer;
		// Without local player data the trace runs with a default viewer.
		if (gu != nullptr)
			viewer = {gu->myAllyTeam, gu->spectatingFullView};
		return TraceRay::GuiTraceRay(viewer, pos, dir, length, nullptr, unit, feature, true, true, true);
	};
	m.bindMapTextures = [] {
		// Without a map renderer nothing is bound, and the caller is not told.
		if (const CMapRenderer* renderer = CMapRenderer::Get(); renderer != nullptr)
			renderer->BindMiniMapTextures();
	};
	m.infoTextureEnabled = [] { return infoTextureHandler != nullptr && infoTextureHandler->IsEnabled(); };
	return m;
}
