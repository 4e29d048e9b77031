/*
 * Collects one frame's values for the uniform blocks into a single record, and holds the small
 * helpers that feed it or pass frame state on. GatherUniformFrameInputs starts from the record's
 * defaults and overwrites a group only when its source exists. The wind, minimap and mouse part is
 * a function of its own that takes its sources and its ray trace as arguments, so it can run with
 * some of them absent. TakeOverDrawState should run before gathering, because the time offset read
 * there is the one it writes.
 */
#include "Game/View/UniformFrameInputs.h"

#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Game/Game.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "Map/ReadMap.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Sim/Features/Feature.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/TraceRay.h"
#include "Sim/World/Viewer.h"

#include <algorithm>

namespace {
void CopyCamera(const CCamera& cam, SUniformFrameInputs::SCamera& out)
{
	out.view = cam.viewMatrix;
	out.proj = cam.projectionMatrix;
	out.viewProj = cam.viewProjectionMatrix;
	out.billboard = cam.billboardMatrix;
	out.viewInv = cam.viewMatrixInverse;
	out.projInv = cam.projectionMatrixInverse;
	out.viewProjInv = cam.viewProjectionMatrixInverse;
	out.farPlane = cam.frustum.scales.w;
}
} // namespace

SUniformFrameInputs GatherUniformFrameInputs()
{
	// The simulation state gs must exist already, as it is read without a test; the optional
	// sources are tested one by one.
	SUniformFrameInputs inputs;
	inputs.frameNum = gs->frameNum;
	if (globalRendering != nullptr)
		inputs.timeOffset = globalRendering->timeOffset;
	// Map dimensions are scaled by 8, so mapx = 512 gives 4096. The first pair is the real size
	// and the second the power-of-two size.
	inputs.mapSize = float4(mapDims.mapx * 8.0f, mapDims.mapy * 8.0f, mapDims.pwr2mapx * 8.0f, mapDims.pwr2mapy * 8.0f);
	if (readMap != nullptr)
		inputs.mapHeight = float4(readMap->GetCurrMinHeight(), readMap->GetCurrMaxHeight(), readMap->GetInitMinHeight(),
		                          readMap->GetInitMaxHeight());

	// the modern model programs take their cameras, sun and shadow view from here
	if (CCamera::slots != nullptr) {
		CopyCamera(CCamera::slots[CameraSlot::Player], inputs.playerCamera);
		CopyCamera(CCamera::slots[CameraSlot::Reflection], inputs.reflectionCamera);
	}
	inputs.shadowView = shadowHandler.GetShadowViewMatrix(CShadowHandler::MATRIX_DRAW);
	inputs.shadowProj = shadowHandler.GetShadowProjectionMatrix(CShadowHandler::MATRIX_DRAW);
	// haveSky tells the reader of the record whether the fog and light values were filled. The
	// light direction is taken from the shadow handler, not from the sky object.
	if (const ISky* sky = ISky::sky.get(); sky != nullptr) {
		inputs.haveSky = true;
		inputs.skyFogColor = sky->fogColor;
		inputs.skyFogStart = sky->fogStart;
		inputs.skyFogEnd = sky->fogEnd;
		inputs.skyLightDir = shadowHandler.SkyLightDir();
	}
	if (const CSunLighting* sun = sunLightingInst; sun != nullptr) {
		inputs.sunAmbientModel = sun->modelAmbientColor;
		inputs.sunAmbientMap = sun->groundAmbientColor;
		inputs.sunDiffuseModel = sun->modelDiffuseColor;
		inputs.sunDiffuseMap = sun->groundDiffuseColor;
		inputs.sunSpecularModel = sun->modelSpecularColor;
		inputs.sunSpecularMap = sun->groundSpecularColor;
		// Ground density comes first and model density second, with the last two components unused
		// at 0.
		inputs.shadowDensity = float4(sun->groundShadowDensity, sun->modelShadowDensity, 0.0f, 0.0f);
	}

	// Without camera slots this stays null, and the helper then leaves out the world point but
	// still fills the cursor and the buttons.
	const CCamera* player = (CCamera::slots != nullptr) ? &CCamera::slots[CameraSlot::Player] : nullptr;
	GatherWindMiniMapMouse(inputs, &envResHandler, minimap, mouse, player);

	// Entries are indexed by team number, dead teams included, so a team's index stays the same
	// when another dies.
	inputs.teams.resize(static_cast<std::size_t>(teamHandler.TeamCount()));
	for (int i = 0; i < teamHandler.TeamCount(); i++) {
		const CTeam* team = teamHandler.Team(i);
		inputs.teams[i].isDead = team->isDead;
		std::copy(team->color, team->color + 4, inputs.teams[i].rgba);
	}
	return inputs;
}

