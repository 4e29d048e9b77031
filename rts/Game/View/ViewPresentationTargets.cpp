#include "Game/View/ViewPresentationTargets.h"

#include "Game/UI/CommandColors.h"
#include "Game/UI/GuiHandler.h"
#include "Game/UI/InfoConsole.h"
#include "Game/UI/MiniMap.h"
#include "Game/UI/MouseHandler.h"
#include "Game/UI/ResourceBar.h"
#include "Game/UI/TooltipConsole.h"
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Screenshot.h"
#include "Rendering/ShadowHandler.h"
#include "System/Log/ILog.h"

#include <exception>

namespace {
/// A save that failed comes back out of the next wait: the game goes on without that file.
template <typename F> void LoggingScreenshotFailure(F&& f)
{
	try {
		f();
	} catch (const std::exception& e) {
		LOG_L(L_ERROR, "[%s] %s", "Screenshot", e.what());
	}
}
} // namespace

CViewPresentationTargets::~CViewPresentationTargets()
{
	LoggingScreenshotFailure([] { WaitForScreenshotSave(); });
}

void CViewPresentationTargets::TakeScreenshot(const std::string& type, int quality)
{
	LoggingScreenshotFailure([&] { ::TakeScreenshot(type, static_cast<std::uint32_t>(quality)); });
}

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

float3 CViewPresentationTargets::WorldMapPositionUnderPointer() const
{
	return (mouse != nullptr) ? mouse->GetWorldMapPos() : float3(-1.0f, 0.0f, -1.0f);
}

bool CViewPresentationTargets::HasMinimap() const
{
	return minimap != nullptr;
}

void CViewPresentationTargets::MinimapConfigCommand(const std::string& text)
{
	if (minimap != nullptr)
		minimap->ConfigCommand(text);
}

void CViewPresentationTargets::MousePress(int button)
{
	if (mouse != nullptr)
		mouse->MousePress(mouse->lastX, mouse->lastY, button);
}

void CViewPresentationTargets::MouseRelease(int button)
{
	if (mouse != nullptr)
		mouse->MouseRelease(mouse->lastX, mouse->lastY, button);
}

void CViewPresentationTargets::ToggleMiddleClickScroll()
{
	if (mouse != nullptr)
		mouse->ToggleMiddleClickScroll();
}

void CViewPresentationTargets::CancelSelectionRectangle()
{
	if (mouse != nullptr)
		mouse->buttons[CMouseHandler::LeftButton].movement = 0;
}

void CViewPresentationTargets::ToggleHardwareCursor(bool enable)
{
	if (mouse != nullptr)
		mouse->ToggleHwCursor(enable);
}

bool CViewPresentationTargets::SetDrawDecals(bool enabled)
{
	try {
		IGroundDecalDrawer::SetDrawDecals(enabled);
	} catch (const std::exception& e) {
		// The switch left the null drawer in place; the game goes on without decals.
		LOG_L(L_ERROR, "[%s] ground decals could not be switched on: %s", "GroundDecals", e.what());
	}
	return IGroundDecalDrawer::hasDecals;
}

bool CViewPresentationTargets::GetDrawDecals() const
{
	return IGroundDecalDrawer::hasDecals;
}

void CViewPresentationTargets::ReloadCtrlPanel(const std::string& file)
{
	if (guihandler != nullptr)
		guihandler->ReloadConfigFromFile(file);
}
