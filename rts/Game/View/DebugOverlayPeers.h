// The windowed program's side of the debug overlays: the local player's view
// as the overlays take it, the AI debug drawer's hookup (the AIs' requests
// and the screen-phase drawing) and what the AIs may ask of the view. Main
// thread only. Unsynced.
#pragma once

#include "ExternalAI/AIHostView.h"
#include "Rendering/DebugOverlayView.h"

/// What the windowed view answers the AIs of this machine: the renderer's debug drawing,
/// the mouse handler's ground under the pointer, the active camera, and the AI debug
/// drawer while the world drawer lets it take requests. Owned by the windowed game view.
class CAIHostViewPeers final : public IAIHostView {
public:
	bool DebugDrawing() const override;
	std::optional<float3> MouseMapPos() const override;
	bool SphereInView(const float3& pos, float radius) const override;
	int DebugDraw(int team, const SAIDebugDrawRecord& record) override;
	bool DebugDrawEnabled() const override;
};

namespace DebugOverlayPeers {
/// The local player's team, spectator state, selection, active camera and minimap.
SOverlayView LocalOverlayView();
/// The AIs' requests reach the drawer, whose tables are sized for this game's teams; after
/// the reset they are dropped again.
void InstallAIDebugDraw();
void ResetAIDebugDraw();
/// The screen phase's AI graphs and textures; "DebugDrawAI" switches them.
void DrawAIDebugOverlay();
} // namespace DebugOverlayPeers
