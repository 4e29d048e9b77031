/*
 * Builds, updates, draws and frees the three-dimensional world of the view. InitPre makes what the
 * later drawers lean on, such as Lua's object stage and the model and texture stores; InitPost
 * adds the drawers themselves under the load lock. Update hands the drawers a record of the
 * viewer, camera and timing, GenerateIBLTextures refreshes the shadow map and lighting textures,
 * and Draw paints opaque things, then translucent ones, then overlays. The drawers are mostly
 * globals that may be null, so the steps test them on use. The player's switches come from the
 * shared presentation state, which is copied into the drawers as frames run. Kill undoes both init
 * steps and resets the counters, so that a later load starts as a first one.
 */
#include "Game/View/WorldDrawer.h"

#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Game/Game.h"
#include "Game/InMapDrawView.h"
#include "Game/Players/Player.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/CursorIconsPainter.h"
#include "Interface/UI/GuiHandler.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MouseHandler.h"
#include "Game/View/DebugOverlayPeers.h"
#include "LuaHosting/EventHandler.h"
#include "LuaUnsynced/LuaObjectDrawer.h"
#include "Rendering/Map/BaseGroundDrawer.h"
#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Interface/CommandDrawer.h"
#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Rendering/Textures/ModelTextureHandlers.h"
#include "Rendering/DebugColVolDrawer.h"
#include "Rendering/DebugDrawerQuadField.h"
#include "Rendering/DebugVisibilityDrawer.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Env/WaterRendering.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/GL/DebugOutput.h"
#include "System/Threading/LoadLock.h"
#include "Rendering/GL/RenderBuffers.h"
#include "System/GL/VertexArrayTypes.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Map/ViewHeights.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelsLock.h"
#include "Rendering/Path/IPathDrawer.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/SmoothHeightMeshDrawer.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Textures/ColorMap.h"
#include "Rendering/Textures/Q3OTextureHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/GroundMoveDebug.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/InstalledHooks.h"
#include "Interface/Save/GameStateCollector.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace {
// Callers keep the returned slot in a function-local static, so the name is turned into a slot
// once per call site and not on each frame.
CTimerSlot Timer(const char* name)
{
	return CTimerSlot(name);
}

/// A world pass: its profiling timer and its GL debug group of the same name.
class ScopedPass {
public:
	// Members are built in declaration order and destroyed in reverse, so the debug group opens
	// after the timer starts and closes before it stops.
	ScopedPass(const CTimerSlot& timerSlot, const char* name)
	    : timer(timerSlot), group(GL::DebugGroup::GetScoped(GL_DEBUG_SOURCE_APPLICATION, name))
	{
	}

private:
	ScopedTimer timer;
	std::unique_ptr<GL::DebugGroup> group;
};

// Expands to two declarations, so it needs a braced block of its own and cannot be the body of an
// unbraced if. The pass lasts until that block ends. The slot is static, so the name is read on
// the first run through; pass a literal, not a value that changes.
#define WORLD_PASS(var, name)                                                                                          \
	static const CTimerSlot var##Hash = Timer(name);                                                                   \
	const ScopedPass var(var##Hash, name)

bool DrawGround()
{
	return globalRendering != nullptr && globalRendering->drawGround;
}

bool DrawWater()
{
	return globalRendering != nullptr && globalRendering->drawWater;
}

ISky* Sky()
{
	return ISky::sky.get();
}

// The sky's colour wins over the map's, which serves while no sky exists. Draw clears the frame to
// this colour, so it shows wherever nothing else is painted.
float3 FogColor()
{
	if (const ISky* sky = Sky(); sky != nullptr)
		return float3(sky->fogColor.x, sky->fogColor.y, sky->fogColor.z);
	return (mapInfo != nullptr) ? mapInfo->atmosphere.fogColor : float3();
}

/// Towards the sun; the shadow map is drawn only while w > 0.
float4 SkyLightDir()
{
	if (const ISky* sky = Sky(); sky != nullptr)
		return sky->GetLight()->GetLightDir();
	// the sky's light follows the map's sun until the sky exists
	return (mapInfo != nullptr) ? mapInfo->light.sunDir : float4();
}

/// The water's off-screen targets, then its surface.
void UpdateAndDrawWater(const SEnvDrawHooks& env, bool wireFrame)
{
	// Lua may have asked for new water since the last simulation frame (while paused)
	IWater::RebuildIfRequested();
	// Tested after the rebuild request is served, because that call may put another object in the
	// pointer; a pointer read before it must not be used here.
	if (IWater::water == nullptr)
		return;
	IWater::water->wireFrameMode = wireFrame;
	IWater::water->UpdateWater(env);
	IWater::water->Draw(env);
}

// Copies the camera's values, so the frame record holds no pointer to a camera. Before the camera
// slots exist it returns the default record. The copy of the planes is unchecked: the target array
// needs room for as many planes as the frustum has.
SProjectileDrawCamera ProjectileCamera(uint32_t slot)
{
	SProjectileDrawCamera c;
	if (CCamera::slots == nullptr)
		return c;
	const CCamera& cam = CCamera::slots[slot];
	c.pos = cam.GetPos();
	c.forward = cam.GetForward();
	std::copy(std::begin(cam.frustum.planes), std::end(cam.frustum.planes), c.planes.begin());
	c.planeMask = cam.planeMask;
	return c;
}

// Gathers the globals the projectile drawer needs into one record. Each global that may be missing
// leaves its fields at their defaults, but gs is read without a test, so the simulation's globals
// must exist by the first call.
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
	v.hasReflection = IWater::water != nullptr && IWater::water->CanDrawReflectionPass();
	v.hasShadow = (shadowHandler.passMask & CShadowHandler::SHADOWPASS_PROJECTILES) != 0;
	const float timeOffset = (globalRendering != nullptr) ? globalRendering->timeOffset : 0.0f;
	v.timeOffset = timeOffset;
	f.playerCamPos = v.cameras[CameraSlot::Player].pos;
	if (CCamera::slots != nullptr)
		f.playerFarPlane = CCamera::slots[CameraSlot::Player].frustum.scales.w;
	if (mapInfo != nullptr) {
		f.fogColor = mapInfo->atmosphere.fogColor;
		f.fogStart = mapInfo->atmosphere.fogStart;
		f.fogEnd = mapInfo->atmosphere.fogEnd;
	}
	// A negative frame number counts as 0. With INV_GAME_SPEED at 1/30, frame 90 and offset 0.5
	// give 90.5 / 30, about 3.02 seconds; frame -1 with the same offset gives 0.5 / 30.
	f.gameTime = (float(std::max(gs->frameNum, 0)) + timeOffset) * INV_GAME_SPEED;
	// Scaled by the speed factor so that noise keeps pace with the game: at factor 2 the same
	// lastFrameTime counts double.
	f.noiseTimeMs = ((globalRendering != nullptr) ? globalRendering->lastFrameTime : 0.0f) * gs->speedFactor;
	return f;
}

