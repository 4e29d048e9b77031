#include "Game/View/WorldDrawerPeers.h"

#include "Game/Camera.h"
#include "Game/Game.h"
#include "Game/LoadScreen.h"
#include "Game/Setup/GlobalUnsynced.h"
#include "Map/MapInfo.h"
#include "System/Config/ConfigHandler.h"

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
