#include "Game/View/WorldDrawerPeers.h"

#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Game/Game.h"
#include "Game/LoadScreen.h"
#include "Game/Setup/GlobalUnsynced.h"
#include "Map/MapInfo.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/ShadowHandler.h"
#include "Sim/GlobalConstants.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <iterator>

namespace {
CCamera* Slot(uint32_t type)
{
	return (CCamera::slots != nullptr) ? &CCamera::slots[type] : nullptr;
}

void LoadState(CCamera& cam, const CMatrix44f& projection, const CMatrix44f& view)
{
	cam.projectionMatrix = projection;
	cam.viewMatrix = view;
	cam.SetPos(view.GetPos());
	cam.SetRot(CCamera::GetRotFromDir(view.GetZ()));
	cam.forward = view.GetZ();
	cam.right = view.GetX();
	cam.up = view.GetY();
}

SShadowHandlerHooks ShadowHooks()
{
	SShadowHandlerHooks hooks;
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
		LoadState(*cam, s.drawProjection, s.drawView);
		cam->aspectRatio = s.aspect;
		cam->frustum.scales = s.frustumScales;
		cam->UpdateFrustum();
		cam->UpdateLoadViewport(0, 0, s.viewportSize, s.viewportSize);
		cam->Update(CCamera::UpdateParams{false, false, false, false, false});
		// the frustum that culls casters follows the culling state
		LoadState(*cam, s.cullProjection, s.cullView);
		cam->UpdateFrustum();
	};
	hooks.activateShadowCamera = [] {
		if (CCamera::slots == nullptr)
			return 0;
		const int previous = static_cast<int>(CCamera::slots[CameraSlot::ActiveMarker].GetCamType());
		CCameraHandler::SetActiveCamera(CameraSlot::Shadow);
		return previous;
	};
	hooks.restoreCamera = [](int slot) {
		if (CCamera::slots == nullptr)
			return;
		CCameraHandler::SetActiveCamera(static_cast<uint32_t>(slot));
		if (CCamera* cam = CCamera::GetActive(); cam != nullptr)
			cam->Update();
	};
	hooks.shadowCameraCorners = [](float3(&corners)[8]) {
		const CCamera* cam = Slot(CameraSlot::Shadow);
		if (cam == nullptr)
			return false;
		std::copy(std::begin(cam->frustum.verts), std::end(cam->frustum.verts), std::begin(corners));
		return true;
	};
	return hooks;
}

SProjectileDrawCamera ProjectileCamera(uint32_t slot)
{
	SProjectileDrawCamera c;
	const CCamera* cam = Slot(slot);
	if (cam == nullptr)
		return c;
	c.pos = cam->GetPos();
	c.forward = cam->GetForward();
	std::copy(std::begin(cam->frustum.planes), std::end(cam->frustum.planes), c.planes.begin());
	c.planeMask = cam->planeMask;
	return c;
}

SProjectileFrame ProjectileFrame()
{
	SProjectileFrame f;
	SProjectileViewState& v = f.view;
	if (gu != nullptr) {
		v.allyTeam = gu->myAllyTeam;
		v.fullView = gu->spectatingFullView;
	}
	for (uint32_t slot : {CameraSlot::Player, CameraSlot::Reflection, CameraSlot::Shadow})
		v.cameras[slot] = ProjectileCamera(slot);
	// no water renderer draws a reflection pass yet
	v.hasReflection = false;
	v.hasShadow = (shadowHandler.passMask & CShadowHandler::SHADOWPASS_PROJECTILES) != 0;
	const float timeOffset = (globalRendering != nullptr) ? globalRendering->timeOffset : 0.0f;
	v.timeOffset = timeOffset;
	f.playerCamPos = v.cameras[CameraSlot::Player].pos;
	if (const CCamera* cam = Slot(CameraSlot::Player); cam != nullptr)
		f.playerFarPlane = cam->frustum.scales.w;
	if (mapInfo != nullptr) {
		f.fogColor = mapInfo->atmosphere.fogColor;
		f.fogStart = mapInfo->atmosphere.fogStart;
		f.fogEnd = mapInfo->atmosphere.fogEnd;
	}
	f.gameTime = (float(std::max(gs->frameNum, 0)) + timeOffset) * INV_GAME_SPEED;
	f.noiseTimeMs = ((globalRendering != nullptr) ? globalRendering->lastFrameTime : 0.0f) * gs->speedFactor;
	return f;
}
} // namespace