void InitProjectileDrawer()
{
	CProjectileDrawer::InitStatic();
	// The actions toggle the presentation state, whose own defaults are off: it starts
	// from the drawer's switches instead, so the first toggle turns a switch off.
	SPresentationState& state = IPresentationTargets::Get().Presentation();
	state.distSortProjectiles = projectileDrawer->distanceSorting;
	state.drawOrderParticles = projectileDrawer->drawOrderSorting;
	state.softParticles = projectileDrawer->wantSoften;
}

/// This frame's viewer and cameras, then the draw flags.
void UpdateProjectileDrawFlags(bool onPool)
{
	if (projectileDrawer == nullptr)
		return;
	// the drawer follows the actions' switches; a reload's defaults give way to them too
	SPresentationState& state = IPresentationTargets::Get().Presentation();
	projectileDrawer->distanceSorting = state.distSortProjectiles;
	projectileDrawer->drawOrderSorting = state.drawOrderParticles;
	// The drawer's answer is stored, not the request. If 1 is asked and the drawer answers false,
	// the state goes back to 0, and with wantSoften still 0 the next frame does not ask again.
	if (state.softParticles != projectileDrawer->wantSoften)
		state.softParticles = projectileDrawer->SwitchSoften(state.softParticles) ? 1 : 0;
	// The frame goes in before the flags are worked out, so they are computed for this frame's
	// cameras and ally team. The onPool argument is true when no unit update is running and false
	// when called from inside one.
	projectileDrawer->SetFrame(ProjectileFrame());
	projectileDrawer->UpdateDrawFlags(onPool);
}

void DrawAlphaProjectiles(bool aboveWater, bool belowWater)
{
	if (projectileDrawer != nullptr)
		projectileDrawer->DrawAlpha(aboveWater, belowWater, false, false);
}

void InitLuaObjectDrawer()
{
	// The hook tests game on each call instead of capturing it, as the pointer can change between
	// calls. It is set before Init, so it is in place for whatever Init does.
	LuaObjectDrawer::setGameDrawMode = [](int mode) {
		if (game != nullptr)
			game->gameDrawMode = mode;
	};
	LuaObjectDrawer::Init();
	// the LODScale action writes the presentation state: it starts from the settings' scales
	SPresentationState& state = IPresentationTargets::Get().Presentation();
	for (std::size_t t = 0; t < 2; ++t) {
		// The first index is the pass: 0 normal, 1 shadow, 2 reflection, 3 refraction.
		// UpdateLuaObjectDrawer copies back with the same order, so a change to one loop needs the
		// same change in the other.
		state.lodScale[0][t] = LuaObjectDrawer::LODScale[t];
		state.lodScale[1][t] = LuaObjectDrawer::LODScaleShadow[t];
		state.lodScale[2][t] = LuaObjectDrawer::LODScaleReflection[t];
		state.lodScale[3][t] = LuaObjectDrawer::LODScaleRefraction[t];
	}
}

// After the first copy in InitLuaObjectDrawer the presentation state is the master. A value
// written straight into one of the drawer's scale arrays is overwritten here on the next update.
void UpdateLuaObjectDrawer(bool firstCall)
{
	const SPresentationState& state = IPresentationTargets::Get().Presentation();
	for (std::size_t t = 0; t < 2; ++t) {
		LuaObjectDrawer::LODScale[t] = state.lodScale[0][t];
		LuaObjectDrawer::LODScaleShadow[t] = state.lodScale[1][t];
		LuaObjectDrawer::LODScaleReflection[t] = state.lodScale[2][t];
		LuaObjectDrawer::LODScaleRefraction[t] = state.lodScale[3][t];
	}
	LuaObjectDrawer::Update(firstCall);
}

void KillLuaObjectDrawer()
{
	// Killed before the hook is dropped, so the hook can still be called while Kill runs.
	LuaObjectDrawer::Kill();
	LuaObjectDrawer::setGameDrawMode = nullptr;
}

// One function serves both saving and restoring. A missing drawer raises an exception instead of
// being skipped, so that a save does not go on without this state.
void SerializeUnitDrawerData(creg::ISerializer* s)
{
	if (CUnitDrawerData* data = CUnitDrawer::GetDrawerData(); data != nullptr)
		data->SerializeSavedData(s);
	else
		throw content_error("the unit drawer is gone: its state cannot be saved or restored");
}

/// The standard decal handler, when it runs (the null drawer keeps no decals).
CGroundDecalHandlerData* RunningDecalHandler()
{
	// The cast gives null both when there is no decal drawer and when the drawer is of another
	// kind, so callers need one test for the two cases.
	return dynamic_cast<CGroundDecalHandlerData*>(groundDecals.get());
}

std::string SaveGroundDecals()
{
	const CGroundDecalHandlerData* handler = RunningDecalHandler();
	if (handler == nullptr)
		return {};
	LOG_L(L_NOTICE, "[WorldDrawer] saving %zu explosion scars, %zu tracks and %zu Lua decals",
	    handler->CountLive(GroundDecalKind::Explosion), handler->CountLive(GroundDecalKind::Track),
	    handler->CountLive(GroundDecalKind::Lua));
	return handler->SaveDrawnPackage();
}

