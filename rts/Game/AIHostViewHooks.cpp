// The view an AI of this machine may ask about: the renderer's debug drawing, the
// ground under the pointer and the active camera.
#include "ExternalAI/AIHostViewHooks.h"

#include "Game/Camera.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/GlobalRendering.h"

namespace {
const bool aiHostViewHooksInstalled = [] {
	SAIHostViewHooks hooks;
	hooks.debugDrawing = [] { return globalRendering != nullptr && globalRendering->drawDebug; };
	hooks.mouseMapPos = []() -> std::optional<float3> {
		if (mouse == nullptr)
			return std::nullopt;
		// (-1, -1, -1) when the pointer is over no ground, as the mouse handler says it
		return mouse->GetWorldMapPos();
	};
	hooks.sphereInView = [](const float3& pos, float radius) {
		const CCamera* cam = CCamera::GetActive();
		return cam != nullptr && cam->InView(pos, radius);
	};
	InstallHooks(hooks);
	return true;
}();
} // namespace
