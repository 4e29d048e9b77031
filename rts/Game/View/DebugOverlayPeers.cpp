// The debug overlays' side of the windowed program: the local player's view as
// the overlays take it and the AIs' debug drawing.
#include "Game/View/DebugOverlayPeers.h"

#include "ExternalAI/AIHost.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/DebugDrawerAI.h"
#include "Rendering/DebugDrawerQuadField.h"
#include "Rendering/DebugOverlayView.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/InstalledHooks.h"
#include "System/TarnelMath.h"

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
	const SelectedUnitSet& selected = selectedUnitsHandler.SelectedUnits();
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
