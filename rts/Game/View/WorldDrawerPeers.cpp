/*
 * Fills the tables of callbacks through which shadow, model, environment and Lua material drawing
 * reach the cameras, the projectile drawer and the game's draw mode. Each builder returns a fresh
 * table of captureless lambdas or function pointers, so a table holds no state and looks up the
 * globals anew at every call. Most hooks test those globals first and fall back to a neutral
 * answer or do nothing. Passes that borrow a camera follow one order: activate a slot and keep the
 * returned number, load the camera's state, draw, then restore with that number. The peers object
 * hands the tables out, keeps the Lua material hooks installed for its own lifetime, and creates,
 * draws and deletes the global grass drawer.
 */
#include "Game/View/WorldDrawerPeers.h"

#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Game/Game.h"
#include "Game/LoadScreen.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/CursorIconsPainter.h"
#include "Interface/UI/GuiHandler.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaUnsynced/LuaMaterial.h"
#include "Map/MapInfo.h"
#include "Interface/CommandDrawer.h"
#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/GrassDrawer.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/InstalledHooks.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <iterator>

namespace {
// Null until the camera slots exist, which every caller here tests for. The index is used as
// given, so it must be a valid slot number.
CCamera* Slot(uint32_t type)
{
	return (CCamera::slots != nullptr) ? &CCamera::slots[type] : nullptr;
}

// Puts a camera into a state given by two matrices instead of by position and angles. The frustum
// is not touched, so callers run UpdateFrustum afterwards.
void LoadState(CCamera& cam, const CMatrix44f& projection, const CMatrix44f& view)
{
	cam.projectionMatrix = projection;
	cam.viewMatrix = view;
	cam.SetPos(view.GetPos());
	cam.SetRot(CCamera::GetRotFromDir(view.GetZ()));
	// The axes are written after SetRot, so the camera ends with exactly the matrix's own vectors
	// whatever SetRot does to them.
	cam.forward = view.GetZ();
	cam.right = view.GetX();
	cam.up = view.GetY();
}

SShadowHandlerHooks ShadowHooks()
{
	SShadowHandlerHooks hooks;
	// On false neither array has been written, so the caller must not read them.
	hooks.playerCamera = [](float3(&dirs)[3], float3(&corners)[8]) {
		const CCamera* cam = Slot(CameraSlot::Player);
		if (cam == nullptr)
			return false;
		dirs[0] = cam->GetForward();
		dirs[1] = cam->GetRight();
		dirs[2] = cam->GetUp();
		std::copy(std::begin(cam->frustum.verts), std::end(cam->frustum.verts), std::begin(corners));
		return true;
	};
	hooks.loadShadowCamera = [](const SShadowCameraState& s) {
		CCamera* cam = Slot(CameraSlot::Shadow);
		if (cam == nullptr)
			return;
		// The drawing matrices go in first because the viewport and Update calls below have to
		// work on them. The culling matrices replace them at the end, and are what the camera
		// still holds when the hook returns.
		LoadState(*cam, s.drawProjection, s.drawView);
		cam->aspectRatio = s.aspect;
		cam->frustum.scales = s.frustumScales;
		cam->UpdateFrustum();
		cam->UpdateLoadViewport(0, 0, s.viewportSize, s.viewportSize);
		cam->Update(CCamera::UpdateParams{false, false, false, false, false});
		// the frustum that culls casters follows the culling state
		LoadState(*cam, s.cullProjection, s.cullView);
		// Needed a second time: the first frustum was built while the drawing matrices were
		// loaded.
		cam->UpdateFrustum();
	};
	hooks.activateShadowCamera = [] {
		if (CCamera::slots == nullptr)
			return 0;
		// Read before the switch, since afterwards the marker would name the shadow slot and the
		// way back would be lost. Without slots the hook answers 0, which restoreCamera then
		// ignores for the same reason.
		const int previous = static_cast<int>(CCamera::slots[CameraSlot::ActiveMarker].GetCamType());
		CCameraHandler::SetActiveCamera(CameraSlot::Shadow);
		return previous;
	};
	hooks.restoreCamera = [](int slot) {
		if (CCamera::slots == nullptr)
			return;
		CCameraHandler::SetActiveCamera(static_cast<uint32_t>(slot));
		// The active camera is fetched again after the switch, so it is the restored one that gets
		// updated, not the shadow camera.
		if (CCamera* cam = CCamera::GetActive(); cam != nullptr)
			cam->Update();
	};
	// After loadShadowCamera these are the corners of the culling frustum, because that hook
	// rebuilds the frustum last.
	hooks.shadowCameraCorners = [](float3(&corners)[8]) {
		const CCamera* cam = Slot(CameraSlot::Shadow);
		if (cam == nullptr)
			return false;
		std::copy(std::begin(cam->frustum.verts), std::end(cam->frustum.verts), std::begin(corners));
		return true;
	};
	hooks.drawModelShadows = [] {
		// the shadow passes take the modern path where it qualifies: one instanced
		// submission per bin instead of a call per piece; single-threaded
		const CUnitDrawer::ScopedPush push(true, true, false);
		// The drawer is asked for only after the push, so a choice made by the push already
		// counts. Both pushes live to the end of the hook, and the feature one is destroyed first.
		if (const CUnitDrawer* drawer = CUnitDrawer::GetDrawer(); drawer != nullptr)
			drawer->DrawShadowPass();
		const CFeatureDrawer::ScopedPush featurePush(true, true, false);
		if (const CFeatureDrawer* drawer = CFeatureDrawer::GetDrawer(); drawer != nullptr)
			drawer->DrawShadowPass();
	};
	hooks.drawProjectilesOpaque = [] {
		if (projectileDrawer != nullptr)
			projectileDrawer->DrawShadowOpaque();
	};
	hooks.drawProjectilesTransparent = [] {
		if (projectileDrawer != nullptr)
			projectileDrawer->DrawShadowTransparent();
	};
	return hooks;
}

// Both lambdas return by value, so a result stays good after another camera becomes active.
// Without a camera they give a default-constructed matrix or position.
SModelDrawerCameraHooks ModelCameraHooks()
{
	SModelDrawerCameraHooks hooks;
	hooks.viewMatrix = [] {
		const CCamera* cam = CCamera::GetActive();
		return (cam != nullptr) ? cam->viewMatrix : CMatrix44f();
	};
	hooks.position = [] {
		const CCamera* cam = CCamera::GetActive();
		return (cam != nullptr) ? cam->GetPos() : float3();
	};
	return hooks;
}

// Reports 1 while there is no game, so drawing code can ask at any time.
int GameDrawMode()
{
	return (game != nullptr) ? game->gameDrawMode : 1;
}

SLuaMatCameraHooks LuaMatCameraHooks()
{
	SLuaMatCameraHooks hooks;
	hooks.view = [](float3* pos, float3* forward, float* lodFactor) {
		const CCamera* cam = CCamera::GetActive();
		if (cam == nullptr)
			return false;
		*pos = cam->GetPos();
		*forward = cam->GetForward();
		// The factor is the world height one pixel covers at distance one. With a half-angle
		// tangent of 0.5 and 1000 rows it is 2 * 0.5 / 1000 = 0.001, so at distance 2000 a pixel
		// spans 2 units. A height of zero gives 1.0 instead of a division by zero.
		const int sizeY = (globalRendering != nullptr) ? globalRendering->viewSizeY : 0;
		*lodFactor = (sizeY > 0) ? 2.0f * cam->GetTanHalfFov() / static_cast<float>(sizeY) : 1.0f;
		return true;
	};
	hooks.inView = [](const float3& pos, float radius) {
		const CCamera* cam = CCamera::GetActive();
		// With no camera everything counts as in view, so missing state never hides an object.
		return cam == nullptr || cam->InView(pos, radius);
	};
	return hooks;
}

SModelDrawerViewHooks ViewHooks()
{
	SModelDrawerViewHooks hooks;
	hooks.sphereInView = [](int cameraSlot, const float3& pos, float radius) {
		const CCamera* cam = Slot(static_cast<uint32_t>(cameraSlot));
		return cam == nullptr || cam->InView(pos, radius);
	};
	// Without a camera the key is left as the caller made it, and present is not set.
	hooks.cullKey = [](int cameraSlot, SCameraCullKey& key) {
		const CCamera* cam = Slot(static_cast<uint32_t>(cameraSlot));
		if (cam == nullptr)
			return;
		key.present = true;
		key.planeMask = cam->planeMask;
		for (std::size_t i = 0; i < 6; ++i) {
			const float4& pl = cam->frustum.planes[i];
			// The planes are packed four floats each: plane 2 fills entries 8 to 11.
			key.planes[4 * i + 0] = pl.x;
			key.planes[4 * i + 1] = pl.y;
			key.planes[4 * i + 2] = pl.z;
			key.planes[4 * i + 3] = pl.w;
		}
	};
	return hooks;
}

SEnvDrawHooks EnvDrawHooks()
{
	SEnvDrawHooks hooks;
	// These two forward straight to the world drawer, so its signatures must keep matching the
	// hook types.
	hooks.drawOpaqueModels = &CWorldDrawer::DrawOpaqueModels;
	hooks.drawAlphaModels = &CWorldDrawer::DrawAlphaModels;
	hooks.drawOpaqueProjectiles = [](bool reflection, bool refraction) {
		if (projectileDrawer != nullptr)
			projectileDrawer->DrawOpaque(reflection, refraction);
	};
	hooks.drawAlphaProjectiles = [](bool aboveWater, bool belowWater, bool reflection, bool refraction) {
		if (projectileDrawer != nullptr)
			projectileDrawer->DrawAlpha(aboveWater, belowWater, reflection, refraction);
	};
	hooks.startAlphaProjectiles = [](bool reflection, bool refraction) {
		if (projectileDrawer != nullptr)
			projectileDrawer->StartWaterAlpha(reflection, refraction);
	};
	hooks.gameDrawMode = &GameDrawMode;
	hooks.setGameDrawMode = [](int mode) {
		if (game != nullptr)
			game->gameDrawMode = mode;
	};
	// Same contract as the shadow pair: the previous slot is returned and has to be given back to
	// restoreCamera.
	hooks.activateCamera = [](uint32_t slot) {
		if (CCamera::slots == nullptr)
			return 0;
		const int previous = static_cast<int>(CCamera::slots[CameraSlot::ActiveMarker].GetCamType());
		CCameraHandler::SetActiveCamera(slot);
		return previous;
	};
	hooks.restoreCamera = [](int slot) {
		if (CCamera::slots == nullptr)
			return;
		CCameraHandler::SetActiveCamera(static_cast<uint32_t>(slot));
		if (CCamera* cam = CCamera::GetActive(); cam != nullptr) {
			cam->Update();
			// The mirror and face hooks load a square viewport of their own, so the restored
			// camera must load its viewport again. The shadow table's restoreCamera does not do
			// this.
			cam->LoadViewport();
		}
	};
	// Writes into whichever camera is active, so activateCamera must have run first; otherwise the
	// source camera could be overwritten with its own reflection.
	hooks.mirrorCamera = [](int fromSlot, int size) {
		CCamera* cam = CCamera::GetActive();
		const CCamera* from = Slot(static_cast<uint32_t>(fromSlot));
		if (cam == nullptr || from == nullptr)
			return;
		cam->CopyStateReflect(from);
		cam->UpdateLoadViewport(0, 0, size, size);
	};
	hooks.faceCamera = [](int fromSlot, const float3& forward, const float3& right, const float3& up, int size) {
		CCamera* cam = CCamera::GetActive();
		const CCamera* from = Slot(static_cast<uint32_t>(fromSlot));
		if (cam == nullptr || from == nullptr)
			return;
		cam->forward = forward;
		cam->right = right;
		cam->up = up;
		// A 90 degree field at aspect 1 makes one face of a cube: six such views along the axes
		// meet edge to edge without gaps or overlap.
		cam->SetVFOV(90.0f);
		cam->aspectRatio = 1.0f;
		cam->SetPos(from->GetPos());
		cam->UpdateLoadViewport(0, 0, size, size);
		cam->UpdateViewRange();
		const int sx = (globalRendering != nullptr) ? globalRendering->viewSizeX : size;
		const int sy = (globalRendering != nullptr) ? globalRendering->viewSizeY : size;
		// The aspect is passed explicitly as 1, and the face size stands in when there is no
		// rendering state to give the view's size. The matrices are updated before the frustum and
		// loaded into GL last.
		cam->UpdateMatrices(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy), 1.0f);
		cam->UpdateFrustum();
		cam->LoadMatrices();
	};
	hooks.pixelDir = [](int x, int y) {
		const CCamera* cam = CCamera::GetActive();
		// Straight down is the answer without a camera, so the result is still a unit vector.
		return (cam != nullptr) ? cam->CalcPixelDir(x, y) : float3(0.0f, -1.0f, 0.0f);
	};
	return hooks;
}

} // namespace