CGameWorldDrawerPeers::CGameWorldDrawerPeers()
{
	InstallHooks(ShadowHooks());
}

CGameWorldDrawerPeers::~CGameWorldDrawerPeers()
{
	InstallHooks(SShadowHandlerHooks{});
}

void CGameWorldDrawerPeers::SetLoadMessage(const std::string& text)
{
	if (CLoadScreen* screen = CLoadScreen::GetInstance(); screen != nullptr)
		screen->SetLoadMessage(text, false);
}

void CGameWorldDrawerPeers::SetGameDrawMode(int mode)
{
	if (game != nullptr)
		game->gameDrawMode = mode;
}

bool CGameWorldDrawerPeers::HideInterface() const
{
	return game != nullptr && game->hideInterface;
}

bool CGameWorldDrawerPeers::GlobalReload() const
{
	return gu != nullptr && gu->globalReload.load();
}

bool CGameWorldDrawerPeers::PreloadModels() const
{
	return configHandler->Get<bool>("PreloadModels");
}

void CGameWorldDrawerPeers::UpdateActiveCamera()
{
	if (CCamera* camera = CCamera::GetActive(); camera != nullptr)
		camera->Update();
}

float3 CGameWorldDrawerPeers::CameraPos() const
{
	const CCamera* camera = CCamera::GetActive();
	return (camera != nullptr) ? camera->GetPos() : float3();
}

float CGameWorldDrawerPeers::CameraFarPlane() const
{
	const CCamera* camera = CCamera::GetActive();
	return (camera != nullptr) ? camera->frustum.scales.w : 0.0f;
}

float3 CGameWorldDrawerPeers::FogColor() const
{
	return (mapInfo != nullptr) ? mapInfo->atmosphere.fogColor : float3();
}

float4 CGameWorldDrawerPeers::SkyLightDir() const
{
	// the sky's light follows the map's sun until the sky exists
	return (mapInfo != nullptr) ? mapInfo->light.sunDir : float4();
}

void CGameWorldDrawerPeers::CreateInfoTextures()
{
	// A driver that cannot make the overlays costs the overlays, not the game.
	try {
		IInfoTextureHandler::Create();
	} catch (const opengl_error& e) {
		LOG_L(L_ERROR, "[%s] info overlays unavailable, the driver refused them: %s", "CreateInfoTextures", e.what());
		IInfoTextureHandler::CreateNull();
	}
}

void CGameWorldDrawerPeers::KillInfoTextures()
{
	infoTextureHandler.reset();
}

void CGameWorldDrawerPeers::InitProjectileDrawer()
{
	CProjectileDrawer::InitStatic();
}

void CGameWorldDrawerPeers::UpdateProjectileDrawFlags()
{
	if (projectileDrawer == nullptr)
		return;
	projectileDrawer->SetFrame(ProjectileFrame());
	projectileDrawer->UpdateDrawFlags();
}

void CGameWorldDrawerPeers::UpdateProjectileTextures()
{
	if (projectileDrawer != nullptr)
		projectileDrawer->UpdateTextures();
}

void CGameWorldDrawerPeers::DrawGroundFlashes()
{
	if (projectileDrawer != nullptr)
		projectileDrawer->DrawGroundFlashes();
}

void CGameWorldDrawerPeers::DrawOpaqueProjectiles(bool reflection, bool refraction)
{
	if (projectileDrawer != nullptr)
		projectileDrawer->DrawOpaque(reflection, refraction);
}

void CGameWorldDrawerPeers::DrawAlphaProjectiles(bool aboveWater, bool belowWater, bool reflection, bool refraction)
{
	if (projectileDrawer != nullptr)
		projectileDrawer->DrawAlpha(aboveWater, belowWater, reflection, refraction);
}

void CGameWorldDrawerPeers::KillProjectileDrawer(bool reload)
{
	CProjectileDrawer::KillStatic(reload);
}