SCursorRayHit TraceCursorRay(const float3& from, const float3& dir, float length)
{
	// Without a local player record the default viewer is used; otherwise the ray sees what the
	// player's ally team, or a full-view spectator, may see.
	const SViewer viewer = (gu != nullptr) ? SViewer{gu->myAllyTeam, gu->spectatingFullView} : SViewer{};
	const CUnit* unit = nullptr;
	const CFeature* feature = nullptr;
	SCursorRayHit hit;
	// The trace reports what it hit through unit and feature. Both start null, so if they stay
	// null the hit keeps hitObject false and only the distance counts.
	hit.distance = TraceRay::GuiTraceRay(viewer, from, dir, length, nullptr, unit, feature, true, false, true);
	// where the model drawers show the object this frame; one they do not list stands where it is
	if (unit != nullptr) {
		hit.hitObject = true;
		hit.objectDrawPos = float3(unit->pos);
		const CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
		// An object the drawer does not list gets the shared dummy allocator, recognised by its
		// address. Its record is asked for only when the allocator is a real one; otherwise the
		// simulation position set above stands.
		if (data != nullptr && &data->GetObjectTransformAlloc(unit) != &ScopedTransformMemAlloc::Dummy())
			hit.objectDrawPos = data->GetRecord(unit).drawPos;
	} else if (feature != nullptr) {
		hit.hitObject = true;
		hit.objectDrawPos = float3(feature->pos);
		const CFeatureDrawerData* data = CFeatureDrawer::GetDrawerData();
		if (data != nullptr && &data->GetObjectTransformAlloc(feature) != &ScopedTransformMemAlloc::Dummy())
			hit.objectDrawPos = data->GetRecord(feature).drawPos;
	}
	return hit;
}

std::uint32_t MouseStatusBits(const CMouseHandler& m)
{
	// Left and right pressed with the lock on gives 1 + 4 + 32 = 37.
	std::uint32_t bits = 0;
	bits |= m.ButtonPressed(CMouseHandler::LeftButton) ? 1u << 0 : 0u;
	bits |= m.ButtonPressed(CMouseHandler::MiddleButton) ? 1u << 1 : 0u;
	bits |= m.ButtonPressed(CMouseHandler::RightButton) ? 1u << 2 : 0u;
	bits |= m.outsideWindow ? 1u << 3 : 0u;
	bits |= m.scrollLocked ? 1u << 4 : 0u;
	bits |= m.locked ? 1u << 5 : 0u;
	return bits;
}

void GatherWindMiniMapMouse(SUniformFrameInputs& inputs, const EnvResourceHandler* wind, const CMiniMap* miniMap,
                            const CMouseHandler* mouseHandler, const CCamera* playerCamera, CursorRayTrace trace)
{
	if (wind != nullptr) {
		const float3& v = wind->GetCurrentWindVec();
		// The vector fills x, y and z, and the strength goes into w.
		inputs.windInfo = float4(v.x, v.y, v.z, wind->GetCurrentWindStrength());
	}
	if (miniMap != nullptr) {
		// The whole source array is copied, so the record's arrays must hold at least as many
		// matrices as the minimap's.
		std::copy(std::begin(miniMap->viewMats), std::end(miniMap->viewMats), inputs.minimapView.begin());
		std::copy(std::begin(miniMap->projMats), std::end(miniMap->projMats), inputs.minimapProj.begin());
	}
	if (mouseHandler == nullptr)
		return;
	inputs.mouseCursor = int2(mouseHandler->lastX, mouseHandler->lastY);
	inputs.mouseStatus = MouseStatusBits(*mouseHandler);
	// Cursor and status are already stored by now. Passing a null trace is a way to get them
	// without casting a ray.
	if (playerCamera == nullptr || trace == nullptr)
		return;

	const float farPlane = playerCamera->frustum.scales.w;
	const float3 from = playerCamera->GetPos();
	const float3 dir = playerCamera->CalcPixelDir(mouseHandler->lastX, mouseHandler->lastY);
	// The ray reaches past the far plane: with a far plane of 10000 it is 14000 long. The far
	// plane itself is passed on below with the hit, along with the drawn position if an object was
	// hit.
	const SCursorRayHit hit = trace(from, dir, 1.4f * farPlane);
	inputs.mouseWorldPos = UniformConstants::MouseWorldPos(from, dir, hit.distance, farPlane,
	                                                       hit.hitObject ? &hit.objectDrawPos : nullptr);
}

// Call it once per frame only: each call advances drawFrame, so a second one would make the same
// picture look like a new frame to drawers that compare the number.
void TakeOverDrawState(SGameDrawState& state, CGlobalRendering& gr)
{
	gr.timeOffset = state.timeOffset;
	gr.lastTimeOffset = state.lastTimeOffset;
	gr.lastFrameTime = state.lastFrameTimeMs;
	gr.lastFrameStart = state.lastFrameStart;
	gr.weightedSpeedFactor = state.weightedSpeedFactor;
	gr.FPS = state.FPS;
	// Drawers remember the frame they last updated in; 0 means never.
	if (++gr.drawFrame == 0)
		gr.drawFrame = 1;
	state.active = gr.active;
}

void TakeOverPresentation(const SPresentationState& presentation)
{
	// A one-way copy: the record's value replaces safeMode on every call, whatever it held before.
	LuaOpenGL::safeMode = presentation.safeGL;
}