CGameWorldDrawerPeers::CGameWorldDrawerPeers()
{
	InstallHooks(LuaMatCameraHooks());
}

CGameWorldDrawerPeers::~CGameWorldDrawerPeers()
{
	// An empty table replaces the lambdas, which ends the Lua materials' access to the cameras
	// together with this object.
	InstallHooks(SLuaMatCameraHooks{});
}

void CGameWorldDrawerPeers::SetLoadMessage(const std::string& text)
{
	if (CLoadScreen* screen = CLoadScreen::GetInstance(); screen != nullptr)
		screen->SetLoadMessage(text, false);
}

bool CGameWorldDrawerPeers::PreloadModels() const
{
	return configHandler->Get<bool>("PreloadModels");
}

SShadowHandlerHooks CGameWorldDrawerPeers::ShadowHandlerPeers() const
{
	return ShadowHooks();
}

SEnvDrawHooks CGameWorldDrawerPeers::EnvDrawPeers() const
{
	return EnvDrawHooks();
}

SModelDrawerView CGameWorldDrawerPeers::ModelDrawerView() const
{
	SModelDrawerView view;
	view.camera = ModelCameraHooks();
	view.cameraSlots = ViewHooks();
	// Only the address of the global handler is handed out; the view does not own it.
	view.cubeMaps = &cubeMapHandler;
	view.gameDrawMode = &GameDrawMode;
	return view;
}