// False tells the caller that no handler was there to take the package; it says nothing about the
// package's content.
bool LoadGroundDecals(const std::string& package)
{
	CGroundDecalHandlerData* handler = RunningDecalHandler();
	if (handler == nullptr)
		return false;
	handler->LoadDrawnPackage(package);
	return true;
}

void InitUnitDrawer(const SModelDrawerView& view)
{
	CUnitDrawer::InitStatic(LuaObjectDrawer::Stage(), view);
	// Installed once InitStatic is done, so that a save arriving through the hooks finds the
	// drawer's data. KillUnitDrawer goes the other way: it puts empty hooks in first and frees the
	// drawer after, which leaves no moment when a hook points at a freed drawer.
	InstallHooks(SUnitDrawerSaveHooks{&SerializeUnitDrawerData, &SaveGroundDecals, &LoadGroundDecals});
}

void KillUnitDrawer(bool reload)
{
	InstallHooks(SUnitDrawerSaveHooks{});
	CUnitDrawer::KillStatic(reload);
}

// The handler must be ready and the mask must include models. Both model families take their
// drawShadows from here, so they agree within a frame.
bool ModelShadowsDrawn()
{
	return shadowHandler.shadowsReady && (shadowHandler.passMask & CShadowHandler::SHADOWPASS_MODELS) != 0;
}

void UpdateFeatureDrawer(const SViewer& viewer, const SModelDrawerCameraHooks& camera)
{
	if (CFeatureDrawer::GetDrawerData() == nullptr)
		return;
	// Selection comes before GetDrawer, as it may change which drawer is current. The request flag
	// is cleared straight after, so one request causes one reselection.
	CFeatureDrawer::SelectImplementation(CFeatureDrawer::reselectionRequested, true, true);
	CFeatureDrawer::reselectionRequested = false;
	const CFeatureDrawer* drawer = CFeatureDrawer::GetDrawer();
	if (drawer == nullptr)
		return;
	SFeatureDrawFrame frame;
	frame.viewer = viewer;
	frame.cameraPos = CModelDrawerHelper::CameraPosition(camera);
	frame.frameNum = gs->frameNum;
	frame.timeOffset = (globalRendering != nullptr) ? globalRendering->timeOffset : 1.0f;
	frame.drawShadows = ModelShadowsDrawn();
	drawer->Update(frame);
}

/// Reselects each family's implementation (when asked) and updates it for the local player's
/// view, then the projectiles' draw flags: those while the pool's workers update the units,
/// which take the larger share, on this thread alone (a loop of their own would queue behind them).
void UpdateModelAndProjectileDrawers(const SModelDrawerCameraHooks& camera)
{
	// Without the local player's globals the default viewer is used. The same record goes to
	// features and units, so both are judged from one point of view.
	const SViewer viewer = (gu != nullptr) ? SViewer{gu->myAllyTeam, gu->spectatingFullView} : SViewer{};
	UpdateFeatureDrawer(viewer, camera);
	const CUnitDrawer* drawer = nullptr;
	if (CUnitDrawer::GetDrawerData() != nullptr) {
		CUnitDrawer::SelectImplementation(CUnitDrawer::reselectionRequested, true, true);
		CUnitDrawer::reselectionRequested = false;
		drawer = CUnitDrawer::GetDrawer();
	}
	// With no unit update to share the workers with, the projectiles' flags may use the pool.
	// Returning without this call would leave the projectiles with the flags of an earlier frame.
	if (drawer == nullptr) {
		UpdateProjectileDrawFlags(true);
		return;
	}
	const CPlayer* me = (gu != nullptr) ? gu->GetMyPlayer() : nullptr;
	// Rewritten on each update and null when no unit is driven, so a unit the player has let go of
	// does not linger here.
	CUnitDrawer::directControlUnit = (me != nullptr) ? me->fpsController.controlledUnit : nullptr;
	SUnitDrawFrame frame;
	frame.viewer = viewer;
	frame.frameNum = gs->frameNum;
	frame.timeOffset = (globalRendering != nullptr) ? globalRendering->timeOffset : 1.0f;
	frame.drawShadows = ModelShadowsDrawn();
	// The projection fields and the projects flag are filled together. With no active camera
	// projects keeps its default, and the matrix and viewport sizes hold no view. Entries 2 and 3
	// of an OpenGL viewport are its width and height.
	if (const CCamera* cam = CCamera::GetActive(); cam != nullptr) {
		frame.cameraPos = cam->GetPos();
		frame.cameraDir = cam->GetForward();
		frame.cameraRight = cam->GetRight();
		frame.cameraUp = cam->GetUp();
		frame.projects = true;
		frame.viewProjection = cam->viewProjectionMatrix;
		frame.viewportWidth = cam->viewport[2];
		frame.viewportHeight = cam->viewport[3];
	}
	if (globalRendering != nullptr) {
		frame.viewSizeX = globalRendering->viewSizeX;
		frame.viewSizeY = globalRendering->viewSizeY;
	}
	frame.interfaceHidden = game != nullptr && game->hideInterface;
	frame.useDistToGroundForIcons =
	    camHandler != nullptr && camHandler->GetCurrentController().GetUseDistToGroundForIcons();
	drawer->Update(frame, [] { UpdateProjectileDrawFlags(false); });
}

/// Icons drawn in the world, unless the unit drawer draws them with the interface.
void DrawWorldUnitIcons()
{
	// Draws nothing when the icons belong to the interface; drawing them here too would show them
	// twice.
	if (const CUnitDrawerData* data = CUnitDrawer::GetDrawerData(); data != nullptr && data->iconsAsUI)
		return;
	if (const CUnitDrawer* drawer = CUnitDrawer::GetDrawer(); drawer != nullptr)
		drawer->DrawUnitIcons();
}

/// The selected units' queues when the always-draw-queue option is on or the queue key is
/// held, then every line collected this frame: Lua's queues, the selection's and what AIs
/// and overlays drew, in one batch.
void DrawSelectedCommandsIfAsked()
{
	if (cmdColors.alwaysDrawQueue || KeyInput::GetKeyModState(KeyInput::ShiftMask))
		selectedUnitsHandler.DrawCommands();
	lineDrawer.DrawAll();
}

