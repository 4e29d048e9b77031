/*
 * Carries out the actions' presentation requests by passing them to the camera, mouse, interface
 * and rendering objects, mostly doing nothing when the object is absent. Switched values take a
 * slower path: Presentation synchronises the record with its owners and hands out a reference, so
 * what the caller then writes reaches the owners at the next synchronisation. The ground drawer
 * works in the same spirit with a copy of its own, lent by GroundDrawer and applied by
 * FollowGroundDrawer. Some functions return pointers straight into live interface objects, which
 * are valid only as long as those objects.
 */
#include "Game/View/ViewPresentationTargets.h"

#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/InfoConsole.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/ResourceBar.h"
#include "Interface/UI/TooltipConsole.h"
#include "Game/UnitTracker.h"
#include "Game/InMapDrawModel.h"
#include "Game/View/PresentationOwners.h"
#include "Game/View/ViewWorld.h"
#include "Game/View/WorldDrawerPeers.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/IconHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Textures/NamedTextures.h"
#include "Rendering/Textures/Q3OTextureHandler.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/VerticalSync.h"
#include "System/TimeProfiler.h"
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Screenshot.h"
#include "Rendering/ShadowHandler.h"
#include "System/Log/ILog.h"

#include <exception>

namespace {
/// A save that failed comes back out of the next wait: the game goes on without that file.
template <typename F> void LoggingScreenshotFailure(F&& f)
{
	// Only exceptions derived from std::exception are caught and logged; others pass through.
	try {
		f();
	} catch (const std::exception& e) {
		LOG_L(L_ERROR, "[%s] %s", "Screenshot", e.what());
	}
}
} // namespace

CViewPresentationTargets::~CViewPresentationTargets()
{
	// Waits for a save still under way. The wrapper matters here because an exception leaving a
	// destructor would end the program.
	LoggingScreenshotFailure([] { WaitForScreenshotSave(); });
}

void CViewPresentationTargets::TakeScreenshot(const std::string& type, int quality)
{
	// The leading :: selects the free function; without it the name would find this member
	// instead.
	LoggingScreenshotFailure([&] { ::TakeScreenshot(type, static_cast<std::uint32_t>(quality)); });
}

int CViewPresentationTargets::ReloadShadows(const std::string& args)
{
	// Negative results are refusals: -1 when the setting is below 0, -2 when shadows are not
	// supported. Otherwise the setting is read after the reload, so the caller gets the one then
	// in force.
	if (shadowHandler.shadowsSetting < 0)
		return -1;
	if (!CShadowHandler::shadowsSupported)
		return -2;
	// Empty arguments are passed as a null pointer, not as an empty string.
	shadowHandler.Reload(args.empty() ? nullptr : args.c_str());
	return shadowHandler.shadowsSetting;
}

void CViewPresentationTargets::SaveShadowMapTextures()
{
	shadowHandler.SaveShadowMapTextures();
}

void CViewPresentationTargets::SetWater(int mode)
{
	// Switches an existing water renderer only; before the first one is made the request is
	// dropped.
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
	// The debug switch above has to be written before the sky is replaced, so that the new sky
	// finds it. If the world drawer is not built yet, the sky gets empty hooks.
	const CGameWorldDrawerPeers* peers = world.BuiltWorldDrawerPeers();
	ISky::SetSky((peers != nullptr) ? peers->EnvDrawPeers() : SEnvDrawHooks{});
}

bool CViewPresentationTargets::CanSoftenParticles() const
{
	return projectileDrawer != nullptr && projectileDrawer->CanSoften();
}

bool* CViewPresentationTargets::ResourceBarEnabled()
{
	CResourceBar* resourceBar = world.ResourceBar();
	// Points at the bar's own flag, so a write by the caller takes effect directly. Null means
	// there is no bar; fetch the pointer anew for each use.
	return (resourceBar != nullptr) ? &resourceBar->enabled : nullptr;
}