void CGameWorldDrawerPeers::CreateGrassDrawer()
{
	// The global owns the drawer through a raw pointer and is overwritten here, so KillGrassDrawer
	// must come before a second creation.
	grassDrawer = new CGrassDrawer();
}

void CGameWorldDrawerPeers::DrawGrass()
{
	if (grassDrawer != nullptr)
		grassDrawer->Draw();
}

void CGameWorldDrawerPeers::KillGrassDrawer()
{
	delete grassDrawer;
	// Clearing the pointer makes DrawGrass skip its work, and a repeated kill deletes null, which
	// does nothing.
	grassDrawer = nullptr;
}

void DrawUnitMiniMapIcons(const CMiniMap& minimap)
{
	const CUnitDrawer* drawer = CUnitDrawer::GetDrawer();
	if (drawer == nullptr)
		return;
	SMiniMapIconView view;
	view.drawIcons = minimap.useIcons;
	view.simpleColors = minimap.simpleColors;
	view.myColor = minimap.myColor;
	view.allyColor = minimap.allyColor;
	view.enemyColor = minimap.enemyColor;
	view.myTeam = gu->myTeam;
	view.unitSizeX = minimap.unitSizeX;
	// The minimap's vertical size becomes the z size, as the icons are laid out in map units.
	view.unitSizeZ = minimap.unitSizeY;
	view.rotation = static_cast<int>(minimap.GetRotation());
	drawer->DrawUnitMiniMapIcons(view);
}