/// The unit drawer draws the build previews; texts follow the menu's outline setting.
SCursorIconsPainterHooks MakeCursorIconsPainterHooks()
{
	SCursorIconsPainterHooks hooks;
	hooks.drawBuilds = [](const std::vector<CCursorIcons::BuildIcon>& builds) {
		const CUnitDrawer* drawer = CUnitDrawer::GetDrawer();
		if (drawer == nullptr)
			return;
		// The builds are copied into the unit drawer's own view type, in the same order, so that
		// drawer needs no knowledge of the cursor icons' type.
		std::vector<SBuildIconView> views;
		views.reserve(builds.size());
		for (const CCursorIcons::BuildIcon& b : builds)
			views.push_back({b.pos, b.cmdID, b.team, b.facing});
		drawer->DrawBuildIcons(views);
	};
	hooks.outlineFonts = [] { return guihandler != nullptr && guihandler->outlineFonts; };
	hooks.project = [](const float3& pos) {
		const CCamera* camera = CCamera::GetActive();
		// Window depth runs from 0 to 1, so a depth of 2 keeps the answer for a missing camera
		// apart from a real point at the corner (0, 0).
		if (camera == nullptr)
			return CCursorIcons::SScreenPos{0.0f, 0.0f, 2.0f};
		const float3 w = camera->CalcViewPortCoordinates(pos);
		return CCursorIcons::SScreenPos{w.x, w.y, w.z};
	};
	return hooks;
}

/// The cursor icons, the mouse's drag box and the active command's in-world overlays.
void DrawInterfaceOverlays()
{
	// Made on the first call and kept until the program ends, so it outlives the drawers across
	// Kill and a reload. That is why its hooks look up the unit drawer, the menu and the camera on
	// each call and capture none of them.
	static CCursorIconsPainter cursorIconsPainter(MakeCursorIconsPainterHooks());
	cursorIconsPainter.Draw(cursorIcons, cmdColors.useQueueIcons, cmdColors.queueIconAlpha, cmdColors.queueIconScale);
	if (mouse != nullptr)
		mouse->DrawSelectionBox();
	if (guihandler != nullptr)
		guihandler->DrawMapStuff(false);
}

/// The path overlay for the path manager's kind, with the AIs' debug drawing; the ground
/// move type's debug lines follow the overlay's switch.
void SetPathDrawer()
{
	IPathDrawer::GetInstance();
	DebugOverlayPeers::InstallAIDebugDraw();
	// The installed set is read, one member changed and the set put back, so hooks that others
	// placed in the same struct survive. Installing a fresh struct here would wipe them.
	// KillPathDrawer does the same to put that one member back to its default.
	SGroundMoveDebugHooks hooks = InstalledHooks<SGroundMoveDebugHooks>();
	hooks.pathDrawerEnabled = [] { return pathDrawer != nullptr && pathDrawer->enabled; };
	InstallHooks(hooks);
}

/// Drawn for the local player's view, switched by the presentation state.
void DrawPaths()
{
	if (pathDrawer == nullptr)
		return;
	// The switch is copied on each draw, and the ground move type's hook from SetPathDrawer reads
	// the same field, so both overlays turn on and off together.
	pathDrawer->enabled = IPresentationTargets::Get().Presentation().debugPath;
	pathDrawer->SetView(DebugOverlayPeers::LocalOverlayView());
	pathDrawer->DrawAll();
}

void KillPathDrawer()
{
	SGroundMoveDebugHooks hooks = InstalledHooks<SGroundMoveDebugHooks>();
	hooks.pathDrawerEnabled = SGroundMoveDebugHooks{}.pathDrawerEnabled;
	// The hook is replaced before the drawer it asks about is freed.
	InstallHooks(hooks);
	IPathDrawer::FreeInstance(pathDrawer);
	DebugOverlayPeers::ResetAIDebugDraw();
	DebugDrawerQuadField::SetEnabled(false);
}

/// The debug stage: collision volumes, visibility, and the quad-field overlay's switch.
void DrawDebugOverlays()
{
	// The quad-field overlay draws from call-ins of the next frames, with this frame's view.
	const bool quadField = IPresentationTargets::Get().Presentation().quadFieldOverlay;
	// The overlay's existence is its state: SetEnabled is called when the wish and the instance
	// disagree, not on each frame. The instance is tested afresh below, since this call may have
	// made or freed it.
	if (quadField != (DebugDrawerQuadField::instance != nullptr))
		DebugDrawerQuadField::SetEnabled(quadField);
	if (DebugDrawerQuadField::instance != nullptr)
		DebugDrawerQuadField::instance->SetView(DebugOverlayPeers::LocalOverlayView());
	DebugColVolDrawer::enable = IPresentationTargets::Get().Presentation().debugColVol;
	if (DebugColVolDrawer::enable) {
		DebugColVolDrawer::SContext context;
		context.view = DebugOverlayPeers::LocalOverlayView();
		context.frameNum = gs->frameNum;
		// Volumes stand where the model drawers show their objects in this frame; an object
		// the drawer does not list has no current record.
		context.unitDrawnAt = [](const CUnit* u) -> std::optional<DebugColVolDrawer::SDrawnAt> {
			const CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
			// An object the drawer does not list gets the shared dummy allocator, so comparing
			// addresses tells whether it is listed. The test must come before GetRecord, whose
			// result would not describe an unlisted object. The feature version below follows the
			// same rule.
			if (data == nullptr || &data->GetObjectTransformAlloc(u) == &ScopedTransformMemAlloc::Dummy())
				return std::nullopt;
			const SUnitDrawRecord& r = data->GetRecord(u);
			return DebugColVolDrawer::SDrawnAt{r.drawPos, r.drawMidPos};
		};
		context.featureDrawnAt = [](const CFeature* f) -> std::optional<DebugColVolDrawer::SDrawnAt> {
			const CFeatureDrawerData* data = CFeatureDrawer::GetDrawerData();
			if (data == nullptr || &data->GetObjectTransformAlloc(f) == &ScopedTransformMemAlloc::Dummy())
				return std::nullopt;
			const SFeatureDrawRecord& r = data->GetRecord(f);
			return DebugColVolDrawer::SDrawnAt{r.drawPos, r.drawMidPos};
		};
		DebugColVolDrawer::Draw(context);
	}
	DebugVisibilityDrawer::enable = IPresentationTargets::Get().Presentation().debugVisibility;
	DebugVisibilityDrawer::DrawWorld();
}

