// The debug overlays' side of the windowed program: the local player's view as
// the overlays take it, the AIs' debug drawing and what the AIs ask of the view.
#include "Game/View/DebugOverlayPeers.h"

#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/DebugDrawerAI.h"
#include "Rendering/DebugDrawerQuadField.h"
#include "Rendering/DebugOverlayView.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/TarnelMath.h"

namespace {
SPresentationState& Presentation()
{
	return IPresentationTargets::Get().Presentation();
}

} // namespace

// The team, selection and camera values are a snapshot of this moment, but the three callbacks
// look up the camera and the minimap anew when they are called. Without a local player record,
// camera or mouse handler, the matching fields keep their defaults.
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
		// Entries 4 to 7 of the frustum's vertices are its far corners.
		for (int i = 0; i < 4; ++i)
			v.farCorners[std::size_t(i)] = cam->frustum.verts[4 + i];
		v.nearPlane = cam->frustum.planes[4];
	}
	if (mouse != nullptr)
		v.mouseDir = mouse->cursorDir;
	v.boxInView = [](const float3& mins, const float3& maxs) {
		const CCamera* cam = CCamera::GetActive();
		// Without a camera nothing is culled; CAIHostViewPeers::SphereInView answers the opposite.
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
	DebugDrawerAI* drawer = DebugDrawerAI::GetInstance();
	// Sized before requests are let in, so that the first one already finds tables for this game's
	// teams.
	drawer->ResetTeams(int(teamHandler.teams.size()));
	drawer->SetTakesRequests(true);
}

void DebugOverlayPeers::ResetAIDebugDraw()
{
	DebugDrawerAI::GetInstance()->SetTakesRequests(false);
}

void DebugOverlayPeers::DrawAIDebugOverlay()
{
	DebugDrawerAI* drawer = DebugDrawerAI::GetInstance();
	// Read again at each draw, so a change of the setting takes effect, and shows in
	// DebugDrawEnabled, from the next draw on.
	drawer->SetEnabled(Presentation().debugDrawAI);
	drawer->Draw(LocalOverlayView());
}

bool CAIHostViewPeers::DebugDrawing() const
{
	return globalRendering != nullptr && globalRendering->drawDebug;
}

std::optional<float3> CAIHostViewPeers::MouseMapPos() const
{
	// No value means there is no mouse handler, which differs from a pointer over no ground.
	if (mouse == nullptr)
		return std::nullopt;
	// (-1, -1, -1) when the pointer is over no ground, as the mouse handler says it
	return mouse->GetWorldMapPos();
}

bool CAIHostViewPeers::SphereInView(const float3& pos, float radius) const
{
	const CCamera* cam = CCamera::GetActive();
	// Without a camera an AI is told that nothing is in view.
	return cam != nullptr && cam->InView(pos, radius);
}

int CAIHostViewPeers::DebugDraw(int team, const SAIDebugDrawRecord& record)
{
	DebugDrawerAI* drawer = DebugDrawerAI::GetInstance();
	// While requests are off the record is dropped and its own texture handle goes back to the
	// caller.
	return drawer->TakesRequests() ? drawer->Dispatch(team, record) : record.texHandle;
}

bool CAIHostViewPeers::DebugDrawEnabled() const
{
	const DebugDrawerAI* drawer = DebugDrawerAI::GetInstance();
	// Both must hold: the drawer accepts requests and was switched on.
	return drawer->TakesRequests() && drawer->IsEnabled();
}
