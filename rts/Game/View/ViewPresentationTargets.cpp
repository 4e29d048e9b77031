#include "Game/View/ViewPresentationTargets.h"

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