/// The smooth-mesh overlay, made on the first frame that asks for it; "airmesh" switches it.
void DrawSmoothHeightMesh()
{
	SmoothHeightMeshDrawer* drawer = SmoothHeightMeshDrawer::GetInstance();
	drawer->drawEnabled = IPresentationTargets::Get().Presentation().airMesh;
	drawer->SetView(DebugOverlayPeers::LocalOverlayView());
	drawer->Draw(1.0f);
}

// Only the driver's refusal is caught; other exceptions go on to InitPost's caller. After a
// refusal the null handler takes the place of the real one.
void CreateInfoTextures()
{
	// A driver that cannot make the overlays costs the overlays, not the game.
	try {
		IInfoTextureHandler::Create();
	} catch (const opengl_error& e) {
		LOG_L(L_ERROR, "[%s] info overlays unavailable, the driver refused them: %s", "CreateInfoTextures", e.what());
		IInfoTextureHandler::CreateNull();
	}
}

/// The clip plane is given in eye space with an identity model-view, so it stays in world space.
void SetWorldClipPlane(const double (&plane)[4])
{
	// The push and pop leave the matrix as it was, provided model-view is the current matrix mode.
	// The plane stays enabled on return, so the caller has to disable it; DrawAlphaObjects does so
	// after each of its two halves.
	glPushMatrix();
	glLoadIdentity();
	glClipPlane(GL_CLIP_PLANE3, plane);
	glPopMatrix();
	glEnable(GL_CLIP_PLANE3);
}
} // namespace

// The defaults for the map's side forward to the map renderer and do nothing when there is none,
// so they can be called before it is made and after it is gone.
void IWorldDrawerPeers::InitGroundDrawer()
{
	if (CMapRenderer* renderer = CMapRenderer::Get(); renderer != nullptr)
		renderer->InitGroundDrawer();
}

void IWorldDrawerPeers::KillGroundDrawer()
{
	if (CMapRenderer* renderer = CMapRenderer::Get(); renderer != nullptr)
		renderer->KillGroundDrawer();
}

// Null when there is no map renderer. The renderer may also have no ground drawer yet, so the
// result is tested before use even when a renderer exists.
CBaseGroundDrawer* IWorldDrawerPeers::GroundDrawer()
{
	CMapRenderer* renderer = CMapRenderer::Get();
	return (renderer != nullptr) ? renderer->GetGroundDrawer() : nullptr;
}

void IWorldDrawerPeers::UpdateMapDraw(bool firstCall)
{
	if (CMapRenderer* renderer = CMapRenderer::Get(); renderer != nullptr)
		renderer->Heights().UpdateDraw(firstCall);
}

bool IWorldDrawerPeers::HasVisibleWater() const
{
	return readMap != nullptr && readMap->HasVisibleWater();
}

void IWorldDrawerPeers::UpdateShadingTexture()
{
	if (CMapRenderer* renderer = CMapRenderer::Get(); renderer != nullptr)
		renderer->UpdateShadingTexture();
}

CWorldDrawer::CWorldDrawer(IWorldDrawerPeers& peers) : peers(peers) {}

void CWorldDrawer::InitPre()
{
	// First, because the stage it prepares is handed to the feature drawer at the end of this
	// method and to the unit drawer in InitPost.
	InitLuaObjectDrawer();
	CColorMap::InitStatic();
	S3DModelVAO::Init(CreateModelVAOBuffers());
	modelLoader.Init(&ModelTextureHandlers());
	peers.SetLoadMessage("Creating Unit Textures");
	textureHandler3DO.Init();
	textureHandlerQ3O.Init();
	peers.SetLoadMessage("Creating Sky");
	ISky::SetSky(peers.EnvDrawPeers());
	if (mapInfo != nullptr)
		sunLightingInst->Init();
	CFeatureDrawer::InitStatic(LuaObjectDrawer::Stage(), peers.ModelDrawerView());
}

