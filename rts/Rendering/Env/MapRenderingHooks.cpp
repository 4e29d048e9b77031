// The map's drawing answers the loaded map through these; the grass drawer
// hears of grass changes through the hook it installs while it lives.
#include "Map/MapRenderingHooks.h"
#include "Rendering/Env/MapRendering.h"

namespace {
// Installed while the program starts, so every program that draws has them.
const bool mapRenderingHooksInstalled = [] {
	SMapRenderingHooks hooks = InstalledHooks<SMapRenderingHooks>();
	hooks.voidWater = [] { return mapRenderingInst->voidWater; };
	InstallHooks(hooks);
	return true;
}();
} // namespace
