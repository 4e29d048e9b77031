// The cameras as the terrain's drawing and the map's grid culling see them.
#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Map/TerrainView.h"

#include <algorithm>
#include <optional>

namespace {
STerrainView ViewOf(const CCamera& cam)
{
	STerrainView v;
	v.camType = cam.GetCamType();
	v.pos = cam.GetPos();
	v.forward = cam.GetForward();
	v.farDist = cam.frustum.scales.w;
	for (int i = 0; i < 6; ++i)
		v.planes[i] = cam.frustum.planes[i];
	v.viewMatrix = cam.viewMatrix;
	v.projectionMatrix = cam.projectionMatrix;
	return v;
}

// The initialiser runs while the program's static objects are set up, so the hooks are installed
// without an explicit call; the constant only gives the lambda a place to run.
const bool terrainViewHooksInstalled = [] {
	STerrainViewHooks hooks;
	hooks.active = [] {
		const CCamera* cam = CCamera::GetActive();
		return cam != nullptr ? std::optional<STerrainView>(ViewOf(*cam)) : std::nullopt;
	};
	hooks.slot = [](uint32_t camType) {
		// ActiveMarker and any type above it give no view, as does asking before the slots exist.
		const CCamera* cam =
		    (CCamera::slots != nullptr && camType < CameraSlot::ActiveMarker) ? &CCamera::slots[camType] : nullptr;
		return cam != nullptr ? std::optional<STerrainView>(ViewOf(*cam)) : std::nullopt;
	};
	hooks.cullingGroundLines = [](float minY, float maxY, float scale) -> std::optional<STerrainView> {
		if (CCamera::slots == nullptr)
			return std::nullopt;
		CCamera* c = &CCamera::slots[CameraSlot::Culling];
		c->CalcFrustumLines(minY, maxY, scale, false);
		STerrainView v = ViewOf(*c);
		// a line whose inside lies at larger x bounds the view towards lower x
		for (int group = 0; group < 2; ++group) {
			const CCamera::FrustumLine* lines = c->GetFrustumLines(group == 1);
			// The fifth entry's sign holds the number of lines, not a direction. Clamped to 0 to
			// 4, a count of 6 reads four lines and -1 reads none, so the loop stops short of the
			// counter entry itself.
			const int count = std::min(std::max(lines[4].sign, 0), 4);
			for (int i = 0; i < count; ++i) {
				const STerrainView::SGroundLine l{lines[i].base, lines[i].dir};
				(lines[i].sign > 0 ? v.lowerXLines : v.upperXLines).push_back(l);
			}
		}
		return v;
	};
	InstallHooks(hooks);
	return true;
}();
} // namespace