void CWorldDrawer::InitPost()
{
	// Holds the ground drawer's failure until the drawers after it are made; the first byte tells
	// whether there was one. Longer messages are cut to 511 characters and the closing zero.
	char errorText[512] = {0};
	// preload tasks may still run on the workers
	CModelsLock::lock.SetActive(CModelsLock::LockType::RealIndex);

	const bool preload = peers.PreloadModels();
	peers.SetLoadMessage("Loading Models");
	{
		// Held through the whole block, and released by unwinding if something in it throws.
		auto lock = CLoadLock::GetScopedLock();

		peers.SetLoadMessage("Creating ShadowHandler");
		shadowHandler.Init(peers.ShadowHandlerPeers());
		peers.SetLoadMessage("Creating InfoTextureHandler");
		CreateInfoTextures();

		peers.SetLoadMessage("Creating GroundDrawer");
		try {
			peers.InitGroundDrawer();
		} catch (const content_error& e) {
			// the drawers that do not need the ground still get made, so that Kill finds them all
			std::snprintf(errorText, sizeof(errorText), "[WorldDrawer::%s] caught exception \"%s\"", "InitPost",
			              e.what());
		}

		peers.SetLoadMessage("Creating GrassDrawer");
		peers.CreateGrassDrawer();
		// Deleting null does nothing, so this serves a first load, and it frees the old view if
		// the method runs again without a Kill between.
		delete inMapDrawerView;
		inMapDrawerView =
		    new CInMapDrawView(&RenderBuffer::GetTypedBuffer<VA_TYPE_TC>(), &RenderBuffer::GetTypedBuffer<VA_TYPE_C>());
		SetPathDrawer();
		DepthBufferCopy::Init();
		IGroundDecalDrawer::Init();

		peers.SetLoadMessage("Creating ProjectileDrawer & UnitDrawer");
		InitProjectileDrawer();
		InitUnitDrawer(peers.ModelDrawerView());
		// The saved failure is raised here, before the water is made. From this point the caller
		// sees a content_error, the same type that was caught.
		if (errorText[0] != 0)
			throw content_error(errorText);

		peers.SetLoadMessage("Creating Water");
		// a reload keeps the renderer it already has
		IWater::SetWater(-1);
		if (const ISky* sky = Sky(); sky != nullptr)
			sky->SetupFog();
	}

	peers.SetLoadMessage("Finalizing Models");
	// Without preloading, models are still to come, so the real lock stays active and the upload
	// below is left out. The two steps belong together: the lock becomes a no-op once no loads run
	// side by side.
	if (!preload)
		return;
	if (S3DModelVAO::HasInstance()) {
		const auto lock = CLoadLock::GetScopedLock();
		S3DModelVAO& vao = S3DModelVAO::GetInstance();
		// The upload runs before the flag that lets the processor's copy go, since it is that copy
		// which is sent to the graphics card.
		vao.UploadVBOs();
		vao.discardCpuData = true;
	}
	modelLoader.LogErrors();
	// every definition's model is in: later loads run one at a time
	CModelsLock::lock.SetActive(CModelsLock::LockType::NoopIndex);
}

void CWorldDrawer::Update(bool newSimFrame)
{
	static const CTimerSlot updateTimer = Timer("Update::WorldDrawer");
	const ScopedTimer timer(updateTimer);

	// True on the first update after a load, as Kill sets the counter back to 0. The counter is
	// raised at the end, so the steps above it agree on the answer.
	const bool firstCall = (numUpdates == 0);
	UpdateLuaObjectDrawer(firstCall);
	peers.UpdateMapDraw(firstCall);
	if (DrawGround()) {
		if (CBaseGroundDrawer* ground = peers.GroundDrawer(); ground != nullptr)
			ground->Update();
	}
	UpdateModelAndProjectileDrawers(peers.ModelDrawerView().camera);
	// Textures, sky and water advance with the simulation, so they stand still while the game is
	// paused. The model and projectile updates above run on each call, since the camera and the
	// time offset move between simulation frames.
	if (newSimFrame) {
		if (projectileDrawer != nullptr)
			projectileDrawer->UpdateTextures();
		{
			static const CTimerSlot skyWaterTimer = Timer("Update::WorldDrawer::{Sky,Water}");
			const ScopedTimer skyWater(skyWaterTimer);
			if (ISky* sky = Sky(); sky != nullptr)
				sky->Update();
			IWater::RebuildIfRequested();
			if (IWater::water != nullptr)
				IWater::water->Update();
		}
		modelLoader.LogErrors();
	}
	++numUpdates;
}

void CWorldDrawer::GenerateIBLTextures()
{
	const SEnvDrawHooks env = peers.EnvDrawPeers();
	if (shadowHandler.shadowsReady) {
		WORLD_PASS(shadows, "Draw::World::CreateShadows");
		// the shadow map's draw mode, as Lua and the shaders that read it see it
		env.setGameDrawMode(2);
		shadowHandler.CreateShadows(peers.GroundDrawer());
		env.setGameDrawMode(EnvDrawMode::Normal);
	}
	{
		WORLD_PASS(refl, "Draw::World::UpdateReflTex");
		cubeMapHandler.UpdateReflectionTexture(env);
	}

	const auto group = GL::DebugGroup::GetScoped(GL_DEBUG_SOURCE_APPLICATION, "Draw::World::UpdateMisc");
	// a change made while the game loaded reaches the listeners here, on the main thread
	CSunLighting::FlushSunChanged();
	// Each exchange reads a flag and clears it in one step, so a change is handled once. The flags
	// are taken whether or not the light also moved, which keeps a change from being handled again
	// on the next frame.
	const bool sunChanged = std::exchange(sunLightingInst->updated, false);
	ISky* sky = Sky();
	const bool skyChanged = (sky != nullptr) && std::exchange(sky->atmosphereChanged, false);
	const bool waterChanged = std::exchange(waterRenderingInst->updated, false);
	const float4 lightDir = SkyLightDir();
	// Kill resets lastLightDir to the default, so the first call after a load counts as a change
	// unless the light equals that default.
	const bool lightChanged = !(lightDir == lastLightDir);

	// A moved light redoes the specular, sky and shading textures. A changed atmosphere alone
	// redoes the sky texture, and a sun or water change alone redoes the shading texture. When
	// light and atmosphere change together, the sky texture is still built once.
	if (lightChanged) {
		lastLightDir = lightDir;
		{
			static const CTimerSlot specTimer = Timer("Draw::World::UpdateSpecTex");
			const ScopedTimer spec(specTimer);
			cubeMapHandler.UpdateSpecularTexture();
		}
		static const CTimerSlot skyTexTimer = Timer("Draw::World::UpdateSkyTex");
		const ScopedTimer skyTex(skyTexTimer);
		if (sky != nullptr)
			sky->UpdateSkyTexture();
	} else if (skyChanged) {
		static const CTimerSlot skyTexTimer = Timer("Draw::World::UpdateSkyTex");
		const ScopedTimer skyTex(skyTexTimer);
		if (sky != nullptr)
			sky->UpdateSkyTexture();
	}
	// the shading texture holds the ground's lighting and the water's colours, not the sky's
	if (lightChanged || sunChanged || waterChanged) {
		static const CTimerSlot shadingTimer = Timer("Draw::World::UpdateShadingTex");
		const ScopedTimer shading(shadingTimer);
		peers.UpdateShadingTexture();
	}
}

