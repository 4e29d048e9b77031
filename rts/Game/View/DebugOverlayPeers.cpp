// The world drawer's debug overlays in the windowed program: the local
// player's view handed to them, their switches taken from the presentation
// state, and their creation and teardown with the world.
#include "Game/View/DebugOverlayPeers.h"

#include "ExternalAI/AIHost.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Game/SelectedUnitsHandler.h"
#include "Game/Setup/GlobalUnsynced.h"
#include "Game/UI/MiniMap.h"
#include "Game/UI/MouseHandler.h"
#include "Game/View/WorldDrawerPeers.h"
#include "Rendering/DebugColVolDrawer.h"
#include "Rendering/DebugDrawerAI.h"
#include "Rendering/DebugDrawerQuadField.h"
#include "Rendering/DebugOverlayView.h"
#include "Rendering/DebugVisibilityDrawer.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/SmoothHeightMeshDrawer.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/InstalledHooks.h"
#include "System/TarnelMath.h"

#include <optional>

namespace {
SPresentationState& Presentation()
{
	return IPresentationTargets::Get().Presentation();
}

} // namespace

SOverlayView DebugOverlayPeers::LocalOverlayView()
{
	SOverlayView v;
	if (gu != nullptr) {
		v.team = gu->myTeam;
		v.allyTeam = gu->myAllyTeam;
		v.spectating = gu->spectating;
		v.spectatingFullView = gu->spectatingFullView;
	}
	const std::set<int>& selected = selectedUnitsHandler.SelectedUnits();
	v.selectedUnits.assign(selected.begin(), selected.end());
	if (const CCamera* cam = CCamera::GetActive()) {
		v.cameraPos = cam->GetPos();
		v.farPlaneDist = cam->frustum.scales.w;
		for (int i = 0; i < 4; ++i)
			v.farCorners[std::size_t(i)] = cam->frustum.verts[4 + i];
		v.nearPlane = cam->frustum.planes[4];
	}
	if (mouse != nullptr)
		v.mouseDir = mouse->cursorDir;
	v.boxInView = [](const float3& mins, const float3& maxs) {
		const CCamera* cam = CCamera::GetActive();
		return cam == nullptr || cam->InView(AABB{mins, maxs});
	};
	v.sphereInView = [](const float3& pos, float radius) {
		const CCamera* cam = CCamera::GetActive();
		return cam == nullptr || cam->InView(pos, radius);
	};
	v.applyMinimapConstraints = [] {
		if (minimap != nullptr)
			minimap->ApplyConstraintsMatrix();
	};
	return v;
}

void DebugOverlayPeers::InstallAIDebugDraw()
{
	DebugDrawerAI::GetInstance()->ResetTeams(int(teamHandler.teams.size()));
	SAIDebugDrawHooks hooks;
	hooks.draw = [](int team, const SAIDebugDrawRecord& record) {
		return DebugDrawerAI::GetInstance()->Dispatch(team, record);
	};
	hooks.enabled = [] { return DebugDrawerAI::GetInstance()->IsEnabled(); };
	InstallHooks(hooks);
}

void DebugOverlayPeers::ResetAIDebugDraw()
{
	InstallHooks(SAIDebugDrawHooks{});
}

void DebugOverlayPeers::DrawAIDebugOverlay()
{
	DebugDrawerAI* drawer = DebugDrawerAI::GetInstance();
	drawer->SetEnabled(Presentation().debugDrawAI);
	drawer->Draw(LocalOverlayView());
}

using DebugOverlayPeers::LocalOverlayView;

void CGameWorldDrawerPeers::DrawSmoothHeightMesh(float factor)
{
	SmoothHeightMeshDrawer* drawer = SmoothHeightMeshDrawer::GetInstance();
	drawer->drawEnabled = Presentation().airMesh;
	drawer->SetView(LocalOverlayView());
	drawer->Draw(factor);
}

void CGameWorldDrawerPeers::FreeSmoothHeightMesh()
{
	SmoothHeightMeshDrawer::FreeInstance();
}

void CGameWorldDrawerPeers::DrawDebugOverlays()
{
	// The quad-field overlay draws from call-ins of the next frames, with this frame's view.
	const bool quadField = Presentation().quadFieldOverlay;
	if (quadField != (DebugDrawerQuadField::instance != nullptr))
		DebugDrawerQuadField::SetEnabled(quadField);
	if (DebugDrawerQuadField::instance != nullptr)
		DebugDrawerQuadField::instance->SetView(LocalOverlayView());
	DebugColVolDrawer::enable = Presentation().debugColVol;
	if (DebugColVolDrawer::enable) {
		DebugColVolDrawer::SContext context;
		context.view = LocalOverlayView();
		context.frameNum = gs->frameNum;
		// Volumes stand where the model drawers show their objects in this frame; an object
		// the drawer does not list has no current record.
		context.unitDrawnAt = [](const CUnit* u) -> std::optional<DebugColVolDrawer::SDrawnAt> {
			const CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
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
	DebugVisibilityDrawer::enable = Presentation().debugVisibility;
	DebugVisibilityDrawer::DrawWorld();
}
