// The windowed program's side of the debug overlays: the local player's view
// as the overlays take it, and the AI debug drawer's hookup (the AIs' requests
// and the screen-phase drawing). Main thread only. Unsynced.
#pragma once

#include "Rendering/DebugOverlayView.h"

namespace DebugOverlayPeers {
/// The local player's team, spectator state, selection, active camera and minimap.
SOverlayView LocalOverlayView();
/// The AIs' requests reach the drawer, whose tables are sized for this game's teams.
void InstallAIDebugDraw();
void ResetAIDebugDraw();
/// The screen phase's AI graphs and textures; "DebugDrawAI" switches them.
void DrawAIDebugOverlay();
} // namespace DebugOverlayPeers