bool* CViewPresentationTargets::ToolTipEnabled()
{
	CTooltipConsole* tooltip = world.Tooltip();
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
	// Without a mouse handler the answer has x and z at -1.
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
	// An action brings no position of its own, so the press is made where the cursor was last
	// seen. MouseRelease does the same.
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
	// Resets only the left button's recorded movement; its pressed state is not touched here.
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
	// Reports what is in force after the attempt, not what was asked: a request for true returns
	// false if the switch failed and left no decals.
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

void CViewPresentationTargets::SetCameraMove(int moveState, bool active)
{
	// The number is checked before the cast, so only 0 to MoveStateCount - 1 reaches the camera's
	// flags.
	if (moveState < 0 || moveState >= CCamera::MoveStateCount)
		return;
	// the camera active now: a release after a switch of cameras clears the new one's flag
	if (CCamera* camera = CCamera::GetActive(); camera != nullptr)
		camera->SetMovState(static_cast<CCamera::MoveState>(moveState), active);
}

void CViewPresentationTargets::MoveCameraTo(const float3& pos, float seconds)
{
	if (camHandler == nullptr)
		return;
	// The transition is started before the controller receives the new position. Keep this order,
	// so that the transition begins while the controller still stands at the old place.
	camHandler->CameraTransition(seconds);
	camHandler->GetCurrentController().SetPos(pos);
}

bool CViewPresentationTargets::IsTracking() const
{
	return unitTracker.Enabled();
}

void CViewPresentationTargets::Track(const std::vector<int>& unitIDs)
{
	unitTracker.Track(unitIDs);
}

void CViewPresentationTargets::DisableTracking()
{
	unitTracker.Disable();
}

void CViewPresentationTargets::IncTrackMode()
{
	unitTracker.IncMode();
}

void CViewPresentationTargets::CancelActiveCommand()
{
	if (guihandler != nullptr)
		guihandler->CancelActiveCommand();
}

bool* CViewPresentationTargets::GatherMode()
{
	return (guihandler != nullptr) ? &guihandler->gatherMode : nullptr;
}

SPresentationState& CViewPresentationTargets::Presentation()
{
	// The base class holds the record. Edits the caller made through the reference from an earlier
	// call are delivered now, and unchanged values are refreshed, so a toggle starts from the
	// current value.
	SPresentationState& state = IPresentationTargets::Presentation();
	PresentationOwners::Follow(state, seen);
	return state;
}

namespace {
CQMFGroundDrawer* MapGroundDrawer()
{
	// Null covers both a missing map renderer and a renderer without a ground drawer, so callers
	// need one test.
	CMapRenderer* renderer = CMapRenderer::Get();
	return (renderer != nullptr) ? renderer->GetGroundDrawer() : nullptr;
}

// Takes a snapshot by value; later changes in the drawer do not show in it.
SGroundDrawerState ReadGroundDrawer(const CQMFGroundDrawer& d)
{
	SGroundDrawerState s;
	s.meshDrawer = d.GetDrawerMode();
	s.detail = d.GetGroundDetail();
	s.mapBorder = d.drawMapEdges;
	s.wireframe = d.wireframe;
	s.advShading = d.advShading;
	s.shadowPolyOffsetScale = d.shadowPolyOffsetScale;
	s.shadowPolyOffsetUnits = d.shadowPolyOffsetUnits;
	return s;
}
} // namespace

// Lends out the member copy, not the drawer's own state. Edits take effect at the next
// FollowGroundDrawer, which this function also calls first, because reading the drawer again would
// otherwise wipe out edits still waiting. Null means there is no ground drawer.
SGroundDrawerState* CViewPresentationTargets::GroundDrawer()
{
	CQMFGroundDrawer* drawer = MapGroundDrawer();
	if (drawer == nullptr)
		return nullptr;
	// what the last action changed first, then the drawer's state as it stands
	FollowGroundDrawer();
	ground = ReadGroundDrawer(*drawer);
	// The untouched twin of the lent copy; comparing the two later shows which fields the caller
	// edited.
	groundSeen = ground;
	groundRead = true;
	return &ground;
}

// Applies the edits made to the copy since GroundDrawer lent it. The mesh drawer and detail fields
// are not applied here; they change through SwitchMeshDrawer and SetGroundDetail.
void CViewPresentationTargets::FollowGroundDrawer()
{
	CQMFGroundDrawer* drawer = MapGroundDrawer();
	if (drawer == nullptr || !groundRead)
		return;
	// Each lent copy is applied once. Until GroundDrawer reads again, further calls do nothing and
	// cannot put old values back over the drawer's.
	groundRead = false;
	// The drawer offers only a toggle, so its present state is tested too. If the copy went from
	// false to true but the drawer is already at true, a toggle would switch the border off.
	if (ground.mapBorder != groundSeen.mapBorder && ground.mapBorder != drawer->drawMapEdges)
		drawer->ToggleMapBorder();
	if (ground.wireframe != groundSeen.wireframe)
		drawer->wireframe = ground.wireframe;
	if (ground.advShading != groundSeen.advShading)
		drawer->advShading = ground.advShading;
	// The two offsets travel as a pair: a change to one writes both.
	if (ground.shadowPolyOffsetScale != groundSeen.shadowPolyOffsetScale ||
	    ground.shadowPolyOffsetUnits != groundSeen.shadowPolyOffsetUnits) {
		drawer->shadowPolyOffsetScale = ground.shadowPolyOffsetScale;
		drawer->shadowPolyOffsetUnits = ground.shadowPolyOffsetUnits;
	}
}

void CViewPresentationTargets::SwitchMeshDrawer(int mode)
{
	if (CQMFGroundDrawer* drawer = MapGroundDrawer(); drawer != nullptr)
		drawer->SwitchMeshDrawer(mode);
}

void CViewPresentationTargets::SetGroundDetail(int detail)
{
	// the drawer clamps by its mesh mode, writes "GroundDetail" and reports it
	if (CQMFGroundDrawer* drawer = MapGroundDrawer(); drawer != nullptr)
		drawer->SetDetail(detail);
}

void CViewPresentationTargets::ReloadShaders()
{
	CShaderHandler::GetInstance()->ReloadAll();
}

void CViewPresentationTargets::ResetProfiler()
{
	CTimeProfiler::GetInstance().ResetState();
}

void CViewPresentationTargets::SetVSyncInterval(int interval)
{
	CVerticalSync::GetInstance()->SetInterval(interval);
}

void CViewPresentationTargets::ToggleVSync()
{
	CVerticalSync::GetInstance()->Toggle();
}

void CViewPresentationTargets::LoadCustomFonts(const std::string& small, const std::string& large)
{
	CglFont::LoadCustomFonts(small, large);
}

void CViewPresentationTargets::ToggleGLDebugOutput(unsigned source, unsigned type, unsigned severity)
{
	// Uses the base class's record directly, so no synchronisation with the owners runs here. The
	// wanted state must be stored in glDebug before the toggle call, which reads it.
	if (globalRendering == nullptr)
		return;
	// the action's wanted state is the record's; the window's debug output reads its own
	globalRendering->glDebug = IPresentationTargets::Presentation().glDebug;
	(void)globalRendering->ToggleGLDebugOutput(source, type, severity);
}

void CViewPresentationTargets::EraseAllMapMarks()
{
	if (inMapDrawerModel != nullptr)
		inMapDrawerModel->EraseAll();
}

void CViewPresentationTargets::ReloadTextures(const std::string& kind)
{
	// The kind picks one texture owner; a name not listed here is ignored without a message.
	if (kind == "lua") {
		CNamedTextures::Reload();
	} else if (kind == "q3o") {
		textureHandlerQ3O.Reload();
	} else if (kind == "qmf") {
		if (CMapRenderer* renderer = CMapRenderer::Get(); renderer != nullptr)
			renderer->ReloadTextures();
	} else if (kind == "ceg") {
		if (projectileDrawer == nullptr)
			return;
		// Either atlas may be missing, so each is tested. The raw pointers are only borrowed from
		// the projectile drawer, which keeps ownership.
		for (CTextureAtlas* atlas :
		     {projectileDrawer->textures.textureAtlas.get(), projectileDrawer->textures.groundFXAtlas.get()})
			if (atlas != nullptr)
				atlas->ReloadTextures();
	} else if (kind == "decal") {
		if (groundDecals != nullptr)
			groundDecals->ReloadTextures();
	}
}

void CViewPresentationTargets::DumpAtlas(const std::string& kind, const std::string& format)
{
	// For "proj" up to two atlases are written, under separate names so that they can be told
	// apart. Unknown kinds are ignored, as in ReloadTextures, and the format is passed on
	// unchecked.
	if (kind == "proj") {
		if (projectileDrawer == nullptr)
			return;
		if (const CTextureAtlas* atlas = projectileDrawer->textures.textureAtlas.get(); atlas != nullptr)
			atlas->DumpTexture("TextureAtlas", format);
		if (const CTextureAtlas* atlas = projectileDrawer->textures.groundFXAtlas.get(); atlas != nullptr)
			atlas->DumpTexture("GroundFXAtlas", format);
	} else if (kind == "3do") {
		textureHandler3DO.DumpAtlasTextures(format);
	} else if (kind == "decal") {
		if (groundDecals != nullptr)
			groundDecals->DumpAtlasTextures(format);
	} else if (kind == "icons") {
		icon::iconHandler.DumpAtlasTextures(format);
	}
}
