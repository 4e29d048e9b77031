#include "Game/View/ViewPresentationTargets.h"

#include "Game/UI/CommandColors.h"
#include "Game/UI/GuiHandler.h"
#include "Game/UI/InfoConsole.h"
#include "Game/UI/ResourceBar.h"
#include "Game/UI/TooltipConsole.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/ShadowHandler.h"

int CViewPresentationTargets::ReloadShadows(const std::string& args)
{
	if (shadowHandler.shadowsSetting < 0)
		return -1;
	if (!CShadowHandler::shadowsSupported)
		return -2;
	shadowHandler.Reload(args.empty() ? nullptr : args.c_str());
	return shadowHandler.shadowsSetting;
}

void CViewPresentationTargets::SaveShadowMapTextures()
{
	shadowHandler.SaveShadowMapTextures();
}

void CViewPresentationTargets::SetWater(int mode)
{
	if (IWater::water != nullptr)
		IWater::SetWater(mode);
}

void CViewPresentationTargets::RebuildSky()
{
	if (ISky::sky == nullptr)
		return;
	// the action's switch is the presentation state's; the sky reads the global one
	if (globalRendering != nullptr)
		globalRendering->drawDebugCubeMap = Presentation().drawDebugCubeMap;
	ISky::SetSky();
}

bool* CViewPresentationTargets::ResourceBarEnabled()
{
	return (resourceBar != nullptr) ? &resourceBar->enabled : nullptr;
}

bool* CViewPresentationTargets::ToolTipEnabled()
{
	return (tooltip != nullptr) ? &tooltip->enabled : nullptr;
}

float3 CViewPresentationTargets::LastMessagePosition()
{
	return (infoConsole != nullptr) ? infoConsole->GetMsgPos(float3()) : float3();
}

void CViewPresentationTargets::ReloadCmdColors(const std::string& file)
{
	cmdColors.LoadConfigFromFile(file);
}

void CViewPresentationTargets::ReloadCtrlPanel(const std::string& file)
{
	if (guihandler != nullptr)
		guihandler->ReloadConfigFromFile(file);
}
