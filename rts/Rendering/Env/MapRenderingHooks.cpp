// The map's drawing answers the loaded map and hears of its grass through these.
#include "Map/MapRenderingHooks.h"
#include "Rendering/Env/GrassDrawer.h"
#include "Rendering/Env/MapRendering.h"

namespace {
// Installed while the program starts, so every program that draws has them.
const bool mapRenderingHooksInstalled = [] {
	SMapRenderingHooks hooks;
	hooks.voidWater = [] { return mapRenderingInst->voidWater; };
	hooks.grassChanged = [](const float3& pos) {
		if (grassDrawer != nullptr)
			grassDrawer->ResetPos(pos);
	};
	InstallHooks(hooks);
	return true;
}();
} // namespace