void CWorldDrawer::Draw(const SViewFrame& frame)
{
	WORLD_PASS(world, "Draw::World");

	// the translucent pass's quads are written on the pool while the opaque passes draw
	if (projectileDrawer != nullptr)
		projectileDrawer->StartAlpha();
	const float3 fog = FogColor();
	glClearColor(fog.x, fog.y, fog.z, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	glDepthMask(GL_TRUE);
	glEnable(GL_DEPTH_TEST);
	glDisable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

	// Opaque things go first so that their depth is in place when the translucent ones are tested
	// against it.
	DrawOpaqueObjects();
	DrawAlphaObjects();
	{
		WORLD_PASS(drawWorld, "Draw::World::DrawWorld");
		eventHandler.DrawWorld();
	}
	DrawMiscObjects(frame);

	// The surface lies at height 0: a camera at y = -10 gets the tint, one at exactly 0 does not.
	// It comes after the markers and overlays, so it colours them too, and it changes the
	// matrices, so no world drawing may follow it.
	if (DrawWater() && !mapRenderingInst->voidWater && frame.pos.y < 0.0f)
		DrawBelowWaterOverlay(frame);

	glDisable(GL_FOG);
	// Closes what StartAlpha opened at the top. An early return added between the two would skip
	// it.
	if (projectileDrawer != nullptr)
		projectileDrawer->AbandonAlpha();
}

void CWorldDrawer::DrawOpaqueObjects()
{
	// With the ground switched off, its decals, flashes, foliage, the smooth-mesh overlay and
	// Lua's pre-decal call-in are skipped as well.
	if (DrawGround()) {
		{
			WORLD_PASS(terrain, "Draw::World::Terrain");
			if (CBaseGroundDrawer* ground = peers.GroundDrawer(); ground != nullptr)
				ground->Draw(DrawPass::Normal);
			// the copy holds the terrain's depth alone; a software renderer finishes the
			// terrain's pixels here
			if (depthBufferCopy != nullptr) {
				WORLD_PASS(depthCopy, "Draw::World::Terrain::DepthCopy");
				depthBufferCopy->MakeDepthBufferCopy();
			}
		}
		eventHandler.DrawPreDecals();
		{
			WORLD_PASS(decals, "Draw::World::Decals");
			if (groundDecals != nullptr)
				groundDecals->Draw();
			if (projectileDrawer != nullptr)
				projectileDrawer->DrawGroundFlashes();
		}
		{
			WORLD_PASS(foliage, "Draw::World::Foliage");
			peers.DrawGrass();
		}
		DrawSmoothHeightMesh();
	}

	{
		WORLD_PASS(skyPass, "Draw::World::Sky");
		if (ISky* sky = Sky(); sky != nullptr)
			sky->Draw();
	}
	selectedUnitsHandler.Draw();
	eventHandler.DrawWorldPreUnit();
	{
		WORLD_PASS(models, "Draw::World::Models::Opaque");
		// Both flags false means the main view, neither a reflection nor a refraction pass.
		DrawOpaqueModels(false, false);
	}
	{
		WORLD_PASS(projectiles, "Draw::World::Models::Projectiles");
		if (projectileDrawer != nullptr)
			projectileDrawer->DrawOpaque(false, false);
	}
	{
		WORLD_PASS(debug, "Draw::OpaqueObjects::Debug");
		DrawDebugOverlays();
		DrawPaths();
	}
}

void CWorldDrawer::DrawAlphaObjects()
{
	// A clip plane (a, b, c, d) keeps points where ax + by + cz + d is at least 0. Here y = -5
	// gives 5 and is kept, while y = 5 gives -5 and is cut; AboveWater is the reverse.
	static constexpr double BelowWater[4] = {0.0, -1.0, 0.0, 0.0};
	static constexpr double AboveWater[4] = {0.0, 1.0, 0.0, 0.0};
	// Read once, so the halves agree: with water each object is drawn below and then above the
	// surface, without it everything is drawn once and the method returns early.
	const bool clipWater = DrawWater() && peers.HasVisibleWater();

	glEnable(GL_BLEND);
	glDepthFunc(GL_LEQUAL);
	{
		WORLD_PASS(alpha, "Draw::World::Models::Alpha");
		if (clipWater)
			SetWorldClipPlane(BelowWater);
		DrawAlphaModels(false, false);
	}
	{
		WORLD_PASS(particles, "Draw::World::Particles");
		// With water this draws the part below, and the call near the end of the method draws the
		// part above. Without water both arguments are true and this one call does all.
		DrawAlphaProjectiles(!clipWater, true);
		// Off before the water is drawn, or the plane would cut the surface itself.
		if (clipWater)
			glDisable(GL_CLIP_PLANE3);
	}
	if (!clipWater)
		return;

	{
		WORLD_PASS(water, "Draw::World::Water");
		// Between the two halves, so that the surface blends over what lies beneath it and what
		// lies above blends over the surface.
		UpdateAndDrawWater(peers.EnvDrawPeers(), IPresentationTargets::Get().Presentation().wireWater);
		eventHandler.DrawWaterPost();
	}
	{
		// Spelled out because the timer and the debug group have different names here, and
		// WORLD_PASS takes one name for both. The timer shares its name with the first half's.
		static const CTimerSlot alphaTimer = Timer("Draw::World::Models::Alpha");
		const ScopedTimer timer(alphaTimer);
		const auto group = GL::DebugGroup::GetScoped(GL_DEBUG_SOURCE_APPLICATION, "Draw::World::Alpha");
		SetWorldClipPlane(AboveWater);
		DrawAlphaModels(false, false);
	}
	{
		WORLD_PASS(particles, "Draw::World::Particles");
		DrawAlphaProjectiles(true, false);
		glDisable(GL_CLIP_PLANE3);
	}
}

void CWorldDrawer::DrawMiscObjects(const SViewFrame& frame)
{
	// Comes before the selection's commands, because that step ends by drawing the lines collected
	// so far; Lua's queues added after it would miss the batch.
	CommandDrawer::GetInstance()->DrawLuaQueuedUnitSetCommands();
	DrawSelectedCommandsIfAsked();
	DrawWorldUnitIcons();
	DrawInterfaceOverlays();
	if (inMapDrawerView != nullptr && globalRendering != nullptr && globalRendering->drawMapMarks &&
	    !frame.hideInterface)
		inMapDrawerView->Draw(SMapDrawViewer::Local(), frame.pos);
}

void CWorldDrawer::DrawBelowWaterOverlay(const SViewFrame& frame)
{
	// The square reaches half the far plane each way from the camera. With a far plane of 8000 and
	// the camera at x = 1000, z = 2000, h is 4000, x runs from -3000 to 5000, z from -2000 to
	// 6000, and the walls go down to -4000.
	const float h = frame.farPlane * 0.5f;
	const float3 cam = frame.pos;
	const float corners[4][2] = {
	    {cam.x - h, cam.z - h}, {cam.x - h, cam.z + h}, {cam.x + h, cam.z + h}, {cam.x + h, cam.z - h}};

	float surface[4 * 3];
	for (int i = 0; i < 4; ++i) {
		surface[i * 3 + 0] = corners[i][0];
		surface[i * 3 + 1] = 0.0f;
		surface[i * 3 + 2] = corners[i][1];
	}
	// four walls down to -h, closing at the first corner
	float walls[10 * 3];
	// Five top and bottom pairs make the strip's 10 vertices. The last write, with i = 4 and k =
	// 2, goes to (4 * 2 + 1) * 3 + 2 = 29, the final element of the array.
	for (int i = 0; i < 5; ++i) {
		const float* c = corners[i % 4];
		const float top[3] = {c[0], 0.0f, c[1]};
		const float bottom[3] = {c[0], -h, c[1]};
		for (int k = 0; k < 3; ++k) {
			walls[(i * 2 + 0) * 3 + k] = top[k];
			walls[(i * 2 + 1) * 3 + k] = bottom[k];
		}
	}

	glEnableClientState(GL_VERTEX_ARRAY);
	// The sheets are translucent, so they are tested against depth without writing it. Writing is
	// turned back on below, since a later depth clear would otherwise do nothing.
	glDepthMask(GL_FALSE);
	glDisable(GL_TEXTURE_2D);
	glColor4f(0.0f, 0.5f, 0.3f, 0.5f);
	glVertexPointer(3, GL_FLOAT, 0, surface);
	glDrawArrays(GL_QUADS, 0, 4);
	glVertexPointer(3, GL_FLOAT, 0, walls);
	glDrawArrays(GL_QUAD_STRIP, 0, 10);
	glDepthMask(GL_TRUE);
	glDisableClientState(GL_VERTEX_ARRAY);

	// The surface and walls above are in world space and need the camera's matrices; the quad
	// below is in screen fractions and needs these. The camera's matrices are not put back.
	ResetMVPMatrices();

	static constexpr float Screen[4 * 3] = {0, 0, -1, 1, 0, -1, 1, 1, -1, 0, 1, -1};
	glEnableClientState(GL_VERTEX_ARRAY);
	glDisable(GL_TEXTURE_2D);
	// Blended over the whole view at one third: a white pixel (1, 1, 1) becomes about (0.67, 0.73,
	// 0.93).
	glColor4f(0.0f, 0.2f, 0.8f, 0.333f);
	glVertexPointer(3, GL_FLOAT, 0, Screen);
	glDrawArrays(GL_QUADS, 0, 4);
	glDisableClientState(GL_VERTEX_ARRAY);
}

void CWorldDrawer::DrawOpaqueModels(bool reflection, bool refraction)
{
	if (const CUnitDrawer* drawer = CUnitDrawer::GetDrawer(); drawer != nullptr)
		drawer->Draw(reflection, refraction);
	if (const CFeatureDrawer* drawer = CFeatureDrawer::GetDrawer(); drawer != nullptr)
		drawer->Draw(reflection, refraction);
}

void CWorldDrawer::DrawAlphaModels(bool reflection, bool refraction)
{
	if (const CUnitDrawer* drawer = CUnitDrawer::GetDrawer(); drawer != nullptr)
		drawer->DrawAlphaPass(reflection, refraction);
	if (const CFeatureDrawer* drawer = CFeatureDrawer::GetDrawer(); drawer != nullptr)
		drawer->DrawAlphaPass(reflection, refraction);
}

// Maps x and y from 0 to 1 onto the viewport. It leaves model-view as the current matrix mode,
// blending on and the depth test off, so a caller that needs depth testing afterwards has to
// enable it.
void CWorldDrawer::ResetMVPMatrices() const
{
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	if (globalRendering != nullptr && globalRendering->supportClipSpaceControl)
		__tarnel_gluOrtho2D(0, 1, 0, 1);
	else
		__tarnel_gluOrtho2D_noCC(0, 1, 0, 1);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();

	glEnable(GL_BLEND);
	glDisable(GL_DEPTH_TEST);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void CWorldDrawer::Kill(const SViewFrame& frame)
{
	infoTextureHandler.reset();
	IWater::water.reset();
	ISky::sky.reset();
	peers.KillGrassDrawer();
	KillPathDrawer();
	shadowHandler.Kill();
	delete inMapDrawerView;
	inMapDrawerView = nullptr;

	// On a reload the three drawer families are told so through this flag, while the model store
	// and the texture handlers below are killed either way.
	const bool reload = frame.globalReload;
	CFeatureDrawer::KillStatic(reload);
	KillUnitDrawer(reload);
	CProjectileDrawer::KillStatic(reload);
	// After the unit and feature drawers, which draw from this store.
	S3DModelVAO::Kill();
	modelLoader.Kill();
	textureHandler3DO.Kill();
	textureHandlerQ3O.Kill();

	peers.KillGroundDrawer();
	IGroundDecalDrawer::FreeInstance();
	DepthBufferCopy::Kill();
	// Near the end, after the unit and feature drawers that were given its stage.
	KillLuaObjectDrawer();
	SmoothHeightMeshDrawer::FreeInstance();
	// Together with the light below, this makes the next load's first Update and first lighting
	// check behave as first calls again.
	numUpdates = 0;
	lastLightDir = float4();
}
